// The window kit: the one trimming rule of query dialogs and their leaves, privileges from a
// view and a modify right, required values, upper case as typed, the InternalUpdate scope, and
// the bean round trips against a recording fake bean (a list window built on the kit joins the
// window contracts).
#include "host/forms/window_kit.h"
#include "host/data/packet.h"
#include "host/session/glibres.h"
#include "tests/common/fake_seam.h"
#include "tests/common/recording_beans.h"
#include "tests/common/window_contracts.h"
#include "tests/forms/test_forms.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <stdexcept>

namespace zo {
namespace {

// --- query leaves --------------------------------------------------------------------------------

TEST(QueryLeaves, OneTrimmingRuleCutsAsciiBlanksControlsAndTheFullWidthSpace) {
    // Each row gives a raw text and what must be left of it. Only the ends are cut, and a text
    // made of nothing but blanks comes out empty, which the leaf helpers treat as no condition.
    const struct {
        const char* Typed;
        const char* Trimmed;
    } cases[] = {
        {"  bk1 ", "bk1"},
        {"\t\r\nbk1\x01\x7F", "bk1"},
        {"\u3000藏青\u3000", "藏青"},       // what an input method types as a blank
        {" \u3000 藏 青\u3000 ", "藏 青"},  // inner blanks stay
        {"\u3000\u3000", ""},
        {"   ", ""},
        {"", ""},
        {"\u00A0x\u00A0", "\u00A0x\u00A0"},  // no-break spaces are text
        {"藏青", "藏青"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(TrimQueryText(c.Typed), c.Trimmed);
    }
}

// A flat copy of a condition leaf, so that a whole tree can be compared with a written-out list in
// one EXPECT_EQ.
struct Leaf {
    std::string Field, Type, Op, Value;
    // The defaulted comparison covers all four members, so a wrong type code or operator fails
    // just as a wrong value does.
    bool operator==(const Leaf&) const = default;
};
// GoogleTest finds this by argument lookup when a comparison fails. The quotes round the value
// make stray blanks visible.
void PrintTo(const Leaf& l, std::ostream* os) {
    *os << l.Field << " " << l.Type << " " << l.Op << " '" << l.Value << "'";
}
// Looks only at the root's direct children and skips nodes that are not leaves, so nested groups
// would be missing from the list. Of each leaf only the first value is taken, and a leaf without
// values gives an empty text.
std::vector<Leaf> LeavesOf(const TZoConditionTree& tree) {
    std::vector<Leaf> out;
    for (const auto& node : tree.GetRoot()->Children()) {
        auto* leaf = dynamic_cast<const TZoConditionLeafNode*>(node.get());
        if (leaf)
            out.push_back({leaf->FieldName(), leaf->TypeCode(), leaf->Operator(),
                           leaf->Values().empty() ? "" : leaf->Values()[0].AsString()});
    }
    return out;
}

TEST(QueryLeaves, EditAndComboLeavesInTheOrderAddedOnlyWhenSomethingIsChosen) {
    TQueryForm query;
    QLineEdit num, name, blank;
    num.setText(" a1\u3000");
    name.setText("  红 ");
    // A full-width and a plain blank: text was entered, but nothing is left after trimming.
    blank.setText("\u3000 ");
    // Three states of a combo box: types has a real choice, everything has only its blank entry
    // chosen, and none has no entries at all.
    TZoComboBox types, none, everything;
    types.InsertCode(0, "", "");
    // The first text is the code, the second what the person sees. The leaf expected below carries
    // 7, not 童装.
    types.InsertCode(1, "7", "童装");
    types.setCurrentIndex(1);
    everything.InsertCode(0, "", "");
    everything.setCurrentIndex(0);

    // The return value says whether a leaf was added, so a caller can tell a used field from a
    // blank one.
    EXPECT_TRUE(AddEditLeaf(query, num, "SPEC_NUM", kOpEqual));
    EXPECT_TRUE(AddEditLeaf(query, name, "SPEC_NAME", kOpContains, WriteBack::No));
    EXPECT_FALSE(AddEditLeaf(query, blank, "DESCRIPTION", kOpStartsWith));
    EXPECT_TRUE(AddComboLeaf(query, types, "SPEC_TYPE_ID", "N"));
    // No entries and a chosen blank entry both mean "do not narrow", so neither may add a leaf
    // with an empty value.
    EXPECT_FALSE(AddComboLeaf(query, none, "SAT_TYPE"));
    EXPECT_FALSE(AddComboLeaf(query, everything, "SAT_TYPE"));

    // The leaves stand in the order of the calls, and the refused ones leave no gap.
    EXPECT_EQ(LeavesOf(query.ConditionTree), (std::vector<Leaf>{{"SPEC_NUM", "S", "=", "a1"},
                                                                {"SPEC_NAME", "S", "LK", "红"},
                                                                {"SPEC_TYPE_ID", "N", "=", "7"}}));
    EXPECT_EQ(num.text().toStdString(), "a1");      // written back
    EXPECT_EQ(name.text().toStdString(), "  红 ");  // left as typed
    // Trimmed text is written back even when no leaf comes of it, so the blanks vanish from the
    // box as well.
    EXPECT_EQ(blank.text().toStdString(), "");
}

// --- privileges ----------------------------------------------------------------------------------

TEST(WindowRules, PrivilegesFromAViewAndAModifyRight) {
    // View alone decides CanView and CanBrowse; modify alone decides CanInsert and CanDelete.
    // CanModify also needs rows edited in place: with both rights and InDetailWindow it is false,
    // while inserting and deleting stay allowed.
    const struct {
        const char* Name;
        bool View, Modify;
        RowEditing Rows;
        bool CanView, CanInsert, CanDelete, CanModify, CanBrowse;
    } cases[] = {
        {"none", false, false, RowEditing::InPlace, false, false, false, false, false},
        {"view", true, false, RowEditing::InPlace, true, false, false, false, true},
        {"modify", false, true, RowEditing::InPlace, false, true, true, true, false},
        {"both", true, true, RowEditing::InPlace, true, true, true, true, true},
        {"both, rows edited in the detail window", true, true, RowEditing::InDetailWindow, true,
         true, true, false, true},
        {"modify, rows edited in the detail window", false, true, RowEditing::InDetailWindow, false,
         true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new session for each case, made before the form, so rights granted in one row of the
        // table do not leak into the next.
        test::TRecordingSession s;
        s.Grant("Priv_ViewX", c.View);
        // Granted with the case's own flag, so a missing right is an explicit false and not merely
        // an unknown name.
        s.Grant("Priv_ModifyX", c.Modify);
        test::TTestBrowse form(nullptr);
        SetPrivileges(form, "Priv_ViewX", "Priv_ModifyX", c.Rows);
        EXPECT_EQ(form.CanView, c.CanView);
        EXPECT_EQ(form.CanInsert, c.CanInsert);
        EXPECT_EQ(form.CanDelete, c.CanDelete);
        EXPECT_EQ(form.CanModify, c.CanModify);
        EXPECT_EQ(form.CanBrowse, c.CanBrowse);
    }
}

// --- required values, upper case, InternalUpdate -------------------------------------------------

TEST(WindowRules, FirstMissingValueIsFocusedAndNamedByItsLabel) {
    test::TFakeSeamScope seam;
    test::TTestDetail form(nullptr, nullptr);
    // The fields must be live before the loop, which appends one row per case to this dataset.
    form.cdsMain.CreateDataSet();
    TZoClientDataSet& ds = form.cdsMain;
    const struct {
        const char* Name;
        // Null and empty text are separate inputs: nullptr leaves the field unset, "" assigns an
        // empty text, and both have to count as missing.
        const char* Num;  // nullptr: null
        const char* ColorName;
        const char* Message;  // "" -> passes
        const char* Focus;
    } cases[] = {
        {"both missing: the first is named", nullptr, nullptr, "编号不能为空。", "edtNum"},
        {"empty text counts as missing", "", "x", "编号不能为空。", "edtNum"},
        {"second missing, focused by control name", "A", nullptr, "名称不能为空。", "edtName"},
        {"empty text is missing under the null rule too", "A", "", "名称不能为空。", "edtName"},
        {"complete", "A", "x", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // With the hook emptied, the direct call to CheckRequired is the only check at work in
        // this test.
        ds.BeforePost = nullptr;
        ds.Append();
        if (c.Num) ds.FieldByName("COLOR_NUM").SetAsString(c.Num);
        if (c.ColorName) ds.FieldByName("COLOR_NAME").SetAsString(c.ColorName);
        try {
            // The fields are checked in the order listed, and the first one missing ends the
            // check. COLOR_NUM names no control, so edtNum has to be found through its field;
            // COLOR_NAME names edtName itself and uses the Null rule.
            CheckRequired(
                form, ds,
                {{"COLOR_NUM", "编号"}, {"COLOR_NAME", "名称", "edtName", RequiredField::Null}});
            // Reached only when nothing was thrown, so a case that expects a message fails here if
            // the check let the row pass.
            EXPECT_STREQ(c.Message, "");
        } catch (const TUserException& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
            EXPECT_EQ(e.Caption(), "测试明细");
            // The person must land on the control that needs filling, so the focus is checked
            // along with the message.
            EXPECT_EQ(form.FocusedControl().toStdString(), c.Focus);
        }
        // Drops the half-filled row, so the next case appends to a clean dataset.
        ds.Cancel();
    }
}

TEST(WindowRules, CodesTypedAreUpperCasedAsciiOnly) {
    TZoClientDataSet ds;
    TZoField& num = ds.AddStringField("SPEC_NUM", 20);
    // Attached to the field itself, so it works for whatever control or code types into it,
    // without a window.
    UpperCaseAsTyped(num);
    ds.CreateDataSet();
    ds.Append();
    // In Ää均码z only the final z changes: ä is outside ASCII and stays small, and 均码 has no upper
    // case.
    for (auto [typed, stored] : {std::pair{"xl", "XL"}, std::pair{"3xl-b_c", "3XL-B_C"},
                                 std::pair{"Ää均码z", "Ää均码Z"}}) {
        // SetText is the way typed text takes. SetAsString, used below the loop, is the program's
        // way and must leave small letters alone.
        num.SetText(typed);
        EXPECT_EQ(num.AsString(), stored);
    }
    num.SetAsString("kept");  // only what is typed goes through it
    EXPECT_EQ(num.AsString(), "kept");
}

TEST(WindowRules, InternalUpdateScopeRestoresTheFlagAlsoWhenTheWriteRaises) {
    test::TTestBrowse form(nullptr);
    EXPECT_FALSE(form.InternalUpdate);
    try {
        // Nested scopes occur when one guarded write causes another. Each must put back the value
        // it found: clearing the flag outright would let the inner one switch it off too early.
        TInternalUpdateScope outer(form);
        EXPECT_TRUE(form.InternalUpdate);
        { TInternalUpdateScope inner(form); }
        EXPECT_TRUE(form.InternalUpdate) << "an inner scope gives back what it found";
        // Leaves by exception while the outer scope is still open, so only its destructor can
        // reset the flag.
        throw std::runtime_error("back-fill failed");
    } catch (const std::runtime_error&) {}
    EXPECT_FALSE(form.InternalUpdate);
}

// --- bean round trips ----------------------------------------------------------------------------

// A session whose color and spec beans record what they were sent.
struct KitSession {
    KitSession()
        : color(s.Register<test::TRecordingListBean<IProdColorBean>>()),
          spec(s.Register<test::TRecordingSpecBean>()) {}
    // Must stay the first member: color and spec are initialised from it, and members are built in
    // the order of declaration, not of the initialiser list.
    test::TRecordingSession s;
    // A reference to the script of a bean registered in s: it holds what the bean answers and
    // records what it was sent. It is valid only as long as the session.
    test::TBeanScript& color;
    test::TBeanScript& spec;
};

// Goes through a real client dataset, so the fake answer has the same packet form that the list
// reads.
std::string ColorXml(const std::vector<test::ColorRow>& rows) {
    TZoClientDataSet ds;
    test::FillColors(ds, rows);
    return ds.GetXMLData();
}

// A result delta giving COLOR_ID = first, first + 1, ... to every row of `sent`.
std::string IdsFor(const std::string& sent, const std::string& field, std::int64_t first) {
    const Delta d = Delta::Parse(sent);
    ResultDeltaWriter w({{field, FieldType::Decimal, 0, 6, 0}});
    // The token ties an answer row to the row that was sent. With first = 40 and one inserted row,
    // that row gets 40, a second would get 41.
    for (const auto& c : d.Changes) w.AddRow(c.Token, {Value(first++)});
    return w.ToXML();
}

// A list built on the kit alone: what a module list window's hooks become.
class TKitList : public test::TTestBrowse {
public:
    TKitList() : TTestBrowse(nullptr) {}
    // Replaces the test list's own loading with the kit's call, so the round trip through the
    // recording bean is what gets tested.
    void LoadData() override { ReadList<IProdColorBean>(*this); }
    bool SaveData(std::string& errorText) override {
        return SaveList<IProdColorBean>(*this, errorText);
    }
};

TEST(BeanCalls, ListReadSendsTheConditionAndSaveBackFillsTheServersIds) {
    KitSession s;
    // The answer has to be in place before LoadData asks the bean for it.
    s.color.ListXml = ColorXml(test::ThreeColors());
    TKitList list;
    list.LoadData();
    // The condition goes out as the list's own condition table writes it, without being reshaped
    // on the way.
    EXPECT_EQ(s.color.Conditions, list.ConditionTable.GetXML());
    ASSERT_EQ(list.cdsMain.RecordCount(), 3);

    list.cdsMain.Append();
    list.cdsMain.FieldByName("COLOR_NUM").SetAsString("N01");
    list.cdsMain.Post();
    // The bean succeeds but returns nothing to fill in; the save must still count as done and
    // leave the new row's id null.
    s.color.Result = "";
    std::string error;
    // An empty result delta changes nothing.
    ASSERT_TRUE(list.SaveData(error)) << error;
    EXPECT_TRUE(list.cdsMain.FieldByName("COLOR_ID").IsNull());
    // Built from the delta the first save sent. Its tokens must still name the same row in the
    // second save, or the 40 would find no place.
    s.color.Result = IdsFor(s.color.SentDelta, "COLOR_ID", 40);
    ASSERT_TRUE(list.SaveData(error)) << error;
    EXPECT_EQ(list.cdsMain.FieldByName("COLOR_ID").AsInteger(), 40);
    // Back-filling writes to the dataset under the flag, which must be down again afterwards or
    // the person's next edit would pass for an internal one.
    EXPECT_FALSE(list.InternalUpdate);
}

// An answer the data components cannot read reaches the person in Chinese, with the caption.
TEST(BeanCalls, UnreadableAnswerRaisesAChineseTextAndKeepsTheRows) {
    KitSession s;
    // A good load comes first, so there are three rows that the failed loads could wrongly
    // destroy.
    s.color.ListXml = ColorXml(test::ThreeColors());
    TKitList list;
    list.LoadData();
    for (const char* damaged : {"not a packet", "\x01garbage"}) {
        SCOPED_TRACE(damaged);
        s.color.RawList = damaged;
        try {
            list.LoadData();
            // Without this the test would pass if the damaged answer were quietly accepted.
            ADD_FAILURE() << "no exception";
        } catch (const TUserException& e) {
            EXPECT_EQ(std::string(e.what()), "服务器返回的数据无法读取。");
            EXPECT_EQ(e.Caption(), "测试列表");
        }
        // The old rows stay until an answer has proved readable, so an error leaves the person
        // with the list as it was.
        EXPECT_EQ(list.cdsMain.RecordCount(), 3);
    }
}

// The master-detail counterpart of the list above: reading asks by the master row's id, saving
// sends both datasets.
class TKitDetail : public test::TTestDetail {
public:
    TKitDetail() : TTestDetail(nullptr, nullptr) {}
    void LoadDetail() override {
        // The id comes from the master's current row at the moment of the call, so moving to
        // another row needs a new LoadDetail.
        ReadDetail<IProdSpecBean>(*this, MasterId(MasterDataSet(), "COLOR_ID"), cdsDetail);
    }
    bool SaveData(std::string& errorText) override {
        return SaveMasterDetail<IProdSpecBean>(*this, cdsDetail, errorText);
    }
};

TEST(BeanCalls, DetailReadAsksForTheMasterIdAndZeroForANewRow) {
    KitSession s;
    TKitDetail form;
    // A window opened without a master has no dataset to ask, and that counts as id 0.
    EXPECT_EQ(MasterId(nullptr, "COLOR_ID"), 0);
    form.PrepareData();
    test::FillColors(form.cdsMain, {{9, "A", "甲"}});
    // The empty detail dataset's own packet serves as the answer, so its structure surely matches
    // the one it is read into.
    s.spec.DetailXml = form.cdsDetail.GetXMLData();
    form.LoadDetail();
    // The appended row has no COLOR_ID yet. The null must become 0 in the request, giving the
    // recorded ids 9 and 0.
    form.cdsMain.Append();
    form.LoadDetail();
    form.cdsMain.Cancel();
    EXPECT_EQ(s.spec.DetailIds, (std::vector<std::int32_t>{9, 0}));
}

TEST(BeanCalls, MasterAndDetailGoInOneCallAndEmptyResultsChangeNothing) {
    KitSession s;
    TKitDetail form;
    form.PrepareData();
    test::FillColors(form.cdsMain, {{9, "A", "甲"}});
    // Only the detail is changed; the master row stays as loaded, so the two deltas sent can be
    // told apart.
    form.cdsDetail.Append();
    form.cdsDetail.FieldByName("SPEC_NUM").SetAsString("L");
    form.cdsDetail.Post();
    s.spec.DetailResult = "";
    s.spec.MasterResult = "";
    std::string error;
    ASSERT_TRUE(form.SaveData(error)) << error;
    // One call for both datasets, so the server gets master and detail together.
    EXPECT_EQ(s.spec.Calls, 1);
    // An unchanged master is still sent as a delta that parses, with no changes in it.
    EXPECT_TRUE(Delta::Parse(s.spec.SentMaster).Changes.empty());
    // The detail delta travels packed and has to be unpacked before it can be parsed; the master
    // delta above is read as it is.
    EXPECT_EQ(Delta::Parse(ZoUnpack(s.spec.SentDetailRaw)).Changes.size(), 1u);
    EXPECT_TRUE(form.cdsDetail.FieldByName("SPEC_ID").IsNull());
}

// A list of master rows saved through a master-detail bean: what it sends as the detail delta
// and whether the master result comes back.
TEST(BeanCalls, MasterRowsSendAnEmptyDetailDeltaAndBackFillOnlyWhenAsked) {
    // Two independent choices are tried together: whether the master result is taken over, and
    // whether the empty detail delta is packed.
    const struct {
        const char* Name;
        MasterResult Result;
        EmptyDetail Detail;
        bool PackedDetail;
        bool BackFilled;
    } cases[] = {
        {"ignored, packed", MasterResult::Ignore, EmptyDetail::Packed, true, false},
        {"back-filled, unpacked", MasterResult::Backfill, EmptyDetail::Unpacked, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        KitSession s;
        test::TTestBrowse list(nullptr);
        // No rows, but the structure is built, so the one appended below is the only change to be
        // sent.
        test::FillColors(list.cdsMain, {});
        list.cdsMain.Append();
        list.cdsMain.FieldByName("COLOR_NUM").SetAsString("N01");
        list.cdsMain.Post();
        // Rows sent keep their tokens: ids for the list's delta are ids for what is sent.
        s.spec.MasterResult = IdsFor(list.cdsMain.GetXMLDelta(), "COLOR_ID", 70);
        s.spec.DetailResult = "<never applied/>";
        std::string error;
        ASSERT_TRUE(SaveMasterRows<IProdSpecBean>(list, error, c.Result, c.Detail)) << error;
        // A packed empty text is not an empty string, so the two forms differ on the wire; this
        // and the next line tell them apart.
        EXPECT_EQ(s.spec.SentDetailRaw == test::PackedAsSession(""), c.PackedDetail);
        EXPECT_EQ(s.spec.SentDetailRaw.empty(), !c.PackedDetail);
        // With Ignore the id stays null although the bean did answer 70. Only Backfill writes it
        // to the row.
        EXPECT_EQ(!list.cdsMain.FieldByName("COLOR_ID").IsNull(), c.BackFilled);
    }
}

// --- declared windows ------------------------------------------------------------------------

// FocusField finds the control that edits a field whatever its kind, the check box included,
// and a lookup combo by the key field it writes.
TEST(DeclaredWindow, FocusFieldReachesEveryDataAwareControl) {
    TZoClientDataSet types;
    types.AddDecimalField("TYPE_ID", 4, 0);
    types.AddStringField("TYPE_NAME", 20);
    types.CreateDataSet();
    class TForm : public TAncestorForm {
    public:
        explicit TForm(TZoClientDataSet& types) {
            cds.AddStringField("NUM", 6);
            cds.AddStringField("KIND", 2);
            cds.AddStringField("NOTE", 50);
            cds.AddStringField("ACTIVE", 1);
            cds.AddDecimalField("TYPE_ID", 4, 0);
            // TYPE_NAME is looked up in types through TYPE_ID, so the combo shows the name while
            // the value it writes goes to TYPE_ID.
            cds.AddLookupField("TYPE_NAME", 20, types, "TYPE_ID", "TYPE_ID", "TYPE_NAME");
            cds.CreateDataSet();
            // Registered before the definition is loaded, because the controls there refer to the
            // data source by the name dts.
            RegisterDataSource("dts", &dts);
            LoadDefinition(R"json({"caption": "测试", "controls": [
                {"name": "edtNum", "kind": "dbedit", "field": "NUM", "dataSource": "dts"},
                {"name": "cmbKind", "kind": "dbcombo", "field": "KIND", "dataSource": "dts"},
                {"name": "memNote", "kind": "memo", "field": "NOTE", "dataSource": "dts"},
                {"name": "chkActive", "kind": "check", "label": "有效", "field": "ACTIVE",
                 "dataSource": "dts"},
                {"name": "cmbType", "kind": "lookupcombo", "field": "TYPE_NAME",
                 "dataSource": "dts"}]})json");
        }
        // Declared ahead of the data source, which takes its address.
        TZoClientDataSet cds;
        TZoDataSource dts{&cds};
    } form(types);
    // "kind" in small letters must find the KIND field, so names match without regard to case.
    // TYPE_ID and TYPE_NAME both lead to the one lookup combo.
    const std::pair<const char*, const char*> cases[] = {
        {"NUM", "edtNum"},       {"kind", "cmbKind"},    {"NOTE", "memNote"},
        {"ACTIVE", "chkActive"}, {"TYPE_ID", "cmbType"}, {"TYPE_NAME", "cmbType"},
    };
    for (const auto& [field, control] : cases) {
        SCOPED_TRACE(field);
        // Moves the focus back to edtNum first. A field that finds no control then leaves it there
        // and fails, where otherwise the last case's focus could hide the miss.
        form.FocusField(form.cds, "NUM");  // from somewhere else
        form.FocusField(form.cds, field);
        EXPECT_EQ(form.FocusedControl(), control);
    }
    // A field of another dataset with the same name is not this one's.
    TZoClientDataSet other;
    other.AddStringField("ACTIVE", 1);
    other.CreateDataSet();
    form.FocusField(form.cds, "NUM");
    // The name fits chkActive, but the dataset is not the one it edits, so the focus has to stay
    // on edtNum.
    form.FocusField(other, "ACTIVE");
    EXPECT_EQ(form.FocusedControl(), "edtNum");
}

// The control names here are what the leaf declarations refer to; a leaf naming any other control
// is refused.
constexpr const char* kColorQueryDef = R"json({"caption": "颜色查询", "controls": [
    {"name": "edtNum", "kind": "edit", "label": "编号(&N)："},
    {"name": "edtName", "kind": "edit", "label": "名称(&M)："}]})json";

class TColorQuery : public TDeclaredQueryForm {
public:
    // The leaves are handed over at construction, together with the table they are checked
    // against, so a mismatch shows before the dialog can be used.
    explicit TColorQuery(std::vector<QueryLeafDecl> leaves)
        : TDeclaredQueryForm(nullptr, kColorQueryDef, Fields::ProdColor, std::move(leaves)) {}
};

// A declared query dialog adds its leaves in order, and refuses to be made when its leaves and
// the table's Queryable fields disagree.
TEST(DeclaredWindow, QueryDialogLeavesAreTheTablesQueryableFields) {
    TColorQuery q({{"edtNum", "COLOR_NUM", kOpEqual}, {"edtName", "COLOR_NAME", kOpContains}});
    q.FindControl<QLineEdit>("edtNum")->setText(" BK ");
    q.FindControl<QLineEdit>("edtName")->setText("\u3000黑\u3000");
    // Called directly, so the leaves are built without running the dialog or clicking its query
    // button.
    q.BuildConditions();
    EXPECT_EQ(LeavesOf(q.ConditionTree),
              (std::vector<Leaf>{{"COLOR_NUM", "S", kOpEqual, "BK"},
                                 {"COLOR_NAME", "S", kOpContains, "黑"}}));
    // Declared leaves write the trimmed text back into the box too.
    EXPECT_EQ(q.FindControl<QLineEdit>("edtNum")->text(), "BK");

    const std::vector<QueryLeafDecl> wrong[] = {
        {{"edtNum", "COLOR_NUM", kOpEqual}},                                       // name left out
        {{"edtNum", "COLOR_NUM", kOpEqual}, {"edtName", "RGB_VAL", kOpEqual}},     // not queryable
        {{"edtNum", "COLOR_NUM", kOpEqual}, {"edtNone", "COLOR_NAME", kOpEqual}},  // no control
    };
    // Braces matter here: TColorQuery(leaves) as a statement would declare a variable called
    // leaves and not pass the list. A std::logic_error marks a mistake in the declaration, not
    // something the person entered.
    for (const auto& leaves : wrong) EXPECT_THROW(TColorQuery{leaves}, std::logic_error);
}

// The kit's own list joins the window contracts.
class KitListOnFake : public test::TWindowUnderContract {
public:
    // The answer is set at construction, so the very first Read already finds three rows.
    KitListOnFake() { s.color.ListXml = ColorXml(test::ThreeColors()); }
    void Read() override { list.LoadData(); }
    TZoClientDataSet& Rows() override { return list.cdsMain; }
    // Edits the current row, so it needs a Read beforehand; the Post is what puts the change into
    // the log.
    void Change() override {
        list.cdsMain.Edit();
        list.cdsMain.FieldByName("COLOR_NAME").SetAsString("改");
        list.cdsMain.Post();
    }
    bool SaveData(std::string& errorText) override { return list.SaveData(errorText); }
    int BeanCalls() override { return s.color.Calls; }
    // Holds for every later save until Succeed is set again, so a contract should refuse only
    // after the calls it wants to succeed.
    void Refuse() override { s.color.Succeed = false; }
    std::vector<TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "测试列表"; }
    std::string RefusalText() override { return s.color.Error; }

    // Declared before the list, so the session with its beans exists first and outlasts the window
    // that calls them.
    KitSession s;
    TKitList list;
};

}  // namespace
}  // namespace zo

namespace zo::test {
// The factory makes a new window with its own session on each call, so no rows, scripts or counts
// pass from one such window to another.
ZO_WINDOW_CONTRACTS(KitList, [] { return std::make_unique<zo::KitListOnFake>(); });
}  // namespace zo::test
