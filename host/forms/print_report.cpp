// The printed report of a window: collected from its grids and fields, laid out with
// QTextDocument, paged by hand so that each page gets its footer.
#include "host/forms/print_report.h"

#include "host/forms/ancestor_form.h"
#include "host/forms/browse_form.h"
#include "host/forms/db_grid.h"
#include "host/forms/func_form.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/bean_util.h"
#include "host/session/sysinfo.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <map>
#include <string_view>
#include <typeinfo>

namespace zo {

namespace {

// Makes a caption fit for paper: the "(&X)" shortcut goes with its parentheses, then any lone "&",
// outer blanks and trailing colons of either width. "编号(&N)：" becomes "编号：" and then "编号".
// ReportHtml puts its own colon after each field label, so one left here would print twice.
QString PlainLabel(QString t) {
    t.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    while (t.endsWith(QChar(0xFF1A)) || t.endsWith(QLatin1Char(':'))) t.chop(1);
    return t;
}

// Tries the editor types one after another. QPlainTextEdit and QTextEdit need separate casts
// because neither derives from the other. Any other widget gives an empty string, and FormReport
// then still prints the label, with a blank value.
QString WidgetText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    return {};
}

// Only LK and LL have wording of their own; every other operator code falls through to the last
// line. The literals are UTF-8, so the caller converts them with fromUtf8.
const char* OperatorText(const std::string& op) {
    if (op == "LK") return "包含";
    if (op == "LL") return "开头是";
    return "等于";
}

// Walks the condition tree depth first and appends one phrase for each leaf, in tree order. A
// group adds no text itself. IsLeaf decides which static_cast is valid, so it has to be tested
// before either one.
void AddConditions(const TZoConditionNode& node, const std::map<std::string, std::string>& labels,
                   QStringList& out) {
    if (node.IsLeaf()) {
        const auto& leaf = static_cast<const TZoConditionLeafNode&>(node);
        // A field without a known label prints under its raw field name.
        auto it = labels.find(leaf.FieldName());
        const std::string label = it != labels.end() ? it->second : leaf.FieldName();
        QStringList values;
        for (const Value& v : leaf.Values()) values << DisplayText(v);
        // Several values share one pair of quotes, such as “A、B”. The three-argument arg() fills
        // all places in one pass, so a "%2" inside a value is printed as it stands.
        out << QStringLiteral("%1%2“%3”")
                   .arg(Q(label), QString::fromUtf8(OperatorText(leaf.Operator())),
                        values.join(QStringLiteral("、")));
        return;
    }
    for (const auto& child : static_cast<const TZoConditionGroupNode&>(node).Children())
        AddConditions(*child, labels, out);
}

// The family reports are laid out in. The print font (made at build time, see
// tools/make-print-font.py) draws like the system's CJK font, but its character map gives each
// glyph one ideograph, so that the PDF's text layer reads 色, not the radical ⾊ that shares its
// glyph. Looked for beside the programs (the build tree), then where it is installed; without
// it the system font prints, legible but not searchable for those characters.
QString PrintFamily() {
    static const QString family = [] {
        const QStringList places = {QCoreApplication::applicationDirPath() +
                                        QStringLiteral("/../share/prodbase/" ZO_PRINT_FONT_NAME),
                                    QStringLiteral(ZO_PRINT_FONT_INSTALLED)};
        for (const QString& file : places) {
            if (!QFileInfo::exists(file)) continue;
            const int id = QFontDatabase::addApplicationFont(file);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id >= 0 && !families.isEmpty()) return families.front();
        }
        return QStringLiteral("Noto Sans CJK SC");
    }();
    return family;
}

}  // namespace

// Takes the grid as displayed. The logical numbers of the printable columns are collected first
// and then used for every row, so Titles, Widths, RightAligned and the cells of each row share one
// index. Caption stays empty.
TZoReportTable GridTable(const TZoDBGrid& grid) {
    TZoReportTable t;
    const QHeaderView* h = grid.horizontalHeader();
    const TZoDataSetModel* m = grid.Model();
    std::vector<int> cols;
    for (int v = 0; v < h->count(); ++v) {
        // v is the position on screen, l the model's column. If the third column was dragged to
        // the front, logicalIndex(0) is 2 and the printed table starts with column 2.
        const int l = h->logicalIndex(v);
        // A column without a field is drawn by its window (a color swatch): nothing to print.
        if (l < 0 || h->isSectionHidden(l) || !m->FieldOf(l)) continue;
        cols.push_back(l);
        t.Titles << m->headerData(l, Qt::Horizontal, Qt::DisplayRole).toString();
        // At least 1, so that a table with columns has a total width above zero when ReportHtml
        // works out percentages.
        t.Widths.push_back(std::max(1, h->sectionSize(l)));
        TZoField* f = m->FieldOf(l);
        t.RightAligned.push_back(f && control_detail::IsNumber(f->DataType()));
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        // DisplayRole gives the text the grid shows, not the raw field value.
        for (int c : cols) row << m->data(m->index(r, c), Qt::DisplayRole).toString();
        t.Rows.push_back(std::move(row));
    }
    return t;
}

