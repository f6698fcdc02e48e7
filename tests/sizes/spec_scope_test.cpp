// The spec scope windows on the real bean server with the demo data: the list's three spec
// lists and the restriction the detail window puts on the ghost list, privileges, the query
// dialog's leaves, and the detail window's header, lines, default spec and saves, including a
// scope whose spec type changed under its lines.
#include "host/contracts/constants.h"
#include "host/forms/controls.h"
#include "host/forms/window_rules.h"
#include "sizes/spec_scope_browse_form.h"
#include "sizes/spec_scope_detail_form.h"
#include "sizes/spec_scope_query_form.h"
#include "tests/sizes/size_server.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace sizes_test {
namespace {

using namespace zo;
using prodbase::TSpecScopeBrowseForm;
using prodbase::TSpecScopeDetailForm;
using prodbase::TSpecScopeQueryForm;

using Strings = std::vector<std::string>;

// The tests work through InDetail: it queues a script for the next modal window, opens that window
// from the list and returns when it has closed. Scripts use Pick, AddSpec and Discard to act as a
// user would, and the checks read the window, the list and the tables of the same server.
class SpecScopeWindows : public ::testing::Test {
protected:
    // Opens the detail window on the list row named `scope` (a new row when empty) and runs
    // `script` in it.
    void InDetail(TSpecScopeBrowseForm& list, const char* scope,
                  const std::function<void(TSpecScopeDetailForm&)>& script) {
        // Queued before the window is opened, because OpenDetail and InsertRow return after the
        // modal run has ended. The cast to a reference throws if another kind of dialog comes up.
        server.seam->Modals.push_back(
            [&](QDialog& dialog) { script(dynamic_cast<TSpecScopeDetailForm&>(dialog)); });
        if (*scope) {
            ASSERT_TRUE(list.cdsMain.Locate("SPEC_SCP_NAME", {Value(scope)}));
            list.OpenDetail();
        } else {
            list.InsertRow();
        }
        // A script still in the queue would mean that its checks did not run and the test passed
        // for nothing.
        ASSERT_TRUE(server.seam->Modals.empty()) << "the detail window did not open";
    }
    // Picks the spec type or default spec entry with this text in a lookup combo.
    static void Pick(TSpecScopeDetailForm& form, const char* combo, const char* text) {
        auto* c = form.FindControl<TZoDBLookupComboBox>(combo);
        ASSERT_NE(c, nullptr);
        // findText gives -1 for a text that is not in the list, which the next check reports by
        // name.
        const int i = c->findText(QString::fromUtf8(text));
        ASSERT_GE(i, 0) << text;
        c->setCurrentIndex(i);
        // Setting the index from code does not send activated, which Qt keeps for a choice made by
        // the user. It is emitted by hand so that whatever listens to that signal runs.
        emit c->activated(i);
    }
    // Reads the texts as the combo displays them, so the default spec's list gives names such as
    // 175/96A where the SPEC_NUM column gives 175.
    static Strings Items(TSpecScopeDetailForm& form, const char* combo) {
        Strings out;
        auto* c = form.FindControl<TZoDBLookupComboBox>(combo);
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    }
    // The spec is entered by its number. It can be found only while the window's spec list holds
    // the scope's type, so the type has to be picked first.
    void AddSpec(TSpecScopeDetailForm& form, const char* num) {
        form.FindAction("actNewLine")->trigger();
        EXPECT_TRUE(TypeCell(*form.grdDetail, form.cdsDetail, "SPEC_NUM", num)) << num;
    }
    // Throws the window's changes away as a person confirming 撤消 would.
    void Discard(TSpecScopeDetailForm& form) {
        // The answer has to be waiting before CancelChanges asks its question.
        server.seam->Answers.push_back(QMessageBox::Yes);
        form.CancelChanges();
    }
    // Builds a new vector on each call from the seam's error messages, leaving questions and other
    // messages out.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const auto& m : server.seam->Errors()) out.push_back(m.Text.toStdString());
        return out;
    }

    // Brings its own seam and the full set of rights. Tests that need a new database for each case
    // make another SizeServer inside their loop.
    SizeServer server;
};

