// The real seam's color dialog, the module application object (ownership, translation) and
// the advanced query.
#include "host/forms/advanced_query.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "tests/common/fake_seam.h"
#include "tests/forms/test_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace zo {
namespace {

using test::TFakeSeamScope;
using test::TTestBrowse;

// The real seam with only the modal run replaced, to see the dialog it builds.
class TCapturingSeam : public TUiSeam {
public:
    // Must be set before a dialog is opened through this seam: calling an empty std::function
    // throws std::bad_function_call.
    std::function<int(QDialog&)> Run;
    // Whatever Run returns is what the seam's own code gets back as the outcome of the modal run,
    // so a test settles both what happens inside the dialog and how it ended.
    int ExecModal(QDialog& d) override { return Run(d); }
};

// Both cases start from red and pick the same blue; only accept or reject differs, so a change of
// the caller's colour can come from nothing but the way the dialog ended.
TEST(Seam, ColorDialogIsTheNonNativeOneAndReportsHowItEnded) {
    struct Case {
        const char* name;
        bool accept;
        QColor chosen;
        bool result;
        // What the caller's variable must hold afterwards: (0, 128, 255) when confirmed, the
        // untouched start colour (255, 0, 0) when cancelled.
        QColor after;
    };
    const Case cases[] = {
        {"confirmed", true, QColor(0, 128, 255), true, QColor(0, 128, 255)},
        {"cancelled", false, QColor(0, 128, 255), false, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        TCapturingSeam seam;
        seam.Run = [&](QDialog& d) {
            // The cast gives null when the seam built some other kind of dialog, which the next
            // two lines report and survive.
            auto* dlg = qobject_cast<QColorDialog*>(&d);
            EXPECT_NE(dlg, nullptr);
            // EXPECT_NE does not stop the lambda, and ASSERT_NE cannot be used in one that returns
            // int, so the null case has to leave by hand before dlg is used.
            if (!dlg) return int(QDialog::Rejected);
            EXPECT_TRUE(dlg->testOption(QColorDialog::DontUseNativeDialog));
            // The caller's colour must have been handed to the dialog as its starting point; red
            // here is the value of `color` below.
            EXPECT_EQ(dlg->currentColor(), QColor(255, 0, 0));
            // Set in the cancelled case as well: the dialog then does hold a new colour, and
            // PickColor must still not pass it on.
            dlg->setCurrentColor(c.chosen);
            if (c.accept) dlg->accept();
            else dlg->reject();
            // accept() and reject() have stored Accepted or Rejected, and returning that matches
            // what QDialog::exec() would have given.
            return dlg->result();
        };
        // Passed in and out: it seeds the dialog and takes the choice. It is made anew for each
        // case, so the first result cannot colour the second.
        QColor color(255, 0, 0);
        EXPECT_EQ(seam.PickColor(nullptr, color), c.result) << c.name;
        EXPECT_EQ(color, c.after) << c.name;
    }
}

// Where the real seam shows a dialog: centred on the window it belongs to (its parent's, else
// the one the person works in), its title bar inside the screen however the room falls.
TEST(Seam, DialogsOpenCentredOnTheirWindowWithTheTitleOnScreen) {
    // The available geometry leaves out areas such as a task bar, so "on screen" here means the
    // part where a window can really be reached.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect list;     // where the person's window stands
        QSize dialog;   // the dialog's size
        bool parented;  // a child dialog, or one owned by the module application object
        bool centredY;  // false: there is no room above, so it sits at the screen's top
    };
    // The last case has no room above: the window starts at the screen's top and is 60 high, so a
    // 400 high dialog centred on it would begin 30 - 200 = 170 pixels above the screen. It has to
    // be moved down to the top edge, while x stays centred.
    const Case cases[] = {
        {"owned, window off the screen's middle", {40, 50, 500, 300}, {240, 120}, false, true},
        {"child of the window",
         {screen.right() - 620, screen.bottom() - 420, 600, 400},
         {300, 150},
         true,
         true},
        {"taller than the room above",
         {screen.left() + 10, screen.top(), 300, 60},
         {260, 400},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own for each case, gone at the end of the pass, so an earlier one cannot
        // be taken for the window the dialog belongs to.
        QWidget list;
        list.setWindowTitle(QStringLiteral("列表"));
        list.setGeometry(c.list);
        list.show();
        // The case without a parent depends on this window being the active one. Activation
        // arrives through events, hence the processEvents call that follows.
        list.activateWindow();
        QApplication::processEvents();
        // A second, fresh dialog on the same window must come out in the same place as the first,
        // so a position that is right only on first showing fails.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            QDialog dlg(c.parented ? &list : nullptr);
            // No parent widget was given at construction here, so the place has to come from the
            // active window instead.
            if (!c.parented) TZoModuleApplication::Instance().Adopt(&dlg);
            // Sized before the run, since centring depends on the size: changing it afterwards
            // would move the centre.
            dlg.resize(c.dialog);
            QRect seen;
            // The timer fires only once the modal loop handles events, when the dialog is up and
            // its frame can be measured. The reject then ends the loop; without it ExecModal would
            // not return.
            QTimer::singleShot(0, &dlg, [&] {
                seen = dlg.frameGeometry();
                dlg.reject();
            });
            // The plain seam, not the capturing one, because the placing under test belongs to the
            // real modal run.
            TUiSeam real;
            real.ExecModal(dlg);
            // The top left corner decides whether the title bar can be grasped, so it must lie
            // inside the screen even if the bottom of a tall dialog does not.
            EXPECT_TRUE(screen.contains(seen.topLeft())) << seen.x() << "," << seen.y();
            EXPECT_LE(seen.right(), screen.right());
            // Two pixels of play, because halving odd widths and heights in whole pixels can shift
            // a centre slightly.
            EXPECT_NEAR(seen.center().x(), list.frameGeometry().center().x(), 2);
            // Without room above, the exact top edge is asked for instead of a tolerance: the
            // dialog goes no further down than it must.
            if (c.centredY) EXPECT_NEAR(seen.center().y(), list.frameGeometry().center().y(), 2);
            else EXPECT_EQ(seen.top(), screen.top());
        }
    }
}

TEST(ModuleApplication, StandardButtonsReadChinese) {
    // 0x1 is no object, just a recognisable value that is compared below. Code that dereferenced
    // the handle during Synchronize would crash here.
    TZoModuleApplication::Instance().Synchronize(reinterpret_cast<void*>(0x1));
    EXPECT_TRUE(TZoModuleApplication::Instance().TranslationLoaded());
    EXPECT_EQ(TZoModuleApplication::Instance().HostApplication(), reinterpret_cast<void*>(0x1));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The text need only contain the word, so a mnemonic added to the caption does not fail the
    // test.
    EXPECT_TRUE(box.button(QDialogButtonBox::Ok)->text().contains("确定"));
    EXPECT_TRUE(box.button(QDialogButtonBox::Cancel)->text().contains("取消"));
}

TEST(ModuleApplication, OwnsItsWindowsUntilTheyGoOrItDeletesThem) {
    TFakeSeamScope seam;
    auto& app = TZoModuleApplication::Instance();
    // QPointer turns null when its object is destroyed, whoever destroys it. That makes deletion
    // by the application object visible without touching freed memory.
    QPointer<TTestBrowse> a = new TTestBrowse(&app);
    QPointer<TTestBrowse> b = new TTestBrowse(&app);
    EXPECT_TRUE(app.Windows().contains(a.data()));
    // Deletes a window behind the application object's back, as happens when a window goes by
    // itself; DeleteWindows below must not meet it a second time.
    delete b.data();
    // b has cleared itself by now, so b.data() is null and the check is that no null entry stays
    // behind in the list.
    EXPECT_FALSE(app.Windows().contains(b.data()));
    app.DeleteWindows();
    EXPECT_TRUE(a.isNull());
    // The application object is shared by the whole process, so this holds for windows left by
    // earlier tests too, not just for a and b.
    EXPECT_TRUE(app.Windows().isEmpty());
}

// The seam is declared first: members are built in order and destroyed in reverse, so the fake is
// in place before the list exists and until after it is gone.
struct AdvancedFixture : ::testing::Test {
    TFakeSeamScope seam;
    TTestBrowse list;
    TZoClientDataSet types;
    void SetUp() override {
        // Fields are declared before CreateDataSet, which builds the dataset from them; rows can
        // be appended only after that.
        types.AddStringField("CODE", 2);
        types.AddStringField("DESCRIPTION", 10);
        types.CreateDataSet();
        // Two rows, A for 标准 and B for 特殊. The tests pick by description and expect the code, so
        // the two must stay distinct.
        for (auto [c, d] : {std::pair{"A", "标准"}, std::pair{"B", "特殊"}}) {
            types.Append();
            types.FieldByName("CODE").SetAsString(c);
            types.FieldByName("DESCRIPTION").SetAsString(d);
            types.Post();
        }
        // Opened after the lookup rows are there. Any reload by a test comes on top of this
        // opening, which is why the first test expects Loads to be 2 after one query.
        list.Open();
    }
};

TEST_F(AdvancedFixture, ConditionsAndSortFromRegisteredItemsReachTheReload) {
    list.AddConditionItem(new TZoConditionItem("COLOR_NUM", "颜色编号", "S"));
    // The lookup item names its dataset, the column that goes into the query (CODE) and the column
    // shown for choosing (DESCRIPTION).
    list.AddConditionItem(
        new TZoConditionItem("SAT_TYPE", "类型", "S", &types, "CODE", "DESCRIPTION"));
    list.AddConditionItem(new TZoConditionItem("COLOR_ID", "颜色ID", "N"));
    list.AddSortItem(new TZoSortItem("COLOR_NAME", "颜色名称"));
    // The handlers are queued before the action is triggered, because the trigger runs the dialogs
    // to their end before it returns.
    seam->Modals.push_back([&](QDialog& q) {
        // Queued while the query dialog is already running and put in front, since the advanced
        // dialog is the next one to open.
        seam->Modals.push_front([&](QDialog& a) {
            // A reference cast throws std::bad_cast if another dialog turns up, so a wrong order
            // of dialogs cannot pass unseen.
            auto& dlg = dynamic_cast<TZoAdvancedQueryDialog&>(a);
            // The call takes field, operator and value, and returns the row's index in the
            // condition table, used below to reach the cell widgets.
            const int r1 = dlg.AddCondition("COLOR_NUM", "LL", "R");
            const int r2 = dlg.AddCondition("SAT_TYPE", "=", "");
            dlg.AddCondition("COLOR_ID", "=", "  ");  // empty value: no leaf
            // Lookup values are offered by description and carry the code.
            auto* values = qobject_cast<QComboBox*>(dlg.ConditionTable()->cellWidget(r2, 2));
            ASSERT_NE(values, nullptr);
            // With two rows in the lookup dataset, 特殊 at index 2 means one entry stands ahead of
            // the rows' own.
            EXPECT_EQ(values->itemText(2), "特殊");
            // Fills the row that was added with an empty value. Without this choice it would give
            // no leaf, like the COLOR_ID row.
            values->setCurrentIndex(2);
            EXPECT_EQ(r1, 0);
            dlg.AddSort("COLOR_NAME", true);
            dlg.accept();
        });
        auto& query = dynamic_cast<TQueryForm&>(q);
        // The click runs the advanced dialog to its end, so its conditions are in place before the
        // next line starts the query.
        query.btnAdvancedMode->click();
        query.btnQuery->click();
    });
    list.FindAction("actFilter")->trigger();
    const TZoConditionTree& t = list.ConditionTable.Conditions();
    // Three rows were added but the blank COLOR_ID one is dropped. It is an ASSERT because the
    // lines below index both children.
    ASSERT_EQ(t.GetRoot()->Children().size(), 2u);
    // The static_cast checks nothing: it relies on these rows becoming leaves directly under the
    // root.
    const auto& a = static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[0]);
    const auto& b = static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[1]);
    EXPECT_EQ(a.FieldName(), "COLOR_NUM");
    EXPECT_EQ(a.Operator(), "LL");
    EXPECT_EQ(b.FieldName(), "SAT_TYPE");
    // The person chose 特殊, the query carries its code.
    EXPECT_EQ(b.Values()[0].AsString(), "B");
    ASSERT_EQ(t.Sort.size(), 1u);
    EXPECT_EQ(t.Sort[0].FieldName, "COLOR_NAME");
    EXPECT_TRUE(t.Sort[0].Descending);
    EXPECT_EQ(list.Loads, 2);
}

