// What every grid offers beside editing: the pinyin find and sort over the loaded rows, copy as
// a spreadsheet takes it, paste through the same writes as typing, export of what is shown.
#include "host/forms/controls.h"
#include "host/forms/grid_actions.h"
#include "host/forms/grid_clipboard.h"
#include "host/forms/grid_export.h"
#include "host/forms/grid_sort_find.h"
#include "host/forms/window_rules.h"
#include "host/session/sysinfo.h"
#include "tests/common/fake_seam.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <numeric>
#include <sstream>

// Builds a real grid over an in-memory dataset and checks its tools by comparing the cell text the
// model shows, in view order, with the dataset's current record. The fixture tests start from the
// same four rows, already merged, so a pending change comes from the test itself. View rows count
// from 0 and follow sort and find, while SetRecNo counts from 1. The later tests open whole list
// windows, and dialogs are answered by handlers that must be queued on the seam before the action
// that opens them. PrintTo stands in the global namespace beside QString so that GoogleTest finds
// it and prints readable text on failure.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zo {
namespace {

using test::TFakeSeamScope;

// Declaration order matters: src takes the address of ds, and the lookup field in ds points at
// types. Members are destroyed in reverse, so the grid goes first and types last, after everything
// that refers to it.
struct ToolsFixture : ::testing::Test {
    TZoClientDataSet types, ds;
    TZoDataSource src{&ds};
    TZoDBGrid grid;
    void SetUp() override {
        types.AddStringField("CODE", 2);
        types.AddStringField("DESCRIPTION", 10);
        types.CreateDataSet();
        for (auto [c, d] : {std::pair{"A", "标准"}, std::pair{"B", "特殊"}}) {
            types.Append();
            types.FieldByName("CODE").SetAsString(c);
            types.FieldByName("DESCRIPTION").SetAsString(d);
            types.Post();
        }
        ds.AddDecimalField("COLOR_ID", 6, 0).DisplayLabel = "颜色ID";
        ds.AddStringField("COLOR_NUM", 6).DisplayLabel = "颜色编号";
        ds.AddStringField("COLOR_NAME", 20).DisplayLabel = "颜色名称";
        ds.AddDecimalField("QTY", 10, 2).DisplayLabel = "数量";
        ds.AddStringField("SAT_TYPE", 2);
        // The description is not stored in the row: SAT_TYPE is matched against CODE in types, so
        // a row with "B" shows 特殊. Find, copy and export then work with the description, and paste
        // has to turn it back into the code.
        FieldDef look;
        look.Name = "SAT_TYPE_DESC";
        look.Size = 10;
        look.Kind = FieldKind::Lookup;
        look.LookupDataSet = &types;
        look.KeyFields = "SAT_TYPE";
        look.LookupKeyFields = "CODE";
        look.LookupResultField = "DESCRIPTION";
        ds.AddField(look).DisplayLabel = "类型";
        ds.CreateDataSet();
        struct R {
            int id;
            const char* num;
            const char* name;
            const char* qty;
            const char* type;
        };
        // The values are picked to tell orders apart: as text "10" would come before "9", three of
        // the names share the initials hs, and the loaded order matches no ascending sort used
        // below.
        for (const R& r : {R{1, "R01", "红色", "9", "A"}, R{2, "B01", "黑色", "10", "B"},
                           R{3, "W01", "白色", nullptr, "A"}, R{4, "G01", "灰色", "2.5", "B"}}) {
            ds.Append();
            ds.FieldByName("COLOR_ID").SetAsInteger(r.id);
            ds.FieldByName("COLOR_NUM").SetAsString(r.num);
            ds.FieldByName("COLOR_NAME").SetAsString(r.name);
            // W01 keeps a null quantity, which the tests need for blanks in sorting, copying and
            // exporting.
            if (r.qty) ds.FieldByName("QTY").SetAsString(r.qty);
            ds.FieldByName("SAT_TYPE").SetAsString(r.type);
            ds.Post();
        }
        // Without the merge the four appended rows would themselves be pending, and CancelUpdates
        // in the paste test would take them away along with the paste.
        ds.MergeChangeLog();
        ds.First();
        // Lets the paste test prove that pasted text passes the field's typing rules: "x01" must
        // arrive as "X01".
        UpperCaseAsTyped(ds.FieldByName("COLOR_NUM"));
        grid.SetDataSource(&src);
        WindowColumn id{"COLOR_ID", "", 50};
        // A read-only column in the middle of the editable ones, so a paste has to step over it
        // without losing a value.
        id.ReadOnly = true;
        // Tests address columns by these positions: 0 number, 1 id, 2 name, 3 quantity, 4 type
        // description.
        grid.SetColumns({{"COLOR_NUM", "", 80},
                         id,
                         {"COLOR_NAME", "", 120},
                         {"QTY", "", 60},
                         {"SAT_TYPE_DESC", "", 80}});
        grid.resize(500, 300);
    }
    // The color numbers in the grid's order.
    std::string Shown() {
        // Reads model column 0, which stays the color number even when the header's sections are
        // moved.
        std::string r;
        for (int i = 0; i < grid.model()->rowCount(); ++i)
            r += (r.empty() ? "" : " ") + grid.model()->index(i, 0).data().toString().toStdString();
        return r;
    }
    // Asks the dataset, not the grid, so comparing it with grid.currentIndex() shows that the two
    // move together.
    std::string CurrentNum() { return ds.FieldByName("COLOR_NUM").AsString(); }
};

// The needle must be lower case before the call, as the loop makes it. 藏青 is found by "cq" only
// through the reading cang, since 藏 can also be read zang. In 黑色2号 the digit stands for itself
// between the initials, giving hs2h, and "AV" hits inside "Navy", so a match need not start the
// text.
TEST(PinyinFind, MatchesTextCaseFreeAndChineseByFullPinyinOrInitials) {
    struct Case {
        const char* text;
        const char* needle;
        bool hit;
    };
    const Case cases[] = {
        {"黑色", "hs", true},    {"红色", "hs", true},      {"白色", "hs", false},
        {"黑色", "heise", true}, {"红色", "hong", true},    {"红色", "HONG", true},
        {"藏青", "cq", true},    {"黑色2号", "hs2h", true}, {"R01", "r0", true},
        {"R01", "x", false},     {"黑色", "黑", true},      {"黑色", "红", false},
        {"米白", "mb", true},    {"Navy", "AV", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.needle).toLower()),
                  c.hit)
            << c.text << " / " << c.needle;
    EXPECT_LT(PinyinSortKey("白色"), PinyinSortKey("黑色"));
    // By character code 红 (U+7EA2) comes before 黑 (U+9ED1), and their initials are equal, so this
    // holds only if the full syllables hei and hong are compared.
    EXPECT_LT(PinyinSortKey("黑色"), PinyinSortKey("红色"));
}

