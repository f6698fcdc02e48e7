// Data-aware controls: the grid model reads the dataset in place and writes through field
// handlers; the grid posts when the row changes; edits, combos and layouts.
#include "host/forms/controls.h"
#include "host/forms/module_app.h"
#include "host/forms/window_rules.h"
#include "host/session/sysinfo.h"
#include "tests/common/fake_seam.h"
#include "tests/forms/test_util.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace zo {
namespace {

using test::FillColors;
using test::TFakeSeamScope;

struct GridFixture : ::testing::Test {
    TZoClientDataSet ds;
    TZoDataSource src{&ds};
    TZoDBGrid grid;
    void SetUp() override {
        FillColors(ds, test::ThreeColors());
        grid.SetDataSource(&src);
        WindowColumn num{"COLOR_NUM", "", 90};
        WindowColumn name{"COLOR_NAME", "", 120};
        name.Required = true;
        WindowColumn swatch{"", "颜色显示", 60};
        swatch.ReadOnly = true;
        grid.SetColumns({num, name, swatch});
        grid.resize(400, 200);
    }
    QModelIndex At(int row, int col) { return grid.model()->index(row, col); }
};

TEST_F(GridFixture, ModelShowsRowsInPlaceWithTitlesFromLabels) {
    QAbstractItemModel* m = grid.model();
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "颜色编号");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "颜色显示");
    EXPECT_EQ(m->data(At(1, 1)).toString(), "藏青");
    EXPECT_FALSE(m->data(At(1, 2)).isValid());  // no field: nothing to show
    // Required titles use the highlight colour, others the normal one.
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QApplication::palette().color(QPalette::Highlight));
    EXPECT_FALSE(m->headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
    // A change in the dataset shows without any copy being refreshed.
    ds.SetRecNo(3);
    ds.Edit();
    ds.FieldByName("COLOR_NAME").SetAsString("米白");
    EXPECT_EQ(m->data(At(2, 1)).toString(), "米白");
    ds.Post();
    ds.Append();
    EXPECT_EQ(m->rowCount(), 4);
    ds.Cancel();
    EXPECT_EQ(m->rowCount(), 3);
}

TEST_F(GridFixture, EditGatesFollowGridColumnFieldAndDataSet) {
    struct Case {
        const char* name;
        std::function<void(GridFixture&)> setup;
        int column;
        bool editable;
    };
    const Case cases[] = {
        {"plain cell", [](GridFixture&) {}, 0, true},
        {"column without field", [](GridFixture&) {}, 2, false},
        {"read-only grid", [](GridFixture& f) { f.grid.SetReadOnly(true); }, 0, false},
        {"read-only field", [](GridFixture& f) { f.ds.FieldByName("COLOR_NUM").ReadOnly = true; },
         0, false},
        {"read-only dataset", [](GridFixture& f) { f.ds.ReadOnly = true; }, 1, false},
    };
    for (const Case& c : cases) {
        grid.SetReadOnly(false);
        ds.ReadOnly = false;
        ds.FieldByName("COLOR_NUM").ReadOnly = false;
        c.setup(*this);
        EXPECT_EQ(bool(grid.model()->flags(At(0, c.column)) & Qt::ItemIsEditable), c.editable)
            << c.name;
    }
}

TEST_F(GridFixture, WritesGoThroughTheFieldsTextHandler) {
    ds.FieldByName("COLOR_NUM").OnSetText = [](TZoField& f, const std::string& t) {
        std::string u = t;
        for (char& ch : u)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
        f.SetAsString(u);
    };
    ASSERT_TRUE(grid.model()->setData(At(1, 0), "b0x", Qt::EditRole));
    EXPECT_EQ(ds.RecNo(), 2);  // the cursor went to the edited row
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "B0X");
}

TEST_F(GridFixture, LeavingARowPostsItAndARefusedPostKeepsTheRow) {
    TFakeSeamScope seam;
    bool refuse = true;
    ds.BeforePost = [&](TZoClientDataSet& d) {
        if (refuse && d.FieldByName("COLOR_NAME").AsString().empty())
            throw TUserException("颜色名称不能为空", "商品颜色管理");
    };
    grid.setCurrentIndex(At(0, 1));
    ASSERT_TRUE(grid.model()->setData(At(0, 1), "", Qt::EditRole));
    grid.setCurrentIndex(At(2, 1));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Caption, "商品颜色管理");
    EXPECT_EQ(seam->Errors()[0].Text, "颜色名称不能为空");

    refuse = false;
    grid.setCurrentIndex(At(2, 1));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(GridFixture, CursorMovesInTheDataSetShowInTheGrid) {
    ds.SetRecNo(3);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    ds.First();
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

TEST_F(GridFixture, DownOnTheLastRowAppendsOnlyWhenInsertIsAllowed) {
    grid.show();
    grid.setFocus();
    ds.Last();
    grid.AllowInsert = false;
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    grid.AllowInsert = true;
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(grid.model()->rowCount(), 3);
}

// A row the grid appended and nobody wrote into goes away when the person moves off it; a row
// with something typed is posted (and a refused post keeps the person on it).
TEST_F(GridFixture, LeavingAnUntouchedAppendedRowDropsIt) {
    struct Case {
        Qt::Key Append;
        const char* Typed;  // into COLOR_NAME, "" for nothing
        int Rows;           // dataset rows afterwards
        DataSetState State;
        size_t Errors;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Down, "", 3, DataSetState::Browse, 0},
        {Qt::Key_Insert, "", 3, DataSetState::Browse, 0},
        {Qt::Key_Down, "新色", 3, DataSetState::Insert, 1},
    };
    grid.show();
    grid.activateWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        TFakeSeamScope seam;
        ds.BeforePost = [](TZoClientDataSet& d) {
            if (d.FieldByName("COLOR_NUM").AsString().empty())
                throw TUserException("颜色编号不能为空", "商品颜色管理");
        };
        grid.setFocus();
        ds.Last();
        QTest::keyClick(&grid, c.Append);
        ASSERT_EQ(ds.State(), DataSetState::Insert);
        if (*c.Typed)
            ASSERT_TRUE(grid.model()->setData(At(3, 1), QString::fromUtf8(c.Typed), Qt::EditRole));
        QTest::keyClick(&grid, Qt::Key_Up);
        EXPECT_EQ(ds.RecordCount(), c.Rows);
        EXPECT_EQ(ds.State(), c.State);
        EXPECT_EQ(seam->Errors().size(), c.Errors);
        if (ds.State() == DataSetState::Insert) ds.Cancel();
        ds.BeforePost = nullptr;
    }
}

