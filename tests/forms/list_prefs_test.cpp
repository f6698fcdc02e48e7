// What a person keeps of a list between sessions: the columns they hide (the header's menu)
// and their saved queries, one of them the list's default, both in the user's settings store.
#include "tests/common/fake_seam.h"
#include "tests/forms/test_forms.h"

#include "host/forms/column_chooser.h"
#include "host/forms/grid_actions.h"
#include "host/forms/saved_queries.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <memory>

namespace zo {
namespace {

using test::TFakeSeamScope;
using test::TTestBrowse;
using test::TTestQuery;

// A session whose per-user store is an inspectable map, as SysInfoObj for the test's lifetime.
class ListPrefs : public ::testing::Test {
protected:
    // The settings store is handed to the session while the test keeps a plain pointer to it, so a
    // test can plant values before a window opens and read what the window left behind.
    void SetUp() override {
        auto store = std::make_unique<test::TMemoryStore>();
        // The pointer has to be taken before the move below, which leaves `store` empty.
        user = store.get();
        session.SetSettingsStores(std::make_unique<test::TMemoryStore>(), std::move(store));
        // The global is swapped only once the session has its stores, so a window opened by a test
        // finds a working session through it.
        previous = SysInfoObj;
        SysInfoObj = &session;
    }
    // Runs before the fixture's members are destroyed, so the global stops pointing at `session`
    // while that object still exists.
    void TearDown() override { SysInfoObj = previous; }

