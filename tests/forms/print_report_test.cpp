// 打印: what a list and a detail window print, and the PDF as a reader sees it (poppler's
// pdftotext and pdffonts): titles repeated on every page, page numbers, the CJK font embedded.
#include "host/forms/print_report.h"
#include "host/data/condition.h"
#include "host/forms/grid_actions.h"
#include "host/forms/module_app.h"
#include "tests/common/fake_seam.h"
#include "tests/forms/test_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <cstdio>

namespace zo {
namespace {

using test::TFakeSeamScope;
using test::TTestBrowse;
using test::TTestDetail;

// Runs the command and gathers what it prints. Errors are folded into the same text, so a tool
// that is not installed leaves its complaint in the result, where the failure messages show it.
// The exit status is dropped: callers judge by the output alone, and must quote any path
// themselves.
std::string Shell(const std::string& cmd) {
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

TEST(PrintReport, AListPrintsItsConditionsFindSortAndTheGridAsShown) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    auto leaf = std::make_unique<TZoConditionLeafNode>("COLOR_NAME", "S", "LK");
    leaf->SetAsString(1, "红");
    // Neither row expected below contains 红: the condition is added after Open and here only has
    // to turn up as a note.
    f.ConditionTable.Conditions().AddChild(f.ConditionTable.Conditions().GetRoot(),
                                           std::move(leaf));
    f.grdMain->Actions()->SortByColumn(1);
    f.grdMain->Actions()->ShowFind();
    // Both rows expected below match this text: B01 by its own letter in the other case, 本白 by its
    // pinyin, ben bai.
    f.grdMain->Actions()->FindField()->setText("b");
    const TZoReport r = FormReport(f);
    EXPECT_EQ(r.Title, "测试列表");
    EXPECT_EQ(r.Notes,
              (QStringList{"查询条件：颜色名称包含“红”", "查找：“b”", "排序：颜色名称（升序）"}));
    ASSERT_EQ(r.Tables.size(), 1u);
    EXPECT_EQ(r.Tables[0].Titles, (QStringList{"颜色编号", "颜色名称"}))
        << "the drawn column is left out";
    ASSERT_EQ(r.Tables[0].Rows.size(), 2u);
    EXPECT_EQ(r.Tables[0].Rows[0], (QStringList{"W01", "本白"}));  // ben before cang
    EXPECT_EQ(r.Tables[0].Rows[1], (QStringList{"B01", "藏青"}));
    // 打印 is enabled with rows and opens the preview.
    QAction* print = f.FindAction("actPrint");
    ASSERT_TRUE(print->isEnabled());
    print->trigger();
    // Guards back(), which must not be called on an empty list.
    ASSERT_FALSE(seam->ModalTitles.empty());
    EXPECT_EQ(seam->ModalTitles.back(), "打印预览 - 测试列表");
}

// The preview's toolbar speaks Chinese: every button, the zoom box and the page number field
// have a tooltip without a Latin word.
TEST(PrintReport, ThePreviewsToolbarTipsAreChinese) {
    TFakeSeamScope seam;
    TZoModuleApplication::Instance().Synchronize(nullptr);
    TTestBrowse f;
    f.Open();
    QStringList tips;
    int fields = 0;
    // The handler runs inside trigger() further down, so the locals it captures by reference are
    // filled once that call returns.
    seam->Modals.push_back([&](QDialog& d) {
        for (QToolBar* bar : d.findChildren<QToolBar*>())
            for (QAction* a : bar->actions()) {
                if (a->isSeparator()) continue;
                QWidget* w = bar->widgetForAction(a);
                // For a plain action the bar makes a QToolButton, whose texts come from the
                // action. Any other widget was embedded as it is and carries its tooltip itself.
                if (w && !qobject_cast<QToolButton*>(w)) {
                    ++fields;
                    tips << w->toolTip();
                } else {
                    tips << a->toolTip() << a->text();
                }
            }
        return int(QDialog::Rejected);
    });
    f.FindAction("actPrint")->trigger();
    // Keeps the loop below from passing on an empty list. A button adds two strings and a field
    // one, so with two fields 20 strings mean at least nine buttons.
    ASSERT_GE(tips.size(), 20);
    EXPECT_EQ(fields, 2) << "the zoom box and the page number field";
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const QString& t : tips) {
        EXPECT_FALSE(t.isEmpty());
        EXPECT_FALSE(t.contains(latin)) << t.toStdString();
    }
}

TEST(PrintReport, APdfOfManyRowsRepeatsTheTitlesAndNumbersItsPages) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Rows.clear();
    for (int i = 1; i <= 150; ++i) f.Rows.push_back({i, "", "黑色"});
    std::vector<std::string> nums;
    for (int i = 1; i <= 150; ++i) nums.push_back("C" + std::to_string(1000 + i));
    // The pointers are taken in a loop of their own, after nums has stopped growing: a
    // reallocation moves the strings and would invalidate any c_str() obtained earlier.
    for (size_t i = 0; i < nums.size(); ++i) f.Rows[i].Num = nums[i].c_str();
    f.Open();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    PrintFormToPdf(f, pdf);
    // The temporary directory goes away with the test, so setting ZO_KEEP_PDF to a path keeps a
    // copy to look at. QFile::copy does not overwrite: a file already there stays as it was.
    if (const char* keep = std::getenv("ZO_KEEP_PDF")) QFile::copy(pdf, keep);
    const std::string info = Shell("pdfinfo '" + pdf.toStdString() + "'");
    int pages = 0;
    // Skips the six characters of the label; stoi passes over the padding before the number.
    // Without the label pages stays 0, and the assertion below fails showing what the tool
    // printed.
    if (auto at = info.find("Pages:"); at != std::string::npos)
        pages = std::stoi(info.substr(at + 6));
    ASSERT_GE(pages, 2) << info;
    // The text layer holds the characters printed (页, not the radical ⻚): compared as it
    // stands, without spaces.
    auto pageText = [&](int p) {
        // The same first and last page selects a single page, and the closing dash sends the text
        // to standard output.
        QString t =
            QString::fromStdString(Shell("pdftotext -f " + std::to_string(p) + " -l " +
                                         std::to_string(p) + " '" + pdf.toStdString() + "' -"));
        // With the white space gone, neighbouring title cells run together, and a footer is found
        // however it was spaced: page 1 of 4 reads 第1页共4页.
        t.remove(QRegularExpression("\\s"));
        return t;
    };
    for (int p = 1; p <= pages; ++p) {
        const QString text = pageText(p);
        EXPECT_TRUE(text.contains("颜色编号颜色名称"))
            << "titles on page " << p << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString("第%1页共%2页").arg(p).arg(pages))) << text.toStdString();
    }
    EXPECT_TRUE(pageText(1).contains("测试列表"));
    const std::string fonts = Shell("pdffonts '" + pdf.toStdString() + "'");
    EXPECT_NE(fonts.find("ProdbasePrintSans"), std::string::npos) << "the print font: " << fonts;
    // pdffonts prints its embedded column right after the encoding, so this text, padding
    // included, is the row of a font that was not embedded.
    EXPECT_EQ(fonts.find("Identity-H       no"), std::string::npos)
        << "every font embedded: " << fonts;
    // The directory is not created on the way: a path that cannot be written ends in an exception
    // for the user.
    EXPECT_THROW(PrintFormToPdf(f, dir.filePath("missing/x.pdf")), TUserException);
}