TEST_F(SpecScopeWindows, DefaultColumnsResolveForEveryRowWhateverTheDetailNarrowed) {
    TSpecScopeBrowseForm list;
    list.Open();
    ASSERT_EQ(list.cdsMain.RecordCount(), 5);
    // The reference for the rest of the test, read before any detail window has narrowed a list.
    // It is compared again with the window open and after a reload.
    const Strings defaults = Column(list.cdsMain, "DFLT_SPEC_NUM");
    EXPECT_EQ(defaults, (Strings{"M", "160", "175", "30", "110"}));
    EXPECT_EQ(Column(list.cdsMain, "SPEC_TYPE_DESC"),
              (Strings{"国际尺码", "女装号型", "男装号型", "裤装腰围", "童装身高"}));

    InDetail(list, "男装上衣", [&](TSpecScopeDetailForm& form) {
        EXPECT_EQ(form.FormStatus, 2);
        // Every spec list offered holds the scope's type only: the grid's and the default's.
        EXPECT_EQ(Column(form.cdsSpec, "SPEC_NUM"), (Strings{"165", "170", "175", "180", "185"}));
        // This list belongs to the browse window, yet the detail window narrows it to the five
        // specs of the scope's type.
        EXPECT_EQ(Column(list.cdsSpec2, "SPEC_NUM"), (Strings{"165", "170", "175", "180", "185"}));
        EXPECT_EQ(Items(form, "cmbDfltSpecName"),
                  (Strings{"165/88A", "170/92A", "175/96A", "180/100A", "185/104A"}));
        EXPECT_EQ(
            form.FindControl<TZoDBLookupComboBox>("cmbDfltSpecName")->currentText().toStdString(),
            "175/96A");
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_DESC"),
                  (Strings{"165/88A", "170/92A", "175/96A", "180/100A", "185/104A"}));
        // The other rows have defaults of other types, such as M and 30, which the narrowed list
        // no longer holds. They must still resolve, so these columns cannot depend on cdsSpec2.
        EXPECT_EQ(Column(list.cdsMain, "DFLT_SPEC_NUM"), defaults);
    });
    // The narrowing outlives the window until the list moves or reloads.
    EXPECT_TRUE(list.cdsSpec2.Filtered());
    // Moving to another row is the first of the two ways to lift the restriction.
    list.cdsMain.First();
    EXPECT_FALSE(list.cdsSpec2.Filtered());
    EXPECT_EQ(list.cdsSpec2.RecordCount(), list.cdsSpec.RecordCount());

    // The script is empty: opening the window is enough to narrow the list. Refresh is then the
    // second way to lift it.
    InDetail(list, "童装全码", [](TSpecScopeDetailForm&) {});
    EXPECT_TRUE(list.cdsSpec2.Filtered());
    list.Refresh();
    EXPECT_FALSE(list.cdsSpec2.Filtered());
    EXPECT_EQ(Column(list.cdsMain, "DFLT_SPEC_NUM"), defaults);
    EXPECT_TRUE(Errors().empty());
}

// Runs with and without the modify right. The list's CanModify stays false in both cases, while
// the detail window's follows the right.
TEST(SpecScopePrivileges, InsertAndDeleteFollowTheModifyRightAndRowsAreEditedInTheDetailOnly) {
    struct Case {
        const char* Name;
        bool Modify;
    };
    for (const Case c : {Case{"with the modify right", true}, Case{"view only", false}}) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> rights = {Constants::Priv_ViewSpecScp,
                                           Constants::Priv_ViewProdSpec};
        if (c.Modify) rights.push_back(Constants::Priv_ModifySpecScp);
        // The rights are handed over when the server is made, so each case needs its own.
        SizeServer server(rights);
        TSpecScopeBrowseForm list;
        // Neither window is opened: the flags are worked out from the session's rights alone.
        list.GetPrivileges();
        EXPECT_TRUE(list.CanView);
        EXPECT_TRUE(list.CanBrowse);
        EXPECT_EQ(list.CanInsert, c.Modify);
        EXPECT_EQ(list.CanDelete, c.Modify);
        EXPECT_FALSE(list.CanModify);
        TSpecScopeDetailForm detail;
        detail.GetPrivileges();
        EXPECT_EQ(detail.CanModify, c.Modify);
        EXPECT_EQ(detail.CanInsert, c.Modify);
        EXPECT_EQ(detail.CanDelete, c.Modify);
    }
}