    // Declared before the session, so it is destroyed after it.
    TFakeSeamScope seam;
    TSysInfo session;
    // Owned by `session`; valid only as long as the session keeps its stores.
    test::TMemoryStore* user = nullptr;
    TSysInfo* previous = nullptr;
};

QHeaderView* Header(TTestBrowse& f) { return f.grdMain->horizontalHeader(); }

// Gives logical column numbers in ascending order. Moving a column changes its visual place but
// not its number, so the expected lists hold whatever the order on screen.
std::vector<int> HiddenColumns(TTestBrowse& f) {
    std::vector<int> r;
    for (int i = 0; i < Header(f)->count(); ++i)
        if (Header(f)->isSectionHidden(i)) r.push_back(i);
    return r;
}

TZoColumnChooser& Chooser(TTestBrowse& f) { return *f.grdMain->Actions()->ColumnChooser; }

// Leaves by the window's own close action, as a person does, and not merely by destroying the
// form.
void Close(TTestBrowse& f) { f.FindAction("actClose")->trigger(); }

// --- the column chooser --------------------------------------------------------------------------

TEST_F(ListPrefs, HiddenColumnsOutliveTheWindowAndTheStoredLayout) {
    // Columns of the test list: 0 COLOR_NUM (80), 1 COLOR_NAME (120), 2 the painted 显示 (40).
    struct Case {
        const char* name;
        // Left null where the case is about stored text alone.
        std::function<void(TTestBrowse&)> act;             // in the first window
        // May be null as well; both functions are tested before the call because an empty
        // std::function throws when called.
        std::function<void(test::TMemoryStore&)> between;  // on the store, before reopening
        // Ascending logical numbers, to compare with what HiddenColumns returns.
        std::vector<int> hidden;                           // in the second window
    };
    // Each case drives the same path: act in one window, close it, perhaps alter the store, then
    // see what a new window hides. The first five start from a hidden column, the last three from
    // text put straight into the store.
    const Case cases[] = {
        {"a column with a field",
         [](TTestBrowse& f) { Chooser(f).SetColumnShown(1, false); },
         nullptr,
         {1}},
        {"the painted column, by its title",
         [](TTestBrowse& f) { Chooser(f).SetColumnShown(2, false); },
         nullptr,
         {2}},
        {"a stored layout of another version does not restore",
         [](TTestBrowse& f) { Chooser(f).SetColumnShown(0, false); },
         [](test::TMemoryStore& s) { s.Values["GridLayout/T1"] = "v0:3:AAAA"; },
         {0}},
        {"shown again",
         [](TTestBrowse& f) {
             // Hiding and showing in one session must cancel out: the next window hides nothing.
             Chooser(f).SetColumnShown(1, false);
             Chooser(f).SetColumnShown(1, true);
         },
         nullptr,
         {}},
        {"the last shown column stays",
         [](TTestBrowse& f) {
             // The calls run in order: 0 and 1 are hidden, then hiding 2 is refused because it is
             // the only one left. Hence {0, 1} and not all three.
             for (int c : {0, 1, 2}) Chooser(f).SetColumnShown(c, false);
         },
         nullptr,
         {0, 1}},
        {"names the definition lost are passed over",
         nullptr,
         [](test::TMemoryStore& s) { s.Values["GridColumns/T1"] = R"(v1:["GONE","COLOR_NUM"])"; },
         {0}},
        {"a store naming every column leaves one",
         nullptr,
         [](test::TMemoryStore& s) {
             // The same rule applied on loading: the names would hide all three columns, yet the
             // last one stays shown, which gives {0, 1} again.
             s.Values["GridColumns/T1"] = R"(v1:["COLOR_NUM","COLOR_NAME","显示"])";
         },
         {0, 1}},
        {"damaged text hides nothing",
         nullptr,
         [](test::TMemoryStore& s) { s.Values["GridColumns/T1"] = "v1:[COLOR_NUM"; },
         {}},
    };
    for (const Case& c : cases) {
        // The store outlives the windows of a case, so without this one case would start with the
        // columns hidden by the one before.
        user->Values.clear();
        {
            // The block destroys the first window before the second opens; only the store can
            // carry anything across.
            TTestBrowse first;
            first.Open();
            first.show();
            if (c.act) c.act(first);
            Close(first);
        }
        // After the close, so nothing the first window stores can overwrite the planted value.
        if (c.between) c.between(*user);
        TTestBrowse second;
        second.Open();
        second.show();
        EXPECT_EQ(HiddenColumns(second), c.hidden) << c.name;
    }
}

TEST_F(ListPrefs, AColumnShownAgainHasItsWidthAndResetBringsTheDefinitionBack) {
    {
        TTestBrowse first;
        first.Open();
        first.show();
        // 150 differs from the 80 of the definition, so the later checks can tell a restored width
        // from a default one.
        Header(first)->resizeSection(0, 150);
        // moveSection takes visual places: the painted column goes from the third place to the
        // first, and columns 0 and 1 each move one to the right.
        Header(first)->moveSection(2, 0);
        // Here 0 is the logical number, so this still hides COLOR_NUM although it now stands
        // second.
        Chooser(first).SetColumnShown(0, false);
        Close(first);
    }
    TTestBrowse second;
    second.Open();
    second.show();
    // The width is not checked yet because a hidden section reports a size of 0.
    ASSERT_EQ(HiddenColumns(second), std::vector<int>{0});
    EXPECT_EQ(Header(second)->visualIndex(2), 0);
    Chooser(second).SetColumnShown(0, true);
    // The width set before hiding came through both the hiding and the reopening.
    EXPECT_EQ(Header(second)->sectionSize(0), 150);

    // Gives Reset three things to undo: a hidden column, the width of 150 and the moved painted
    // column.
    Chooser(second).SetColumnShown(1, false);
    Chooser(second).Reset();
    EXPECT_TRUE(HiddenColumns(second).empty());
    EXPECT_EQ(Header(second)->sectionSize(0), 80);
    EXPECT_EQ(Header(second)->visualIndex(2), 2);
    // Reading the map with [] gives an empty string for an absent key too, so this holds whether
    // the entry was emptied or removed.
    EXPECT_EQ(user->Values["GridColumns/T1"], "");
    EXPECT_EQ(user->Values["GridLayout/T1"], "");
}

TEST_F(ListPrefs, TheHeaderMenuListsTheColumnsAsShownAndKeepsOneOfThem) {
    TTestBrowse f;
    f.Open();
    f.show();
    // The name column goes first, so the menu's order can be told from the order of the
    // definition.
    Header(f)->moveSection(1, 0);
    Chooser(f).SetColumnShown(0, false);
    Chooser(f).SetColumnShown(2, false);
    // With no parent the menu has no other owner, so the unique_ptr may delete it.
    std::unique_ptr<QMenu> m(Chooser(f).BuildMenu(nullptr));
    QStringList texts;
    // Each entry becomes its text and its state: "+" checked, "_" unchecked, "!" disabled, "-" a
    // separator.
    for (QAction* a : m->actions())
        texts << (a->isSeparator()
                      ? QStringLiteral("-")
                      : a->text() + (a->isCheckable() ? (a->isChecked() ? "+" : "_") : "") +
                            (a->isEnabled() ? "" : "!"));
    // The name is the only column still shown, so its entry is checked but disabled; that is how
    // the menu keeps one column. The others follow in visual order, unchecked.
    EXPECT_EQ(texts.join("|"), "颜色名称+!|颜色编号_|显示_|-|恢复默认列(&R)");
    // Unchecking an entry hides its column and stores it at once.
    m->actions()[1]->trigger();
    // Entry 1 is COLOR_NUM, hidden until now: the trigger checks it and shows the column, so the
    // hidden set goes from {0, 2} to {2}.
    EXPECT_EQ(HiddenColumns(f), std::vector<int>{2});
    // The painted column has no field, so it is stored by its title. The window is still open, so
    // the value did not wait for the close.
    EXPECT_EQ(user->Values["GridColumns/T1"], R"(v1:["显示"])");
}

TEST_F(ListPrefs, FocusingAFieldOfAHiddenColumnShowsItAgain) {
    TTestBrowse f;
    f.Open();
    f.show();
    // The cursor must start in the column about to be hidden, or the move to column 1 would prove
    // nothing.
    f.grdMain->setCurrentIndex(f.grdMain->model()->index(0, 0));
    Chooser(f).SetColumnShown(0, false);
    EXPECT_EQ(f.grdMain->currentIndex().column(), 1);  // the cursor left the hidden column
    // A required field left empty gets the focus: the person must see where to type.
    f.FocusField(f.cdsMain, "COLOR_NUM");
    // Focusing undoes the hiding first; a hidden column could not show the cursor.
    EXPECT_TRUE(HiddenColumns(f).empty());
    EXPECT_EQ(f.grdMain->currentIndex().column(), 0);
}

// --- saved queries -------------------------------------------------------------------------------

// "FIELD OP VALUE" per leaf of a condition, then "sort FIELD [desc]" per sort entry.
std::vector<std::string> Describe(const std::string& xml) {
    // Reads only the top level of the tree: a nested group is passed over, and of a leaf with
    // several values only the first is given. A leaf without values ends in a space.
    std::vector<std::string> r;
    const TZoConditionTree t = TZoConditionTree::FromXML(xml);
    for (const auto& n : t.GetRoot()->Children()) {
        if (!n->IsLeaf()) continue;
        // The cast is unchecked and relies on the IsLeaf test above.
        const auto& leaf = static_cast<const TZoConditionLeafNode&>(*n);
        r.push_back(leaf.FieldName() + " " + leaf.Operator() + " " +
                    (leaf.Values().empty() ? "" : leaf.Values()[0].AsString()));
    }
    for (const auto& s : t.Sort) r.push_back("sort " + s.FieldName + (s.Descending ? " desc" : ""));
    return r;
}

// One condition and one descending sort, which Describe turns into "COLOR_NAME LK 红" and "sort
// COLOR_NAME desc".
TZoConditionTree Advanced() {
    TZoConditionTree t;
    auto leaf = std::make_unique<TZoConditionLeafNode>("COLOR_NAME", "S", kOpContains);
    // The setter counts values from 1, while Values() is a vector read from 0.
    leaf->SetAsString(1, "红");
    t.AddChild(t.GetRoot(), std::move(leaf));
    t.Sort.emplace_back("COLOR_NAME", "颜色名称", true);
    return t;
}

// Answers the next name dialog with `name` (and the default box) through its OK button.
void AnswerName(test::TFakeSeam& seam, QString name, bool makeDefault = false) {
    // Only queues the answer, so call it before the step that opens the dialog. The name and flag
    // are captured by value because the lambda runs after this function has returned.
    seam.Modals.push_back([name, makeDefault](QDialog& d) {
        // A cast to a reference throws when some other dialog turns up, so a wrong order of
        // dialogs does not pass unnoticed.
        auto& ask = dynamic_cast<TZoQueryNameDialog&>(d);
        ask.edtName->setText(name);
        // The dialog may come without the default box; `makeDefault` then has no effect.
        if (ask.chkDefault) ask.chkDefault->setChecked(makeDefault);
        // Clicking the button, and not accepting the dialog directly, lets the dialog's own check
        // of the name run.
        ask.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

// Runs the list's query dialog with `script` inside it.
void InQueryDialog(test::TFakeSeam& seam, TTestBrowse& f, std::function<void(TQueryForm&)> script) {
    // The script is queued first because RunQuery opens the dialog. A script that opens a further
    // dialog queues the answer for that one itself.
    seam.Modals.push_back([script](QDialog& d) { script(dynamic_cast<TQueryForm&>(d)); });
    f.RunQuery();
}

TZoSavedQueryButton& SavedButton(TQueryForm& q) {
    return *q.findChild<TZoSavedQueryButton*>("btnSavedQueries");
}

TEST_F(ListPrefs, ASavedQueryKeepsTheEditsTheAdvancedConditionsAndTheSortUnderAChineseName) {
    TTestBrowse f;
    f.Open();
    InQueryDialog(*seam, f, [&](TQueryForm& q) {
        q.FindControl<QLineEdit>("edtNum")->setText("R01");
        q.FindControl<QLineEdit>("edtName")->setText("大红");
        // Set apart from the two edits, to show that a saved query keeps both parts.
        q.AdvancedConditions = Advanced();
        // Queued before SaveCurrent, which asks for the name. The blanks around it are there to be
        // trimmed.
        AnswerName(*seam, "  红色系列 ", true);
        SavedButton(q).SaveCurrent();
    });
    // Parsed from the stored text, so the checks see what a later session would read.
    const TZoSavedQueries saved = TZoSavedQueries::Parse(user->Values["SavedQueries/T1"]);
    ASSERT_EQ(saved.Queries.size(), 1u);
    const TZoSavedQuery& s = saved.Queries[0];
    EXPECT_EQ(s.Name, "红色系列");  // trimmed
    EXPECT_EQ(saved.Default, "红色系列");
    EXPECT_EQ(s.Controls, (std::vector<std::pair<std::string, std::string>>{{"edtNum", "R01"},
                                                                            {"edtName", "大红"}}));
    // Only the advanced part is here; the texts of the two edits are kept as control values and
    // not as conditions.
    EXPECT_EQ(Describe(s.Advanced),
              (std::vector<std::string>{"COLOR_NAME LK 红", "sort COLOR_NAME desc"}));
    EXPECT_TRUE(seam->Errors().empty());
}

TEST_F(ListPrefs, TheDefaultQueryNarrowsTheFirstLoadAndFillsTheDialog) {
    TZoSavedQueries saved;
    saved.Queries.push_back(
        {"红色系列", {{"edtNum", "R01"}, {"edtName", "大红"}}, Advanced().GetXML()});
    // A second, empty query: the first load can be narrowed only if the default was picked by its
    // name.
    saved.Queries.push_back({"全部", {}, ""});
    saved.Default = "红色系列";
    user->Values["SavedQueries/T1"] = saved.Text();
    struct Case {
        const char* name;
        std::function<void(TTestBrowse&)> open;
        std::vector<std::string> firstLoad;
    };
    // The advanced condition comes before the one made from edtNum. The text of edtName shows up
    // in none of them, so it is checked in the dialog instead.
    const std::vector<std::string> narrowed = {"COLOR_NAME LK 红", "COLOR_NUM = R01",
                                               "sort COLOR_NAME desc"};
    const Case cases[] = {
        {"a list opened for work", [](TTestBrowse& f) { f.Open(); }, narrowed},
        {"a list that posts its load message",
         [](TTestBrowse& f) {
             f.PostLoad = true;
             f.Open();
             // No event loop runs here, so the posted load message has to be delivered by hand
             // before the loads are examined.
             QCoreApplication::sendPostedEvents();
         },
         narrowed},
        {"a list opened to select",
         [](TTestBrowse& f) {
             // Picking a record must offer the whole list, so the default is left out and the
             // first load has no conditions.
             f.SelectMode = true;
             f.Open();
         },
         {}},
        {"a list opened with its caller's conditions",
         [](TTestBrowse& f) {
             TZoConditionTree caller;
             auto leaf = std::make_unique<TZoConditionLeafNode>("COLOR_ID", "N", kOpEqual);
             leaf->SetAsString(1, "2");
             caller.AddChild(caller.GetRoot(), std::move(leaf));
             // Each field gets its own tree built from the same text, so the two share no nodes.
             // The caller's condition then stands alone in the first load, without the default.
             f.FixedConditions = TZoConditionTree::FromXML(caller.GetXML());
             f.ConditionTable.Conditions() = TZoConditionTree::FromXML(caller.GetXML());
             f.Open();
         },
         {"COLOR_ID = 2"}},
    };
    for (const Case& c : cases) {
        // A static count shared by the forms of every case, so it starts again from zero.
        TTestQuery::Prepares = 0;
        TTestBrowse f;
        c.open(f);
        // Stops the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(f.Conditions.empty()) << c.name;
        EXPECT_EQ(Describe(f.Conditions.front()), c.firstLoad) << c.name;
        // The remaining checks concern only the cases where the default was applied.
        if (c.firstLoad != narrowed) continue;
        // The dialog shows what narrowed the list, and was prepared once.
        ASSERT_NE(f.QueryForm(), nullptr) << c.name;
        EXPECT_EQ(f.QueryForm()->FindControl<QLineEdit>("edtName")->text(), "大红") << c.name;
        // isHidden, not isVisible: a child of a dialog that is not on screen is never visible, but
        // it is hidden only when told to be.
        EXPECT_FALSE(f.QueryForm()->lblAdvanced->isHidden()) << c.name;
        EXPECT_FALSE(f.QueryForm()->btnClearAdvanced->isHidden()) << c.name;
        EXPECT_EQ(TTestQuery::Prepares, 1) << c.name;
        // An empty script just opens the dialog; the count below stays at 1 because the form made
        // for the first load is used again.
        InQueryDialog(*seam, f, [](TQueryForm&) {});
        EXPECT_EQ(TTestQuery::Prepares, 1) << c.name;
    }
}

TEST_F(ListPrefs, ADefaultThatCannotBeAppliedIsShownAndTheListOpensWithout) {
    TZoSavedQueries saved;
    saved.Queries.push_back({"红色系列", {{"edtNum", "R01"}}, ""});
    saved.Default = "红色系列";
    user->Values["SavedQueries/T1"] = saved.Text();
    // A static switch, so it is put back right after Open; otherwise later forms would fail too.
    TTestQuery::FailPrepare = true;
    TTestBrowse f;
    f.Open();
    TTestQuery::FailPrepare = false;
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Text, "代码读取失败");
    // The failure costs the conditions but not the load: the list is read once, unfiltered.
    EXPECT_EQ(f.Loads, 1);
    EXPECT_TRUE(Describe(f.Conditions.front()).empty());
    EXPECT_EQ(f.QueryForm(), nullptr);  // the next query tries again
}

TEST_F(ListPrefs, ChoosingASavedQueryFillsTheDialogAndRunsIt) {
    TZoSavedQueries saved;
    saved.Queries.push_back({"本白", {{"edtNum", "W01"}}, ""});
    user->Values["SavedQueries/T1"] = saved.Text();
    TTestBrowse f;
    f.Open();
    InQueryDialog(*seam, f, [](TQueryForm& q) {
        // Leftovers in an edit and in the advanced part, neither of them in the saved query, to
        // show that choosing clears as well as fills.
        q.FindControl<QLineEdit>("edtName")->setText("残留");
        q.AdvancedConditions = Advanced();
        QMenu menu;
        SavedButton(q).FillMenu(menu);
        QStringList texts;
        for (QAction* a : menu.actions()) texts << (a->isSeparator() ? "-" : a->text());
        EXPECT_EQ(texts.join("|"), "本白|-|保存当前查询(&S)…|管理已存查询(&M)…");
        // Entry 0 is the saved query; triggering it also runs the query, so the script presses
        // nothing else.
        menu.actions()[0]->trigger();
    });
    // One load from opening the list and one from the choice.
    ASSERT_EQ(f.Loads, 2);
    // The saved query replaces all the dialog held, the advanced part included.
    EXPECT_EQ(Describe(f.Conditions.back()), std::vector<std::string>{"COLOR_NUM = W01"});
    EXPECT_EQ(f.QueryForm()->FindControl<QLineEdit>("edtName")->text(), "");
    EXPECT_TRUE(f.QueryForm()->lblAdvanced->isHidden());
}

TEST_F(ListPrefs, SavingAsksForANameAndBeforeReplacingOne) {
    struct Case {
        const char* name;
        QString typed;
        // NoButton means that no question is expected, and then no answer is queued.
        QMessageBox::StandardButton replace;  // the answer when asked to replace
        std::vector<QString> said;
        std::vector<std::string> names;  // stored afterwards
        // Tells whether the stored query was touched: "A" is what it held before, "B" what the
        // dialog holds when saving.
        std::string numOfExisting;
    };
    const Case cases[] = {
        {"a new name", "新查询", QMessageBox::NoButton, {}, {"已有", "新查询"}, "A"},
        {"the same name, replaced",
         "已有",
         QMessageBox::Yes,
         {"已有名为“已有”的查询，是否替换？"},
         {"已有"},
         "B"},
        {"the same name, kept",
         "已有",
         QMessageBox::No,
         {"已有名为“已有”的查询，是否替换？"},
         {"已有"},
         "A"},
        {"no name", "   ", QMessageBox::NoButton, {"请输入查询名称。"}, {"已有"}, "A"},
    };
    for (const Case& c : cases) {
        TZoSavedQueries saved;
        saved.Queries.push_back({"已有", {{"edtNum", "A"}}, ""});
        user->Values["SavedQueries/T1"] = saved.Text();
        // The seam lasts for the whole test, so messages of the previous case would count in this
        // one.
        seam->Messages.clear();
        if (c.replace != QMessageBox::NoButton) seam->Answers.push_back(c.replace);
        TTestBrowse f;
        f.Open();
        InQueryDialog(*seam, f, [&](TQueryForm& q) {
            q.FindControl<QLineEdit>("edtNum")->setText("B");
            AnswerName(*seam, c.typed);
            SavedButton(q).SaveCurrent();
        });
        std::vector<QString> said;
        for (const auto& m : seam->Messages) said.push_back(m.Text);
        EXPECT_EQ(said, c.said) << c.name;
        const TZoSavedQueries after = TZoSavedQueries::Parse(user->Values["SavedQueries/T1"]);
        std::vector<std::string> names;
        for (const auto& s : after.Queries) names.push_back(s.Name);
        EXPECT_EQ(names, c.names) << c.name;
        // Find gives null for an unknown name, and the next line dereferences its result.
        ASSERT_NE(after.Find("已有"), nullptr) << c.name;
        EXPECT_EQ(after.Find("已有")->Controls.front().second, c.numOfExisting) << c.name;
    }
}

TEST_F(ListPrefs, ManagingRenamesDeletesAndMarksTheDefault) {
    // Run before each case, as the cases rename and delete in the store: two queries, the first of
    // them the default.
    auto start = [this] {
        TZoSavedQueries saved;
        saved.Queries.push_back({"甲", {}, ""});
        saved.Queries.push_back({"乙", {}, ""});
        saved.Default = "甲";
        user->Values["SavedQueries/T1"] = saved.Text();
    };
    struct Case {
        const char* name;
        std::function<void(TZoSavedQueriesDialog&, test::TFakeSeam&)> act;
        std::string names;  // "甲,乙*": stored names, * marks the default
        std::vector<QString> said;
    };
    const Case cases[] = {
        {"rename keeps the default on it",
         [](TZoSavedQueriesDialog& d, test::TFakeSeam& s) {
             // The default is kept by name, so renaming 甲 has to change that name too, or no query
             // would be the default any more.
             AnswerName(s, "甲类");
             d.RenameCurrent();
         },
         "甲类*,乙",
         {}},
        {"rename onto another's name is refused",
         [](TZoSavedQueriesDialog& d, test::TFakeSeam& s) {
             // The name is taken by the other query; the rename is refused with a message and the
             // store stays as it was.
             AnswerName(s, "乙");
             d.btnRename->click();
         },
         "甲*,乙",
         {"已有名为“乙”的查询。"}},
        {"delete asks and takes the default with it",
         [](TZoSavedQueriesDialog& d, test::TFakeSeam& s) {
             s.Answers.push_back(QMessageBox::Yes);
             // No row is chosen first: the dialog opens with the first query current, so this
             // deletes 甲. With it gone no default is left, and 乙 does not inherit the mark.
             d.DeleteCurrent();
         },
         "乙",
         {"删除已存查询“甲”？"}},
        {"delete answered no keeps it",
         [](TZoSavedQueriesDialog& d, test::TFakeSeam& s) {
             s.Answers.push_back(QMessageBox::No);
             d.DeleteCurrent();
         },
         "甲*,乙",
         {"删除已存查询“甲”？"}},
        {"another becomes the default",
         [](TZoSavedQueriesDialog& d, test::TFakeSeam&) {
             // The button's text follows the chosen row: it offers to set the default on 乙 and to
             // cancel it on 甲.
             d.lstQueries->setCurrentRow(1);
             EXPECT_EQ(d.btnDefault->text(), "设为默认(&F)");
             d.ToggleDefault();
         },
         "甲,乙*",
         {}},
        {"the default stops being one",
         [](TZoSavedQueriesDialog& d, test::TFakeSeam&) {
             EXPECT_EQ(d.btnDefault->text(), "取消默认(&F)");
             d.ToggleDefault();
             // The mark in the list goes at once, while the dialog is still open.
             EXPECT_EQ(d.lstQueries->item(0)->text(), "甲");
         },
         "甲,乙",
         {}},
    };
    for (const Case& c : cases) {
        start();
        seam->Messages.clear();
        TTestBrowse f;
        f.Open();
        {
            // The block ends the dialog before the store is read, so the result does not depend on
            // an open dialog.
            TZoSavedQueriesDialog d(nullptr, f);
            ASSERT_EQ(d.lstQueries->item(0)->text(), "甲（默认）") << c.name;
            c.act(d, *seam);
        }
        const TZoSavedQueries after = TZoSavedQueries::Parse(user->Values["SavedQueries/T1"]);
        std::string names;
        for (const auto& s : after.Queries)
            names += (names.empty() ? "" : ",") + s.Name + (s.Name == after.Default ? "*" : "");
        EXPECT_EQ(names, c.names) << c.name;
        std::vector<QString> said;
        for (const auto& m : seam->Messages) said.push_back(m.Text);
        EXPECT_EQ(said, c.said) << c.name;
    }
}

TEST(SavedQueries, StoredTextThatDoesNotReadGivesNoQueries) {
    struct Case {
        const char* name;
        std::string text;
        size_t queries;
        std::string defaultName;
    };
    // Text that cannot be read as a whole, or has another version, gives nothing. Inside readable
    // text only the faulty part is dropped: of a nameless entry and 乙, one query remains, and a
    // default 丙 with only 甲 stored becomes empty.
    const Case cases[] = {
        {"nothing stored", "", 0, ""},
        {"not JSON", "v1:[", 0, ""},
        {"another version", R"({"v":2,"queries":[{"name":"甲"}]})", 0, ""},
        {"a name twice: the first stands", R"({"v":1,"queries":[{"name":"甲"},{"name":"甲"}]})", 1,
         ""},
        {"a nameless entry", R"({"v":1,"queries":[{"name":""},{"name":"乙"}]})", 1, ""},
        {"a default naming nothing", R"({"v":1,"default":"丙","queries":[{"name":"甲"}]})", 1, ""},
        {"as written", R"({"v":1,"default":"甲","queries":[{"name":"甲"}]})", 1, "甲"},
    };
    for (const Case& c : cases) {
        const TZoSavedQueries s = TZoSavedQueries::Parse(c.text);
        EXPECT_EQ(s.Queries.size(), c.queries) << c.name;
        EXPECT_EQ(s.Default, c.defaultName) << c.name;
    }
    // What Text writes is one line (a settings value) and reads back the same.
    TZoSavedQueries s;
    // The line break tests the one-line rule; the "=" and "]" in the value, and the XML, must come
    // back unchanged as well.
    s.Queries.push_back({"换\n行", {{"edtNum", "a=b]"}}, Advanced().GetXML()});
    s.Default = "换\n行";
    const std::string text = s.Text();
    // The break in the name is written in escaped form, so the text has no real one.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const TZoSavedQueries back = TZoSavedQueries::Parse(text);
    ASSERT_EQ(back.Queries.size(), 1u);
    // The default still matches the name with its line break; a default naming no query would have
    // come back empty.
    EXPECT_EQ(back.Default, "换\n行");
    EXPECT_EQ(back.Queries[0].Controls, s.Queries[0].Controls);
    EXPECT_EQ(back.Queries[0].Advanced, s.Queries[0].Advanced);
}

}  // namespace
}  // namespace zo
