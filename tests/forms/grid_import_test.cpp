// 导入 in a list window: a color list built on the base forms over the real color bean on a
// temporary database. Files in, rows stored or not, what the person is told, and who may.
#include "host/forms/grid_import.h"
#include "host/contracts/beans.h"
#include "host/contracts/constants.h"
#include "host/export/sheet_reader.h"
#include "host/forms/forms.h"
#include "host/forms/grid_actions.h"
#include "host/forms/grid_export.h"
#include "host/forms/import_dialog.h"
#include "host/forms/import_report_dialog.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "server/admin.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

namespace zo {
namespace {

using ServerEnv = test::TRealServer;
using test::TFakeSeamScope;

// Three of the four columns name a field; the last has an empty one, so it has nothing to import
// and the template leaves it out. The three carry no title of their own, and the headings a file
// must use are the fields' DisplayLabel texts.
constexpr const char* kColorListDef = R"json({
  "caption": "颜色列表", "size": [500, 300],
  "grids": [{"name": "grdMain", "layoutId": "IMP1",
             "columns": [{"field": "COLOR_NUM", "width": 80, "upperCase": true},
                         {"field": "COLOR_NAME", "width": 120},
                         {"field": "RGB_VAL", "width": 80},
                         {"field": "", "title": "颜色显示", "width": 40, "readOnly": true}]}]
})json";

// The shape of the module's color list: the window's own rule (a name is required, checked
// before a post) is one the import has to go through.
class TColorList : public TBrowseForm {
public:
    // The fields, their rules and the post check are set up first and the definition is loaded
    // last, because its columns refer to the fields by name. The two lambdas capture this, which
    // holds because cdsMain belongs to the same window.
    TColorList() : TBrowseForm(nullptr) {
        cdsMain.AddDecimalField("COLOR_ID", 6, 0).Visible = false;
        cdsMain.AddStringField("COLOR_NUM", 6).DisplayLabel = "颜色编号";
        UpperCaseAsTyped(cdsMain.FieldByName("COLOR_NUM"));
        cdsMain.AddStringField("COLOR_NAME", 20).DisplayLabel = "颜色名称";
        cdsMain.AddDecimalField("RGB_VAL", 10, 0).DisplayLabel = "颜色值";
        // No ImportNumberField is set here, unlike in the lists further down: a file row is
        // matched to a stored color by COLOR_NUM, after upper-casing, so "w01" meets the stored
        // "W01".
        cdsMain.KeyFields = "COLOR_NUM";
        // A rule on a field as it is written (a window looks a typed number up this way).
        cdsMain.FieldByName("COLOR_NAME").OnValidate = [this](TZoField& f) {
            // The exception text reaches the import report unchanged, tied to the cell being
            // written: 停用 in the first data row is reported as row 2, column 颜色名称, value 停用, with
            // this message.
            if (f.AsString() == "停用")
                throw TUserException("颜色名称“停用”已被保留。", CaptionText());
        };
        cdsMain.BeforePost = [this](TZoClientDataSet& ds) {
            // This runs when the row is posted, after its cells were written. A file row
            // "R11,,255" passes the field rules and is stopped here, reported under 颜色名称 with an
            // empty value.
            CheckRequired(*this, ds,
                          {{"COLOR_NUM", Glibres::_FD_PROD_COLOR__COLOR_NUM},
                           {"COLOR_NAME", Glibres::_FD_PROD_COLOR__COLOR_NAME}});
        };
        LoadDefinition(kColorListDef);
    }
    void GetPrivileges() override {
        SetPrivileges(*this, Constants::Priv_ViewProdColor, Constants::Priv_ModifyProdColor);
    }
    void PrepareData() override { LoadData(); }
    void LoadData() override {
        // Counted so that a test can tell a real reload from a list that merely kept its rows.
        ++Loads;
        ReadList<IProdColorBean>(*this);
    }
    bool SaveData(std::string& e) override {
        // Counted before the bean is called, so an attempt the server refuses counts as well.
        ++Saves;
        return SaveList<IProdColorBean>(*this, e);
    }
    int Loads = 0, Saves = 0;
};