// A pinyin composition that starts on a cell not being edited stays with the grid (moving the
// focus into an editor mid-composition makes the input method drop what it had: "juhong"
// became "u红"); the committed text opens the editor with exactly that text.
TEST_F(GridFixture, InputMethodCompositionStaysWithTheGridUntilItCommits) {
    grid.show();
    grid.activateWindow();
    grid.setFocus();
    grid.setCurrentIndex(At(1, 1));
    EXPECT_TRUE(static_cast<QWidget&>(grid).inputMethodQuery(Qt::ImEnabled).toBool());
    for (const char* typed : {"j", "ju", "juhong"}) {
        QInputMethodEvent pre(QString::fromUtf8(typed), {});
        QCoreApplication::sendEvent(&grid, &pre);
        EXPECT_FALSE(grid.Editing()) << typed;
        EXPECT_EQ(grid.PendingComposition(), QString::fromUtf8(typed));
    }
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("橘红"));
    QCoreApplication::sendEvent(&grid, &commit);
    ASSERT_TRUE(grid.Editing());
    EXPECT_TRUE(grid.PendingComposition().isEmpty());
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "橘红");  // replaces 藏青, as a typed key does
    // The composition goes on in the editor once it is open.
    QInputMethodEvent more;
    more.setCommitString(QStringLiteral("色"));
    QCoreApplication::sendEvent(editor, &more);
    grid.CommitEditor();
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "橘红色");
    // A cell that cannot be edited takes no composition.
    grid.setCurrentIndex(At(0, 2));
    EXPECT_FALSE(static_cast<QWidget&>(grid).inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent none;
    none.setCommitString(QStringLiteral("红"));
    QCoreApplication::sendEvent(&grid, &none);
    EXPECT_FALSE(grid.Editing());
}

// A code column shows a composition held by the grid in capitals, and the committed text opens
// the editor in capitals too.
TEST_F(GridFixture, ACodeColumnComposesInCapitals) {
    WindowColumn num{"COLOR_NUM", "", 90};
    num.UpperCase = true;
    grid.SetColumns({num, WindowColumn{"COLOR_NAME", "", 120}});
    grid.show();
    grid.activateWindow();
    grid.setFocus();
    grid.setCurrentIndex(At(0, 0));
    QInputMethodEvent compose(QStringLiteral("x s"), {});
    QCoreApplication::sendEvent(&grid, &compose);
    EXPECT_EQ(grid.PendingComposition(), "X S");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("xs"));
    QCoreApplication::sendEvent(&grid, &commit);
    ASSERT_TRUE(grid.Editing());
    auto* editor = qobject_cast<QLineEdit*>(
        grid.indexWidget(At(0, 0)) ? grid.indexWidget(At(0, 0)) : QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "XS");
    grid.CommitEditor();
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "XS");
    ds.Cancel();
}

TEST_F(GridFixture, DrawEventGetsTheRowBeingPaintedAndEditButtonOnlyItsColumn) {
    std::vector<int> rows;
    grid.OnDrawColumnCell = [&](QPainter&, const QRect&, int row, const TZoGridColumn& c) {
        if (c.Def.Field.empty()) rows.push_back(row);
    };
    grid.show();
    grid.grab();
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));

    int clicks = 0;
    grid.OnEditButtonClick = [&] { ++clicks; };
    grid.setCurrentIndex(At(0, 0));
    grid.ClickEditButton();
    EXPECT_EQ(clicks, 0);  // COLOR_NUM has no button
    WindowColumn num{"COLOR_NUM", "", 90};
    num.Button = true;
    grid.SetColumns({num});
    grid.setCurrentIndex(At(0, 0));
    grid.ClickEditButton();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid.SelectedField()->FieldName(), "COLOR_NUM");
}