// TZoRowOrder alone over a dataset: the keys and find texts it keeps between clicks and
// keystrokes give what computing everything anew gives, and are dropped with a change.
struct RowOrderFixture : ::testing::Test {
    TZoClientDataSet ds;
    std::vector<TZoGridColumn> cols;
    void SetUp() override {
        ds.AddStringField("NAME", 20);
        ds.AddDecimalField("BIG", 18, 1);
        ds.CreateDataSet();
        // Equal names keep their order; the two large numbers are one double apart from none.
        const std::pair<const char*, const char*> rows[] = {
            {"红色", "12345678901234567.2"},
            {"黑色", "12345678901234567.1"},
            {nullptr, "-1"},
            {"白色", nullptr},
            {"黑色", "0.5"},
            {"", "0.5"},
            {"Navy", "-0.5"},
            {"藏青", "12345678901234567.1"},
        };
        for (auto [name, big] : rows) {
            ds.Append();
            if (name) ds.Field(0).SetAsString(name);
            if (big) ds.Field(1).SetAsString(big);
            ds.Post();
        }
        ds.MergeChangeLog();
        for (int f = 0; f < 2; ++f) cols.push_back({{}, {}, f});
    }
    std::vector<int> Order(TZoRowOrder& o) {
        std::vector<int> r;
        for (int v = 0; v < o.Count(ds.RecordCount()); ++v)
            r.push_back(o.DataRow(v, ds.RecordCount()));
        return r;
    }
};

TEST_F(RowOrderFixture, SortsByKeptKeysAsByFreshOnesBlanksLastTiesInOrder) {
    struct Case {
        int column;
        Qt::SortOrder order;
        std::vector<int> rows;
    };
    const Case cases[] = {
        // bai cang hei hei hong, Latin after Chinese; NULL and "" last in their own order.
        {0, Qt::AscendingOrder, {3, 7, 1, 4, 0, 6, 2, 5}},
        {0, Qt::DescendingOrder, {6, 0, 1, 4, 7, 3, 2, 5}},
        {1, Qt::AscendingOrder, {2, 6, 4, 5, 1, 7, 0, 3}},
        {1, Qt::DescendingOrder, {0, 1, 7, 4, 5, 6, 2, 3}},
    };
    TZoRowOrder kept;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.column) + (c.order ? " desc" : " asc"));
            kept.SortColumn = c.column;
            kept.SortOrder = c.order;
            kept.Rebuild(&ds, cols, -1);
            EXPECT_EQ(Order(kept), c.rows);
            TZoRowOrder fresh;
            fresh.SortColumn = c.column;
            fresh.SortOrder = c.order;
            fresh.Rebuild(&ds, cols, -1);
            EXPECT_EQ(Order(fresh), c.rows);
        }
    }
    // A changed value: the kept keys go with it (the model drops them on every change).
    ds.SetRecNo(4);  // 白色
    ds.Edit();
    ds.Field(0).SetAsString("紫色");
    ds.Post();
    kept.DropFindTexts();
    kept.SortColumn = 0;
    kept.SortOrder = Qt::AscendingOrder;
    kept.Rebuild(&ds, cols, -1);
    EXPECT_EQ(Order(kept), (std::vector<int>{7, 1, 4, 0, 3, 6, 2, 5}));  // zi before Latin
}