// Binary mode keeps the bytes as given, line ends included. The stream is a temporary, so it is
// flushed and closed at the end of its statement, before the path is handed to anything that reads
// the file.
std::string Write(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Binary mode keeps the byte order mark and the CRLF line ends, which the tests compare. A file
// that was not written yields an empty string, so the comparison fails instead of the test
// crashing.
std::string ReadAll(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class GridImport : public ::testing::Test {
protected:
    // Two colors are there before each plain or color case; texts such as "B01 藏青 8388608|W01 本白
    // 16777215" in the tests mean that nothing was changed.
    void SetUp() override {
        env.AddColor("W01", "本白", 16777215);
        env.AddColor("B01", "藏青", 8388608);
    }
    // The stored colors as "NUM 名称 值", by number.
    std::string Stored() {
        // A dataset of its own, read through the bean: the result is what the server holds,
        // whatever rows, query or pending changes the list under test has.
        TZoClientDataSet all;
        ReadList<IProdColorBean>("", all, "");
        std::vector<std::string> rows;
        for (int r = 0; r < all.RecordCount(); ++r)
            rows.push_back(all.ValueAt(r, all.FieldByName("COLOR_NUM").Index()).AsString() + " " +
                           all.ValueAt(r, all.FieldByName("COLOR_NAME").Index()).AsString() + " " +
                           all.ValueAt(r, all.FieldByName("RGB_VAL").Index()).AsString());
        // Each string begins with the color number, so sorting makes the result independent of the
        // order in which the server returns the rows.
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (const auto& s : rows) out += (out.empty() ? "" : "|") + s;
        return out;
    }
    // The import dialog answered as a person would, then the import's own questions.
    void AnswerDialog(const std::string& file, int mode = 0, bool dryRun = false,
                      bool skip = false) {
        // The handler is queued now and runs when the next modal dialog opens, so this has to be
        // called before the action is triggered. Everything is captured by copy, since the
        // arguments are gone by then. A dialog of another type makes the reference cast throw.
        seam->Modals.push_back([=](QDialog& d) {
            auto& dlg = dynamic_cast<TZoImportDialog&>(d);
            dlg.edtFile->setText(QString::fromStdString(file));
            dlg.cmbMode->setCurrentIndex(mode);
            dlg.chkDryRun->setChecked(dryRun);
            dlg.chkSkipBadRows->setChecked(skip);
            dlg.btnImport->click();
        });
    }

    // Declared first, so it is destroyed last: the seam and the temporary directory go while the
    // server still exists. Lists are locals of the tests and are gone before all three.
    ServerEnv env;
    TFakeSeamScope seam;
    QTemporaryDir dir;
};

// One file per case through ImportIntoList, as the dialog hands it over.
struct ImportCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // characters googletest accepts in a name.
    const char* Name;
    const char* Csv;
    ImportMode Mode;
    bool DryRun, Skip, Cancel;
    const char* Stored;    // afterwards
    const char* Outcome;   // what the person is told
    // Rows are counted as in the file with the headings as row 1, so the second data row is 3. A
    // missing column is reported on row 1, with an empty value.
    const char* Problems;  // "row|column|value|message;..."
};

// In the first case the blanks around 草绿 are kept: "G11  草绿  65280" has two spaces on either side,
// one from the cell and one from Stored(). In the update case the file has no 颜色值 column, and W01
// keeps its 16777215. In the upsert case B01 is found and changed while R11 is not and is added.
const ImportCase kCases[] = {
    {"GoodRowsSavedCodesUpperCased", "颜色编号,颜色名称,颜色值\nr11,朱红,255\nG11, 草绿 ,65280\n",
     ImportMode::Insert, false, false, false,
     "B01 藏青 8388608|G11  草绿  65280|R11 朱红 255|W01 本白 16777215",
     "已导入：新增 2 行，修改 0 行。", ""},
    {"ABadRowSavesNothing", "颜色编号,颜色名称,颜色值\nR11,朱红,255\nG11,草绿,abc\n",
     ImportMode::Insert, false, false, false, "B01 藏青 8388608|W01 本白 16777215",
     "没有保存任何行：1 行有错。", "3|颜色值|abc|颜色值：“abc”不是有效的数值。"},
    {"BadRowsSkipped", "颜色编号,颜色名称,颜色值\nR11,朱红,255\nG11,草绿,abc\n", ImportMode::Insert,
     false, true, false, "B01 藏青 8388608|R11 朱红 255|W01 本白 16777215",
     "已导入：新增 1 行，修改 0 行；1 行有错，没有保存。",
     "3|颜色值|abc|颜色值：“abc”不是有效的数值。"},
    {"DryRunSavesNothing", "颜色编号,颜色名称,颜色值\nR11,朱红,255\n", ImportMode::Insert, true,
     false, false, "B01 藏青 8388608|W01 本白 16777215",
     "检查完毕，1 行都没有错：可新增 1 行，修改 0 行（没有保存）。", ""},
    {"CancelledSavesNothing", "颜色编号,颜色名称,颜色值\nR11,朱红,255\n", ImportMode::Insert, false,
     false, true, "B01 藏青 8388608|W01 本白 16777215", "导入已取消，没有保存任何行。", ""},
    // The window's own check before a post refuses the row, in its words.
    {"TheWindowsRulesRefuseARow", "颜色编号,颜色名称,颜色值\nR11,,255\nG11,草绿,1\n",
     ImportMode::Insert, false, false, false, "B01 藏青 8388608|W01 本白 16777215",
     "没有保存任何行：1 行有错。", "2|颜色名称||颜色名称不能为空。"},
    {"AFieldsOwnRuleSpeaksForItself", "颜色编号,颜色名称,颜色值\nR11,停用,1\n", ImportMode::Insert,
     false, false, false, "B01 藏青 8388608|W01 本白 16777215", "没有保存任何行：1 行有错。",
     "2|颜色名称|停用|颜色名称“停用”已被保留。"},
    {"AStoredNumberIsNoNewRow", "颜色编号,颜色名称\nw01,白\n", ImportMode::Insert, false, false,
     false, "B01 藏青 8388608|W01 本白 16777215", "没有保存任何行：1 行有错。",
     "2|颜色编号|w01|颜色编号“W01”已存在。"},
    {"UpdateByNumberChangesOnlyWhatTheFileGives", "颜色编号,颜色名称\nW01,漂白\n",
     ImportMode::Update, false, false, false, "B01 藏青 8388608|W01 漂白 16777215",
     "已导入：新增 0 行，修改 1 行。", ""},
    {"UpsertAddsAndChanges", "颜色编号,颜色名称,颜色值\nB01,藏蓝,1\nR11,朱红,2\n",
     ImportMode::Upsert, false, false, false, "B01 藏蓝 1|R11 朱红 2|W01 本白 16777215",
     "已导入：新增 1 行，修改 1 行。", ""},
    {"AMissingColumnIsNamed", "颜色名称\n朱红\n", ImportMode::Insert, false, false, false,
     "B01 藏青 8388608|W01 本白 16777215", "没有保存任何行：文件有错。",
     "1|颜色编号||文件中没有“颜色编号”一列。"},
};

class GridImportCases : public GridImport, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(GridImportCases, StoresAndReports) {
    const ImportCase& c = GetParam();
    TColorList list;
    // Open comes before the query is set, so the list first loads unfiltered and is narrowed by
    // the explicit LoadData below.
    list.Open();
    // The list narrowed by a query: the import still finds every stored number, and the
    // list shows its query again afterwards.
    auto leaf = std::make_unique<TZoConditionLeafNode>("COLOR_NUM", "S", "=");
    // Only B01 stays visible, while the cases also touch W01: refusing "w01" as already there and
    // renaming W01 to 漂白 both need the import to look beyond the rows shown.
    leaf->SetAsString(1, "B01");
    // The condition tree takes ownership of the leaf, which is empty after the move; its value
    // therefore has to be set before this call.
    list.ConditionTable.Conditions().AddChild(list.ConditionTable.Conditions().GetRoot(),
                                              std::move(leaf));
    list.LoadData();
    ImportOptions o;
    o.Mode = c.Mode;
    o.DryRun = c.DryRun;
    o.SkipBadRows = c.Skip;
    // Returning false asks the import to stop, here at the first progress call. In the other cases
    // Progress stays unset.
    if (c.Cancel) o.Progress = [](int, int) { return false; };
    const ImportReport r = ImportIntoList(list, ParseCsv(c.Csv), o);
    EXPECT_EQ(Stored(), c.Stored);
    EXPECT_EQ(ImportOutcome(r, c.DryRun).toStdString(), c.Outcome);
    std::string problems;
    for (const ImportProblem& p : r.Problems)
        problems += (problems.empty() ? "" : ";") + std::to_string(p.Row) + "|" + p.Column + "|" +
                    p.Value + "|" + p.Message;
    EXPECT_EQ(problems, c.Problems);
    // Holds for all outcomes: saved, refused, dry run and cancelled. Two or more rows would mean
    // that the import left its own wider set of rows in the list.
    EXPECT_EQ(list.cdsMain.RecordCount(), 1) << "the query's rows again";
    // Rows the import tried and did not save must not stay behind as changes, or a later save of
    // the list would store them.
    EXPECT_EQ(list.cdsMain.ChangeCount(), 0);
    EXPECT_FALSE(list.HasPendingChanges());
}

INSTANTIATE_TEST_SUITE_P(Files, GridImportCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GridImport, CtrlIAsksSavesAndReloads) {
    TColorList list;
    list.Open();
    list.show();
    QApplication::setActiveWindow(&list);
    list.grdMain->setFocus();
    // The key press below is meant for the list's shortcut, which Qt matches against the active
    // window, so the test waits until the list is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    const std::string file = Write(dir, "good.csv", "颜色编号,颜色名称,颜色值\nR11,朱红,255\n");
    // Queued before the key press because the dialog runs inside it: when keyClick returns, the
    // dialog has been answered and the import is finished.
    AnswerDialog(file);
    const int loads = list.Loads;
    QTest::keyClick(list.grdMain, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(seam->ModalTitles.size(), 1u);
    EXPECT_EQ(seam->ModalTitles[0].toStdString(), "颜色列表 - 导入");
    ASSERT_FALSE(seam->Messages.empty());
    EXPECT_EQ(seam->Messages.back().Text.toStdString(), "已导入：新增 1 行，修改 0 行。");
    EXPECT_EQ(seam->Messages.back().Icon, QMessageBox::Information);
    EXPECT_GT(list.Loads, loads) << "the list shows what was saved";
    // The two seeded colors and the imported R11.
    EXPECT_EQ(list.cdsMain.RecordCount(), 3);
    EXPECT_TRUE(list.cdsMain.Locate("COLOR_NUM", {Value("R11")}));
    // A pending change is saved first when the person says so.
    list.cdsMain.First();
    // Edit and Post change the list's dataset but not the database, which is what makes the change
    // pending when the import is asked for again.
    list.cdsMain.Edit();
    list.cdsMain.FieldByName("COLOR_NAME").SetAsString("改过");
    list.cdsMain.Post();
    // Answers the question about the pending change, which comes before the import dialog; the
    // dialog's own answer is queued separately.
    seam->Answers.push_back(QMessageBox::Yes);
    AnswerDialog(Write(dir, "more.csv", "颜色编号,颜色名称,颜色值\nR12,粉红,0\n"));
    list.FindAction("actImport")->trigger();
    // One save for the first import, one for the pending change and one for the second import.
    EXPECT_EQ(list.Saves, 3);
    EXPECT_EQ(seam->Messages.back().Text.toStdString(), "已导入：新增 1 行，修改 0 行。");
    EXPECT_NE(Stored().find("改过"), std::string::npos);
    EXPECT_NE(Stored().find("R12 粉红 0"), std::string::npos);
    // Staying with the pending change: no dialog at all.
    list.cdsMain.First();
    list.cdsMain.Edit();
    list.cdsMain.FieldByName("COLOR_NAME").SetAsString("又改");
    list.cdsMain.Post();
    // No dialog handler is queued this time, since the answer must end the action before the
    // import dialog opens.
    seam->Answers.push_back(QMessageBox::Cancel);
    const size_t modals = seam->ModalTitles.size();
    list.FindAction("actImport")->trigger();
    EXPECT_EQ(seam->ModalTitles.size(), modals);
    EXPECT_TRUE(list.HasPendingChanges());
}

TEST_F(GridImport, RefusedRowsAreListedInAReportThatExports) {
    TColorList list;
    list.Open();
    AnswerDialog(Write(dir, "bad.csv", "颜色编号,颜色名称,颜色值\nR11,朱红,255\nG11,草绿,abc\n"));
    std::string shown;
    QString exported = dir.filePath("report.csv");
    // The second handler in the queue: the import dialog takes the first, and the report opens
    // once the row with abc is refused. Capturing by reference works because both run inside the
    // trigger below, while the test's locals exist. The file dialog opens while this handler is
    // still running, so its handler goes to the front of the queue.
    seam->Modals.push_back([&](QDialog& d) {
        auto& rep = dynamic_cast<TZoImportReportDialog&>(d);
        shown = rep.lblOutcome->text().toStdString();
        EXPECT_EQ(rep.cdsReport.RecordCount(), 1);
        // 导出 of the report, as of any grid.
        seam->Modals.push_front([&](QDialog& fd) {
            auto& files = dynamic_cast<QFileDialog&>(fd);
            files.setDirectory(dir.path());
            // fileNameEdit is the object name Qt gives the name field of its own file dialog; a
            // native dialog has no such child.
            files.findChild<QLineEdit*>("fileNameEdit")->setText("report.csv");
            // QFileDialog declares accept as protected, while QDialog has it public. Calling
            // through the base compiles and, as the function is virtual, still runs the file
            // dialog's version.
            static_cast<QDialog&>(files).accept();
        });
        rep.btnExport->click();
        // The report is modal, so the trigger below does not return until it is closed.
        rep.btnClose->click();
    });
    list.FindAction("actImport")->trigger();
    EXPECT_EQ(shown, "没有保存任何行：1 行有错。");
    // The report goes out like a grid export: a UTF-8 byte order mark, CRLF line ends, the
    // report's own headings, then one line per problem.
    EXPECT_EQ(ReadAll(exported),
              "\xEF\xBB\xBF行号,列,值,错误信息\r\n3,颜色值,abc,颜色值：“abc”不是有效的数值。\r\n");
    EXPECT_EQ(Stored(), "B01 藏青 8388608|W01 本白 16777215");
}

TEST_F(GridImport, TemplateIsTheGridsColumnsAndReadsBack) {
    TColorList list;
    list.Open();
    const QString csv = dir.filePath("模板.csv");
    // The import dialog is answered by hand here instead of through AnswerDialog, because the
    // template button opens a file dialog on top of it. That dialog's handler is pushed to the
    // front so that it is the next one used.
    seam->Modals.push_back([&](QDialog& d) {
        auto& dlg = dynamic_cast<TZoImportDialog&>(d);
        seam->Modals.push_front([&](QDialog& fd) {
            auto& files = dynamic_cast<QFileDialog&>(fd);
            files.setDirectory(dir.path());
            files.findChild<QLineEdit*>("fileNameEdit")->setText("模板.csv");
            static_cast<QDialog&>(files).accept();
        });
        dlg.btnTemplate->click();
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays for the import";
        // Closes the dialog without importing; the file check below sees the template alone.
        dlg.btnCancel->click();
    });
    list.FindAction("actImport")->trigger();
    EXPECT_EQ(ReadAll(csv), "\xEF\xBB\xBF颜色编号,颜色名称,颜色值\r\n");
    // An .xlsx template, filled in elsewhere, comes back through the same columns.
    const QString xlsx = dir.filePath("t.xlsx");
    // The file name's extension decides the format: .xlsx gives a workbook here, while a .csv name
    // gives text in the test of stored lines.
    WriteImportTemplate(*list.grdMain, xlsx);
    SheetRows sheet = ReadXlsx(xlsx.toStdString());
    ASSERT_EQ(sheet.Rows.size(), 1u);
    // The cells follow the order of the template's headings. The default options then add the row,
    // as Y01 is not stored yet.
    sheet.Rows.push_back({"Y01", "柠檬黄", "65535"});
    const ImportReport r = ImportIntoList(list, sheet, {});
    EXPECT_TRUE(r.Saved);
    EXPECT_EQ(Stored(), "B01 藏青 8388608|W01 本白 16777215|Y01 柠檬黄 65535");
}

TEST_F(GridImport, AnExportComesBackIntoAnEmptyDatabaseAsTheSameCells) {
    TColorList list;
    list.Open();
    const QString file = dir.filePath("colors.xlsx");
    ASSERT_TRUE(WriteGridFile(*list.grdMain, file));
    // Read before the second server exists; from here on the cells are plain data and do not
    // depend on the first database.
    SheetRows before = ReadXlsx(file.toStdString());
    {
        // While this second server lives, newly opened lists talk to it. It did not go through
        // SetUp, so it holds no colors, which the record count below confirms. The list is
        // declared after it and is therefore destroyed before it.
        ServerEnv empty;
        TColorList fresh;
        fresh.Open();
        EXPECT_EQ(fresh.cdsMain.RecordCount(), 0);
        const ImportReport r = ImportIntoList(fresh, before, {});
        // The first problem's text is added only if there is one, since a failed save does not by
        // itself prove that the list of problems has an entry.
        EXPECT_TRUE(r.Saved) << (r.Problems.empty() ? "" : r.Problems[0].Message);
        const QString again = dir.filePath("again.xlsx");
        ASSERT_TRUE(WriteGridFile(*fresh.grdMain, again));
        // Compares the headings as well as the rows: the export of the imported rows has to match
        // the first export cell by cell.
        EXPECT_EQ(ReadXlsx(again.toStdString()).Rows, before.Rows);
    }
}

TEST_F(GridImport, OnlyWhereRowsMayBeAdded) {
    // With the right, the context menu ends with it.
    TColorList clerk;
    clerk.Open();
    // The menu is held here but is also a child of the grid, so it has to be deleted before its
    // window. Each reset below replaces a menu while its list is alive. The last list is declared
    // after this pointer and would be destroyed first, hence the empty reset at the end.
    std::unique_ptr<QMenu> m(clerk.grdMain->Actions()->BuildContextMenu());
    EXPECT_EQ(m->actions().back(), clerk.FindAction("actImport"));
    EXPECT_TRUE(clerk.FindAction("actImport")->isEnabled());
    EXPECT_EQ(clerk.FindAction("actImport")->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    // A read-only or selecting run offers none.
    TColorList browsing;
    // Set before Open, so that the actions are set up with the mode already known.
    browsing.ReadOnlyMode = true;
    browsing.Open();
    EXPECT_FALSE(browsing.FindAction("actImport")->isVisible());
    m.reset(browsing.grdMain->Actions()->BuildContextMenu());
    EXPECT_FALSE(m->actions().contains(browsing.FindAction("actImport")));
    // Called directly, past the hidden action: the import itself has to decline, and no dialog may
    // appear.
    browsing.RunImport();
    EXPECT_TRUE(seam->ModalTitles.empty());
    // A user who may only look (the session keeps the rights it was told): the import is
    // there, disabled, and says why.
    ServerEnv viewOnly({Constants::Priv_ViewProdColor});
    TColorList viewer;
    viewer.Open();
    QAction* a = viewer.FindAction("actImport");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isEnabled());
    // The tooltip has the caption and shortcut on its first line and the reason for being disabled
    // on the second.
    EXPECT_EQ(a->toolTip().toStdString(), "导入… (Ctrl+I)\n没有新增或修改的权限");
    viewer.RunImport();
    EXPECT_TRUE(seam->ModalTitles.empty());
    m.reset(viewer.grdMain->Actions()->BuildContextMenu());
    // The difference from the read-only run: a hidden action is left out of the menu, a disabled
    // one stays in it so that its reason can be read.
    EXPECT_TRUE(m->actions().contains(a));
    m.reset();  // a child of the grid: before the window goes
}

// A list whose rows have lines kept in a detail window: its master rows come in through the
// list's own save of master rows, the modify right enough though the grid edits nothing.
constexpr const char* kSpecTypeListDef = R"json({
  "caption": "规格类别列表", "size": [400, 300],
  "grids": [{"name": "grdMain", "columns": [{"field": "SPEC_TYPE_NUM", "upperCase": true},
                                            {"field": "SPEC_TYPE_NAME"}]}]
})json";