// The grid between two edits, as in a detail window: the focus can leave it.
struct GridInWindow : GridFixture {
    QWidget window;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    void SetUp() override {
        GridFixture::SetUp();
        auto* box = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        box->addWidget(before);
        grid.setParent(&window);
        box->addWidget(&grid);
        after = new QLineEdit(&window);
        box->addWidget(after);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { grid.setParent(nullptr); }
    void FocusCell(int row, int col) {
        grid.setFocus();
        grid.setCurrentIndex(At(row, col));
    }
};

// Tab moves from cell to cell and leaves the grid from its last cell (Shift+Tab from its
// first) instead of wrapping round; Ctrl+Tab leaves from anywhere, also from an open editor.
TEST_F(GridInWindow, TabLeavesTheGridAtItsEdges) {
    struct Case {
        int Row, Col;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        bool Editing;
        const char* Focus;  // "before", "grid", "after"
    };
    const std::vector<Case> cases = {
        {0, 0, Qt::Key_Tab, Qt::NoModifier, false, "grid"},
        {2, 2, Qt::Key_Tab, Qt::NoModifier, false, "after"},
        {2, 1, Qt::Key_Tab, Qt::NoModifier, true, "grid"},
        {0, 0, Qt::Key_Backtab, Qt::ShiftModifier, false, "before"},
        {1, 1, Qt::Key_Tab, Qt::ControlModifier, false, "after"},
        {1, 1, Qt::Key_Tab, Qt::ControlModifier, true, "after"},
    };
    grid.SetColumns({WindowColumn{"COLOR_NUM", "", 90}, WindowColumn{"COLOR_NAME", "", 120},
                     WindowColumn{"COLOR_ID", "", 60}});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Row << "," << c.Col << " key " << c.Key << " editing " << c.Editing);
        FocusCell(c.Row, c.Col);
        if (c.Editing) {
            QTest::keyClick(&grid, Qt::Key_F2);
            ASSERT_TRUE(grid.Editing());
        }
        QTest::keyClick(QApplication::focusWidget(), c.Key, c.Mods);
        QWidget* focus = QApplication::focusWidget();
        const std::string where = focus == before                                ? "before"
                                  : focus == after                               ? "after"
                                  : (focus == &grid || grid.isAncestorOf(focus)) ? "grid"
                                                                                 : "?";
        EXPECT_EQ(where, c.Focus);
        if (grid.Editing()) grid.CommitEditor();
    }
}

// Ctrl+Home / Ctrl+End go to the first / last row even where the window has shortcuts of those
// keys (a detail window's 首条 / 末条); in a grid of one visible column Home / End do too.
TEST_F(GridInWindow, HomeAndEndReachTheFirstAndLastRow) {
    int windowMoves = 0;
    for (const char* keys : {"Ctrl+Home", "Ctrl+End"}) {
        auto* a = new QAction(&window);
        a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        a->setShortcutContext(Qt::WindowShortcut);
        window.addAction(a);
        QObject::connect(a, &QAction::triggered, [&] { ++windowMoves; });
    }
    struct Case {
        int Columns;  // shown
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int Row, Col;  // where the current cell is then, from (1, 0)
    };
    const Case cases[] = {
        {3, Qt::Key_End, Qt::ControlModifier, 2, 2}, {3, Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {3, Qt::Key_End, Qt::NoModifier, 1, 2},      {3, Qt::Key_Home, Qt::NoModifier, 1, 0},
        {1, Qt::Key_End, Qt::NoModifier, 2, 0},      {1, Qt::Key_Home, Qt::NoModifier, 0, 0},
        {1, Qt::Key_End, Qt::ControlModifier, 2, 0}, {1, Qt::Key_Home, Qt::ControlModifier, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Columns << " columns, key " << c.Key << " mods " << c.Mods);
        // One shown column: the other two hidden, as a stored layout may leave them.
        for (int col = 1; col < 3; ++col) grid.setColumnHidden(col, c.Columns == 1);
        FocusCell(1, 0);
        QTest::keyClick(&grid, c.Key, c.Mods);
        EXPECT_EQ(grid.currentIndex().row(), c.Row);
        EXPECT_EQ(grid.currentIndex().column(), c.Col);
        EXPECT_EQ(ds.RecNo(), c.Row + 1);
    }
    EXPECT_EQ(windowMoves, 0);
}

// Escape in a cell gives back what the cell had; a second Escape gives up the row.
TEST_F(GridInWindow, EscapeInACellRevertsWhatWasTyped) {
    FocusCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(grid.Editing());
    QTest::keyClicks(QApplication::focusWidget(), "XYZ");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(grid.Editing());
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "藏青");
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(grid.model()->data(At(1, 1)).toString(), "藏青");
}

// A new row nobody wrote into is dropped when the focus leaves the grid, whoever appended it
// (the grid's Down, a window's "add line" action); one with something typed stays.
TEST_F(GridInWindow, UntouchedNewRowIsDroppedWhenTheFocusLeavesTheGrid) {
    struct Case {
        bool ByGrid;
        const char* Typed;
        DataSetState State;
    };
    ds.OnNewRecord = [](TZoClientDataSet& d) { d.FieldByName("COLOR_ID").SetAsInteger(9); };
    for (const Case c :
         {Case{true, "", DataSetState::Browse}, Case{false, "", DataSetState::Browse},
          Case{false, "新色", DataSetState::Insert}}) {
        SCOPED_TRACE(testing::Message() << c.ByGrid << " " << c.Typed);
        FocusCell(2, 1);
        if (c.ByGrid) QTest::keyClick(&grid, Qt::Key_Down);
        else ds.Append();
        ASSERT_EQ(ds.State(), DataSetState::Insert);
        if (*c.Typed)
            ASSERT_TRUE(grid.model()->setData(At(3, 1), QString::fromUtf8(c.Typed), Qt::EditRole));
        after->setFocus();
        EXPECT_EQ(ds.State(), c.State);
        EXPECT_EQ(ds.RecordCount(), 3);
        if (ds.State() == DataSetState::Insert) ds.Cancel();
    }
}

// Down on a new last row posts it and starts the next one, also from an open editor; an
// untouched new row is dropped instead. What is typed next never lands in the row before.
TEST_F(GridInWindow, DownOnANewLastRowPostsItAndStartsTheNext) {
    auto type = [](const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    };
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    FocusCell(2, 0);
    key(Qt::Key_Down);
    ASSERT_EQ(ds.State(), DataSetState::Insert);
    type("t1");
    key(Qt::Key_Tab);
    type("aaa");
    key(Qt::Key_Down);
    type("t2");
    key(Qt::Key_Tab);
    type("bbb");
    key(Qt::Key_Down);
    ASSERT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.ValueAt(3, ds.FieldByName("COLOR_NUM").Index()).AsString(), "t1");
    EXPECT_EQ(ds.ValueAt(3, ds.FieldByName("COLOR_NAME").Index()).AsString(), "aaa");
    EXPECT_EQ(ds.ValueAt(4, ds.FieldByName("COLOR_NUM").Index()).AsString(), "t2");
    EXPECT_EQ(ds.ValueAt(4, ds.FieldByName("COLOR_NAME").Index()).AsString(), "bbb");
    // The third new row is untouched: Down drops it and starts none.
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    key(Qt::Key_Down);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.RecordCount(), 5);
}