// Collects a snapshot that needs no further access to the window when it is drawn. A browse form
// contributes its query conditions as notes, other forms their labelled fields; the visible grids
// follow for both.
TZoReport FormReport(TAncestorForm& form) {
    TZoReport r;
    r.Title = form.Caption();
    r.When = QDateTime::currentDateTime();
    if (SysInfoObj) r.User = Q(SysInfoObj->CodeTable.GetValue(kUserLoginName));
    if (auto* list = qobject_cast<TBrowseForm*>(&form)) {
        std::map<std::string, std::string> labels;
        // Condition item labels go in first. The emplace below does not overwrite, so the
        // dataset's label serves only fields that have no condition item.
        for (TZoConditionItem* i : list->ConditionItemList())
            labels[i->FieldName()] = i->DisplayLabel();
        for (int c = 0; c < list->cdsMain.FieldCount(); ++c) {
            TZoField& f = list->cdsMain.Field(c);
            if (!f.DisplayLabel.empty()) labels.emplace(f.FieldName(), f.DisplayLabel);
        }
        QStringList conds;
        AddConditions(*list->ConditionTable.Conditions().GetRoot(), labels, conds);
        if (!conds.isEmpty())
            r.Notes << QStringLiteral("查询条件：") + conds.join(QStringLiteral("；"));
    } else {
        // A field is found through its label's buddy, so an editor that no label points to is not
        // printed here.
        for (QLabel* l : form.findChildren<QLabel*>()) {
            QWidget* b = l->buddy();
            // isHidden looks at the widget itself, not at its parents. A field on a tab page that
            // is not in front is therefore still printed, which isVisible would prevent.
            if (!b || b->isHidden() || l->isHidden()) continue;
            r.Fields.emplace_back(PlainLabel(l->text()), WidgetText(b));
        }
    }
    const auto grids = form.findChildren<TZoDBGrid*>();
    for (TZoDBGrid* g : grids) {
        if (g->isHidden()) continue;
        TZoReportTable t = GridTable(*g);
        const TZoRowOrder& o = g->Model()->RowOrder();
        // With more than one grid, the find and sort notes need the grid's name to tell them
        // apart. Hidden grids count here too, although they are skipped above.
        const QString prefix = grids.size() > 1 && !g->accessibleName().isEmpty()
                                   ? g->accessibleName() + QStringLiteral(" ")
                                   : QString();
        if (!o.Find.isEmpty()) r.Notes << prefix + QStringLiteral("查找：“%1”").arg(o.Find);
        // SortColumn indexes Columns(), not the position on screen. A value outside that list,
        // such as -1, gives no sort note.
        if (o.SortColumn >= 0 && o.SortColumn < int(g->Columns().size()))
            r.Notes << prefix + QStringLiteral("排序：%1%2")
                                    .arg(g->Columns()[size_t(o.SortColumn)].Title,
                                         o.SortOrder == Qt::AscendingOrder
                                             ? QStringLiteral("（升序）")
                                             : QStringLiteral("（降序）"));
        r.Tables.push_back(std::move(t));
    }
    // Runs last, when notes, fields and tables are already collected, so a function form sees the
    // complete report.
    if (auto* f = qobject_cast<TFuncForm*>(&form)) f->PreparePrint(r);
    return r;
}

