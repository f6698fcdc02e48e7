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

#include <functional>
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
// Told before each page is drawn (page from 1, of pages; 0 of 0 while the report is laid
// out); false stops the printing there.
using TZoPrintProgress = std::function<bool(int page, int pages)>;

// Lays the report out on the printer's pages with the page footer; returns the page count.
// Stopped by `progress`, it returns the pages drawn before: a preview shows those, a printer's
// job is aborted and a PDF begun is removed (nothing half printed reaches paper or a file).
int RenderReport(const TZoReport& report, QPrinter& printer, const TZoPrintProgress& progress = {});
// The window's report into a PDF file; raises TUserException when the file cannot be written.
void PrintFormToPdf(TAncestorForm& form, const QString& file);
// The print preview (printing and PDF from there), run through the seam. Laying out and drawing
// the pages shows a progress dialog (正在打印) that the person can cancel.
void PrintPreview(TAncestorForm& form);

}  // namespace zo