// A value the dataset refuses (an unknown organization number) is reported; the person stays in
// its cell with the editor open on what was typed, selected, however the cell was left.
TEST_F(GridInWindow, ARefusedValueStaysInItsCellSelected) {
    ds.FieldByName("COLOR_NUM").OnValidate = [](TZoField& f) {
        if (f.AsString() == "SH001") throw TUserException("没有编号为“SH001”的组织。", "测试");
    };
    struct Case {
        const char* Name;
        Qt::Key Leave;
        int Row;
    };
    for (const Case& c :
         {Case{"Tab", Qt::Key_Tab, 1}, Case{"Down", Qt::Key_Down, 1},
          Case{"Enter", Qt::Key_Return, 1}, Case{"Down on the last row", Qt::Key_Down, 2}}) {
        SCOPED_TRACE(c.Name);
        TFakeSeamScope seam;
        FocusCell(c.Row, 0);
        QTest::keyClick(&grid, Qt::Key_F2);
        ASSERT_TRUE(grid.Editing());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "SH001");
        QTest::keyClick(editor, c.Leave);
        QTest::qWait(20);  // Enter commits through a queued call
        EXPECT_EQ(seam->Errors().size(), 1u);
        EXPECT_EQ(grid.currentIndex(), At(c.Row, 0));
        ASSERT_TRUE(grid.Editing());
        auto* again = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(), "SH001");
        EXPECT_EQ(again->selectedText(), "SH001");
        EXPECT_EQ(ds.RecordCount(), 3);
        EXPECT_EQ(ds.RecNo(), c.Row + 1);
        // A save or a close that hands it over again is told so and stops.
        EXPECT_FALSE(grid.CommitEditor());
        QTest::qWait(20);
        ASSERT_TRUE(grid.Editing());
        again = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(), "SH001");
        QTest::keyClick(again, Qt::Key_Escape);
        if (ds.State() != DataSetState::Browse) ds.Cancel();
        EXPECT_NE(ds.FieldByName("COLOR_NUM").AsString(), "SH001");
    }
}