// Builds the markup that RenderReport hands to QTextDocument. Titles, notes, names and cell texts
// are escaped, since a "<" in the data would otherwise be read as a tag.
QString ReportHtml(const TZoReport& r) {
    QString h;
    h += QStringLiteral("<html><body>");
    h += QStringLiteral("<h2 align=\"center\">%1</h2>").arg(r.Title.toHtmlEscaped());
    for (const QString& n : r.Notes) h += QStringLiteral("<p>%1</p>").arg(n.toHtmlEscaped());
    QString meta;
    if (!r.User.isEmpty()) meta += QStringLiteral("用户：%1　　").arg(r.User.toHtmlEscaped());
    meta += QStringLiteral("打印时间：%1").arg(r.When.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    h += QStringLiteral("<p>%1</p>").arg(meta);
    if (!r.Fields.empty()) {
        h += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
        // Two label and value pairs share a row. Five fields give rows starting at 0, 2 and 4, and
        // the inner bound leaves the last row with a single pair.
        for (size_t i = 0; i < r.Fields.size(); i += 2) {
            h += QStringLiteral("<tr>");
            for (size_t j = i; j < i + 2 && j < r.Fields.size(); ++j)
                h +=
                    QStringLiteral("<td><b>%1：</b></td><td width=\"35%\">%2</td>")
                        .arg(r.Fields[j].first.toHtmlEscaped(), r.Fields[j].second.toHtmlEscaped());
            h += QStringLiteral("</tr>");
        }
        h += QStringLiteral("</table><br>");
    }
    for (const auto& t : r.Tables) {
        if (!t.Caption.isEmpty())
            h += QStringLiteral("<p><b>%1</b></p>").arg(t.Caption.toHtmlEscaped());
        // Pixel widths become whole percentages of their sum: 100, 50 and 150 add up to 300 and
        // give 33, 16 and 50. The division rounds down, so the sum may fall short of 100. A total
        // of zero gives each column 10.
        int total = 0;
        for (int w : t.Widths) total += w;
        h += QStringLiteral(
            "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
            "style=\"border-collapse: collapse; border-color: #808080;\">");
        // QTextDocument repeats the rows in thead when a table continues on another page.
        h += QStringLiteral("<thead><tr>");
        // Widths is read at each title's index, so it must be at least as long as Titles. The
        // title is filled in after the width, so a "%1" in it is not taken for a placeholder.
        for (int c = 0; c < t.Titles.size(); ++c)
            h += QStringLiteral("<th width=\"%1%\" bgcolor=\"#e8e8e8\">%2</th>")
                     .arg(total > 0 ? t.Widths[size_t(c)] * 100 / total : 10)
                     .arg(t.Titles[c].toHtmlEscaped());
        h += QStringLiteral("</tr></thead>");
        for (const QStringList& row : t.Rows) {
            h += QStringLiteral("<tr>");
            // RightAligned is indexed by cell, so no row may have more cells than the table has
            // columns. This also holds for tables that do not come from GridTable.
            for (int c = 0; c < row.size(); ++c)
                h += QStringLiteral("<td%1>%2</td>")
                         .arg(t.RightAligned[size_t(c)] ? QStringLiteral(" align=\"right\"")
                                                        : QString(),
                              row[c].toHtmlEscaped());
            h += QStringLiteral("</tr>");
        }
        h += QStringLiteral("</table><br>");
    }
    h += QStringLiteral("</body></html>");
    return h;
}

namespace {

// Whether the printer draws the pages of a print preview. Qt swaps its own (private) engine in
// while the preview is made, and tears its pages down if that engine is aborted.
bool DrawsPreview(const QPrinter& printer) {
    const QPrintEngine* engine = printer.printEngine();
    return engine && std::string_view(typeid(*engine).name()).find("QPreviewPaintEngine") !=
                         std::string_view::npos;
}

// Stops a print run half done: the preview keeps the pages drawn so far; a printer's job is
// aborted while it is open; a PDF writer cannot abort, so the file it began is removed.
void Abort(QPrinter& printer, QPainter& painter) {
    if (DrawsPreview(printer)) {
        if (painter.isActive()) painter.end();
        return;
    }
    printer.abort();
    if (painter.isActive()) painter.end();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
}

}  // namespace

int RenderReport(const TZoReport& report, QPrinter& printer, const TZoPrintProgress& progress) {
    if (progress && !progress(0, 0)) {
        QPainter none;
        Abort(printer, none);
        return 0;
    }
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&printer);
    QFont font(PrintFamily(), 9);
    font.setStyleHint(QFont::SansSerif);
    doc.setDefaultFont(font);
    doc.setHtml(ReportHtml(report));
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QFontMetricsF fm(font, &printer);
    const qreal footer = fm.height() * 2;
    const QSizeF body(page.width(), page.height() - footer);
    doc.setPageSize(body);
    const int pages = std::max(1, doc.pageCount());
    QPainter p(&printer);
    if (!p.isActive()) return 0;
    p.setFont(font);
    for (int i = 0; i < pages; ++i) {
        if (progress && !progress(i + 1, pages)) {
            Abort(printer, p);
            return i;
        }
        if (i > 0) printer.newPage();
        p.save();
        p.translate(0, -i * body.height());
        doc.drawContents(&p, QRectF(0, i * body.height(), body.width(), body.height()));
        p.restore();
        const QRectF foot(0, body.height(), body.width(), footer);
        p.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("第 %1 页 共 %2 页").arg(i + 1).arg(pages));
    }
    p.end();
    return pages;
}

