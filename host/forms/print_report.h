// 打印: a window printed as a report through Qt Print Support. A list prints its caption as
// the title, the conditions that narrowed it (the query's, the grid's find and sort), the user,
// date and time, then its grid as the person sees it (visible columns in the header's order
// and widths, the rows in the grid's order) with the column titles repeated on every page and
// "第 1 页 共 N 页" under each page. A detail window prints its header fields (label and value)
// and then each of its grids. Chinese text is embedded in the PDF with its font.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QPrinter;

namespace zo {

class TAncestorForm;
class TZoDBGrid;

struct TZoReportTable {
    QString Caption;  // above the table ("" for a list's only grid)
    QStringList Titles;
    std::vector<int> Widths;         // relative (the grid's pixel widths)
    std::vector<bool> RightAligned;  // number columns
    std::vector<QStringList> Rows;
};

struct TZoReport {
    QString Title;
    QStringList Notes;  // "查询条件：…", "查找：…", "排序：…"
    QString User;
    QDateTime When;
    std::vector<std::pair<QString, QString>> Fields;  // a detail window's header
    std::vector<TZoReportTable> Tables;
};

TZoReportTable GridTable(const TZoDBGrid& grid);
// What the window prints (its grids, fields, conditions, the session's user, now).
TZoReport FormReport(TAncestorForm& form);
// The report as HTML (what is laid out on the pages).
QString ReportHtml(const TZoReport& report);
// Lays the report out on the printer's pages with the page footer; returns the page count.
int RenderReport(const TZoReport& report, QPrinter& printer);
// The window's report into a PDF file; raises TUserException when the file cannot be written.
void PrintFormToPdf(TAncestorForm& form, const QString& file);
// The print preview (printing and PDF from there), run through the seam.
void PrintPreview(TAncestorForm& form);

}  // namespace zo