// The ellipsis button is a real button, shown on the current cell before editing and in its
// editor, only where the cell may change; a read-only grid changes nothing through it.
TEST_F(GridInWindow, EditButtonShowsOnlyWhereTheCellMayChange) {
    WindowColumn name{"COLOR_NAME", "", 120};
    name.Button = true;
    grid.SetColumns({WindowColumn{"COLOR_NUM", "", 90}, name});
    int clicks = 0;
    grid.OnEditButtonClick = [&] { ++clicks; };
    FocusCell(0, 1);
    const QRect r = grid.EditButtonRect(At(0, 1));
    ASSERT_FALSE(r.isEmpty());
    EXPECT_TRUE(grid.EditButtonRect(At(0, 0)).isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* button = grid.viewport()->findChild<QToolButton*>("EditButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "…");
    button->click();
    EXPECT_EQ(clicks, 2);
    // Ctrl+Enter in the open editor runs it too, with what is typed handed to the field first.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("米白"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QTest::qWait(10);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "米白");
    grid.CommitEditor();
    ds.Cancel();

    grid.SetReadOnly(true);
    EXPECT_TRUE(grid.EditButtonRect(At(0, 1)).isEmpty());
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    grid.ClickEditButton();
    EXPECT_EQ(clicks, 3);
}

// A choice made through the button from an open editor whose text was refused (an unknown
// number, then the picker) is what the editor shows, and leaving the cell keeps it.
TEST_F(GridInWindow, AChoiceThroughTheButtonReplacesARefusedTypedText) {
    WindowColumn num{"COLOR_NUM", "", 90};
    num.Button = true;
    grid.SetColumns({num, WindowColumn{"COLOR_NAME", "", 120}});
    ds.FieldByName("COLOR_NUM").OnValidate = [](TZoField& f) {
        if (f.AsString() == "SH001") throw TUserException("没有编号为“SH001”的组织。", "测试");
    };
    grid.OnEditButtonClick = [&] {
        if (ds.State() == DataSetState::Browse) ds.Edit();
        ds.FieldByName("COLOR_NUM").SetAsString("AG001");
    };
    TFakeSeamScope seam;
    FocusCell(0, 0);
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("SH001"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(seam->Errors().size(), 1u);
    ASSERT_TRUE(grid.Editing());
    EXPECT_EQ(editor->text(), "AG001");
    QTest::keyClick(editor, Qt::Key_Tab);
    QTest::qWait(10);
    EXPECT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "AG001");
    ds.Cancel();
}

// The current cell's ellipsis button covers the cell's right end: a right-aligned number
// there is drawn beside the button, not under it.
TEST_F(GridInWindow, RightAlignedValueOfTheCurrentCellShowsBesideItsButton) {
    WindowColumn id{"COLOR_ID", "", 120};
    id.Button = true;
    grid.SetColumns({WindowColumn{"COLOR_NUM", "", 90}, id});
    grid.OnEditButtonClick = [] {};
    FocusCell(0, 1);
    QApplication::processEvents();
    const QRect button = grid.EditButtonRect(At(0, 1));
    ASSERT_FALSE(button.isEmpty());
    const QRect cell = grid.visualRect(At(0, 1));
    const QImage shot = grid.viewport()->grab().toImage();
    bool ink = false;
    for (int y = cell.center().y() - 3; y <= cell.center().y() + 3 && !ink; ++y) {
        const QColor background(shot.pixel(cell.left() + 4, y));
        for (int x = button.left() - 16; x < button.left() && !ink; ++x) {
            const QColor c(shot.pixel(x, y));
            ink = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                      std::abs(c.blue() - background.blue()) >
                  60;
        }
    }
    EXPECT_TRUE(ink) << "the value 1 must show left of the button";
}

// Numbers: the editor takes only what can be a number and aligns right; a text that is no
// number is refused in the person's words, naming the field by its label.
TEST_F(GridInWindow, TypedNumbersAreRefusedInTheFieldsOwnWords) {
    TZoClientDataSet colors;
    colors.AddStringField("COLOR_NUM", 6).DisplayLabel = "颜色编号";
    colors.AddDecimalField("RGB_VAL", 10, 0).DisplayLabel = "颜色值";
    colors.AddDecimalField("RATE", 8, 2).DisplayLabel = "比率";
    colors.CreateDataSet();
    colors.Append();
    colors.FieldByName("COLOR_NUM").SetAsString("RD");
    colors.Post();
    TZoDataSource source(&colors);
    std::vector<std::string> errors;
    grid.OnError = [&](const std::exception& e) { errors.push_back(e.what()); };
    grid.SetDataSource(&source);
    grid.SetColumns({WindowColumn{"COLOR_NUM", "", 90}, WindowColumn{"RGB_VAL", "", 90},
                     WindowColumn{"RATE", "", 90}});
    struct Case {
        int Col;
        const char* Keys;
        const char* Shown;
    };
    for (const Case c :
         {Case{1, "12ab3", "123"}, Case{2, "1.257x", "1.25"}, Case{1, "-4.5", "-45"},
          Case{2, "15E-1", "15E-1"}}) {
        SCOPED_TRACE(c.Keys);
        FocusCell(0, c.Col);
        QTest::keyClick(&grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, c.Keys);
        EXPECT_EQ(editor->text(), c.Shown);
        EXPECT_TRUE(editor->alignment() & Qt::AlignRight);
        grid.CommitEditor();
    }
    EXPECT_EQ(colors.FieldByName("RGB_VAL").AsString(), "-45");
    EXPECT_EQ(colors.FieldByName("RATE").AsString(), "1.50");  // the exponent, as a query takes it
    EXPECT_TRUE(errors.empty());
    // A code column ("upperCase") shows capitals as they are typed.
    WindowColumn code{"COLOR_NUM", "", 90};
    code.UpperCase = true;
    grid.SetColumns({code, WindowColumn{"RGB_VAL", "", 90}, WindowColumn{"RATE", "", 90}});
    FocusCell(0, 0);
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* codeEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(codeEditor, nullptr);
    codeEditor->clear();
    QTest::keyClicks(codeEditor, "rd7x");
    EXPECT_EQ(codeEditor->text(), "RD7X");
    grid.CommitEditor();
    EXPECT_EQ(colors.FieldByName("COLOR_NUM").AsString(), "RD7X");
    try {
        grid.model()->setData(At(0, 1), QStringLiteral("12ab"), Qt::EditRole);
    } catch (const TUserException& e) {
        errors.push_back(e.what());
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "颜色值：“12ab”不是有效的数值。");
    grid.SetDataSource(&src);
}

// Rows posted but not saved keep a mark in the indicator column.
TEST_F(GridFixture, IndicatorMarksRowsWithPendingChanges) {
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName("COLOR_NAME").SetAsString("深蓝");
    EXPECT_EQ(grid.model()->headerData(1, Qt::Vertical).toString(), "I");
    ds.Post();
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("N01");
    ds.Post();
    ds.First();
    QAbstractItemModel* m = grid.model();
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), "▶");
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), "✎");
    EXPECT_EQ(m->headerData(3, Qt::Vertical).toString(), "*");
    EXPECT_EQ(m->headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(), "已修改，尚未保存");
    ds.MergeChangeLog();
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), "");
}

// A failing painting handler is not swallowed: the failure is reported once, not per cell.
TEST_F(GridFixture, FailingCellPaintingIsReportedOnce) {
    std::vector<std::string> errors;
    grid.OnError = [&](const std::exception& e) { errors.push_back(e.what()); };
    grid.OnDrawColumnCell = [](QPainter&, const QRect&, int, const TZoGridColumn& c) {
        if (c.Def.Field.empty()) throw std::runtime_error("bad color");
    };
    grid.show();
    grid.grab();
    QCoreApplication::processEvents();
    grid.grab();
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "表格中有单元格无法显示，已用红框标出。");
}

TEST_F(GridFixture, FooterSumsTheGivenFields) {
    grid.SetSumFields({"COLOR_ID"});
    EXPECT_EQ(grid.FooterText(), "合计  颜色ID: 6");
    ds.Append();
    ds.FieldByName("COLOR_ID").SetAsInteger(10);
    ds.Post();
    EXPECT_EQ(grid.Footer()->text(), "合计  颜色ID: 16");
}