TEST_F(SpecScopeWindows, QueryDialogSendsTheTrimmedNameExactlyAndTheChosenSpecType) {
    TSpecScopeBrowseForm list;
    list.Open();
    struct Case {
        const char* Name;
        const char* Typed;
        const char* Type;   // combo entry text; "" the empty first entry
        const char* Shown;  // the edit afterwards
        Strings Rows;
    };
    // The first name has ordinary blanks in front and an ideographic space behind, and both must
    // be cut. The second case shows that the name is compared as a whole: 男装 begins two scope
    // names and still finds none.
    const Case cases[] = {
        {"name with blanks around it", "  男装上衣　", "", "男装上衣", {"男装上衣"}},
        {"a part of a name finds nothing", "男装", "", "男装", {}},
        {"only blanks: no condition",
         "   ",
         "",
         "",
         {"国际尺码常规", "女装上衣", "男装上衣", "男裤腰围", "童装全码"}},
        {"a spec type", "", "童装身高", "", {"童装全码"}},
        {"name and type must both hold", "男装上衣", "女装号型", "男装上衣", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string shown;
        std::vector<std::tuple<std::string, std::string, std::string, std::string>> leaves;
        // OnModal stays in place for every dialog, unlike the Modals queue, and is replaced in
        // each pass. It returns the dialog's own result, so the list learns what Query() did.
        server.seam->OnModal = [&](QDialog& dialog) {
            auto& query = dynamic_cast<TSpecScopeQueryForm&>(dialog);
            auto* name = query.FindControl<QLineEdit>("edtSpecScpName");
            auto* type = query.FindControl<TZoComboBox>("cmbSpecType");
            EXPECT_EQ(type->itemText(0).toStdString(), "");
            // The empty entry has an empty code, which is how the dialog can tell that no type was
            // chosen.
            EXPECT_EQ(type->GetCode(0), "");
            name->setText(QString::fromUtf8(c.Typed));
            // For an empty Type this finds the first entry, so a type chosen in an earlier case
            // does not carry over.
            type->setCurrentIndex(type->findText(QString::fromUtf8(c.Type)));
            query.Query();
            // Read after Query(), which puts the trimmed text back into the edit.
            shown = name->text().toStdString();
            // Collects the leaves directly under the root as field, operator, type code and first
            // value. Nodes of another kind are passed over.
            for (const auto& n : query.ConditionTree.GetRoot()->Children())
                if (auto* leaf = dynamic_cast<TZoConditionLeafNode*>(n.get()))
                    leaves.emplace_back(leaf->FieldName(), leaf->Operator(), leaf->TypeCode(),
                                        leaf->Values().at(0).AsString());
            return query.result();
        };
        list.RunQuery();
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(Column(list.cdsMain, "SPEC_SCP_NAME"), c.Rows);
        if (*c.Shown) {
            ASSERT_FALSE(leaves.empty());
            // The value sent equals the text shown, so the blanks are gone from the condition and
            // not just from the edit.
            EXPECT_EQ(leaves.front(),
                      std::make_tuple(std::string("SPEC_SCP_NAME"), std::string("="),
                                      std::string("S"), std::string(c.Shown)));
        }
        // The type's leaf comes after the name's. With a type alone, front and back are the same
        // leaf.
        if (*c.Type) {
            ASSERT_FALSE(leaves.empty());
            EXPECT_EQ(std::get<0>(leaves.back()), "SPEC_TYPE_ID");
            EXPECT_EQ(std::get<1>(leaves.back()), "=");
            EXPECT_EQ(std::get<2>(leaves.back()), "N");
        }
        // One leaf for each condition given: name and type together make 2, blanks alone make 0,
        // so an empty edit sends no condition at all.
        EXPECT_EQ(leaves.size(), size_t((*c.Shown ? 1 : 0) + (*c.Type ? 1 : 0)));
    }
    EXPECT_TRUE(Errors().empty());
}

// Takes a new scope all the way: type first, then lines, then the default, one save, and then the
// same facts read from the window, the tables and the list.
TEST_F(SpecScopeWindows, NewScopeWithThreeSpecsAndADefaultIsStoredAndShown) {
    TSpecScopeBrowseForm list;
    list.Open();
    InDetail(list, "", [&](TSpecScopeDetailForm& form) {
        EXPECT_EQ(form.FormStatus, 3);
        form.FindControl<QLineEdit>("edtSpecScpName")->insert(QString::fromUtf8("男装常用"));
        Pick(form, "cmbSpecType", "男装号型");
        // The lists follow the chosen type at once.
        EXPECT_EQ(Items(form, "cmbDfltSpecName"),
                  (Strings{"165/88A", "170/92A", "175/96A", "180/100A", "185/104A"}));
        // Three of the type's five specs, so the stored lines can be told from the full list that
        // was offered.
        for (const char* num : {"170", "175", "180"}) AddSpec(form, num);
        Pick(form, "cmbDfltSpecName", "175/96A");
        TZoClientDataSet& m = *form.MasterDataSet();
        // 8 is the id of 175/96A. The pick lands in GHOST_SPEC_ID, and DFLT_SPEC_ID, the column
        // the table stores, follows it.
        EXPECT_EQ(m.FieldByName("GHOST_SPEC_ID").AsInteger(), 8);
        EXPECT_EQ(m.FieldByName("DFLT_SPEC_ID").AsInteger(), 8);
        EXPECT_TRUE(form.Save());
        EXPECT_EQ(form.FormStatus, 2);
        EXPECT_FALSE(m.FieldByName("SPEC_SCP_ID").IsNull());
        // The lines were typed before the scope had an id, so all three must have received the one
        // the save returned.
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_SCP_ID"),
                  Strings(3, m.FieldByName("SPEC_SCP_ID").AsString()));
        EXPECT_EQ(form.cdsDetail.ChangeCount(), 0);
    });
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    // Joins from the scope by name through its lines to the spec numbers, so a line stored under
    // another scope or with another spec would show.
    EXPECT_EQ(server.Texts("SELECT p.SPEC_NUM FROM SPEC_SCP s JOIN SPEC_SCP_DTL d ON d.SPEC_SCP_ID "
                           "= s.SPEC_SCP_ID "
                           "JOIN PROD_SPEC p ON p.SPEC_ID = d.SPEC_ID WHERE s.SPEC_SCP_NAME = "
                           "'男装常用' ORDER BY 1"),
              (Strings{"170", "175", "180"}));
    // Count returns the single number a query yields, here an id and not a count of rows.
    EXPECT_EQ(server.Count("SELECT DFLT_SPEC_ID FROM SPEC_SCP WHERE SPEC_SCP_NAME = '男装常用'"),
              8);
    // The list shows it with its default, and a reload delivers the ghost as the default.
    ASSERT_TRUE(list.cdsMain.Locate("SPEC_SCP_NAME", {Value("男装常用")}));
    // Read before any reload: the list's row already resolves its default to 175.
    EXPECT_EQ(list.cdsMain.FieldByName("DFLT_SPEC_NUM").AsString(), "175");
    list.Refresh();
    // The reload replaces the rows, so the new scope is looked up again before its field is read.
    ASSERT_TRUE(list.cdsMain.Locate("SPEC_SCP_NAME", {Value("男装常用")}));
    EXPECT_EQ(list.cdsMain.FieldByName("GHOST_SPEC_ID").AsInteger(), 8);
}