class TSpecTypeList : public TBrowseForm {
public:
    // No call to UpperCaseAsTyped here: the upper-casing of the number is asked for by the column
    // definition alone, and the import still turns "q1" into "Q1".
    TSpecTypeList() : TBrowseForm(nullptr) {
        cdsMain.AddDecimalField("SPEC_TYPE_ID", 4, 0).Visible = false;
        cdsMain.AddStringField("SPEC_TYPE_NUM", 3).DisplayLabel = "类别编号";
        cdsMain.AddStringField("SPEC_TYPE_NAME", 20).DisplayLabel = "类别名称";
        cdsMain.AddIntegerField("ROW_VERSION").Visible = false;
        cdsMain.KeyFields = "SPEC_TYPE_NUM";
        ImportWithLines = LinesOnImport::Specs;
        LoadDefinition(kSpecTypeListDef);
    }
    void GetPrivileges() override {
        // Rows are edited in a detail window, so the grid itself accepts no typing; the import is
        // nevertheless enabled for a user with the modify right.
        SetPrivileges(*this, Constants::Priv_ViewProdSpec, Constants::Priv_ModifyProdSpec,
                      RowEditing::InDetailWindow);
    }
    void PrepareData() override { LoadData(); }
    void LoadData() override { ReadList<IProdSpecBean>(*this); }
    bool SaveData(std::string& e) override {
        return SaveMasterRows<IProdSpecBean>(*this, e, MasterResult::Ignore);
    }
};

