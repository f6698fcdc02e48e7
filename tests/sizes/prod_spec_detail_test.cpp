// The spec type detail window against the fake spec bean: row checks and where the focus goes,
// upper-casing of spec numbers, the line actions per form status, reading the specs of the
// current spec type and the save of header and specs in one call.
#include "host/contracts/constants.h"
#include "host/data/packet.h"
#include "host/forms/controls.h"
#include "host/session/glibres.h"
#include "host/session/sysinfo.h"
#include "sizes/prod_spec_detail_form.h"
#include "tests/common/fake_seam.h"
#include "tests/common/window_contracts.h"
#include "tests/sizes/fake_spec_session.h"
#include "tests/sizes/spec_packets.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace sizes_test {
namespace {

using namespace zo;
using prodbase::TProdSpecDetailForm;

// The window as the base form prepares it before showing it.
class PreparedDetailForm : public TProdSpecDetailForm {
public:
    using TDetailForm::Prepare;
};

// A detail window on its own master dataset, prepared, on one existing spec type.
class DetailFixture : public ::testing::Test {
protected:
    // Brings the window to the state most tests start from: spec type 5 with the specs S and M
    // loaded, and the user allowed to modify. The order matters, since privileges and the scripted
    // answer must be there before the calls that ask for them.
    void SetUp() override {
        fake.Grant({Constants::Priv_ViewProdSpec, Constants::Priv_ModifyProdSpec});
        form.Prepare();
        form.cdsMain.SetXMLData(SpecTypeXml({{5, "A", "成人"}}));
        fake.Spec.DetailXml = SpecXml({{51, "S", "小", ""}, {52, "M", "中", "标准"}});
        // Status 2 is an existing spec type, 1 a read-only window and 3 a new one, as the cases of
        // LineActionsFollowTheFormStatus use them.
        form.FormStatus = 2;
        form.LoadDetail();
        form.ShowStatus();
        // Forgets the load done here, so that a test sees just the calls it causes itself.
        fake.Spec.DetailCalls = 0;
        fake.Spec.DetailIds.clear();
    }
    // Stands before the form so that the session is still there while the window is being
    // destroyed.
    FakeSession fake;
    zo::test::TFakeSeamScope seam;
    PreparedDetailForm form;
};

// One row to post, with the message and the field expected to take the focus. A nullptr leaves the
// field NULL while "" sets an empty text; for the number both count as missing.
struct RowCheckCase {
    const char* Name;
    const char* Num;  // nullptr: left NULL
    const char* Name_;
    const char* Description;
    const char* Message;  // "" -> posts
    const char* FocusField;
};

TEST_F(DetailFixture, SpecRowNeedsNumberThenName) {
    // With number and name both missing, the number is the one reported. A single blank passes as
    // a value, so the check does not trim.
    const RowCheckCase cases[] = {
        {"complete row", "L", "大", "宽松", "", ""},
        {"no description posts", "XL", "加大", nullptr, "", ""},
        {"blanks count as a value", " ", " ", nullptr, "", ""},
        {"no number", nullptr, "大", nullptr, "规格编号不能为空。", "SPEC_NUM"},
        {"empty number, no name", "", nullptr, nullptr, "规格编号不能为空。", "SPEC_NUM"},
        {"no name", "XXL", nullptr, "x", "规格名称不能为空。", "SPEC_NAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Counted anew for each case, because rows posted by earlier cases stay in the dataset.
        const int rows = form.cdsDetail.RecordCount();
        form.cdsDetail.Append();
        if (c.Num) form.cdsDetail.FieldByName("SPEC_NUM").SetText(c.Num);
        if (c.Name_) form.cdsDetail.FieldByName("SPEC_NAME").SetAsString(c.Name_);
        if (c.Description) form.cdsDetail.FieldByName("DESCRIPTION").SetAsString(c.Description);
        // An empty message marks a row that must post; the checks for a refusal are then skipped.
        if (std::string(c.Message).empty()) {
            EXPECT_NO_THROW(form.cdsDetail.Post());
            EXPECT_EQ(form.cdsDetail.State(), DataSetState::Browse);
            EXPECT_EQ(form.cdsDetail.RecordCount(), rows + 1);
            continue;
        }
        try {
            form.cdsDetail.Post();
            ADD_FAILURE() << "posted";
        } catch (const TUserException& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
            EXPECT_EQ(e.Caption(), "商品规格明细信息");
        }
        // A refused row stays open so the user can correct it. Nothing typed is lost, and the test
        // has to cancel before the next case can append.
        EXPECT_EQ(form.cdsDetail.State(), DataSetState::Insert);
        ASSERT_NE(form.grdDetail, nullptr);
        ASSERT_NE(form.grdDetail->SelectedField(), nullptr);
        // The focus goes to the column that caused the refusal: SPEC_NUM for a missing number,
        // SPEC_NAME for a missing name.
        EXPECT_EQ(form.grdDetail->SelectedField()->FieldName(), c.FocusField);
        form.cdsDetail.Cancel();
        EXPECT_EQ(form.cdsDetail.RecordCount(), rows);
    }
}

struct HeaderCase {
    const char* Name;
    const char* Num;
    const char* Name_;
    const char* Message;
    const char* Focus;
};

TEST_F(DetailFixture, HeaderNeedsNumberThenName) {
    const HeaderCase cases[] = {
        {"neither: the number is reported", "", "", "规格类别编号不能为空。", "edtSpecTypeNum"},
        {"no number", "", "童装", "规格类别编号不能为空。", "edtSpecTypeNum"},
        {"no name", "K", "", "规格类别名称不能为空。", "edtSpecTypeName"},
        {"complete", "K", "童装", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The refused header stays in edit like a spec row, hence the Cancel at the end of the
        // loop. The complete case comes last and leaves its posted row behind.
        form.cdsMain.Append();
        form.cdsMain.FieldByName("SPEC_TYPE_NUM").SetAsString(c.Num);
        form.cdsMain.FieldByName("SPEC_TYPE_NAME").SetAsString(c.Name_);
        if (std::string(c.Message).empty()) {
            EXPECT_NO_THROW(form.cdsMain.Post());
            continue;
        }
        try {
            form.cdsMain.Post();
            ADD_FAILURE() << "posted";
        } catch (const TUserException& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
            EXPECT_EQ(e.Caption(), "商品规格明细信息");
        }
        // Header fields have edit controls of their own, so the focus is checked by control name
        // and not by grid column.
        EXPECT_EQ(form.FocusedControl().toStdString(), c.Focus);
        form.cdsMain.Cancel();
    }
}

// Only the letters a to z are changed: "3xl" becomes "3XL", while the small letter in "Ää" stays
// as typed.
TEST_F(DetailFixture, SpecNumberLettersBecomeCapitalsOtherCharactersStay) {
    const std::pair<const char*, const char*> cases[] = {
        {"xl", "XL"}, {"3xl", "3XL"}, {"a-b_c", "A-B_C"}, {"Ää", "Ää"}, {"均码", "均码"},
    };
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        form.cdsDetail.Append();
        form.cdsDetail.FieldByName("SPEC_NUM").SetText(typed);
        // The capitals are there as soon as the text is set, before any Post, so the row need not
        // be complete for this check.
        EXPECT_EQ(form.cdsDetail.FieldByName("SPEC_NUM").AsString(), stored);
        form.cdsDetail.Cancel();
    }
}

// Inputs are the form status, the user's rights, whether specs exist and whether a row is being
// added. The last three fields are the expected states of the two line actions and of the dataset.
struct StatusCase {
    const char* Name;
    int FormStatus;
    bool Modify;  // CanInsert, CanDelete and CanModify
    bool Rows;    // the spec type has specs
    bool Appending;
    bool NewLine, DeleteLine, ReadOnly;
};

TEST_F(DetailFixture, LineActionsFollowTheFormStatus) {
    // In an existing spec type the rights decide; in a new one lines can be added even with all
    // three flags off. Deleting also needs a row, and a row that is just being appended counts as
    // one.
    const StatusCase cases[] = {
        {"read-only window", 1, true, true, false, false, false, true},
        {"existing, may modify", 2, true, true, false, true, true, false},
        {"existing, no specs", 2, true, false, false, true, false, false},
        {"existing, no modify privilege", 2, false, true, false, false, false, true},
        {"new, no rows", 3, false, false, false, true, false, false},
        {"new, appending the first row", 3, false, false, true, true, true, false},
        {"new, with rows", 3, true, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // ShowStatus may have locked the dataset in the case before, and the lock has to go before
        // this case loads and appends rows.
        form.cdsDetail.ReadOnly = false;
        form.cdsDetail.SetXMLData(c.Rows ? SpecXml({{51, "S", "小", ""}}) : SpecXml({}));
        form.CanInsert = form.CanDelete = form.CanModify = c.Modify;
        form.FormStatus = c.FormStatus;
        form.ShowStatus();
        if (c.Appending) form.cdsDetail.Append();  // the window follows the state change itself
        EXPECT_EQ(form.FindAction("actNewLine")->isEnabled(), c.NewLine);
        EXPECT_EQ(form.FindAction("actDeleteLine")->isEnabled(), c.DeleteLine);
        EXPECT_EQ(form.cdsDetail.ReadOnly, c.ReadOnly);
        // Takes back the open row, so that the next case does not start in insert state.
        if (c.Appending) form.cdsDetail.Cancel();
    }
}

TEST_F(DetailFixture, LineActionsAppendAndDeleteSpecRows) {
    form.FormStatus = 2;
    form.ShowStatus();
    // Deleting acts on the current row, so the test moves to S first and expects M to remain.
    form.cdsDetail.First();
    form.FindAction("actDeleteLine")->trigger();
    EXPECT_EQ(form.cdsDetail.RecordCount(), 1);
    EXPECT_EQ(form.cdsDetail.FieldByName("SPEC_NUM").AsString(), "M");
    form.FindAction("actNewLine")->trigger();
    // The action opens a new row and leaves it unposted; number and name still have to be filled
    // in before Post accepts it.
    EXPECT_EQ(form.cdsDetail.State(), DataSetState::Insert);
    form.cdsDetail.FieldByName("SPEC_NUM").SetText("xl");
    form.cdsDetail.FieldByName("SPEC_NAME").SetAsString("加大");
    form.cdsDetail.Post();
    EXPECT_EQ(form.cdsDetail.RecordCount(), 2);
    // Messages are recorded by the seam, so an empty list shows that deleting a line asks for no
    // confirmation.
    EXPECT_TRUE(seam->Messages.empty());
}

TEST_F(DetailFixture, ShortcutsRunTheLineActionsOnlyWhileEnabled) {
    form.show();
    form.activateWindow();
    // Qt runs a shortcut only in the active window, so without this wait the key presses below
    // could go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.grdDetail->setFocus();

    QTest::keyClick(form.grdDetail, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(form.cdsDetail.State(), DataSetState::Insert);
    // Ends the insert opened by the shortcut; the delete that follows should hit a loaded row and
    // not the new one.
    form.cdsDetail.Cancel();
    form.cdsDetail.First();
    QTest::keyClick(form.grdDetail, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form.cdsDetail.RecordCount(), 1);

    // Without the modify privilege an existing spec type's lines stay as they are.
    form.CanInsert = form.CanDelete = form.CanModify = false;
    // The flags alone change nothing on screen: the actions are enabled or disabled when the
    // status is shown again.
    form.ShowStatus();
    QTest::keyClick(form.grdDetail, Qt::Key_Insert, Qt::ControlModifier);
    QTest::keyClick(form.grdDetail, Qt::Key_Delete, Qt::ControlModifier);
    // Both keys were pressed in vain: no row was opened and the one left from the first half is
    // still there.
    EXPECT_EQ(form.cdsDetail.State(), DataSetState::Browse);
    EXPECT_EQ(form.cdsDetail.RecordCount(), 1);
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
    form.hide();
}

TEST_F(DetailFixture, LoadDetailAsksForTheMasterIdAndZeroForANewRow) {
    fake.Spec.DetailXml = SpecXml({{61, "F", "均码", ""}});
    form.LoadDetail();
    form.cdsMain.Append();  // not posted: the id is still NULL
    form.LoadDetail();
    // The first load passes the id of the current spec type, 5. The appended row has no id yet,
    // and its NULL goes out as 0.
    EXPECT_EQ(fake.Spec.DetailIds, (std::vector<std::int32_t>{5, 0}));
    // Loading replaces the rows: S and M from the setup are gone, and two loads of F still leave
    // one row.
    EXPECT_EQ(form.cdsDetail.RecordCount(), 1);
    EXPECT_EQ(form.cdsDetail.FieldByName("SPEC_NUM").AsString(), "F");
    form.cdsMain.Cancel();
}

TEST_F(DetailFixture, SpecChangeAloneSendsBothDeltasAndBackfillsOnlyTheSpecs) {
    form.cdsDetail.Append();
    form.cdsDetail.FieldByName("SPEC_NUM").SetText("l");
    form.cdsDetail.FieldByName("SPEC_NAME").SetAsString("大");
    form.cdsDetail.Post();
    // The header is not changed in this test, so the fake has nothing to return for it.
    fake.Spec.MasterResult = "";
    // Gives the inserted spec the id 900, which the window must carry back into its own row.
    fake.Spec.MakeDetailResult = [](const std::string& sent) {
        return IdsForInserts(sent, "SPEC_ID", 900);
    };
    // Taken before the save, to show afterwards that the header came through it unchanged.
    const std::string masterBefore = form.cdsMain.GetXMLData();

    std::string error;
    ASSERT_TRUE(form.SaveData(error)) << error;
    EXPECT_EQ(fake.Spec.SaveCalls, 1);
    // The header delta is sent even without changes, because the bean takes both in one call.
    EXPECT_TRUE(Delta::Parse(fake.Spec.SentMaster).Changes.empty());
    const Delta specs = Delta::Parse(fake.Spec.SentDetail);
    ASSERT_EQ(specs.Changes.size(), 1u);
    EXPECT_EQ(specs.Changes[0].Kind, UpdateStatus::Inserted);
    EXPECT_EQ(form.cdsMain.GetXMLData(), masterBefore);
    // The spec was typed as "l" and is stored as "L". The row is looked up again, so the check
    // does not depend on where the save left the cursor.
    ASSERT_TRUE(form.cdsDetail.Locate("SPEC_NUM", {Value("L")}));
    EXPECT_EQ(form.cdsDetail.FieldByName("SPEC_ID").AsInteger(), 900);
    // The flag has to be off again after the save, or the window would go on treating the user's
    // changes as its own.
    EXPECT_FALSE(form.InternalUpdate);
}

TEST_F(DetailFixture, NewHeaderAndSpecsGetTheServerIdsMasterFirst) {
    form.cdsMain.Append();
    form.cdsMain.FieldByName("SPEC_TYPE_NUM").SetAsString("K");
    form.cdsMain.FieldByName("SPEC_TYPE_NAME").SetAsString("童装");
    form.cdsMain.Post();
    // Replaces S and M by an empty list, so the two rows added below are the only changes in the
    // detail delta.
    form.cdsDetail.SetXMLData(SpecXml({}));
    for (const char* num : {"110", "120"}) {
        form.cdsDetail.Append();
        form.cdsDetail.FieldByName("SPEC_NUM").SetText(num);
        form.cdsDetail.FieldByName("SPEC_NAME").SetAsString(num);
        form.cdsDetail.Post();
    }
    fake.Spec.MakeMasterResult = [](const std::string& s) {
        return IdsForInserts(s, "SPEC_TYPE_ID", 8);
    };
    fake.Spec.MakeDetailResult = [](const std::string& s) {
        // Numbers the inserted rows from 80 upwards, so 110 gets 80 and 120 gets 81, as the loop
        // at the end reads them.
        return IdsForInserts(s, "SPEC_ID", 80);
    };
    std::string error;
    ASSERT_TRUE(form.SaveData(error)) << error;
    EXPECT_EQ(Delta::Parse(fake.Spec.SentMaster).Changes.size(), 1u);
    EXPECT_EQ(Delta::Parse(fake.Spec.SentDetail).Changes.size(), 2u);
    ASSERT_TRUE(form.cdsMain.Locate("SPEC_TYPE_NUM", {Value("K")}));
    EXPECT_EQ(form.cdsMain.FieldByName("SPEC_TYPE_ID").AsInteger(), 8);
    std::vector<std::int64_t> ids;
    for (form.cdsDetail.First(); !form.cdsDetail.Eof(); form.cdsDetail.Next())
        ids.push_back(form.cdsDetail.FieldByName("SPEC_ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{80, 81}));
}

TEST_F(DetailFixture, WindowIsBuiltFromItsDefinition) {
    EXPECT_EQ(form.CaptionText(), "商品规格明细信息");
    EXPECT_EQ(form.HelpContext, 503010003);
    ASSERT_NE(form.grdDetail, nullptr);
    EXPECT_EQ(form.grdDetail->LayoutID, "50301000302");
    EXPECT_EQ(form.grdDetail->GetDataSource(), &form.dtsDetail);
    std::vector<std::pair<std::string, int>> columns;
    for (const auto& c : form.grdDetail->Columns()) columns.emplace_back(c.Def.Field, c.Def.Width);
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{
                           {"SPEC_NUM", 60}, {"SPEC_NAME", 120}, {"DESCRIPTION", 200}}));
    EXPECT_EQ(form.FindAction("actNewLine")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    EXPECT_EQ(form.FindAction("actDeleteLine")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Delete));
    for (const char* hidden : {"actFunctions", "actPrint"})
        EXPECT_FALSE(form.FindAction(hidden)->isVisible()) << hidden;
    EXPECT_EQ(form.FindAction("actNewLine")->text().toStdString(), "添加明细(&A)");
    EXPECT_EQ(form.FindAction("actDeleteLine")->text().toStdString(), "删除明细(&D)");
    ASSERT_NE(form.FindMenu("mnuDetail"), nullptr);
    // Comparing whole lists also fixes the order and rules out further entries in the menu.
    EXPECT_EQ(form.FindMenu("mnuDetail")->actions(),
              (QList<QAction*>{form.FindAction("actNewLine"), form.FindAction("actDeleteLine")}));
    // With this policy the grid signals the request for a menu instead of showing one of its own.
    EXPECT_EQ(form.grdDetail->contextMenuPolicy(), Qt::CustomContextMenu);

    // The values the row checks require are marked: both header labels, two column titles.
    auto* title = form.findChild<TZoLabel*>("lblTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "商品规格");
    for (auto [control, label] : {std::pair{"edtSpecTypeNum", "类别编号(&T)："},
                                  std::pair{"edtSpecTypeName", "类别名称(&N)："}}) {
        // The label is found through the control it belongs to, so the check also covers the link
        // between the two.
        TZoLabel* l = form.LabelOf(control);
        ASSERT_NE(l, nullptr) << control;
        EXPECT_EQ(l->text().toStdString(), label);
        EXPECT_TRUE(l->Highlight()) << control;
    }
    std::vector<bool> marked;
    for (const auto& c : form.grdDetail->Columns()) marked.push_back(c.Def.Required);
    // Agrees with the row checks: number and name are required, a description is not.
    EXPECT_EQ(marked, (std::vector<bool>{true, true, false}));

    // Second toolbar row: navigation, delete and close (print is hidden with its action).
    ASSERT_NE(form.tlbSecond, nullptr);
    // Hidden actions and separators are left out, so the list is what the user sees, from left to
    // right.
    std::vector<std::string> second;
    for (QAction* a : form.tlbSecond->actions())
        if (a->isVisible() && !a->isSeparator()) second.push_back(a->objectName().toStdString());
    EXPECT_EQ(second,
              (std::vector<std::string>{"btnFirstHolder", "btnPriorHolder", "btnNextHolder",
                                        "btnLastHolder", "btnDeleteHolder", "btnCloseHolder"}));
    // Two separators must not show on either toolbar. The condition lets other actions pass
    // whether visible or not, and fails just for a visible btnSep3 or btnSep5.
    for (QToolBar* bar : {form.tlbStandard, form.tlbSecond})
        for (QAction* a : bar->actions())
            EXPECT_TRUE((a->objectName() != "btnSep3" && a->objectName() != "btnSep5") ||
                        !a->isVisible())
                << a->objectName().toStdString();
    form.ApplyFirstFocus();
    EXPECT_EQ(form.FocusedControl().toStdString(), "edtSpecTypeNum");
    // Emptied first, so that the comparison shows what this one call registers and not what was
    // there before.
    form.DetailSets.clear();
    form.RegisterDetailSets();
    EXPECT_EQ(form.DetailSets, std::vector<TZoClientDataSet*>{&form.cdsDetail});
}

// The three contracts of every window (tests/common/window_contracts.h): the detail window on
// its own master row, reading the specs of that spec type.
class SpecDetailOnFake : public zo::test::TWindowUnderContract {
public:
    // Same start as the detail fixture, but without loading the specs: that is left to Read, so a
    // contract can decide when the first bean call happens.
    SpecDetailOnFake() {
        fake.Grant({Constants::Priv_ViewProdSpec, Constants::Priv_ModifyProdSpec});
        form.Prepare();
        form.cdsMain.SetXMLData(SpecTypeXml({{5, "A", "成人"}}));
        fake.Spec.DetailXml = SpecXml({{51, "S", "小", ""}, {52, "M", "中", "标准"}});
        form.FormStatus = 2;
    }
    void Read() override { form.LoadDetail(); }
    TZoClientDataSet& Rows() override { return form.cdsDetail; }
    // Changes the header and deletes a spec, so both change logs have something to save. Delete
    // works on the current row, so Read must have run before.
    void Change() override {
        form.cdsMain.Edit();
        form.cdsMain.FieldByName("SPEC_TYPE_NAME").SetAsString("成人装");
        form.cdsMain.Post();
        form.cdsDetail.Delete();
    }
    bool SaveData(std::string& errorText) override { return form.SaveData(errorText); }
    // Adds up all three kinds of call, so comparing the sum before and after a step shows whether
    // the window went to the server at all.
    int BeanCalls() override {
        return fake.Spec.ListCalls + fake.Spec.DetailCalls + fake.Spec.SaveCalls;
    }
    // From here on the scripted bean refuses, with the text that RefusalText returns.
    void Refuse() override { fake.Spec.Succeed = false; }
    std::vector<TZoClientDataSet*> ChangeLogs() override {
        return {&form.cdsMain, &form.cdsDetail};
    }
    std::string Caption() override { return "商品规格明细信息"; }
    std::string RefusalText() override { return fake.Spec.Error; }

    // As in the fixture, the session stands before the window so that it is destroyed after it.
    FakeSession fake;
    PreparedDetailForm form;
};

}  // namespace
}  // namespace sizes_test

namespace zo::test {
// The lambda builds a new window with its own session on each call, so no state passes from one to
// the next.
ZO_WINDOW_CONTRACTS(ProdSpecDetail,
                    [] { return std::make_unique<sizes_test::SpecDetailOnFake>(); });
}  // namespace zo::test