TEST_F(GridFixture, LayoutIsRememberedPerLayoutIdAndFallsBackToDefaults) {
    test::TMemoryStore store;
    grid.LayoutID = "50301000201";
    grid.horizontalHeader()->resizeSection(1, 200);
    grid.horizontalHeader()->moveSection(0, 2);
    grid.SaveLayout(&store);
    ASSERT_EQ(store.Values.count("GridLayout/50301000201"), 1u);
    const std::string saved = store.Values["GridLayout/50301000201"];

    struct Case {
        const char* name;
        std::string stored;
        bool restores;
    };
    const Case cases[] = {
        {"saved state", saved, true},
        {"other version", "v0" + saved.substr(2), false},
        {"other column count", "v1:5:" + saved.substr(saved.find(':', 3) + 1), false},
        {"garbage", "v1:3:!!!!", false},
        {"nothing stored", "", false},
    };
    for (const Case& c : cases) {
        TZoDBGrid other;
        other.SetDataSource(&src);
        other.SetColumns({{"COLOR_NUM", "", 90}, {"COLOR_NAME", "", 120}, {"", "x", 60}});
        other.LayoutID = "50301000201";
        other.horizontalHeader()->resizeSection(0, 33);  // any state must be replaced
        if (c.stored.empty()) store.Values.erase("GridLayout/50301000201");
        else store.Values["GridLayout/50301000201"] = c.stored;
        EXPECT_EQ(other.RestoreLayout(&store), c.restores) << c.name;
        if (c.restores) {
            EXPECT_EQ(other.horizontalHeader()->sectionSize(1), 200) << c.name;
            EXPECT_EQ(other.horizontalHeader()->visualIndex(0), 2) << c.name;
            // The last column still takes what is left, whatever the stored state says.
            EXPECT_TRUE(other.horizontalHeader()->stretchLastSection()) << c.name;
        } else if (!c.stored.empty()) {
            EXPECT_EQ(other.horizontalHeader()->sectionSize(0), 90) << c.name;
            EXPECT_EQ(other.horizontalHeader()->visualIndex(0), 0) << c.name;
        }
    }
}

TEST(GridLookup, LookupColumnShowsTheDescriptionAndPicksWriteTheKey) {
    TZoClientDataSet types;
    types.AddStringField("CODE", 2);
    types.AddStringField("DESCRIPTION", 10);
    types.CreateDataSet();
    for (auto [c, d] : {std::pair{"A", "标准"}, std::pair{"B", "特殊"}}) {
        types.Append();
        types.FieldByName("CODE").SetAsString(c);
        types.FieldByName("DESCRIPTION").SetAsString(d);
        types.Post();
    }
    TZoClientDataSet ds;
    ds.AddStringField("SAT_TYPE", 2);
    FieldDef look;
    look.Name = "SAT_TYPE_DESC";
    look.Size = 10;
    look.Kind = FieldKind::Lookup;
    look.LookupDataSet = &types;
    look.KeyFields = "SAT_TYPE";
    look.LookupKeyFields = "CODE";
    look.LookupResultField = "DESCRIPTION";
    ds.AddField(look);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("SAT_TYPE").SetAsString("A");
    ds.Post();
    TZoDataSource src(&ds);
    TZoDBGrid grid;
    grid.SetDataSource(&src);
    grid.SetColumns({{"SAT_TYPE_DESC", "类型", 100}});
    grid.show();
    const QModelIndex cell = grid.model()->index(0, 0);
    EXPECT_EQ(cell.data().toString(), "标准");
    ASSERT_TRUE(grid.model()->flags(cell) & Qt::ItemIsEditable);
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    auto* combo = grid.viewport()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);  // empty choice, then the descriptions
    EXPECT_EQ(combo->currentText(), "标准");
    combo->setCurrentIndex(2);
    grid.CommitEditor();
    EXPECT_EQ(ds.FieldByName("SAT_TYPE").AsString(), "B");
    EXPECT_EQ(cell.data().toString(), "特殊");
}

// What a window shows for an exception: never the data layer's internal English.
TEST(Messages, InternalErrorsReachTheWindowInChinese) {
    struct Case {
        std::function<void()> Raise;
        const char* Shown;
    };
    const std::vector<Case> cases = {
        {[] { throw TUserException("颜色编号不能为空。", "商品颜色管理"); }, "颜色编号不能为空。"},
        {[] { throw EZoDataError("field '颜色名称' must have a value"); }, "颜色名称不能为空。"},
        {[] { throw EZoDataError("dataset is read-only"); }, "当前数据只能查看，不能修改。"},
        {[] { throw std::runtime_error("boom"); }, "操作未能完成：内部数据错误。"},
    };
    for (const auto& c : cases) {
        try {
            c.Raise();
        } catch (const std::exception& e) {
            EXPECT_EQ(UserMessage(e), QString::fromUtf8(c.Shown));
        }
    }
}

TEST(Edits, DataEditUpperCasesLimitsLengthAndFollowsTheRow) {
    TZoClientDataSet ds;
    FillColors(ds, test::ThreeColors());
    TZoDataSource src(&ds);
    TZoDBEdit edit;
    edit.SetUpperCase(true);
    edit.SetDataSource(&src, "COLOR_NUM");
    EXPECT_EQ(edit.text(), "R01");
    EXPECT_EQ(edit.maxLength(), 6);
    ds.Next();
    EXPECT_EQ(edit.text(), "B01");
    edit.show();
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, "ab-1c");
    EXPECT_EQ(edit.text(), "AB-1C");
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "AB-1C");
    // Plain edits keep what is typed unless asked to upper-case.
    TZoEdit plain;
    plain.show();
    QTest::keyClicks(&plain, "ab");
    EXPECT_EQ(plain.text(), "ab");
}