TEST_F(GridImport, AListWithLinesTakesItsMasterRows) {
    TSpecTypeList list;
    list.Open();
    EXPECT_TRUE(list.FindAction("actImport")->isEnabled());
    // The file has master columns and no line columns, although ImportWithLines is set; the row is
    // then saved by itself.
    ImportReport r = ImportIntoList(list, ParseCsv("类别编号,类别名称\nq1,测试号型\n"), {});
    EXPECT_TRUE(r.Saved) << (r.Problems.empty() ? "" : r.Problems[0].Message);
    ASSERT_EQ(list.cdsMain.RecordCount(), 1);
    EXPECT_EQ(list.cdsMain.FieldByName("SPEC_TYPE_NUM").AsString(), "Q1");
    ImportOptions update;
    update.Mode = ImportMode::Update;
    // Builds on the first import: Q1 is the one stored row, so it is also the current row when the
    // name is read below.
    r = ImportIntoList(list, ParseCsv("类别编号,类别名称\nQ1,改名号型\n"), update);
    EXPECT_EQ(ImportOutcome(r, false).toStdString(), "已导入：新增 0 行，修改 1 行。");
    EXPECT_EQ(list.cdsMain.FieldByName("SPEC_TYPE_NAME").AsString(), "改名号型");
}

// A size assortment list as the module's: its rows carry lines (a spec of a spec type and a
// quantity) kept in a detail window, and the server refuses a table without lines. The list
// takes the file zo-admin export --lines writes: one row per line, the table repeated.
constexpr const char* kSatListDef = R"json({
  "caption": "配码列表", "size": [500, 300],
  "grids": [{"name": "grdMain", "readOnly": true,
             "columns": [{"field": "SAT_NUM", "upperCase": true}, {"field": "SAT_NAME"},
                         {"field": "SAT_TYPE_DESC"}, {"field": "TTL_QTY"},
                         {"field": "REMARKS"}]}]
})json";