void PrintFormToPdf(TAncestorForm& form, const QString& file) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(form.Caption());
    printer.setCreator(QStringLiteral("prodbase"));
    // A page count of 0 means that painting never started; the second test catches a run that left
    // no file behind.
    if (RenderReport(FormReport(form), printer) == 0 || !QFileInfo::exists(file))
        throw TUserException("无法写入文件 " + S(file) + "。", form.CaptionText());
}

namespace {

// Rows from which laying out takes long enough (seconds) to show the progress at once.
constexpr int kRowsShownAtOnce = 2000;

// The progress of one rendering: a window-modal dialog over `over`, shown at once for a long
// report and otherwise only when the pages take a while; 取消 stops before the next page.
class TPrintProgressDialog {
public:
    TPrintProgressDialog(QWidget* over, const QString& caption, int rows)
        : dlg_(QStringLiteral("正在排版…"), QStringLiteral("取消"), 0, 0, over) {
        dlg_.setWindowTitle(caption);
        dlg_.setWindowModality(Qt::WindowModal);
        dlg_.setMinimumDuration(800);
        dlg_.setAutoReset(false);
        dlg_.setAutoClose(false);
        // Wide enough for its title, which names the window being printed.
        dlg_.setMinimumWidth(dlg_.fontMetrics().horizontalAdvance(caption) + 160);
        if (rows >= kRowsShownAtOnce) {
            PlaceDialog(dlg_);
            dlg_.show();
            // The layout to come blocks the event loop: the dialog is drawn before it starts.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 500 &&
                   !(dlg_.windowHandle() && dlg_.windowHandle()->isExposed()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            dlg_.repaint();
            QCoreApplication::processEvents();
        }
    }
    bool Step(int page, int pages) {
        if (pages > 0) {
            if (dlg_.maximum() != pages) {
                if (dlg_.isVisible()) PlaceDialog(dlg_);
                dlg_.setRange(0, pages);
            }
            dlg_.setLabelText(QStringLiteral("正在生成第 %1 页，共 %2 页…").arg(page).arg(pages));
            dlg_.setValue(page - 1);
        }
        QCoreApplication::processEvents();
        return !dlg_.wasCanceled();
    }

private:
    QProgressDialog dlg_;
};

int RowCount(const TZoReport& report) {
    int rows = 0;
    for (const auto& t : report.Tables) rows += int(t.Rows.size());
    return rows;
}

// The preview's two fields (zoom, page number) come without a tooltip; its buttons have Qt's
// translated ones.
void TipPreviewFields(QPrintPreviewDialog& dlg) {
    for (QToolBar* bar : dlg.findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            if (!w || qobject_cast<QToolButton*>(w)) continue;
            const bool zoom = qobject_cast<QComboBox*>(w) || w->findChild<QComboBox*>();
            const QString tip =
                zoom ? QStringLiteral("缩放比例") : QStringLiteral("页码（输入后按回车转到该页）");
            w->setToolTip(tip);
            for (QWidget* child : w->findChildren<QWidget*>()) child->setToolTip(tip);
        }
}

}  // namespace

void PrintPreview(TAncestorForm& form) {
    const TZoReport report = FormReport(form);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(form.Caption());
    QPrintPreviewDialog dlg(&printer, &form);
    dlg.setWindowTitle(QStringLiteral("打印预览 - %1").arg(form.Caption()));
    dlg.resize(900, 700);
    TipPreviewFields(dlg);
    // Drawn for the preview and again for the printer or PDF chosen there.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
        TPrintProgressDialog progress(dlg.isVisible() ? static_cast<QWidget*>(&dlg) : &form,
                                      dlg.windowTitle(), RowCount(report));
        RenderReport(report, *p, [&](int page, int pages) { return progress.Step(page, pages); });
    });
    UiSeam().ExecModal(dlg);
}

}  // namespace zo