// A text that does not fit its field says so by the field's label, whether it is typed (the
// edit stops at the limit and tells why) or pasted (the write is refused with the same words).
TEST(Edits, TooLongTextNamesTheLimitByTheLabel) {
    const QString limit = QStringLiteral("颜色编号最多 6 个字符。");
    TZoClientDataSet ds;
    FillColors(ds, test::ThreeColors());
    TZoDataSource src(&ds);
    TZoDBEdit edit;
    edit.SetDataSource(&src, "COLOR_NUM");
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, "ABCDEF");
    EXPECT_FALSE(QToolTip::isVisible());
    QTest::keyClicks(&edit, "G");
    EXPECT_EQ(edit.text(), "ABCDEF");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), limit);
    QToolTip::hideText();
    // A committed composition beyond the limit says the same.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("红"));
    QCoreApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(QToolTip::text(), limit);
    QToolTip::hideText();
    // What a paste into the grid writes goes through the same write as typing.
    ds.Edit();
    try {
        SetTypedText(ds.FieldByName("COLOR_NUM"), "LONGCODE99");
        ADD_FAILURE() << "a text longer than the field was taken";
    } catch (const TUserException& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), limit);
    }
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "ABCDEF");
    ds.Cancel();
}

// A text the person clears is no value (NULL), as stored rows hold it, so that the checks of
// required values find it missing; a blank entry picked from a list is no key either.
TEST(Edits, ClearedTextAndBlankPicksLeaveNull) {
    TZoClientDataSet ds;
    FillColors(ds, test::ThreeColors());
    TZoDataSource src(&ds);
    TZoDBEdit edit;
    edit.SetDataSource(&src, "COLOR_NAME");
    edit.show();
    edit.setFocus();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_TRUE(ds.FieldByName("COLOR_NAME").IsNull());
    // Also through a set-text handler of the window's (an upper-casing one).
    UpperCaseAsTyped(ds.FieldByName("COLOR_NUM"));
    SetTypedText(ds.FieldByName("COLOR_NUM"), "");
    EXPECT_TRUE(ds.FieldByName("COLOR_NUM").IsNull());
    ds.Cancel();

    // The blank entry of a lookup list whose "none" row has an empty code.
    TZoClientDataSet props;
    props.AddStringField("CODE", 6);
    props.AddStringField("DESCRIPTION", 20);
    props.CreateDataSet();
    for (auto [c, d] : {std::pair{"", ""}, std::pair{"01", "针织"}}) {
        props.Append();
        props.FieldByName("CODE").SetAsString(c);
        props.FieldByName("DESCRIPTION").SetAsString(d);
        props.Post();
    }
    TZoClientDataSet sorts;
    sorts.AddStringField("PROD_PROP", 6);
    sorts.AddLookupField("PROD_PROP_DESC", 20, props, "PROD_PROP", "CODE", "DESCRIPTION");
    sorts.CreateDataSet();
    sorts.Append();
    TZoField& desc = sorts.FieldByName("PROD_PROP_DESC");
    ASSERT_TRUE(TZoDataSetModel::WriteText(sorts, desc, "针织"));
    EXPECT_EQ(sorts.FieldByName("PROD_PROP").AsString(), "01");
    ASSERT_TRUE(TZoDataSetModel::WriteText(sorts, desc, ""));
    EXPECT_TRUE(sorts.FieldByName("PROD_PROP").IsNull());
    sorts.Cancel();
}

// An upper-casing edit shows what an input method composes in capitals too: composing "ab"
// looks exactly like a plain edit composing "AB".
TEST(Edits, UpperCaseEditShowsTheCompositionInCapitals) {
    auto composing = [](bool upper, const char* text) {
        TZoEdit e;
        e.SetUpperCase(upper);
        e.resize(120, 24);
        e.show();
        e.setFocus();
        QInputMethodEvent compose(QString::fromLatin1(text), {});
        QCoreApplication::sendEvent(&e, &compose);
        return e.grab().toImage();
    };
    EXPECT_EQ(composing(true, "ab"), composing(false, "AB"));
    EXPECT_NE(composing(false, "ab"), composing(false, "AB"));  // the check can tell them apart
}

// Typing over a selection with an input method: the composition starts by removing the
// selection, which is the edit's first write. Putting the row into edit mode for it must not
// put the old value back into the edit, or the composition (the first letter typed) is lost.
TEST(Edits, AnInputMethodTypingOverASelectionKeepsItsComposition) {
    TZoClientDataSet ds;
    FillColors(ds, test::ThreeColors());
    TZoDataSource src(&ds);
    TZoDBEdit edit;
    edit.SetDataSource(&src, "COLOR_NAME");
    edit.show();
    edit.setFocus();
    edit.selectAll();
    ASSERT_EQ(ds.State(), DataSetState::Browse);
    std::vector<QString> shown;
    QObject::connect(&edit, &QLineEdit::textChanged, [&](const QString& t) { shown.push_back(t); });
    auto cursorX = [&] { return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().x(); };
    // The composition's cursor stands after its "x": it moves right as long as the composition
    // lives in the edit.
    QInputMethodEvent compose(QStringLiteral("x"),
                              {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 1, 1)});
    QCoreApplication::sendEvent(&edit, &compose);
    EXPECT_EQ(shown, std::vector<QString>{QString()}) << "the old value came back";
    TZoEdit empty;  // where a cursor with nothing before it stands
    empty.show();
    EXPECT_GT(cursorX(), empty.inputMethodQuery(Qt::ImCursorRectangle).toRect().x())
        << "the composition was ended";
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("洗"));
    QCoreApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(edit.text(), "洗");
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "洗");
}

TEST(Edits, RefusedValueIsReportedAndTheEditShowsTheFieldAgain) {
    TZoClientDataSet ds;
    FillColors(ds, test::ThreeColors());
    ds.FieldByName("COLOR_NAME").OnValidate = [](TZoField& f) {
        if (f.AsString().find('!') != std::string::npos) throw TUserException("不能含有!", "测试");
    };
    TZoDataSource src(&ds);
    TZoDBEdit edit;
    std::vector<std::string> errors;
    edit.OnError = [&](const std::exception& e) { errors.push_back(e.what()); };
    edit.SetDataSource(&src, "COLOR_NAME");
    edit.show();
    edit.setFocus();
    edit.end(false);
    QTest::keyClicks(&edit, "!");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "不能含有!");
    EXPECT_EQ(edit.text(), "大红");
}