// Keys that agree in their first bytes and part later (long names of one stem, a name and its
// extension, case and width variants) sort as their whole collation keys do.
TEST(RowOrderSort, LongKeysSharingTheirStartSortAsWholeKeys) {
    const char* names[] = {"藏青色纯棉针织面料甲",  "藏青色纯棉针织面料乙",   "藏青色纯棉针织面料",
                           "藏青色纯棉针织面料甲",  "藏青色纯棉针织",         "Navy Blue Cotton B",
                           "Navy Blue Cotton A",    "navy blue cotton a",     "Ｎａｖｙ",
                           "藏青色纯棉针织面料丙2", "藏青色纯棉针织面料丙10", "藏青"};
    TZoClientDataSet ds;
    ds.AddStringField("NAME", 40);
    ds.CreateDataSet();
    for (const char* n : names) {
        ds.Append();
        ds.Field(0).SetAsString(n);
        ds.Post();
    }
    std::vector<int> expected(std::size(names));
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        return PinyinSortKey(names[a]) < PinyinSortKey(names[b]);
    });
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        TZoRowOrder o;
        o.SortColumn = 0;
        o.SortOrder = order;
        o.Rebuild(&ds, {{{}, {}, 0}}, -1);
        std::vector<int> got;
        for (int v = 0; v < o.Count(ds.RecordCount()); ++v) got.push_back(o.DataRow(v, 12));
        std::vector<int> want = expected;
        if (order == Qt::DescendingOrder) {
            // Equal keys keep their order in either direction.
            std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
                return PinyinSortKey(names[a]) > PinyinSortKey(names[b]);
            });
        }
        EXPECT_EQ(got, want) << (order ? "descending" : "ascending");
    }
}