class TSatList : public TBrowseForm {
public:
    TSatList() : TBrowseForm(nullptr) {
        DeclareField(cdsMain, Fields::Sat, "SAT_ID").Visible = false;
        DeclareField(cdsMain, Fields::Sat, "SAT_NUM");
        DeclareField(cdsMain, Fields::Sat, "SAT_NAME");
        DeclareField(cdsMain, Fields::Sat, "SAT_TYPE").Visible = false;
        // The stored field is SAT_TYPE; the description is looked up in cdsSatType by CODE. A file
        // gives the description, such as 男装配码, and the import has to turn it back into the code.
        // The dataset is a member, so it exists by now although it is filled later, in
        // PrepareData.
        cdsMain.AddLookupField("SAT_TYPE_DESC", 100, cdsSatType, "SAT_TYPE", "CODE", "DESCRIPTION")
            .DisplayLabel = "配码表类别";
        DeclareField(cdsMain, Fields::Sat, "TTL_QTY").ReadOnly = true;
        DeclareField(cdsMain, Fields::Sat, "REMARKS");
        cdsMain.AddIntegerField("ROW_VERSION").Visible = false;
        cdsMain.KeyFields = "SAT_NAME";
        // The key here is the name, while a file identifies a table by its number, so the field to
        // match by has to be stated.
        ImportNumberField = "SAT_NUM";
        ImportWithLines = LinesOnImport::SatSpecs;
        LoadDefinition(kSatListDef);
    }
    // Deletes the child widgets while cdsSatType still exists. Left to Qt, they would go in the
    // base destructor, after this class's members, although the grid shows a field that looks its
    // text up in that dataset. grdMain is one of those children, so its pointer is cleared.
    ~TSatList() override {
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        grdMain = nullptr;
    }
    void GetPrivileges() override {
        SetPrivileges(*this, Constants::Priv_ViewSat, Constants::Priv_ModifySat,
                      RowEditing::InDetailWindow);
    }
    void PrepareData() override {
        std::string e;
        // The code list is filled before the rows are read, so that the type descriptions can be
        // found. The assertion leaves PrepareData alone, not the whole test, and works here
        // because the function returns void.
        ASSERT_TRUE(Cshare::GetCodeList(Constants::Class_SatType, cdsSatType, e)) << e;
        LoadData();
    }
    void LoadData() override { ReadList<ISatBean>(*this); }
    bool SaveData(std::string& e) override {
        return SaveMasterRows<ISatBean>(*this, e, MasterResult::Ignore);
    }
    TZoClientDataSet cdsSatType;
};