TEST_F(SpecScopeWindows, DefaultSpecMustBeOneOfTheLinesBeforeAnythingIsSent) {
    struct Case {
        const char* Name;
        std::function<void(TSpecScopeDetailForm&)> Change;
        const char* Error;  // nullptr: saved
    };
    const Case cases[] = {
        {"the default's line deleted",
         [](TSpecScopeDetailForm& f) {
             ASSERT_TRUE(f.cdsDetail.Locate("SPEC_ID", {Value(8)}));
             f.FindAction("actDeleteLine")->trigger();
         },
         "缺省规格在明细中不存在。"},
        {"another line deleted",
         [](TSpecScopeDetailForm& f) {
             ASSERT_TRUE(f.cdsDetail.Locate("SPEC_ID", {Value(6)}));
             f.FindAction("actDeleteLine")->trigger();
         },
         nullptr},
        {"no default at all, its line deleted",
         [](TSpecScopeDetailForm& f) {
             Pick(f, "cmbDfltSpecName", "175/96A");
             // Emptying the ghost has to empty the stored default as well. If it kept 8, the
             // delete that follows would lead to the same refusal as the first case.
             f.MasterDataSet()->FieldByName("GHOST_SPEC_ID").Clear();
             EXPECT_TRUE(f.MasterDataSet()->FieldByName("DFLT_SPEC_ID").IsNull());
             ASSERT_TRUE(f.cdsDetail.Locate("SPEC_ID", {Value(8)}));
             f.FindAction("actDeleteLine")->trigger();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new server for each case, so a line deleted and saved by one does not change the
        // counts of the next.
        SizeServer fresh;
        TSpecScopeBrowseForm list;
        list.Open();
        // Counted after the list has loaded. Opening the detail window adds one call, so a save
        // stopped in the window ends at saves + 1, and a save that was sent would go beyond that.
        const int saves = fresh.Calls("TSpecScopeBean");
        const std::int64_t lines =
            fresh.Count("SELECT COUNT(*) FROM SPEC_SCP_DTL WHERE SPEC_SCP_ID = 1");
        bool saved = false;
        std::string focused;
        // Queued on the new server's seam, as InDetail works with the fixture's own.
        fresh.seam->Modals.push_back([&](QDialog& dialog) {
            auto& form = dynamic_cast<TSpecScopeDetailForm&>(dialog);
            c.Change(form);
            saved = form.Save();
            // Read while the window is open: the refusal must have put the focus on the default's
            // combo.
            focused = form.FocusedControl().toStdString();
            if (!saved) {
                // The deletion is still pending after the refusal, so the user can undo it or
                // choose another default.
                EXPECT_GT(form.cdsDetail.ChangeCount(), 0);
            }
        });
        ASSERT_TRUE(list.cdsMain.Locate("SPEC_SCP_NAME", {Value("男装上衣")}));
        list.OpenDetail();
        EXPECT_EQ(saved, c.Error == nullptr);
        if (c.Error) {
            ASSERT_EQ(fresh.seam->Errors().size(), 1u);
            EXPECT_EQ(fresh.seam->Errors().front().Text.toStdString(), c.Error);
            EXPECT_EQ(fresh.seam->Errors().front().Caption.toStdString(), "规格范围明细信息");
            EXPECT_EQ(focused, "cmbDfltSpecName");
            // Only the reads: nothing was sent.
            EXPECT_EQ(fresh.Calls("TSpecScopeBean"), saves + 1);
            EXPECT_EQ(fresh.Count("SELECT COUNT(*) FROM SPEC_SCP_DTL WHERE SPEC_SCP_ID = 1"),
                      lines);
        } else {
            EXPECT_TRUE(fresh.seam->Errors().empty())
                << fresh.seam->Errors().front().Text.toStdString();
            // Exactly one line fewer in the table: the deletion was stored and nothing else went
            // with it.
            EXPECT_EQ(fresh.Count("SELECT COUNT(*) FROM SPEC_SCP_DTL WHERE SPEC_SCP_ID = 1"),
                      lines - 1);
        }
    }
}

// Saving with nothing pending must succeed without checking and without a call, even if the row
// would fail the check.
TEST_F(SpecScopeWindows, SaveWithoutChangesSkipsTheDefaultCheckAndTheBean) {
    TSpecScopeBrowseForm list;
    list.Open();
    InDetail(list, "男装上衣", [&](TSpecScopeDetailForm& form) {
        // A default that is not among the lines, already the row's stored state.
        TZoClientDataSet& m = *form.MasterDataSet();
        m.Edit();
        // Spec 1 is not among this scope's lines, 6 to 10, so the default check would refuse the
        // row if it ran.
        m.FieldByName("DFLT_SPEC_ID").SetAsInteger(1);
        m.Post();
        // Merging turns the edit into the row's stored state, which leaves no change to save.
        // Without it the save would count as a real one.
        m.MergeChangeLog();
        // Taken right before the save, as opening the window has made calls of its own.
        const int calls = server.Calls("TSpecScopeBean");
        std::string error;
        EXPECT_TRUE(form.SaveData(error));
        EXPECT_EQ(server.Calls("TSpecScopeBean"), calls);
        Discard(form);
    });
    // The list's own save: nothing pending, no call.
    const int calls = server.Calls("TSpecScopeBean");
    std::string error;
    EXPECT_TRUE(list.SaveData(error));
    EXPECT_EQ(server.Calls("TSpecScopeBean"), calls);
}

// Changing a scope's type keeps its lines of the old type (shown without number and name):
// the server refuses the scope naming such a spec, the window keeps every change, and once the
// lines and the default are mended the same window saves.
TEST_F(SpecScopeWindows, ScopeWhoseTypeChangedUnderItsLinesIsRefusedUntilMended) {
    TSpecScopeBrowseForm list;
    list.Open();
    InDetail(list, "男装上衣", [&](TSpecScopeDetailForm& form) {
        EXPECT_FALSE(form.FindAction("actSave")->isEnabled());
        // Changes the type while the five lines and the default still belong to the old one.
        Pick(form, "cmbSpecType", "国际尺码");
        EXPECT_TRUE(form.FindAction("actSave")->isEnabled())
            << "a header edited through a combo is pending";
        EXPECT_EQ(Items(form, "cmbDfltSpecName"), (Strings{"S", "M", "L", "XL", "XXL"}));
        EXPECT_EQ(Column(form.cdsSpec, "SPEC_NUM"), (Strings{"S", "M", "L", "XL", "XXL"}));
        // The numbers are looked up in the narrowed spec list, where the old specs no longer are,
        // so five rows remain with empty numbers.
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), Strings(5, ""));
        EXPECT_EQ(form.cdsDetail.RecordCount(), 5);
        EXPECT_FALSE(form.Save());
        // The errors add up over the whole test: one after this save, two after the next.
        ASSERT_EQ(server.seam->Errors().size(), 1u);
        EXPECT_EQ(server.seam->Errors().front().Text.toStdString(),
                  "规格范围“男装上衣”的缺省规格“175”属于规格类别“男装号型”，不属于本范围的规格类别“"
                  "国际尺码”。"
                  "请重新选择缺省规格，并删除其他类别的明细，或改回规格类别。");
        // After the refusal the header change is still pending and the five lines are still there,
        // so the user can go on from this state.
        EXPECT_GT(form.MasterDataSet()->ChangeCount(), 0);
        EXPECT_EQ(form.cdsDetail.RecordCount(), 5);

        // A new default alone is not enough: the old lines are named next.
        AddSpec(form, "M");
        // Moves the default to the new line M, which removes the first reason for the refusal and
        // lets the server reach the lines.
        Pick(form, "cmbDfltSpecName", "M");
        EXPECT_FALSE(form.Save());
        ASSERT_EQ(server.seam->Errors().size(), 2u);
        // Looks for part of the text: the first old line, 165, and the type it belongs to.
        EXPECT_NE(server.seam->Errors().back().Text.toStdString().find(
                      "的规格“165”属于规格类别“男装号型”"),
                  std::string::npos)
            << server.seam->Errors().back().Text.toStdString();

        // Mended: the lines of the old type go.
        for (int spec : {6, 7, 8, 9, 10}) {
            ASSERT_TRUE(form.cdsDetail.Locate("SPEC_ID", {Value(spec)}));
            form.FindAction("actDeleteLine")->trigger();
        }
        // The same window saves at last: the changes kept through two refusals go out together
        // with the deletions.
        EXPECT_TRUE(form.Save());
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), (Strings{"M"}));
    });
    // The tables hold the new type 1, the default 2, which is M, and one line with that spec.
    EXPECT_EQ(server.Count("SELECT SPEC_TYPE_ID FROM SPEC_SCP WHERE SPEC_SCP_NAME = '男装上衣'"),
              1);
    EXPECT_EQ(server.Count("SELECT DFLT_SPEC_ID FROM SPEC_SCP WHERE SPEC_SCP_NAME = '男装上衣'"),
              2);
    EXPECT_EQ(server.Texts("SELECT SPEC_ID FROM SPEC_SCP_DTL WHERE SPEC_SCP_ID = 1"),
              (Strings{"2"}));
    // The list's row shows the new type and default without a reload.
    EXPECT_EQ(list.cdsMain.FieldByName("SPEC_TYPE_DESC").AsString(), "国际尺码");
    EXPECT_EQ(list.cdsMain.FieldByName("DFLT_SPEC_NUM").AsString(), "M");
}