TEST_F(RowOrderFixture, LaterKeystrokesCompareOnlyWhatTheLastOneFound) {
    TZoRowOrder o;
    // Made a slice at a time, as the idle preparation makes them.
    EXPECT_FALSE(o.PrepareFind(&ds, cols, 3));
    EXPECT_EQ(o.FindTextsMade(), 3);
    EXPECT_FALSE(o.PrepareFind(&ds, cols, 3));
    EXPECT_TRUE(o.PrepareFind(&ds, cols, 3));
    struct Step {
        const char* typed;
        std::vector<int> rows;
        int compared;
    };
    const Step steps[] = {
        {"h", {0, 1, 4}, 8},   // hong hei hei
        {"hs", {0, 1, 4}, 3},  // narrowed: only the three
        {"hse", {}, 3},
        {"s", {0, 1, 3, 4}, 8},   // not an extension: every row again
        {"Se", {0, 1, 3, 4}, 4},  // letter case aside, an extension
        {"5", {0, 1, 4, 5, 6, 7}, 8},
        {".5", {4, 5, 6}, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        o.Find = QString::fromUtf8(s.typed);
        o.Rebuild(&ds, cols, -1);
        EXPECT_EQ(Order(o), s.rows);
        EXPECT_EQ(o.Compared(), s.compared);
    }
    // A kept row stays shown in its place; a change of a value drops what was found.
    o.Find = QStringLiteral(".5");
    o.Rebuild(&ds, cols, 2);
    EXPECT_EQ(Order(o), (std::vector<int>{2, 4, 5, 6}));
    ds.SetRecNo(4);
    ds.Edit();
    ds.Field(1).SetAsString("7.5");
    ds.Post();
    o.DropFindTexts();
    o.Find = QStringLiteral(".5");
    o.Rebuild(&ds, cols, -1);
    EXPECT_EQ(Order(o), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(o.Compared(), 8);
}

TEST_F(ToolsFixture, TheFindFieldMakesItsTextsWhileIdle) {
    TZoGridActions& a = *grid.Actions();
    grid.show();
    a.ShowFind();
    EXPECT_EQ(grid.Model()->RowOrder().FindTextsMade(), 0) << "nothing made before the loop runs";
    QTest::qWait(50);
    EXPECT_EQ(grid.Model()->RowOrder().FindTextsMade(), 4);
    // A reload while the find field is open drops the texts; the idle turns make them again.
    ds.DisableControls();
    ds.EnableControls();
    EXPECT_EQ(grid.Model()->RowOrder().FindTextsMade(), 0);
    QTest::qWait(50);
    EXPECT_EQ(grid.Model()->RowOrder().FindTextsMade(), 4);
    a.FindField()->setText("hs");
    EXPECT_EQ(Shown(), "R01 B01 G01");
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("H01");
    ds.FieldByName("COLOR_NAME").SetAsString("黄色");
    ds.Post();
    a.FindField()->setText("hs0");
    EXPECT_EQ(Shown(), "") << "no name holds a digit after its initials";
    a.FindField()->setText("hs");
    EXPECT_EQ(Shown(), "R01 B01 G01 H01");
    a.CloseFind();
}

// Repeated calls on one column go through ascending, descending and back to the loaded order; a
// call on another column starts again at ascending. The current record stays B01 through all of
// it, until the test moves it.
TEST_F(ToolsFixture, HeaderClicksSortByPinyinAndNumbersKeepingTheCurrentRow) {
    ds.SetRecNo(2);  // B01 黑色
    TZoGridActions& a = *grid.Actions();
    a.SortByColumn(2);
    EXPECT_EQ(Shown(), "W01 B01 R01 G01");  // bai hei hong hui
    EXPECT_EQ(grid.CellValue(0, "COLOR_NUM").AsString(), "W01")
        << "drawing handlers read the row shown";
    EXPECT_EQ(CurrentNum(), "B01");
    EXPECT_EQ(grid.currentIndex().row(), 1) << "the current row follows the view";
    EXPECT_TRUE(grid.horizontalHeader()->isSortIndicatorShown());
    a.SortByColumn(2);
    EXPECT_EQ(Shown(), "G01 R01 B01 W01");
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    a.SortByColumn(2);
    EXPECT_EQ(Shown(), "R01 B01 W01 G01") << "a third click: the loaded order";
    EXPECT_FALSE(grid.horizontalHeader()->isSortIndicatorShown());
    a.SortByColumn(3);
    // The quantities are 2.5, 9, 10 and null; compared as text, 10.00 would come before 2.50.
    EXPECT_EQ(Shown(), "G01 R01 B01 W01") << "numbers as numbers, blanks last";
    a.SortByColumn(3);
    // Descending is not the ascending list reversed: 10, 9, 2.5 turn round, but the blank W01
    // stays last.
    EXPECT_EQ(Shown(), "B01 R01 G01 W01");
    // Sorting changes only the view; the dataset keeps its rows and its current record.
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "B01");

    // Moving in the sorted view moves the dataset to the row shown there; editing writes it.
    grid.setCurrentIndex(grid.model()->index(2, 2));
    // View row 2 of the descending quantities 10, 9, 2.5, blank is G01, although it was loaded
    // fourth.
    EXPECT_EQ(CurrentNum(), "G01");
    // Only the name is changed while the view is sorted by quantity, so the row is still at index
    // 2 after the post.
    ASSERT_TRUE(
        grid.model()->setData(grid.model()->index(2, 2), QStringLiteral("银灰"), Qt::EditRole));
    ds.Post();
    EXPECT_EQ(grid.model()->index(2, 2).data().toString(), "银灰");
    // A new row is sorted in when posted and stays the current one.
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("Y01");
    // 9.5 belongs between 10 and 9 in the descending view, which puts the new row at index 1.
    ds.FieldByName("QTY").SetAsString("9.5");
    ds.Post();
    EXPECT_EQ(Shown(), "B01 Y01 R01 G01 W01");
    EXPECT_EQ(grid.currentIndex().row(), 1);
}

TEST_F(ToolsFixture, FindNarrowsTheRowsAndClearingBringsThemBackWithTheCurrentRow) {
    TZoGridActions& a = *grid.Actions();
    // The grid has to be on screen, or the last check, that the find bar is not visible, would
    // hold without CloseFind doing anything.
    grid.show();
    a.ShowFind();
    ASSERT_NE(a.FindField(), nullptr);
    a.FindField()->setText("hs");
    // hong se, hei se and hui se all shorten to hs; bai se gives bs and drops out.
    EXPECT_EQ(Shown(), "R01 B01 G01");
    EXPECT_EQ(a.FindNote(), "查找“hs”：显示 3 条");
    a.FindField()->setText("白");
    EXPECT_EQ(Shown(), "W01");
    // The find leaves out the previous current row, so the dataset has to move; otherwise edits
    // would go to a row nobody sees.
    EXPECT_EQ(CurrentNum(), "W01") << "the cursor goes to the first row found";
    a.FindField()->setText("特殊");  // a lookup column's description
    // The rows store only the code B, so this hit proves that the find searches the displayed
    // text.
    EXPECT_EQ(Shown(), "B01 G01");
    EXPECT_EQ(CurrentNum(), "B01");
    a.FindField()->setText("g0");
    EXPECT_EQ(Shown(), "G01");
    // A row posted while the find narrows the list stays shown although it does not match.
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("P01");
    // 粉色 gives fs and the number is P01, so neither cell matches "g0"; the row stays only because
    // it was just posted.
    ds.FieldByName("COLOR_NAME").SetAsString("粉色");
    ds.Post();
    EXPECT_EQ(Shown(), "G01 P01");
    a.CloseFind();
    EXPECT_EQ(Shown(), "R01 B01 W01 G01 P01");
    EXPECT_EQ(CurrentNum(), "P01");
    // With all rows back in loaded order, the appended row is the fifth, and it is still the
    // current one.
    EXPECT_EQ(grid.currentIndex().row(), 4);
    EXPECT_EQ(a.FindNote(), "");
    EXPECT_FALSE(a.FindBar()->isVisible());
}

TEST_F(ToolsFixture, CopyGivesTheSelectedCellsAsTabsAndHtmlWithTitlesOnRequest) {
    grid.Actions()->SortByColumn(2);  // W01 B01 R01 G01
    auto* sel = grid.selectionModel();
    sel->clear();
    // Two separate blocks are selected, leaving out the id column; the copy closes the gap instead
    // of writing an empty cell for it.
    sel->select(QItemSelection(grid.model()->index(0, 0), grid.model()->index(1, 0)),
                QItemSelectionModel::Select);
    sel->select(QItemSelection(grid.model()->index(0, 2), grid.model()->index(1, 3)),
                QItemSelectionModel::Select);
    const auto cells = SelectedCells(grid, false);
    // Cells are copied as displayed, 10.00 and not 10, and a null quantity still keeps its tab so
    // that the columns line up.
    EXPECT_EQ(TabText(cells), "W01\t白色\t\r\nB01\t黑色\t10.00\r\n");
    EXPECT_EQ(TabText(SelectedCells(grid, true)).section("\r\n", 0, 0), "颜色编号\t颜色名称\t数量");
    // CopyMime hands over a plain pointer, which the test owns and frees here.
    std::unique_ptr<QMimeData> mime(CopyMime({{"007", "a<b"}}));
    // The number format marks the cell as text, so a spreadsheet keeps the leading zeros of 007;
    // markup characters in a value must be escaped.
    EXPECT_TRUE(mime->html().contains("<td style=\"mso-number-format:'\\@'\">007</td>"));
    EXPECT_TRUE(mime->html().contains("a&lt;b"));
    // Whole rows by the row header.
    sel->clear();
    grid.selectRow(3);
    EXPECT_EQ(TabText(SelectedCells(grid, false)), "G01\t4\t灰色\t2.50\t特殊\r\n");
}

// A final line break ends the last row and does not add an empty one, and text without it still
// gives its row. Cells in quotes may contain line breaks, and a doubled quote inside them stands
// for one.
TEST(TabText, ParsesWhatSpreadsheetsPutOnTheClipboard) {
    using Rows = std::vector<std::vector<QString>>;
    EXPECT_EQ(ParseTabText("a\tb\r\nc\td\r\n"), (Rows{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(ParseTabText("a\t\tb\n"), (Rows{{"a", "", "b"}}));
    EXPECT_EQ(ParseTabText("\"two\nlines\"\t\"say \"\"hi\"\"\"\n"),
              (Rows{{"two\nlines", "say \"hi\""}}));
    EXPECT_EQ(ParseTabText("last"), (Rows{{"last"}}));
    // A cell holding a tab or quotes comes back unchanged only if TabText quotes it on the way
    // out.
    const Rows round = {{"x\ty", "plain", "\"q\""}};
    EXPECT_EQ(ParseTabText(TabText(round)), round);
}

// The paste starts at the current cell, writes over existing rows and appends when they run out.
// Here the first line replaces G01 and is posted; the second is appended and refused at "abc". The
// result counts posted rows only, hence 1.
TEST_F(ToolsFixture, PasteWritesLikeTypingAndStopsOnTheFirstRefusedCell) {
    TFakeSeamScope seam;
    grid.show();
    grid.setCurrentIndex(grid.model()->index(3, 0));  // G01, the last row
    const int n = PasteRows(grid, ParseTabText("x01\t紫色\t1.5\t特殊\r\n"
                                               "x02\t绿色\tabc\t标准\r\n"
                                               "x03\t橙色\t1\t标准\r\n"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ds.State(), DataSetState::Insert) << "right after";
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Text.toStdString(), "数量：“abc”不是有效的数值。")
        << "the typing message";
    // The failing row stays open on its cell; the third row was not touched.
    EXPECT_EQ(grid.currentIndex().column(), 3);
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "X02");
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "绿色");
    // Drops the open X02 row, so that the checks below see only the posted one.
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 4);
    // The first row went through the handlers: code upper-cased, the description became its code.
    ds.SetRecNo(4);
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "X01");
    EXPECT_EQ(ds.FieldByName("COLOR_ID").AsString(), "4") << "a read-only column is skipped";
    EXPECT_EQ(ds.FieldByName("QTY").AsString(), "1.50");
    // 特殊 was pasted into the description column, and the write was turned into its code B.
    EXPECT_EQ(ds.FieldByName("SAT_TYPE").AsString(), "B");
    EXPECT_GT(ds.ChangeCount(), 0) << "pending, not saved";
    // One revert takes the paste back.
    ds.CancelUpdates();
    ds.SetRecNo(4);
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "G01");

    // From the name column on: the values go to the editable columns from there.
    grid.setCurrentIndex(grid.model()->index(0, 2));
    // Starting at column 2, the two values land in name and quantity; the number to the left is
    // left alone, as checked below.
    EXPECT_EQ(PasteRows(grid, {{"深红", "3"}}), 1);
    ds.SetRecNo(1);
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "深红");
    EXPECT_EQ(ds.FieldByName("QTY").AsString(), "3.00");
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "R01");
    // An unknown description is refused with its column's title.
    EXPECT_EQ(PasteRows(grid, {{"深红", "3", "未知"}}), 0);
    EXPECT_EQ(seam->Errors().back().Text, "“类型”没有“未知”这一项。");
    // The refused row is still being edited, so it has to be cancelled.
    ds.Cancel();
}