// Advanced conditions narrow every later query from the simple dialog: it says so, in words,
// until they are cleared there (or in the advanced dialog), and then the query is unnarrowed.
TEST_F(AdvancedFixture, TheSimpleDialogShowsAdvancedConditionsAndClearsThem) {
    list.AddConditionItem(new TZoConditionItem("COLOR_NAME", "颜色名称", "S"));
    list.AddConditionItem(
        new TZoConditionItem("SAT_TYPE", "类型", "S", &types, "CODE", "DESCRIPTION"));
    list.AddSortItem(new TZoSortItem("COLOR_NUM", "颜色编号"));
    // The steps run in order on one list, each starting from the state the one before left. Moving
    // or removing a step changes what the later ones should expect.
    struct Step {
        const char* name;
        std::function<void(TZoAdvancedQueryDialog&)> advanced;  // null: no advanced run
        // Set it only on a step that begins with advanced conditions in force, because the loop
        // then also requires the clear button to be visible.
        bool clearInSimple;
        const char* shown;  // "" -> nothing shown
        // Counts conditions alone: a sort is kept outside the tree's nodes, so the sort-only step
        // shows a text and still expects 0.
        size_t leaves;
    };
    const Step steps[] = {
        {"nothing set", nullptr, false, "", 0},
        {"conditions and sort set",
         [](TZoAdvancedQueryDialog& d) {
             // Typed with blanks around it, yet the expected text quotes 红 without them: the words
             // show the trimmed value.
             d.AddCondition("COLOR_NAME", "LK", " 红 ");
             // Given as the code B but shown as 特殊, so the simple dialog's text has to look the
             // description up.
             d.AddCondition("SAT_TYPE", "=", "B");
             d.AddSort("COLOR_NUM", true);
             d.accept();
         },
         false, "高级条件：颜色名称 包含“红”，类型 等于“特殊”；排序：颜色编号（降序）", 2},
        {"kept by the next query", nullptr, false,
         "高级条件：颜色名称 包含“红”，类型 等于“特殊”；排序：颜色编号（降序）", 2},
        {"an advanced run cancelled changes nothing",
         [](TZoAdvancedQueryDialog& d) {
             // The dialog's own rows are emptied first, then it is rejected. The list must keep
             // both conditions, as its state may change only on accept.
             d.ClearAll();
             d.reject();
         },
         false, "高级条件：颜色名称 包含“红”，类型 等于“特殊”；排序：颜色编号（降序）", 2},
        {"cleared in the simple dialog", nullptr, true, "", 0},
        {"sort only",
         [](TZoAdvancedQueryDialog& d) {
             // False means ascending, which is shown without a suffix; the descending sort above
             // carries （降序）.
             d.AddSort("COLOR_NUM", false);
             d.accept();
         },
         false, "高级条件：排序：颜色编号", 0},
        {"cleared in the advanced dialog",
         [](TZoAdvancedQueryDialog& d) {
             // Accepting an empty dialog counts as a real answer and replaces the old conditions
             // with none, in contrast to the cancelled step above.
             d.ClearAll();
             d.accept();
         },
         false, "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Filled inside the handler, because the dialog's label and button can be read only while
        // the dialog exists.
        QString after;
        bool buttonShown = false;
        // The handler captures the step and the locals by reference. That holds because the
        // trigger below runs it within the same pass of the loop.
        seam->Modals.push_back([&](QDialog& q) {
            auto& query = dynamic_cast<TQueryForm&>(q);
            // An empty std::function counts as false, so steps written with nullptr skip the
            // advanced dialog and queue no handler that nobody would use up.
            if (s.advanced) {
                seam->Modals.push_front(
                    [&](QDialog& a) { s.advanced(dynamic_cast<TZoAdvancedQueryDialog&>(a)); });
                query.btnAdvancedMode->click();
            }
            if (s.clearInSimple) {
                EXPECT_TRUE(query.btnClearAdvanced->isVisibleTo(&query));
                query.btnClearAdvanced->click();
            }
            // isVisibleTo asks whether the label would show along with the dialog, so the answer
            // does not depend on the dialog itself being on screen. A hidden label counts as no
            // text, whatever it still holds.
            after = query.lblAdvanced->isVisibleTo(&query) ? query.lblAdvanced->text() : QString();
            buttonShown = query.btnClearAdvanced->isVisibleTo(&query);
            // Clicked after the reading, and in every step, so that clearing or keeping conditions
            // is also carried through to the list.
            query.btnQuery->click();
        });
        list.FindAction("actFilter")->trigger();
        // Turned into a std::string so the comparison with the const char* goes by content.
        EXPECT_EQ(after.toStdString(), s.shown);
        // Text and clear button go together: the button appears exactly when there is something to
        // clear, a lone sort included.
        EXPECT_EQ(buttonShown, !std::string(s.shown).empty());
        EXPECT_EQ(list.ConditionTable.Conditions().GetRoot()->Children().size(), s.leaves);
    }
}

TEST_F(AdvancedFixture, WithoutItemsTheGridsVisibleFieldsAreOffered) {
    // Items made up for the grid's fields have no owner in the list, so they are kept here. The
    // vector must outlive the pointers OfferedItems returns.
    std::vector<std::unique_ptr<TZoConditionItem>> storage;
    const auto items = TZoAdvancedQueryDialog::OfferedItems(list, storage);
    ASSERT_EQ(items.size(), 2u);  // the field-less column is not offered
    EXPECT_EQ(items[0]->FieldName(), "COLOR_NUM");
    EXPECT_EQ(items[0]->DisplayLabel(), "颜色编号");
    EXPECT_EQ(items[0]->TypeCode(), "S");
    // Sorts follow the same fallback: none was registered, so the two visible columns with a field
    // are offered.
    EXPECT_EQ(TZoAdvancedQueryDialog::OfferedSorts(list).size(), 2u);
}

TEST_F(AdvancedFixture, NumbersAreCheckedAndPickersFillTheValue) {
    std::string asked;
    list.AddConditionItem(new TZoConditionItem("COLOR_ID", "颜色ID", "N"));
    // This item has a picker: it gets the item and a value to fill, and returning true says that a
    // value was picked.
    list.AddConditionItem(new TZoConditionItem("UNIT_NUM", "组织编号", "S",
                                               [&](TZoConditionItem& item, std::string& value) {
                                                   asked = item.FieldName();
                                                   value = "U001";
                                                   return true;
                                               }));
    // Declared before the dialog so that it is destroyed after it; the dialog works with pointers
    // to the offered items.
    std::vector<std::unique_ptr<TZoConditionItem>> storage;
    TZoAdvancedQueryDialog dlg(nullptr, TZoAdvancedQueryDialog::OfferedItems(list, storage), {},
                               {});
    // Adding a row does not check the number. "12x" is refused only when Result() turns the rows
    // into conditions.
    const int num = dlg.AddCondition("COLOR_ID", "=", "12x");
    EXPECT_THROW(dlg.Result(), TUserException);
    // Corrects the row through its own editor, column 2 being the value. Otherwise every later
    // Result() call would throw again.
    qobject_cast<QLineEdit*>(dlg.ConditionTable()->cellWidget(num, 2))->setText("12");
    const int unit = dlg.AddCondition("UNIT_NUM", "=", "");
    EXPECT_NE(dlg.ConditionTable()->cellWidget(unit, 3), nullptr);  // a "..." button
    // Only the item with a picker gets a button; for the plain number column 3 stays empty.
    EXPECT_EQ(dlg.ConditionTable()->cellWidget(num, 3), nullptr);
    // Runs the picker for that row and puts its value there, which is how U001 reaches the result
    // although the row was added blank.
    EXPECT_TRUE(dlg.PickValue(unit));
    EXPECT_EQ(asked, "UNIT_NUM");
    const TZoConditionTree t = dlg.Result();
    ASSERT_EQ(t.GetRoot()->Children().size(), 2u);
    const auto& n = static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[0]);
    EXPECT_EQ(n.Values()[0].AsDecimal(), Decimal::Parse("12"));
    // Numbers travel as the exact decimal typed, never through a binary float.
    qobject_cast<QLineEdit*>(dlg.ConditionTable()->cellWidget(num, 2))->setText("0.1");
    // Result() can be called repeatedly and reads the editors as they stand: the earlier tree
    // keeps 12, this one has 0.1.
    const TZoConditionTree exact = dlg.Result();
    const Value& tenth =
        static_cast<const TZoConditionLeafNode&>(*exact.GetRoot()->Children()[0]).Values()[0];
    // 0.1 has no exact binary form, so a value that had passed through a double could differ from
    // the one typed.
    EXPECT_EQ(tenth.Kind(), ValueKind::Decimal);
    EXPECT_EQ(tenth.AsDecimal(), Decimal::Parse("0.1"));
    const auto& u = static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[1]);
    EXPECT_EQ(u.Values()[0].AsString(), "U001");
}

