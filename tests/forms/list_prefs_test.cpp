// What a person keeps of a list between sessions: the columns they hide (the header's menu),
// in the user's settings store.
#include "tests/common/fake_seam.h"
#include "tests/forms/test_forms.h"

#include "host/forms/column_chooser.h"
#include "host/forms/grid_actions.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>

#include <functional>
#include <memory>

namespace zo {
namespace {

using test::TFakeSeamScope;
using test::TTestBrowse;

// A session whose per-user store is an inspectable map, as SysInfoObj for the test's lifetime.
class ListPrefs : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = std::make_unique<test::TMemoryStore>();
        user = store.get();
        session.SetSettingsStores(std::make_unique<test::TMemoryStore>(), std::move(store));
        previous = SysInfoObj;
        SysInfoObj = &session;
    }
    void TearDown() override { SysInfoObj = previous; }

    TFakeSeamScope seam;
    TSysInfo session;
    test::TMemoryStore* user = nullptr;
    TSysInfo* previous = nullptr;
};

QHeaderView* Header(TTestBrowse& f) { return f.grdMain->horizontalHeader(); }

std::vector<int> HiddenColumns(TTestBrowse& f) {
    std::vector<int> r;
    for (int i = 0; i < Header(f)->count(); ++i)
        if (Header(f)->isSectionHidden(i)) r.push_back(i);
    return r;
}

TZoColumnChooser& Chooser(TTestBrowse& f) { return *f.grdMain->Actions()->ColumnChooser; }

void Close(TTestBrowse& f) { f.FindAction("actClose")->trigger(); }

// --- the column chooser --------------------------------------------------------------------------

TEST_F(ListPrefs, HiddenColumnsOutliveTheWindowAndTheStoredLayout) {
    // Columns of the test list: 0 COLOR_NUM (80), 1 COLOR_NAME (120), 2 the painted 显示 (40).
    struct Case {
        const char* name;
        std::function<void(TTestBrowse&)> act;             // in the first window
        std::function<void(test::TMemoryStore&)> between;  // on the store, before reopening
        std::vector<int> hidden;                           // in the second window
    };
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
             Chooser(f).SetColumnShown(1, false);
             Chooser(f).SetColumnShown(1, true);
         },
         nullptr,
         {}},
        {"the last shown column stays",
         [](TTestBrowse& f) {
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
             s.Values["GridColumns/T1"] = R"(v1:["COLOR_NUM","COLOR_NAME","显示"])";
         },
         {0, 1}},
        {"damaged text hides nothing",
         nullptr,
         [](test::TMemoryStore& s) { s.Values["GridColumns/T1"] = "v1:[COLOR_NUM"; },
         {}},
    };
    for (const Case& c : cases) {
        user->Values.clear();
        {
            TTestBrowse first;
            first.Open();
            first.show();
            if (c.act) c.act(first);
            Close(first);
        }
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
        Header(first)->resizeSection(0, 150);
        Header(first)->moveSection(2, 0);
        Chooser(first).SetColumnShown(0, false);
        Close(first);
    }
    TTestBrowse second;
    second.Open();
    second.show();
    ASSERT_EQ(HiddenColumns(second), std::vector<int>{0});
    EXPECT_EQ(Header(second)->visualIndex(2), 0);
    Chooser(second).SetColumnShown(0, true);
    EXPECT_EQ(Header(second)->sectionSize(0), 150);

    Chooser(second).SetColumnShown(1, false);
    Chooser(second).Reset();
    EXPECT_TRUE(HiddenColumns(second).empty());
    EXPECT_EQ(Header(second)->sectionSize(0), 80);
    EXPECT_EQ(Header(second)->visualIndex(2), 2);
    EXPECT_EQ(user->Values["GridColumns/T1"], "");
    EXPECT_EQ(user->Values["GridLayout/T1"], "");
}

TEST_F(ListPrefs, TheHeaderMenuListsTheColumnsAsShownAndKeepsOneOfThem) {
    TTestBrowse f;
    f.Open();
    f.show();
    Header(f)->moveSection(1, 0);
    Chooser(f).SetColumnShown(0, false);
    Chooser(f).SetColumnShown(2, false);
    std::unique_ptr<QMenu> m(Chooser(f).BuildMenu(nullptr));
    QStringList texts;
    for (QAction* a : m->actions())
        texts << (a->isSeparator()
                      ? QStringLiteral("-")
                      : a->text() + (a->isCheckable() ? (a->isChecked() ? "+" : "_") : "") +
                            (a->isEnabled() ? "" : "!"));
    EXPECT_EQ(texts.join("|"), "颜色名称+!|颜色编号_|显示_|-|恢复默认列(&R)");
    // Unchecking an entry hides its column and stores it at once.
    m->actions()[1]->trigger();
    EXPECT_EQ(HiddenColumns(f), std::vector<int>{2});
    EXPECT_EQ(user->Values["GridColumns/T1"], R"(v1:["显示"])");
}

TEST_F(ListPrefs, FocusingAFieldOfAHiddenColumnShowsItAgain) {
    TTestBrowse f;
    f.Open();
    f.show();
    f.grdMain->setCurrentIndex(f.grdMain->model()->index(0, 0));
    Chooser(f).SetColumnShown(0, false);
    EXPECT_EQ(f.grdMain->currentIndex().column(), 1);  // the cursor left the hidden column
    // A required field left empty gets the focus: the person must see where to type.
    f.FocusField(f.cdsMain, "COLOR_NUM");
    EXPECT_TRUE(HiddenColumns(f).empty());
    EXPECT_EQ(f.grdMain->currentIndex().column(), 0);
}

}  // namespace
}  // namespace zo