TEST_F(ToolsFixture, PasteIntoASortedGridSortsOnceAtTheEndAndStaysOnTheLastRow) {
    TFakeSeamScope seam;
    grid.show();
    TZoGridActions& a = *grid.Actions();
    a.SortByColumn(2);  // W01 B01 R01 G01: bai hei hong hui
    // Rebuilds counts how often the order was made, which lets the test tell one sort at the end
    // from a sort after each posted row.
    const TZoRowOrder& order = grid.Model()->RowOrder();
    grid.setCurrentIndex(grid.model()->index(3, 0));  // G01
    int before = order.Rebuilds();
    // One row written over, two appended: each posted, the order made once at the end.
    EXPECT_EQ(PasteRows(grid, {{"h01", "黄色"}, {"p01", "粉色"}, {"z01", "紫色"}}), 3);
    EXPECT_EQ(order.Rebuilds(), before + 1);
    // In pinyin: bai, fen, hei, hong, huang, zi. G01 became H01 with 黄色 and so moves behind R01.
    EXPECT_EQ(Shown(), "W01 P01 B01 R01 H01 Z01");
    EXPECT_EQ(CurrentNum(), "Z01");
    EXPECT_EQ(grid.currentIndex().row(), 5);
    EXPECT_EQ(grid.currentIndex().column(), 0);
    EXPECT_TRUE(grid.horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), 2);

    // A refusal stops the paste with the rows before it sorted in and its own row open last.
    grid.setCurrentIndex(grid.model()->index(5, 0));
    // The count is read again because only the difference made by the next paste matters.
    before = order.Rebuilds();
    EXPECT_EQ(
        PasteRows(grid,
                  {{"z01", "紫色"}, {"c01", "橙色"}, {"d01", "淡紫", "abc"}, {"e01", "绿色"}}),
        2);
    EXPECT_EQ(order.Rebuilds(), before + 1);
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    // 淡紫 (dan) would sort between 橙色 (cheng) and 粉色 (fen), but D01 is not posted yet, so it stays
    // at the end.
    EXPECT_EQ(Shown(), "W01 C01 P01 B01 R01 H01 Z01 D01");
    EXPECT_EQ(grid.currentIndex().row(), 7);
    EXPECT_EQ(grid.currentIndex().column(), 3);
    ds.Cancel();
    // The four loaded rows plus P01, Z01 and C01; the cancelled D01 is gone and E01 was never
    // begun.
    EXPECT_EQ(ds.RecordCount(), 7);
}