// The spec lists follow the scope's spec type after an undo too (it puts the old type back
// without validating it): the lines show their numbers and names, the default its spec and its
// list the old type's specs, and the save goes through.
TEST_F(SpecScopeWindows, UndoingASpecTypeChangeBringsTheListsBack) {
    TSpecScopeBrowseForm list;
    list.Open();
    const Strings mens{"165", "170", "175", "180", "185"};
    const Strings mensNames{"165/88A", "170/92A", "175/96A", "180/100A", "185/104A"};
    InDetail(list, "男装上衣", [&](TSpecScopeDetailForm& form) {
        auto* dflt = form.FindControl<TZoDBLookupComboBox>("cmbDfltSpecName");
        Pick(form, "cmbSpecType", "国际尺码");
        // Makes sure the type change really blanked the numbers. Otherwise the checks after the
        // undo would pass without anything having been brought back.
        ASSERT_EQ(Column(form.cdsDetail, "SPEC_NUM"), Strings(5, ""));
        Discard(form);
        EXPECT_EQ(form.MasterDataSet()->FieldByName("SPEC_TYPE_DESC").AsString(), "男装号型");
        // The lines themselves were not edited. Their numbers return because the spec list holds
        // the old type's specs again.
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), mens);
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_DESC"), mensNames);
        EXPECT_EQ(Column(form.cdsSpec, "SPEC_NUM"), mens);
        EXPECT_EQ(Items(form, "cmbDfltSpecName"), mensNames);
        // The combo must show the old default as its text and not merely offer it in its list.
        EXPECT_EQ(dflt->currentText().toStdString(), "175/96A");
        // A change after the undo saves.
        form.MasterDataSet()->Edit();
        form.MasterDataSet()->FieldByName("SPEC_SCP_NAME").SetAsString("男装上衣二");
        EXPECT_TRUE(form.Save());
    });
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    // The query yields 1 when a scope with the new name is stored.
    EXPECT_EQ(server.Count("SELECT 1 FROM SPEC_SCP WHERE SPEC_SCP_NAME = '男装上衣二'"), 1);
}

