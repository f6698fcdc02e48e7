// The spec type list and its query dialog against the fake spec bean: privileges, the
// conditions the dialog builds, reading the list, and the list's own save.
#include "host/contracts/constants.h"
#include "host/data/packet.h"
#include "host/forms/controls.h"
#include "host/forms/module_app.h"
#include "host/session/sysinfo.h"
#include "sizes/prod_spec_browse_form.h"
#include "sizes/prod_spec_detail_form.h"
#include "sizes/prod_spec_query_form.h"
#include "tests/common/fake_seam.h"
#include "tests/common/window_contracts.h"
#include "tests/sizes/fake_spec_session.h"
#include "tests/sizes/spec_packets.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace sizes_test {
namespace {

using namespace zo;
using prodbase::TProdSpecBrowseForm;
using prodbase::TProdSpecDetailForm;
using prodbase::TProdSpecQueryForm;

// Held as std::string, so the case table below can list them directly in a std::set<std::string>.
const std::string kView = Constants::Priv_ViewProdSpec;
const std::string kModify = Constants::Priv_ModifyProdSpec;

// The case table fills this by position, so the members must keep this order: {true, false, false,
// false, true} means view and browse. The defaulted comparison covers all five flags, which lets
// one EXPECT_EQ check a whole form.
struct Flags {
    bool View, Insert, Delete, Modify, Browse;
    bool operator==(const Flags&) const = default;
};
// A template because the list and the detail window are unrelated types here; it needs nothing
// more than the five Can... members.
template <class Form>
Flags FlagsOf(const Form& f) {
    return {f.CanView, f.CanInsert, f.CanDelete, f.CanModify, f.CanBrowse};
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// Flags. Without it a failed comparison would not name the flags.
void PrintTo(const Flags& f, std::ostream* os) {
    *os << "view " << f.View << " insert " << f.Insert << " delete " << f.Delete << " modify "
        << f.Modify << " browse " << f.Browse;
}

// One set of granted privileges with the flags expected of each window.
struct PrivilegeCase {
    const char* Name;
    std::set<std::string> Granted;
    Flags List, Detail;
};

// The two windows differ in one flag: with the modify privilege the detail window gets CanModify,
// while the list keeps it false even when view is granted as well. Modify without view gives
// insert and delete but neither view nor browse, so neither privilege implies the other.
TEST(ProdSpecPrivileges, ListNeverModifiesInPlaceDetailFollowsModify) {
    const PrivilegeCase cases[] = {
        {"none", {}, {false, false, false, false, false}, {false, false, false, false, false}},
        {"view only",
         {kView},
         {true, false, false, false, true},
         {true, false, false, false, true}},
        {"modify only",
         {kModify},
         {false, true, true, false, false},
         {false, true, true, true, false}},
        {"view and modify",
         {kView, kModify},
         {true, true, true, false, true},
         {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new session for each case, so no privilege carries over from the case before. It
        // exists before the forms, which look up their privileges in it.
        FakeSession fake;
        fake.Grant(c.Granted);
        TProdSpecBrowseForm list;
        list.GetPrivileges();
        EXPECT_EQ(FlagsOf(list), c.List);
        TProdSpecDetailForm detail;
        detail.GetPrivileges();
        EXPECT_EQ(FlagsOf(detail), c.Detail);
    }
}

// --- query dialog ------------------------------------------------------------------------------

struct Leaf {
    // Text copies of what a condition leaf holds, so that leaves from two separate trees can be
    // compared by value.
    std::string Field, Type, Op, Value;
    bool operator==(const Leaf&) const = default;
};
void PrintTo(const Leaf& l, std::ostream* os) {
    *os << l.Field << " " << l.Type << " " << l.Op << " '" << l.Value << "'";
}
// Flattens a condition tree for comparison, keeping the order of the leaves. It looks at the
// direct children of the root and does not descend into nested groups.
std::vector<Leaf> LeavesOf(const TZoConditionTree& tree) {
    std::vector<Leaf> out;
    for (const auto& node : tree.GetRoot()->Children()) {
        auto* leaf = dynamic_cast<const TZoConditionLeafNode*>(node.get());
        // A child that is not a leaf is skipped without a failure, so a condition placed in a
        // nested group shows up as a missing leaf in the comparison.
        if (!leaf) continue;
        // Just the first value is compared, as text. A leaf without values gives an empty text
        // instead of an access past the end.
        out.push_back({leaf->FieldName(), leaf->TypeCode(), leaf->Operator(),
                       leaf->Values().empty() ? "" : leaf->Values()[0].AsString()});
    }
    return out;
}

struct QueryCase {
    const char* Name;
    const char* TypedNum;  // typed key by key
    const char* TypedName;
    std::vector<Leaf> Expected;  // after the inherited leaves
    // The texts left in the two edits after the conditions are built: the dialog writes the
    // trimmed text back, so the user sees what is searched for.
    const char* NumAfter;
    const char* NameAfter;
};

// Compares the dialog's tree with that of a plain TQueryForm on the same list, followed by the
// leaves of the case. For "  ab1 " the added leaf is SPEC_TYPE_NUM = AB1 and the edit then shows
// AB1; a text of blanks alone adds no leaf and leaves its edit empty.
TEST(ProdSpecQuery, TrimsTypedTextAndAddsNumberThenNameLeaf) {
    const QueryCase cases[] = {
        {"number typed in lower case with blanks",
         "  ab1 ",
         "",
         {{"SPEC_TYPE_NUM", "S", "=", "AB1"}},
         "AB1",
         ""},
        {"name with blanks",
         "",
         "  童装 尺码 ",
         {{"SPEC_TYPE_NAME", "S", "LK", "童装 尺码"}},
         "",
         "童装 尺码"},
        {"both, number first",
         "x",
         "y",
         {{"SPEC_TYPE_NUM", "S", "=", "X"}, {"SPEC_TYPE_NAME", "S", "LK", "y"}},
         "X",
         "y"},
        {"blanks only", "   ", "  ", {}, "", ""},
        {"full-width spaces of an input method",
         "",
         "\u3000童装\u3000",
         {{"SPEC_TYPE_NAME", "S", "LK", "童装"}},
         "",
         "童装"},
        {"full-width spaces only", "", "\u3000\u3000", {}, "", ""},
        {"nothing", "", "", {}, "", ""},
    };
    // The session and the seam serve all cases; the list and the dialogs are built anew in each,
    // so no text or condition is left over.
    FakeSession fake;
    zo::test::TFakeSeamScope seam;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A list with a fixed condition: the inherited part of the conditions keeps it first.
        TProdSpecBrowseForm list;
        auto fixed = std::make_unique<TZoConditionLeafNode>("SPEC_TYPE_ID", "N", "=");
        fixed->SetAsFloat(1, 7);
        // The tree takes the leaf over, so fixed must not be used after this line.
        list.FixedConditions.AddChild(list.FixedConditions.GetRoot(), std::move(fixed));

        TProdSpecQueryForm query;
        // The dialog takes the inherited conditions from its list, so Browse has to be set before
        // BuildConditions.
        query.Browse = &list;
        auto* num = query.FindControl<QLineEdit>("edtSpecTypeNum");
        auto* name = query.FindControl<QLineEdit>("edtSpecTypeName");
        ASSERT_NE(num, nullptr);
        ASSERT_NE(name, nullptr);
        // Sends single key events, so the edit's own handling of typed characters takes part, as
        // it would not with setText.
        QTest::keyClicks(num, QString::fromUtf8(c.TypedNum));
        name->insert(QString::fromUtf8(c.TypedName));  // Chinese arrives through the input method

        // The plain base dialog on the same list supplies the reference. The test thus need not
        // spell out the inherited leaves, and it fails if the derived dialog drops or reorders
        // them.
        TQueryForm inherited;
        inherited.Browse = &list;
        inherited.BuildConditions();
        query.BuildConditions();

        std::vector<Leaf> expected = LeavesOf(inherited.ConditionTree);
        // Guards the comparison: if the fixed condition were lost in both dialogs, the two trees
        // would still agree and the test would prove nothing about it.
        ASSERT_FALSE(expected.empty());
        // The order counts. For "x" and "y" the tree must hold the inherited leaves, then
        // SPEC_TYPE_NUM = X, then SPEC_TYPE_NAME LK y.
        expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
        EXPECT_EQ(LeavesOf(query.ConditionTree), expected);
        EXPECT_EQ(num->text().toStdString(), c.NumAfter);
        EXPECT_EQ(name->text().toStdString(), c.NameAfter);
    }
}

// --- reading and saving the list ---------------------------------------------------------------

TEST(ProdSpecList, PrepareDataLoadsOnceAndOffersNoAdvancedItems) {
    FakeSession fake;
    fake.Spec.ListXml = SpecTypeXml({{1, "A", "成人"}, {2, "K", "童装"}});
    TProdSpecBrowseForm list;
    list.PrepareData();
    // One call in total, so neither the constructor nor a second step of PrepareData may read the
    // list again.
    EXPECT_EQ(fake.Spec.ListCalls, 1);
    EXPECT_EQ(fake.Spec.SessionSeen, "S-1");
    EXPECT_EQ(list.cdsMain.RecordCount(), 2);
    EXPECT_EQ(list.ConditionItems.Count(), 0);
    EXPECT_EQ(list.SortItems.Count(), 0);
}

// Loads twice, first with the condition table as it stands and then with a leaf added, and
// compares what the bean received with the table's own XML each time.
TEST(ProdSpecList, LoadDataSendsTheConditionTableAndReplacesAllRows) {
    FakeSession fake;
    TProdSpecBrowseForm list;
    fake.Spec.ListXml = SpecTypeXml({{1, "A", "成人"}, {2, "K", "童装"}});
    list.LoadData();
    EXPECT_EQ(fake.Spec.Conditions, list.ConditionTable.GetXML());

    auto leaf = std::make_unique<TZoConditionLeafNode>("SPEC_TYPE_NUM", "S", "=");
    leaf->SetAsString(1, "K");
    list.ConditionTable.Conditions().AddChild(list.ConditionTable.Conditions().GetRoot(),
                                              std::move(leaf));
    // The test supplies the narrowed answer itself. What it checks is the conditions sent and the
    // handling of the rows, not the filtering.
    fake.Spec.ListXml = SpecTypeXml({{2, "K", "童装"}});
    list.LoadData();
    EXPECT_EQ(fake.Spec.Conditions, list.ConditionTable.GetXML());
    // The equality above would also hold if both texts lacked the new leaf, so its presence is
    // checked separately.
    EXPECT_NE(fake.Spec.Conditions.find("SPEC_TYPE_NUM"), std::string::npos);
    // One row, not three: the second answer replaces the two rows of the first instead of being
    // appended to them.
    ASSERT_EQ(list.cdsMain.RecordCount(), 1);
    EXPECT_EQ(list.cdsMain.FieldByName("SPEC_TYPE_NAME").AsString(), "童装");
}

// Makes one deletion and one change, saves, and then checks both the delta that was sent and that
// the answer leaves the rows alone.
TEST(ProdSpecList, SaveSendsTheListDeltaAndAnEmptySpecDeltaAndAppliesNoResult) {
    FakeSession fake;
    fake.Spec.ListXml = SpecTypeXml({{1, "A", "成人"}, {2, "K", "童装"}});
    TProdSpecBrowseForm list;
    list.LoadData();
    // Last is K, which is deleted; First is then A, which gets the new name. The delta is expected
    // to hold the deletion first and the change second.
    list.cdsMain.Last();
    list.cdsMain.Delete();
    list.cdsMain.First();
    list.cdsMain.Edit();
    list.cdsMain.FieldByName("SPEC_TYPE_NAME").SetAsString("成人装");
    list.cdsMain.Post();
    // Result deltas that would change the rows, were they applied.
    fake.Spec.MakeMasterResult = [](const std::string& sent) {
        const Delta d = Delta::Parse(sent);
        // Answers each change under its own token with the id 99, so an applied result would be
        // visible in the row that was edited.
        ResultDeltaWriter w({{"SPEC_TYPE_ID", FieldType::Decimal, 0, 4, 0}});
        for (const auto& c : d.Changes) w.AddRow(c.Token, {Value(std::int64_t(99))});
        return w.ToXML();
    };
    fake.Spec.DetailResult = "<not applied/>";
    // Taken after the edits and before the save, so the comparison at the end isolates what the
    // save itself does to the dataset.
    const std::string before = list.cdsMain.GetXMLData();

    std::string error;
    EXPECT_TRUE(list.SaveData(error));
    EXPECT_EQ(fake.Spec.SaveCalls, 1);
    EXPECT_EQ(fake.Spec.SentDetail, "");
    const Delta sent = Delta::Parse(fake.Spec.SentMaster);
    // A fatal check, because the next lines index both changes.
    ASSERT_EQ(sent.Changes.size(), 2u);
    EXPECT_EQ(sent.Changes[0].Kind, UpdateStatus::Deleted);
    EXPECT_EQ(sent.Changes[1].Kind, UpdateStatus::Modified);
    EXPECT_EQ(list.cdsMain.GetXMLData(), before);
}

// Checks the fixed parts of the list and the query dialog: captions, help context, grid layout,
// hidden actions, key field and labels.
TEST(ProdSpecList, WindowIsBuiltFromItsDefinition) {
    FakeSession fake;
    fake.Grant({kView});
    fake.Spec.ListXml = SpecTypeXml({{1, "A", "成人"}});
    TProdSpecBrowseForm list;
    list.Open();
    EXPECT_EQ(list.CaptionText(), "商品规格管理");
    EXPECT_EQ(list.HelpContext, 503010003);
    ASSERT_NE(list.grdMain, nullptr);
    EXPECT_EQ(list.grdMain->LayoutID, "50301000301");
    std::vector<std::pair<std::string, int>> columns;
    // Field and width are gathered in grid order, so the comparison also catches a column that is
    // extra, missing or moved.
    for (const auto& c : list.grdMain->Columns()) columns.emplace_back(c.Def.Field, c.Def.Width);
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{{"SPEC_TYPE_NUM", 80},
                                                                 {"SPEC_TYPE_NAME", 320}}));
    for (const char* hidden : {"actSave", "actCancel", "actFunctions"}) {
        QAction* a = list.FindAction(hidden);
        // The actions must exist and be hidden; a missing one fails here instead of being taken
        // for a hidden one.
        ASSERT_NE(a, nullptr) << hidden;
        EXPECT_FALSE(a->isVisible()) << hidden;
    }
    EXPECT_EQ(list.cdsMain.KeyFields, "SPEC_TYPE_NUM");
    for (QAction* a : list.tlbStandard->actions())
        EXPECT_TRUE(a->objectName() != "btnSep4" || !a->isVisible());

    TProdSpecQueryForm query;
    EXPECT_EQ(query.CaptionText(), "商品规格查询条件");
    EXPECT_EQ(query.HelpContext, 503010003);
    // The & marks the shortcut letter and remains part of the label's text, so the expected texts
    // contain it.
    for (auto [control, label] : {std::pair{"edtSpecTypeNum", "类别编号(&T)："},
                                  std::pair{"edtSpecTypeName", "类别名称(&N)："}}) {
        ASSERT_NE(query.LabelOf(control), nullptr) << control;
        EXPECT_EQ(query.LabelOf(control)->text().toStdString(), label);
    }
}

// The declared fields of the three datasets, in order; what follows them is only the hidden
// bookkeeping the server sends back.
struct FieldCase {
    std::string Name;
    FieldType Type;
    int Size;  // characters, or decimal digits
    std::string Label;
    bool Required, Visible;
    bool operator==(const FieldCase&) const = default;
};
void PrintTo(const FieldCase& f, std::ostream* os) {
    *os << f.Name << " type " << int(f.Type) << " size " << f.Size << " '" << f.Label
        << "' required " << f.Required << " visible " << f.Visible;
}
// Reads the first count fields in dataset order. A dataset with fewer fields gives a shorter
// result, which then fails the comparison instead of reading past the end.
std::vector<FieldCase> DeclaredFields(TZoClientDataSet& ds, size_t count) {
    std::vector<FieldCase> out;
    for (int i = 0; i < ds.FieldCount() && out.size() < count; ++i) {
        const TZoField& f = ds.Field(i);
        // Decimal fields are measured by their precision and the others by their size, so
        // SPEC_TYPE_ID gives 4 digits and SPEC_TYPE_NAME 20 characters.
        const int size = f.DataType() == FieldType::Decimal ? f.Precision() : f.Size();
        if (f.DataType() == FieldType::Decimal) {
            // FieldCase has no member for the scale, so whole numbers are checked here. The check
            // is not fatal, and the remaining fields are still collected.
            EXPECT_EQ(f.Scale(), 0) << f.FieldName();
        }
        out.push_back({f.FieldName(), f.DataType(), size, f.DisplayLabel, f.Required, f.Visible});
    }
    return out;
}

TEST(ProdSpecFields, DeclaredInOrderWithTheirLabels) {
    FakeSession fake;
    TProdSpecBrowseForm list;
    TProdSpecDetailForm detail;
    const std::vector<FieldCase> listFields = {
        {"SPEC_TYPE_ID", FieldType::Decimal, 4, "类别ID", false, false},
        {"SPEC_TYPE_NUM", FieldType::String, 3, "类别编号", true, true},
        {"SPEC_TYPE_NAME", FieldType::String, 20, "类别名称", false, true},
    };
    // The detail header declares the same fields as the list and differs in the label of the name.
    std::vector<FieldCase> headerFields = listFields;
    headerFields[2].Label = "规格类别名称";
    const std::vector<FieldCase> specFields = {
        {"SPEC_ID", FieldType::Decimal, 6, "规格ID", false, false},
        {"SPEC_NUM", FieldType::String, 6, "规格编号", false, true},
        {"SPEC_NAME", FieldType::String, 20, "规格名称", false, true},
        {"DESCRIPTION", FieldType::String, 50, "规格描述", false, true},
    };
    const struct {
        const char* Name;
        // References to the forms' datasets and the local vectors, which must therefore outlive
        // the table.
        TZoClientDataSet& DataSet;
        const std::vector<FieldCase>& Expected;
        const char* Keys;
    } cases[] = {
        {"list", list.cdsMain, listFields, "SPEC_TYPE_NUM"},
        {"detail header", detail.cdsMain, headerFields, "SPEC_TYPE_NUM"},
        {"specs", detail.cdsDetail, specFields, "SPEC_NUM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DeclaredFields(c.DataSet, c.Expected.size()), c.Expected);
        // Starts right after the declared fields: a field beyond them may exist but must not be
        // visible. With none beyond, the loop does nothing.
        for (int i = int(c.Expected.size()); i < c.DataSet.FieldCount(); ++i)
            EXPECT_FALSE(c.DataSet.Field(i).Visible) << c.DataSet.Field(i).FieldName();
        EXPECT_EQ(c.DataSet.KeyFields, c.Keys);
    }
    // Labels are the window's, not the packet's: they stay when rows load.
    fake.Spec.ListXml = SpecTypeXml({{1, "A", "成人"}});
    list.LoadData();
    EXPECT_EQ(DeclaredFields(list.cdsMain, listFields.size()), listFields);
}

// The windows the list creates must be registered with the application object and must not be
// children of the list.
TEST(ProdSpecList, DetailAndQueryWindowsBelongToTheApplicationObject) {
    FakeSession fake;
    TProdSpecBrowseForm list;
    // The test takes ownership of both windows and deletes them at the end, although the
    // application object also lists them.
    std::unique_ptr<TDetailForm> detail(list.CreateDetailForm());
    std::unique_ptr<TQueryForm> query(list.CreateQueryForm());
    ASSERT_NE(dynamic_cast<TProdSpecDetailForm*>(detail.get()), nullptr);
    ASSERT_NE(dynamic_cast<TProdSpecQueryForm*>(query.get()), nullptr);
    EXPECT_NE(detail->parent(), &list);
    EXPECT_NE(query->parent(), &list);
    const auto owned = TZoModuleApplication::Instance().Windows();
    EXPECT_TRUE(owned.contains(detail.get()));
    EXPECT_TRUE(owned.contains(query.get()));
}

// The three contracts of every window (tests/common/window_contracts.h).
class SpecListOnFake : public zo::test::TWindowUnderContract {
public:
    // The members are already built when this body runs, so the answer is in place before the
    // first Read.
    SpecListOnFake() { fake.Spec.ListXml = SpecTypeXml({{1, "A", "成人"}, {2, "K", "童装"}}); }
    void Read() override { list.LoadData(); }
    TZoClientDataSet& Rows() override { return list.cdsMain; }
    // Acts on the current row, so rows must have been read before.
    void Change() override { list.cdsMain.Delete(); }  // the list's own change: a deletion
    bool SaveData(std::string& errorText) override { return list.SaveData(errorText); }
    // The sum of the three counters changes with a call of any of these kinds, so it shows whether
    // the window reached the bean at all.
    int BeanCalls() override {
        return fake.Spec.ListCalls + fake.Spec.DetailCalls + fake.Spec.SaveCalls;
    }
    // Makes the fake bean report failure; RefusalText gives the error text that goes with it.
    void Refuse() override { fake.Spec.Succeed = false; }
    std::vector<TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "商品规格管理"; }
    std::string RefusalText() override { return fake.Spec.Error; }

    // Declared before the list so that the session exists when the list is built and still exists
    // when the list is destroyed.
    FakeSession fake;
    TProdSpecBrowseForm list;
};

}  // namespace
}  // namespace sizes_test

namespace zo::test {
// The contracts get a factory rather than an object, so each call yields a fresh session and list.
ZO_WINDOW_CONTRACTS(ProdSpecList, [] { return std::make_unique<sizes_test::SpecListOnFake>(); });
}  // namespace zo::test