// G02 (hui se) matches hs. P01 (fen se) and Q01 (qing se) do not, so P01 disappears from the view
// while Q01, the last one posted, stays. P01 is still written, as the list after CloseFind shows.
TEST_F(ToolsFixture, PasteIntoAFoundGridFindsOnceAtTheEndKeepingTheLastRowShown) {
    TFakeSeamScope seam;
    grid.show();
    TZoGridActions& a = *grid.Actions();
    a.ShowFind();
    a.FindField()->setText("hs");
    ASSERT_EQ(Shown(), "R01 B01 G01");
    grid.setCurrentIndex(grid.model()->index(2, 0));  // G01
    const int before = grid.Model()->RowOrder().Rebuilds();
    EXPECT_EQ(PasteRows(grid, {{"g02", "灰色"}, {"p01", "粉色"}, {"q01", "青色"}}), 3);
    EXPECT_EQ(grid.Model()->RowOrder().Rebuilds(), before + 1);
    // As after typing them: the rows the find leaves out go, the one just posted stays.
    EXPECT_EQ(Shown(), "R01 B01 G02 Q01");
    EXPECT_EQ(CurrentNum(), "Q01");
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(a.FindField()->text(), "hs");
    // The note counts the rows shown, including Q01, which does not match.
    EXPECT_EQ(a.FindNote(), "查找“hs”：显示 4 条");
    a.CloseFind();
    EXPECT_EQ(Shown(), "R01 B01 W01 G02 P01 Q01");
}

// A paste is refused when either the grid or its dataset is read-only, so both are tried
// separately. With AllowInsert off, existing rows can still be written over.
TEST_F(ToolsFixture, ReadOnlyGridsAndDataSetsTakeNoPaste) {
    TFakeSeamScope seam;
    grid.setCurrentIndex(grid.model()->index(0, 0));
    grid.SetReadOnly(true);
    EXPECT_FALSE(CanPaste(grid));
    EXPECT_EQ(PasteRows(grid, {{"ZZZ"}}), 0);
    grid.SetReadOnly(false);
    ds.ReadOnly = true;
    EXPECT_FALSE(CanPaste(grid));
    ds.ReadOnly = false;
    EXPECT_TRUE(CanPaste(grid));
    // Rows run out where the grid may not append.
    grid.AllowInsert = false;
    grid.setCurrentIndex(grid.model()->index(3, 0));
    // The first line goes onto G01, the last row; the second would need a new row, so it is
    // reported as left over.
    EXPECT_EQ(PasteRows(grid, {{"a1"}, {"a2"}}), 1);
    EXPECT_EQ(seam->Errors().back().Text, "表格不能添加行：还有 1 行没有粘贴。");
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 4);
    // The key goes through the clipboard.
    QApplication::clipboard()->setText("k01\n");
    grid.setCurrentIndex(grid.model()->index(0, 0));
    grid.Actions()->Paste->trigger();
    ds.SetRecNo(1);
    // The start cell was R01 and the text needed no new row, so the paste goes through even though
    // AllowInsert is still off.
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "K01");
}