// "SAT_NUM TTL: type/spec qty ..." of the tables whose number starts with T or is C01.
std::string StoredSats(ServerEnv& env) {
    // The left joins keep a table that has no lines, so one saved without them would show up as a
    // number and total with nothing after the colon. Ordering by number keeps a table's lines
    // together, which the grouping below relies on.
    zo::server::Stmt st = env.Db().Prepare(
        "SELECT s.SAT_NUM, s.TTL_QTY, t.SPEC_TYPE_NUM, p.SPEC_NUM, d.QTY FROM SAT s "
        "LEFT JOIN SAT_DTL d ON d.SAT_ID = s.SAT_ID LEFT JOIN PROD_SPEC p ON p.SPEC_ID = "
        "d.SPEC_ID LEFT JOIN PROD_SPEC_TYPE t ON t.SPEC_TYPE_ID = d.SPEC_TYPE_ID "
        "WHERE s.SAT_NUM LIKE 'T%' OR s.SAT_NUM = 'C01' ORDER BY s.SAT_NUM, d.SPEC_ID");
    std::string out, last;
    while (st.Step()) {
        // A new number starts a new entry; further lines of the same table are appended to it.
        if (st.Text(0) != last) {
            out += (out.empty() ? "" : "; ") + st.Text(0) + " " + st.Text(1) + ":";
            last = st.Text(0);
        }
        if (!st.Text(2).empty()) out += " " + st.Text(2) + "/" + st.Text(3) + "x" + st.Text(4);
    }
    return out;
}

// 规格类别 accepts a type's name, such as 男装号型, or its number, such as B; the cases use both. 规格名称
// stays empty in them, the number being enough.
constexpr const char* kSatHeader =
    "配码编号,配码表名称,配码表类别,备注,规格类别,规格编号,规格名称,数量\n";
// The demo table that the query picks up before any import; its total is 1+2+2+2+1 = 8. Cases that
// must save nothing expect exactly this text.
constexpr const char* kSatsBefore = "C01 8: D/90x1 D/100x2 D/110x2 D/120x2 D/130x1";

struct LinesCase {
    const char* Name;
    const char* Rows;  // after kSatHeader
    ImportMode Mode;
    bool DryRun;
    // With 2, the first progress call lets the import go on and the second stops it, when a table
    // has already been saved.
    int CancelAt;        // the progress call that cancels (0: none)
    const char* Stored;  // StoredSats afterwards
    const char* Outcome;
    // A null pointer would ask merely for some problem, whatever its text.
    const char* Problems;  // "row|column|value|message;..."
};

// The counts in the outcome are file rows, not tables: the first case reports 3 added for the
// single table T1, whose total is 1+2+3 = 6. There "t1" and "T1" are one table, and the repeated
// rows may leave the table's own cells empty. In the last case C01 goes from 8 to 13: spec 90
// rises from 1 to 5 and 140 adds 1.
const LinesCase kLinesCases[] = {
    // 165 is a spec of both 男装号型 and 女装号型: each line's own type decides.
    {"LinesOfSeveralTypesBySpecNumberWithinTheirType",
     "t1,测试配码,男装配码,两种号型,男装号型,165,,1\n"
     "T1,测试配码,,,女装号型,165,,2\n"
     "T1,测试配码,,,B,170,,3\n",
     ImportMode::Insert, false, 0,
     "C01 8: D/90x1 D/100x2 D/110x2 D/120x2 D/130x1; T1 6: B/165x1 B/170x3 C/165x2",
     "已导入：新增 3 行，修改 0 行。", ""},
    {"ABadLineSavesNoTableAtAll",
     "T1,测试一,男装配码,,男装号型,165,,1\n"
     "T2,测试二,男装配码,,男装号型,999,,1\n"
     "T2,测试二,男装配码,,男装号型,170,,x\n",
     ImportMode::Insert, false, 0, kSatsBefore, "没有保存任何行：2 行有错。",
     "3|规格编号|999|规格“999”不存在。;4|数量|x|数量：“x”不是有效的数值。"},
    // The reserved table keeps no lines: the server says so, and the table saved before it is
    // taken back.
    {"TheServersRefusalTakesBackWhatWasSaved",
     "T1,测试一,男装配码,,男装号型,165,,1\n"
     "000,自定义配码,通用配码,系统保留,男装号型,170,,1\n",
     ImportMode::Upsert, false, 0, kSatsBefore, "没有保存任何行：2 行有错。",
     "3|配码编号|000|配码表“自定义配码”（ID 0）是系统保留的，不能添加或修改明细。"},
    {"DryRunChecksEverythingAndSavesNothing",
     "T1,测试一,男装配码,,男装号型,165,,1\nT1,测试一,,,男装号型,170,,1\n", ImportMode::Insert, true,
     0, kSatsBefore, "检查完毕，2 行都没有错：可新增 2 行，修改 0 行（没有保存）。", ""},
    {"CancelledAfterATableWasSavedTakesItBack",
     "T1,测试一,男装配码,,男装号型,165,,1\nT2,测试二,男装配码,,男装号型,170,,1\n",
     ImportMode::Insert, false, 2, kSatsBefore, "导入已取消，没有保存任何行。", ""},
    {"UpsertChangesALineAndAddsOne",
     "C01,童装配码,童装配码,90-130,童装身高,90,,5\nC01,,,,童装身高,140,,1\n", ImportMode::Upsert,
     false, 0, "C01 13: D/90x5 D/100x2 D/110x2 D/120x2 D/130x1 D/140x1",
     "已导入：新增 1 行，修改 1 行。", ""},
};