// A long print tells its progress before the layout and before each page; stopped there, it
// draws no further page and leaves no half-written PDF behind.
TEST(PrintReport, ALongPrintReportsItsPagesAndStopsWhenCancelled) {
    TZoReport r;
    r.Title = QStringLiteral("测试列表");
    TZoReportTable t;
    t.Titles = {QStringLiteral("颜色编号"), QStringLiteral("颜色名称")};
    // Titles, widths and alignments run in parallel, one entry for each column.
    t.Widths = {100, 200};
    t.RightAligned = {false, false};
    for (int i = 0; i < 400; ++i) t.Rows.push_back({QString("C%1").arg(i), QStringLiteral("黑色")});
    r.Tables.push_back(t);
    struct Case {
        const char* name;
        int stopAt;  // the call that answers false; -1: none
        int drawn;   // what RenderReport returns; -1: every page
    };
    // Cancelled at page 3, the calls are (0, n), with n still 0, then pages 1, 2 and 3. The last
    // is refused before page 3 is drawn, so two are counted. Pages start at 0, so -1 never
    // matches.
    const Case cases[] = {
        {"to the end", -1, -1}, {"cancelled at page 3", 3, 2}, {"cancelled while laid out", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("list.pdf"));
        std::vector<std::pair<int, int>> calls;
        const int drawn = RenderReport(r, printer, [&](int page, int pages) {
            calls.emplace_back(page, pages);
            return page != c.stopAt;
        });
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), (std::pair<int, int>{0, 0})) << "told before the layout";
        if (c.drawn < 0) {
            // More than three calls mean at least three pages, so the next case really has a page
            // 3 to stop at.
            ASSERT_GT(calls.size(), 3u);
            const int pages = calls.back().second;
            EXPECT_EQ(drawn, pages);
            EXPECT_EQ(int(calls.size()), pages + 1);
            // Entry 0 is the call before the layout, which puts page p at index p.
            for (int p = 1; p <= pages; ++p) EXPECT_EQ(calls[size_t(p)], (std::pair{p, pages}));
            EXPECT_TRUE(QFile::exists(dir.filePath("list.pdf")));
        } else {
            EXPECT_EQ(drawn, c.drawn);
            EXPECT_EQ(calls.back().first, c.stopAt) << "nothing asked after the answer";
            // The printer is still alive here, so the file has to be gone by the time RenderReport
            // returns, not when the printer is destroyed.
            EXPECT_FALSE(QFile::exists(dir.filePath("list.pdf")));
        }
    }
}