TEST_F(ToolsFixture, ExportWritesTheShownColumnsAndRowsInTheGridsOrder) {
    TFakeSeamScope seam;
    QHeaderView* h = grid.horizontalHeader();
    // moveSection takes visual positions, so the logical column 2 is translated first.
    h->moveSection(h->visualIndex(2), 0);  // name first
    h->setSectionHidden(1, true);          // the id hidden
    grid.Actions()->SortByColumn(3);       // by quantity: G01 R01 B01 W01
    const auto src = GridExportSource(grid);
    ASSERT_EQ(src->Columns().size(), 4u);
    EXPECT_EQ(src->Columns()[0].Title, "颜色名称");
    // Index 2 is the quantity here: the shown columns run name, number, quantity, type, with the
    // hidden id left out.
    EXPECT_TRUE(src->Columns()[2].Number);
    EXPECT_EQ(src->Columns()[2].Decimals, 2);
    QTemporaryDir dir;
    const QString file = dir.filePath("colors.csv");
    // Through the file question of the seam, as the person answers it.
    seam->Modals.push_back([&](QDialog& d) {
        auto& fd = dynamic_cast<QFileDialog&>(d);
        fd.setDirectory(dir.path());
        auto* name = fd.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("colors.csv");
        // QFileDialog makes accept() protected, while QDialog has it public; the call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog&>(fd).accept();
    });
    grid.Actions()->Export->trigger();
    // Binary mode keeps the byte order mark and the \r\n line ends as written, so they are part of
    // the comparison.
    std::ifstream f(file.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(
        ss.str(),
        "\xEF\xBB\xBF颜色名称,颜色编号,数量,类型\r\n"
        "灰色,G01,2.50,特殊\r\n红色,R01,9.00,标准\r\n黑色,B01,10.00,特殊\r\n白色,W01,,标准\r\n");
    ASSERT_FALSE(seam->Messages.empty());
    EXPECT_EQ(seam->Messages.back().Text.toStdString(),
              "已导出 4 条记录到 " + QDir::toNativeSeparators(file).toStdString() + "。");
    // Cancelled question: nothing written, nothing said.
    const size_t said = seam->Messages.size();
    grid.Actions()->Export->trigger();
    EXPECT_EQ(seam->Messages.size(), said);
}

TEST_F(ToolsFixture, ContextMenuHasTheWindowsItemsFirstAndPasteOnlyWhereItIsTaken) {
    QMenu popup;
    QAction* own = popup.addAction("添加明细(&A)");
    grid.Actions()->SetPopupMenu(&popup);
    std::unique_ptr<QMenu> m(grid.Actions()->BuildContextMenu());
    QStringList texts;
    for (QAction* a : m->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts.join("|"),
              "添加明细(&A)|-|复制(&C)|复制(含标题)|粘贴(&V)|-|查找(&F)|导出(&E)…|显示的列(&L)");
    EXPECT_EQ(m->actions().front(), own);
    EXPECT_TRUE(grid.Actions()->Paste->isEnabled());
    m.reset();
    grid.SetReadOnly(true);
    m.reset(grid.Actions()->BuildContextMenu());
    EXPECT_FALSE(grid.Actions()->Paste->isEnabled());
}

}  // namespace
}  // namespace zo

#include "tests/forms/test_forms.h"

#include <QPushButton>
#include <QStatusBar>