class GridImportLines : public GridImport, public ::testing::WithParamInterface<LinesCase> {
protected:
    // Replaces the base SetUp without calling it, so the two colors are not added; the demo data
    // supplies the specs, types and tables the files refer to.
    void SetUp() override { zo::server::LoadDemoData(env.Db()); }
};

TEST_P(GridImportLines, OneRowPerLineAllOrNothing) {
    const LinesCase& c = GetParam();
    TSatList list;
    list.Open();
    ImportOptions o;
    o.Mode = c.Mode;
    o.DryRun = c.DryRun;
    int calls = 0;
    // The counter is captured by reference and outlives the import. For CancelAt 2 the calls give
    // 1 < 2, go on, then 2 < 2, stop.
    if (c.CancelAt) o.Progress = [&](int, int) { return ++calls < c.CancelAt; };
    const ImportReport r = ImportIntoList(list, ParseCsv(std::string(kSatHeader) + c.Rows), o);
    EXPECT_EQ(StoredSats(env), c.Stored);
    EXPECT_EQ(ImportOutcome(r, c.DryRun).toStdString(), c.Outcome);
    std::string problems;
    for (const ImportProblem& p : r.Problems)
        problems += (problems.empty() ? "" : ";") + std::to_string(p.Row) + "|" + p.Column + "|" +
                    p.Value + "|" + p.Message;
    if (c.Problems) EXPECT_EQ(problems, c.Problems);
    else EXPECT_FALSE(problems.empty());
    // Counted directly in the database, and the list has no query here. A table left over from a
    // cancelled or refused import would make the two numbers differ.
    zo::server::Stmt count = env.Db().Prepare("SELECT COUNT(*) FROM SAT");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(list.cdsMain.RecordCount(), count.Int(0)) << "the list shows what is stored";
    EXPECT_FALSE(list.HasPendingChanges());
}

INSTANTIATE_TEST_SUITE_P(Files, GridImportLines, ::testing::ValuesIn(kLinesCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every stored table as one row per line, read back in 修改: nothing to change, no call saves.
TEST_F(GridImport, EveryStoredLineReadBackChangesNothing) {
    zo::server::LoadDemoData(env.Db());
    env.Exec("UPDATE SAT SET REMARKS = '无' WHERE REMARKS = ''");  // an empty cell is no text
    TSatList list;
    list.Open();
    // Its template: the grid's columns, then the lines'.
    const QString csv = dir.filePath("t.csv");
    // The line titles come after the grid's columns. The total 总数量 is among them although it is
    // read-only in the list.
    WriteImportTemplate(*list.grdMain, csv, ImportLineTitles(list));
    EXPECT_EQ(ReadAll(csv),
              "\xEF\xBB\xBF配码编号,配码表名称,配码表类别,总数量,备注,规格类别,规格编号,数量\r\n");
    ImportOptions update;
    update.Mode = ImportMode::Update;
    // Every stored table with its lines, as one row per line: nothing to change.
    std::string all = kSatHeader;
    zo::server::Stmt st = env.Db().Prepare(
        "SELECT s.SAT_NUM, s.SAT_NAME, c.DESCRIPTION, s.REMARKS, t.SPEC_TYPE_NAME, p.SPEC_NUM, "
        "d.QTY FROM SAT s JOIN SYS_CODE c ON c.CODE_CLASS = 'Class_SatType' AND c.CODE = "
        "s.SAT_TYPE JOIN SAT_DTL d ON d.SAT_ID = s.SAT_ID JOIN PROD_SPEC p ON p.SPEC_ID = "
        "d.SPEC_ID JOIN PROD_SPEC_TYPE t ON t.SPEC_TYPE_ID = d.SPEC_TYPE_ID ORDER BY s.SAT_NUM, "
        "d.SPEC_ID");
    int lines = 0;
    while (st.Step()) {
        // Eight cells, as in kSatHeader, with 规格名称 left empty between the spec number and the
        // quantity. The texts are joined without quoting, which works as long as no stored text
        // contains a comma, quote or line break.
        all += st.Text(0) + "," + st.Text(1) + "," + st.Text(2) + "," + st.Text(3) + "," +
               st.Text(4) + "," + st.Text(5) + ",," + st.Text(6) + "\n";
        ++lines;
    }
    const ImportReport r = ImportIntoList(list, ParseCsv(all), update);
    // The message is evaluated only when the expectation fails, which is when a first problem
    // exists.
    EXPECT_TRUE(r.Problems.empty()) << r.Problems[0].Message;
    EXPECT_EQ(r.Rows, lines);
    for (const char* table : {"SAT", "SAT_DTL"}) {
        // Comparing the values would not show a save that wrote the same content again; a raised
        // ROW_VERSION does. Both tables are checked, since the lines are stored apart from their
        // table.
        zo::server::Stmt v = env.Db().Prepare("SELECT COUNT(*) FROM " + std::string(table) +
                                              " WHERE ROW_VERSION > 1");
        ASSERT_TRUE(v.Step());
        EXPECT_EQ(v.Int(0), 0) << table;
    }
    EXPECT_EQ(ImportOutcome(r, false).toStdString(),
              "文件中的行与已保存的相同，没有需要保存的修改。");
}

// A spec scope names its spec type, its default spec and its lines' specs by number: a spec's
// number is read within the scope's type (165 is a spec of 男装号型 and of 女装号型 alike).
constexpr const char* kScopeListDef = R"json({
  "caption": "规格范围列表", "size": [500, 300],
  "grids": [{"name": "grdMain",
             "columns": [{"field": "SPEC_SCP_NAME"}, {"field": "SPEC_TYPE_DESC"},
                         {"field": "DFLT_SPEC_NUM", "upperCase": true}]}]
})json";