// Contains and starts-with are offered for texts only: numbers and lookup values compare with
// "=", also when a row's field is switched to one of them, and a number row given "LK" keeps "=".
// Values are trimmed by the query dialogs' one rule (the full-width space included).
TEST_F(AdvancedFixture, NumbersAndLookupsOfferOnlyEqualsAndValuesAreTrimmed) {
    list.AddConditionItem(new TZoConditionItem("COLOR_NAME", "颜色名称", "S"));
    list.AddConditionItem(new TZoConditionItem("COLOR_ID", "颜色ID", "N"));
    list.AddConditionItem(
        new TZoConditionItem("SAT_TYPE", "类型", "S", &types, "CODE", "DESCRIPTION"));
    std::vector<std::unique_ptr<TZoConditionItem>> storage;
    TZoAdvancedQueryDialog dlg(nullptr, TZoAdvancedQueryDialog::OfferedItems(list, storage), {},
                               {});
    // Reads the operator codes from the item data, not the shown words, and finds the cell anew on
    // each call, so it stays right if the row's operator box is replaced. A cell that is no combo
    // box gives an empty list.
    auto ops = [&](int row) {
        std::vector<std::string> codes;
        auto* c = qobject_cast<QComboBox*>(dlg.ConditionTable()->cellWidget(row, 1));
        for (int i = 0; c && i < c->count(); ++i)
            codes.push_back(c->itemData(i).toString().toStdString());
        return codes;
    };
    const int text = dlg.AddCondition("COLOR_NAME", "LK", "\u3000红 ");
    // A contains search on a number is asked for on purpose: the row has to fall back to "=" and
    // still read 12 between the blanks.
    const int number = dlg.AddCondition("COLOR_ID", "LK", " 12\u3000");
    const int lookup = dlg.AddCondition("SAT_TYPE", "LL", "");
    EXPECT_EQ(ops(text), (std::vector<std::string>{"=", "LK", "LL"}));
    EXPECT_EQ(ops(number), std::vector<std::string>{"="});
    EXPECT_EQ(ops(lookup), std::vector<std::string>{"="});
    const TZoConditionTree t = dlg.Result();
    // The lookup row has no value, so three rows give two leaves, in the order of the rows.
    ASSERT_EQ(t.GetRoot()->Children().size(), 2u);
    const auto& name = static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[0]);
    const auto& id = static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[1]);
    EXPECT_EQ(name.Operator(), "LK");
    EXPECT_EQ(name.Values()[0].AsString(), "红");
    EXPECT_EQ(id.Operator(), "=");
    EXPECT_DOUBLE_EQ(id.Values()[0].AsFloat(), 12.0);

    // Switching the text row to the number field takes contains and starts-with away.
    auto* fields = qobject_cast<QComboBox*>(dlg.ConditionTable()->cellWidget(text, 0));
    ASSERT_NE(fields, nullptr);
    // Index 1 is COLOR_ID, because the field box follows the order in which the items were added
    // above.
    fields->setCurrentIndex(1);
    EXPECT_EQ(ops(text), std::vector<std::string>{"="});
    // Switching back must bring the two text operators back, not only take them away once.
    fields->setCurrentIndex(0);
    EXPECT_EQ(ops(text), (std::vector<std::string>{"=", "LK", "LL"}));
}