namespace zo {
namespace {

// In a list window: the status line tells a find, the navigation follows the grid's order, and
// a list opened read-only takes no paste.
TEST(GridToolsInAList, StatusLineNavigationAndReadOnlyLists) {
    // The list starts on R01 大红, which sorts last of three, so moving by the grid's order and by
    // the loaded order give different rows.
    TFakeSeamScope seam;
    test::TTestBrowse f;
    f.Open();
    f.show();
    f.grdMain->Actions()->SortByColumn(1);  // 本白 藏青 大红: ben cang da
    EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NUM").AsString(), "R01");
    f.FindAction("actFirst")->trigger();
    EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NUM").AsString(), "W01");
    f.FindAction("actNext")->trigger();
    EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NUM").AsString(), "B01");
    f.FindAction("actLast")->trigger();
    EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NUM").AsString(), "R01");
    f.grdMain->Actions()->ShowFind();
    f.grdMain->Actions()->FindField()->setText("cq");
    // The position is counted among the rows shown, the total over all loaded rows: B01 is row 1
    // of the find but one of 3.
    EXPECT_EQ(f.StatusLine()->currentMessage().toStdString(),
              "第 1 条，共 3 条    查找“cq”：显示 1 条");
    f.grdMain->Actions()->CloseFind();
    EXPECT_EQ(f.StatusLine()->currentMessage().toStdString(), "第 2 条，共 3 条")
        << "the place in the sorted view";
    EXPECT_TRUE(CanPaste(*f.grdMain));
    // A query that sorts gives the order to the server: the grid's own sort gives way.
    f.grdMain->Actions()->SortByColumn(0);
    // Queued before actFilter is triggered, because the query window is modal and the handler has
    // to answer it from inside that call.
    seam->Modals.push_back([](QDialog& d) {
        auto& q = dynamic_cast<test::TTestQuery&>(d);
        q.btnQuery->click();
        // The sort is added after the click, so it reaches the list only if ConditionTree is read
        // once the click has returned.
        q.ConditionTree.Sort.push_back({"COLOR_NAME", "颜色名称", true});
    });
    f.FindAction("actFilter")->trigger();
    // A SortColumn of -1 means that the grid has no sort of its own.
    EXPECT_EQ(f.grdMain->Model()->RowOrder().SortColumn, -1);
    EXPECT_FALSE(f.grdMain->horizontalHeader()->isSortIndicatorShown());

    test::TTestBrowse ro;
    ro.ReadOnlyMode = true;
    ro.Open();
    EXPECT_FALSE(CanPaste(*ro.grdMain));
    EXPECT_EQ(PasteRows(*ro.grdMain, {{"X01"}}), 0);
    EXPECT_EQ(ro.cdsMain.ChangeCount(), 0);
}

}  // namespace
}  // namespace zo

#include "host/forms/help_viewer.h"

#include <QTextBrowser>

namespace zo {
namespace {

// Only context 1 has its own page; others get the main page. The views point at string literals,
// so they stay valid after the return.
std::string_view FakeHelp(int context) { return context == 1 ? "# 测试列表\n\n用途" : "# 主页"; }

TEST(Help, F1OpensTheWindowsPageOrTheMainPage) {
    TFakeSeamScope seam;
    SetHelpSource(&FakeHelp);
    test::TTestBrowse f;
    f.Open();
    f.show();
    // The window is made active before each F1 press; the help dialog may have taken the
    // activation in between.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QString shown;
    // OnModal returns the dialog's result directly, so the help window ends at once after its text
    // is taken into shown.
    seam->OnModal = [&](QDialog& d) {
        shown = d.findChild<QTextBrowser*>("txtHelp")->toPlainText();
        return int(QDialog::Rejected);
    };
    QTest::keyClick(f.grdMain, Qt::Key_F1);
    ASSERT_FALSE(seam->ModalTitles.empty());
    EXPECT_EQ(seam->ModalTitles.back(), "帮助 - 测试列表");
    EXPECT_TRUE(shown.startsWith("测试列表")) << shown.toStdString();
    f.HelpContext = 0;
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(f.grdMain, Qt::Key_F1);
    EXPECT_EQ(seam->ModalTitles.size(), 2u);
    EXPECT_TRUE(shown.startsWith("主页")) << shown.toStdString();
    // The help source outlives this test, so the fake is taken out again for the tests that
    // follow.
    SetHelpSource(nullptr);
}

}  // namespace
}  // namespace zo

namespace zo {
namespace {

TEST(WindowGeometry, SizeAndPlaceOutliveTheWindowInTheUsersStore) {
    TFakeSeamScope seam;
    TSysInfo session;
    auto store = std::make_unique<test::TMemoryStore>();
    // The store is about to be moved into the session, so this plain pointer is kept to inspect
    // it; it is valid only as long as the session owns the store.
    test::TMemoryStore* userStore = store.get();
    session.SetSettingsStores(std::make_unique<test::TMemoryStore>(), std::move(store));
    TSysInfo* previous = SysInfoObj;
    // The global points at a local object from here on and is put back at the end of the test,
    // before session is destroyed.
    SysInfoObj = &session;
    {
        test::TTestBrowse first;
        first.Open();
        first.show();
        first.resize(1100, 444);  // wider than its toolbar needs
        first.FindAction("actClose")->trigger();
    }
    // The key carries the window's caption, which is how the second window of the same kind finds
    // the size.
    EXPECT_EQ(userStore->Values.count("WindowGeometry/测试列表"), 1u);
    {
        test::TTestBrowse second;
        second.Open();
        second.show();
        // The first window is already destroyed, so the size can only have come through the store.
        EXPECT_EQ(second.size(), QSize(1100, 444));
        second.FindAction("actClose")->trigger();
    }
    // A state of another version leaves the definition's size.
    userStore->Values["WindowGeometry/测试列表"] = "v0:AAAA";
    test::TTestBrowse third;
    third.Open();
    third.show();
    // The stored text is not accepted, so the height is 300 again and not the 444 saved before.
    EXPECT_EQ(third.size().height(), 300);
    SysInfoObj = previous;
}

}  // namespace
}  // namespace zo