// A new line needs a header that has been posted. Each case triggers actNewLine once and checks
// whether the line was started, which state the header is in, and where an error puts the focus.
TEST_F(SpecScopeWindows, AddingALinePostsTheHeaderFirst) {
    struct Case {
        const char* Name;
        const char* ScopeName;
        const char* Type;  // "" none chosen
        bool InternalUpdate;
        const char* Error;  // nullptr: the line is added
        const char* Focus;
    };
    // In the last case the header is as incomplete as it can be, yet the line is added without an
    // error, because posting is left out while the window itself is writing.
    const Case cases[] = {
        {"a complete header is posted", "新范围", "均码", false, nullptr, ""},
        {"no name", "", "均码", false, "规格范围名称不能为空。", "edtSpecScpName"},
        {"no spec type: the type's name label", "新范围", "", false, "规格类别名称不能为空。",
         "cmbSpecType"},
        {"while the window writes itself, nothing is posted", "", "", true, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SizeServer fresh;
        TSpecScopeBrowseForm list;
        list.Open();
        fresh.seam->Modals.push_back([&](QDialog& dialog) {
            auto& form = dynamic_cast<TSpecScopeDetailForm&>(dialog);
            form.FindControl<QLineEdit>("edtSpecScpName")->insert(QString::fromUtf8(c.ScopeName));
            if (*c.Type) Pick(form, "cmbSpecType", c.Type);
            else if (!*c.ScopeName)
                form.MasterDataSet()->FieldByName("SPEC_SCP_NAME").SetAsString("");
            TZoClientDataSet& m = *form.MasterDataSet();
            // The header must still be in Insert state here, or the later check could not tell
            // whether the action posted it.
            ASSERT_EQ(m.State(), DataSetState::Insert);
            {
                // The pointer makes the scope optional, and the block ends it right after the
                // trigger, so the checks and the cancel run under the normal rules.
                std::unique_ptr<TInternalUpdateScope> quiet;
                if (c.InternalUpdate) quiet = std::make_unique<TInternalUpdateScope>(form);
                form.FindAction("actNewLine")->trigger();
            }
            // A line that was started leaves the detail dataset in Insert state. After an error
            // the action must not have begun one.
            const bool added = form.cdsDetail.State() == DataSetState::Insert;
            EXPECT_EQ(added, c.Error == nullptr);
            // Browse means that the header was posted, which happens in the first case. An error
            // or an internal update leaves it in Insert.
            EXPECT_EQ(m.State(),
                      c.Error || c.InternalUpdate ? DataSetState::Insert : DataSetState::Browse);
            if (c.Error) {
                ASSERT_EQ(fresh.seam->Errors().size(), 1u);
                // Searches for the expected text, so the message may hold more than this one
                // sentence.
                EXPECT_NE(fresh.seam->Errors().front().Text.toStdString().find(c.Error),
                          std::string::npos)
                    << fresh.seam->Errors().front().Text.toStdString();
                EXPECT_EQ(form.FocusedControl().toStdString(), c.Focus);
            } else {
                EXPECT_TRUE(fresh.seam->Errors().empty());
            }
            // The header or the new line is still unsaved, so the question on cancelling needs its
            // answer ready.
            fresh.seam->Answers.push_back(QMessageBox::Yes);
            form.CancelChanges();
        });
        list.InsertRow();
        EXPECT_TRUE(fresh.seam->Modals.empty());
    }
}

// While the detail window edits a list row, its handlers hang on the list's own fields. The test
// sees them work inside the window and then checks that the same edits have no such effect after
// it has closed.
TEST_F(SpecScopeWindows, FieldHandlersBoundWhileEditingAListRowAreGoneAfterItIsReleased) {
    TSpecScopeBrowseForm list;
    list.Open();
    TZoClientDataSet& rows = list.cdsMain;
    InDetail(list, "男装上衣", [&](TSpecScopeDetailForm& form) {
        EXPECT_TRUE(rows.FieldByName("SPEC_TYPE_ID").OnValidate);
        EXPECT_TRUE(rows.FieldByName("GHOST_SPEC_ID").OnValidate);
        // While bound, the list's row follows the window's rules.
        rows.Edit();
        // The ghost's handler copies the id into DFLT_SPEC_ID, so setting 9 gives a default of 9.
        rows.FieldByName("GHOST_SPEC_ID").SetAsInteger(9);
        EXPECT_EQ(rows.FieldByName("DFLT_SPEC_ID").AsInteger(), 9);
        // The type's handler narrows the window's spec list at once: type 5 brings 28 to 34.
        rows.FieldByName("SPEC_TYPE_ID").SetAsInteger(5);
        EXPECT_EQ(Column(form.cdsSpec, "SPEC_NUM"), (Strings{"28", "29", "30", "31", "32", "34"}));
        // Puts the row back, so the part after the window starts from the stored default, 8.
        Discard(form);
    });
    EXPECT_FALSE(rows.FieldByName("SPEC_TYPE_ID").OnValidate);
    EXPECT_FALSE(rows.FieldByName("GHOST_SPEC_ID").OnValidate);
    // The dataset's own hook has to be gone too, not just the two field handlers.
    EXPECT_FALSE(rows.BeforePost);
    // The narrowing outlasts the window, so it is lifted by hand. If the list is filtered again at
    // the end, a leftover handler did it.
    list.cdsSpec2.SetFiltered(false);
    ASSERT_TRUE(rows.Locate("SPEC_SCP_NAME", {Value("男装上衣")}));
    rows.Edit();
    rows.FieldByName("GHOST_SPEC_ID").SetAsInteger(6);
    rows.FieldByName("SPEC_TYPE_ID").SetAsInteger(1);
    // With the handlers gone the two fields are plain values: the ghost is now 6, the default
    // stays 8, and the new type narrows nothing.
    EXPECT_EQ(rows.FieldByName("DFLT_SPEC_ID").AsInteger(), 8);
    EXPECT_FALSE(list.cdsSpec2.Filtered());
    // Drops the trial edit, so the list is left without a row in Edit state.
    rows.Cancel();
}

}  // namespace
}  // namespace sizes_test