// Cancelled while a preview is drawn, the preview keeps and shows the pages drawn so far
// (aborting Qt's preview engine would leave it painting pages that are gone).
TEST(PrintReport, ACancelledPreviewShowsThePagesDrawn) {
    TZoReport r;
    r.Title = QStringLiteral("测试列表");
    TZoReportTable t;
    t.Titles = {QStringLiteral("颜色编号")};
    t.Widths = {100};
    t.RightAligned = {false};
    for (int i = 0; i < 400; ++i) t.Rows.push_back({QString("C%1").arg(i)});
    r.Tables.push_back(t);
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewWidget preview(&printer);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview, [&](QPrinter* p) {
        // Answers true for 0, 1 and 2 and false for 3, hence the two pages expected below.
        RenderReport(r, *p, [](int page, int) { return page < 3; });
    });
    preview.resize(600, 800);
    preview.show();
    preview.updatePreview();
    QApplication::processEvents();
    EXPECT_EQ(preview.pageCount(), 2);
    preview.setCurrentPage(2);
    // Grabbing the widget makes it paint, with the last page kept as the current one.
    EXPECT_FALSE(preview.grab().isNull());
}

// A window adds to what the base collects before the pages are laid out.
class TNotedBrowse : public TTestBrowse {
public:
    void PreparePrint(TZoReport& r) override { r.Notes << "另附"; }
};

TEST(PrintReport, AWindowMayAddToItsReport) {
    TFakeSeamScope seam;
    TNotedBrowse f;
    f.Open();
    // No condition, find or sort is set, so the window's own note stands alone.
    EXPECT_EQ(FormReport(f).Notes, QStringList{"另附"});
}

TEST(PrintReport, ADetailWindowPrintsItsFieldsAndItsLines) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    // The second row, B01 藏青, is the one the detail window must show.
    list.cdsMain.SetRecNo(2);
    bool seen = false;
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TTestDetail&>(d);
        const TZoReport r = FormReport(f);
        EXPECT_EQ(r.Title, f.Caption());
        ASSERT_GE(r.Fields.size(), 2u);
        EXPECT_EQ(r.Fields[0], (std::pair<QString, QString>{"编号", "B01"}));
        EXPECT_EQ(r.Fields[1], (std::pair<QString, QString>{"名称", "藏青"}));
        ASSERT_EQ(r.Tables.size(), 1u);
        EXPECT_EQ(r.Tables[0].Titles, QStringList{"规格编号"});
        EXPECT_EQ(r.Tables[0].Rows, (std::vector<QStringList>{{"S2"}}));
        EXPECT_TRUE(f.FindAction("actPrint")->isEnabled());
        // A failed ASSERT leaves only the lambda, so this flag tells the test that the handler ran
        // and got past them.
        seen = true;
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zo