class TScopeList : public TBrowseForm {
public:
    TScopeList() : TBrowseForm(nullptr) {
        DeclareField(cdsMain, Fields::SpecScp, "SPEC_SCP_ID").Visible = false;
        DeclareField(cdsMain, Fields::SpecScp, "SPEC_SCP_NAME");
        DeclareField(cdsMain, Fields::SpecScp, "SPEC_TYPE_ID").Visible = false;
        cdsMain
            .AddLookupField("SPEC_TYPE_DESC", 20, cdsSpecType, "SPEC_TYPE_ID", "SPEC_TYPE_ID",
                            "SPEC_TYPE_NAME")
            .DisplayLabel = "规格类别";
        DeclareField(cdsMain, Fields::SpecScp, "DFLT_SPEC_ID").Visible = false;
        // The lookup goes from DFLT_SPEC_ID to the number, which is unambiguous. The way back is
        // not: 165 belongs to two types, so an import also needs the row's spec type to find the
        // ID.
        cdsMain.AddLookupField("DFLT_SPEC_NUM", 6, cdsSpec, "DFLT_SPEC_ID", "SPEC_ID", "SPEC_NUM")
            .DisplayLabel = "缺省规格编号";
        cdsMain.AddIntegerField("ROW_VERSION").Visible = false;
        // A scope has no separate number in this list; its name is what the file's rows are
        // grouped and matched by.
        ImportNumberField = "SPEC_SCP_NAME";
        ImportWithLines = LinesOnImport::ScopeSpecs;
        LoadDefinition(kScopeListDef);
    }
    // Both lookup datasets are members of this class, so the widgets that show their fields are
    // deleted before them, and the pointer to the deleted grid is cleared.
    ~TScopeList() override {
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        grdMain = nullptr;
    }
    void GetPrivileges() override {
        SetPrivileges(*this, Constants::Priv_ViewSpecScp, Constants::Priv_ModifySpecScp,
                      RowEditing::InDetailWindow);
    }
    void PrepareData() override {
        std::string e;
        // Types and specs are loaded before the scopes, whose lookup columns take their texts from
        // these two datasets.
        ASSERT_TRUE(Cshare::GetProductSpecTypeList(cdsSpecType, e)) << e;
        ASSERT_TRUE(Cshare::GetProductSpecList(cdsSpec, e)) << e;
        LoadData();
    }
    void LoadData() override { ReadList<ISpecScopeBean>(*this); }
    bool SaveData(std::string& e) override {
        return SaveMasterRows<ISpecScopeBean>(*this, e, MasterResult::Ignore);
    }
    TZoClientDataSet cdsSpecType, cdsSpec;
};

TEST_F(GridImport, AScopesSpecsAreReadWithinItsSpecType) {
    zo::server::LoadDemoData(env.Db());
    TScopeList list;
    list.Open();
    const ImportReport r = ImportIntoList(
        list,
        ParseCsv("规格范围名称,规格类别,缺省规格编号,缺省规格,规格编号,规格\n"
                 "新女装,女装号型,165,,160,\n新女装,女装号型,165,,165,\n新女装,女装号型,,,170,\n"),
        {});
    ASSERT_TRUE(r.Saved) << (r.Problems.empty() ? "" : r.Problems[0].Message);
    // The final condition ties the default spec to the scope's own type. Had 165 been taken from
    // 男装号型, the query would return no row and the Step check would fail. The inner SELECT sorts
    // the lines by number, which the expected order of the joined text rests on.
    zo::server::Stmt st = env.Db().Prepare(
        "SELECT t.SPEC_TYPE_NUM, d.SPEC_NUM, group_concat(l.SPEC_TYPE_ID || '/' || l.SPEC_NUM) "
        "FROM (SELECT p.SPEC_TYPE_ID, p.SPEC_NUM FROM SPEC_SCP_DTL x JOIN SPEC_SCP s ON "
        "s.SPEC_SCP_ID = x.SPEC_SCP_ID JOIN PROD_SPEC p ON p.SPEC_ID = x.SPEC_ID WHERE "
        "s.SPEC_SCP_NAME = '新女装' ORDER BY p.SPEC_NUM) l, SPEC_SCP s JOIN PROD_SPEC_TYPE t ON "
        "t.SPEC_TYPE_ID = s.SPEC_TYPE_ID JOIN PROD_SPEC d ON d.SPEC_ID = s.DFLT_SPEC_ID WHERE "
        "s.SPEC_SCP_NAME = '新女装' AND d.SPEC_TYPE_ID = s.SPEC_TYPE_ID");
    ASSERT_TRUE(st.Step()) << "the default spec is one of the scope's spec type";
    EXPECT_EQ(st.Text(0), "C");
    EXPECT_EQ(st.Text(1), "165");
    EXPECT_EQ(st.Text(2), "3/160,3/165,3/170");
    // A spec its type lacks is refused as not there, and nothing is saved.
    const ImportReport bad = ImportIntoList(
        list, ParseCsv("规格范围名称,规格类别,缺省规格编号,规格编号\n又一个,女装号型,,185\n"), {});
    EXPECT_FALSE(bad.Saved);
    // Stops the test here if there is no problem, before the first one is read.
    ASSERT_EQ(bad.Problems.size(), 1u);
    EXPECT_EQ(bad.Problems[0].Message, "规格“185”不存在。");
}

TEST_F(GridImport, AFileThatCannotBeReadIsSaidSo) {
    TColorList list;
    list.Open();
    // The .xlsx name sends the text to the workbook reader, which fails before there are any rows
    // to import.
    AnswerDialog(Write(dir, "broken.xlsx", "not a workbook"));
    list.FindAction("actImport")->trigger();
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_NE(seam->Errors()[0].Text.toStdString().find("broken.xlsx"), std::string::npos);
    // The dialog offers the last file again; none named: it asks for one and stays.
    seam->Modals.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<TZoImportDialog&>(d);
        // The path comes from the failed attempt: a file that could not be read is still offered
        // again.
        EXPECT_TRUE(dlg.edtFile->text().endsWith("broken.xlsx"));
        dlg.edtFile->clear();
        // With no file named, the click reports an error and leaves the dialog open, so the
        // handler has to cancel it for the trigger to return.
        dlg.btnImport->click();
        EXPECT_TRUE(dlg.isVisible());
        dlg.btnCancel->click();
    });
    list.FindAction("actImport")->trigger();
    EXPECT_EQ(seam->Errors().back().Text.toStdString(), "请选择要导入的文件。");
}

}  // namespace
}  // namespace zo