// The delete buttons remove the row the person is working in: the one whose field, operator or
// value has the focus, not the row that happened to be current before.
TEST_F(AdvancedFixture, DeleteRemovesTheRowBeingWorkedIn) {
    struct Case {
        bool Sort;
        int Row, Column;                // the cell widget clicked into
        std::vector<std::string> Left;  // what stays, by value or field
    };
    // Conditions start as A, B, C in rows 0 to 2, and sorts as COLOR_NUM, COLOR_NAME. So {false,
    // 1, 2} works in the value cell of B and leaves A and C, and {true, 0, 1} drops COLOR_NUM.
    const std::vector<Case> cases = {
        {false, 1, 2, {"A", "C"}},    {false, 0, 0, {"B", "C"}},   {false, 2, 1, {"A", "B"}},
        {true, 0, 1, {"COLOR_NAME"}}, {true, 1, 0, {"COLOR_NUM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Sort) + " " + std::to_string(c.Row));
        std::vector<std::unique_ptr<TZoConditionItem>> storage;
        TZoAdvancedQueryDialog dlg(nullptr, TZoAdvancedQueryDialog::OfferedItems(list, storage),
                                   TZoAdvancedQueryDialog::OfferedSorts(list), {});
        // The same field three times: only the value tells the rows apart, so a deletion by field
        // name would be caught.
        for (const char* v : {"A", "B", "C"}) dlg.AddCondition("COLOR_NUM", "=", v);
        dlg.AddSort("COLOR_NUM", false);
        dlg.AddSort("COLOR_NAME", true);
        dlg.show();
        dlg.activateWindow();
        // Keyboard focus works only in an active window, so going on without it would test nothing
        // about the row worked in.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTableWidget* table = c.Sort ? dlg.SortTable() : dlg.ConditionTable();
        QWidget* cell = table->cellWidget(c.Row, c.Column);
        ASSERT_NE(cell, nullptr);
        // Focus is set directly with the mouse as its reason, because a real click on a combo box
        // would also open its list.
        cell->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        auto* del = dlg.findChild<QPushButton*>(c.Sort ? "btnDeleteSort" : "btnDeleteCondition");
        // The click may itself move the focus to the button, so the row worked in must still be
        // known when the button's handler runs.
        QTest::mouseClick(del, Qt::LeftButton);
        std::vector<std::string> left;
        // What is left is read from the dialog's result, so it shows what a query would send and
        // not just what the table displays.
        const TZoConditionTree t = dlg.Result();
        if (c.Sort)
            for (const auto& s : t.Sort) left.push_back(s.FieldName);
        else
            for (const auto& n : t.GetRoot()->Children())
                left.push_back(static_cast<const TZoConditionLeafNode&>(*n).Values()[0].AsString());
        EXPECT_EQ(left, c.Left);
    }
}

// A row added with the button takes the focus, so the keyboard goes on in it and a delete right
// away takes it out again.
TEST_F(AdvancedFixture, AnAddedRowIsTheOneWorkedIn) {
    for (bool sort : {false, true}) {
        SCOPED_TRACE(sort);
        std::vector<std::unique_ptr<TZoConditionItem>> storage;
        TZoAdvancedQueryDialog dlg(nullptr, TZoAdvancedQueryDialog::OfferedItems(list, storage),
                                   TZoAdvancedQueryDialog::OfferedSorts(list), {});
        dlg.AddCondition("COLOR_NAME", "LK", "红");
        dlg.AddSort("COLOR_NAME", true);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTableWidget* table = sort ? dlg.SortTable() : dlg.ConditionTable();
        // Puts the focus in the old row first. If adding did not move it, the delete below would
        // take row 0 and be noticed.
        table->cellWidget(0, 0)->setFocus();
        QTest::mouseClick(dlg.findChild<QPushButton*>(sort ? "btnAddSort" : "btnAddCondition"),
                          Qt::LeftButton);
        ASSERT_EQ(table->rowCount(), 2);
        // The new row is the last one, index 1, and its field box in column 0 is where the
        // keyboard goes on.
        EXPECT_EQ(QApplication::focusWidget(), table->cellWidget(1, 0));
        QTest::mouseClick(
            dlg.findChild<QPushButton*>(sort ? "btnDeleteSort" : "btnDeleteCondition"),
            Qt::LeftButton);
        ASSERT_EQ(table->rowCount(), 1);
        const TZoConditionTree t = dlg.Result();
        // The remaining condition must be the one with 红: had the delete taken that row, the new
        // one without a value would give no leaf and the count would be 0.
        EXPECT_EQ(t.GetRoot()->Children().size(), 1u);
        ASSERT_EQ(t.Sort.size(), 1u);
        EXPECT_EQ(t.Sort[0].FieldName, "COLOR_NAME");
    }
}

// Values typed for code and number fields are upper-cased as typed, as in the query dialogs;
// names and other texts stay as typed.
TEST_F(AdvancedFixture, CodeValuesAreTypedInCapitals) {
    list.AddConditionItem(new TZoConditionItem("COLOR_NUM", "颜色编号", "S"));
    list.AddConditionItem(new TZoConditionItem("COLOR_NAME", "颜色名称", "S"));
    list.AddConditionItem(new TZoConditionItem("SPEC_NUM", "规格编号", "S"));
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Composed;
        const char* Sent;
    };
    // In the second case the keys give XL- and the input method adds 码, which has no upper case,
    // so XL-码 is sent. The third keeps its small letters, and its blank survives because 蓝 follows
    // it and trimming touches only the ends.
    const std::vector<Case> cases = {
        {"COLOR_NUM", "bk01", "", "BK01"},
        {"SPEC_NUM", "xl-", "码", "XL-码"},
        {"COLOR_NAME", "navy ", "蓝", "navy 蓝"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        std::vector<std::unique_ptr<TZoConditionItem>> storage;
        TZoAdvancedQueryDialog dlg(nullptr, TZoAdvancedQueryDialog::OfferedItems(list, storage), {},
                                   {});
        const int row = dlg.AddCondition(c.Field, "=", "");
        auto* edit = qobject_cast<QLineEdit*>(dlg.ConditionTable()->cellWidget(row, 2));
        ASSERT_NE(edit, nullptr);
        // Sent as key events, not with setText, because the capitals are made while typing.
        QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
        // An empty string starts with its terminating zero, so the first case sends no input
        // method event.
        if (*c.Composed) {
            QInputMethodEvent composed;  // what an input method commits
            // The commit string goes in at the cursor, which the typing has left at the end of the
            // text.
            composed.setCommitString(QString::fromUtf8(c.Composed));
            QCoreApplication::sendEvent(edit, &composed);
        }
        const TZoConditionTree t = dlg.Result();
        ASSERT_EQ(t.GetRoot()->Children().size(), 1u);
        EXPECT_EQ(static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[0])
                      .Values()[0]
                      .AsString(),
                  c.Sent);
    }
}

}  // namespace
}  // namespace zo