TEST(Combos, CodeComboLoadsInsertsAndAnswersCodes) {
    TZoClientDataSet codes;
    codes.AddStringField("CODE", 4);
    codes.AddStringField("DESCRIPTION", 20);
    codes.CreateDataSet();
    for (auto [c, d] : {std::pair{"A", "上衣"}, std::pair{"B", "裤子"}}) {
        codes.Append();
        codes.FieldByName("CODE").SetAsString(c);
        codes.FieldByName("DESCRIPTION").SetAsString(d);
        codes.Post();
    }
    codes.First();
    TZoComboBox combo;
    combo.LoadFromDataSet(codes, "CODE", "DESCRIPTION");
    combo.InsertCode(0, "", "（全部）");
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), "裤子");
    EXPECT_EQ(combo.GetCode(0), "");
    EXPECT_EQ(combo.GetCode(2), "B");
    EXPECT_EQ(combo.GetCode(3), "");
    EXPECT_EQ(combo.GetCode(-1), "");
    EXPECT_EQ(combo.IndexOfCode("A"), 1);
    EXPECT_EQ(codes.RecNo(), 1);  // the list's cursor did not move
}

TEST(Combos, LookupComboWritesTheKeyOfTheChosenEntry) {
    TZoClientDataSet list;
    list.AddIntegerField("SPEC_ID");
    list.AddStringField("SPEC_NAME", 20);
    list.CreateDataSet();
    for (auto [id, n] : {std::pair{7, "S"}, std::pair{9, "M"}}) {
        list.Append();
        list.FieldByName("SPEC_ID").SetAsInteger(id);
        list.FieldByName("SPEC_NAME").SetAsString(n);
        list.Post();
    }
    TZoClientDataSet ds;
    ds.AddIntegerField("DFLT_SPEC_ID");
    ds.CreateDataSet();
    ds.Append();
    ds.Post();
    TZoDataSource src(&ds);
    TZoDBLookupComboBox combo;
    combo.SetListSource(&list, "SPEC_ID", "SPEC_NAME");
    combo.SetDataSource(&src, "DFLT_SPEC_ID");
    EXPECT_EQ(combo.currentIndex(), -1);
    combo.show();
    combo.setCurrentIndex(1);
    emit combo.activated(1);
    EXPECT_EQ(ds.FieldByName("DFLT_SPEC_ID").AsInteger(), 9);
    ds.Post();
    ds.Edit();
    ds.FieldByName("DFLT_SPEC_ID").SetAsInteger(7);
    EXPECT_EQ(combo.currentText(), "S");
}

TEST(Controls, BoundControlsWriteTheirFieldAndShowTheRow) {
    TZoClientDataSet ds;
    ds.AddStringField("KIND", 2);
    ds.AddStringField("REMARK", 50);
    ds.AddStringField("ACTIVE", 1);
    ds.CreateDataSet();
    for (auto [k, r, a] : {std::tuple{"A", "第一", "1"}, std::tuple{"B", "第二", "0"}}) {
        ds.Append();
        ds.FieldByName("KIND").SetAsString(k);
        ds.FieldByName("REMARK").SetAsString(r);
        ds.FieldByName("ACTIVE").SetAsString(a);
        ds.Post();
    }
    ds.MergeChangeLog();
    ds.First();
    TZoDataSource src(&ds);
    TZoDBComboBox kind;
    kind.InsertCode(0, "A", "甲");
    kind.InsertCode(1, "B", "乙");
    kind.SetDataSource(&src, "KIND");
    TZoDBMemo memo;
    memo.SetDataSource(&src, "REMARK");
    TZoDBCheckBox active;
    active.SetDataSource(&src, "ACTIVE");
    EXPECT_EQ(kind.currentText(), "甲");
    EXPECT_EQ(memo.toPlainText(), "第一");
    EXPECT_TRUE(active.isChecked());
    ds.Next();
    EXPECT_EQ(kind.currentText(), "乙");
    EXPECT_EQ(memo.toPlainText(), "第二");
    EXPECT_FALSE(active.isChecked());

    kind.setCurrentIndex(0);
    emit kind.activated(0);
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    memo.setPlainText("改过");
    active.click();
    EXPECT_EQ(ds.FieldByName("KIND").AsString(), "A");
    EXPECT_EQ(ds.FieldByName("REMARK").AsString(), "改过");
    EXPECT_EQ(ds.FieldByName("ACTIVE").AsString(), "1");
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 1);
    // A read-only dataset takes nothing: the control shows the field again.
    ds.ReadOnly = true;
    memo.setPlainText("不行");
    EXPECT_EQ(memo.toPlainText(), "改过");
}

TEST(Controls, ReleaseADataSourceThatGoesAway) {
    TZoClientDataSet ds;
    FillColors(ds, test::ThreeColors());
    TZoDBEdit edit;
    TZoDBGrid grid;
    {
        TZoDataSource src(&ds);
        edit.SetDataSource(&src, "COLOR_NUM");
        grid.SetDataSource(&src);
        grid.SetColumns({{"COLOR_NUM", "", 80}});
    }
    // Both controls outlive the source: they must have let go of it.
    EXPECT_EQ(edit.DataSource(), nullptr);
    EXPECT_EQ(grid.GetDataSource(), nullptr);
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

}  // namespace
}  // namespace zo
