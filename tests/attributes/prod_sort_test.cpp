// The product sort list against the real bean server on a temporary database: the property
// codes behind the lookup column, the query dialog, the row checks, privileges and saves.
#include "attributes/prod_sort_browse_form.h"
#include "attributes/prod_sort_query_form.h"
#include "host/contracts/constants.h"
#include "host/data/condition.h"
#include "host/forms/advanced_query.h"
#include "host/forms/grid_delegate.h"
#include "host/session/glibres.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"
#include "tests/common/window_contracts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::test::TRealServer;

using zo::Value;

// Property codes as the host keeps them; SORT_NO puts 02 before 01.
void StoreProperties(TRealServer& env) {
    // The Class_SatType row reuses code 01 under another class, so a lookup that ignored
    // CODE_CLASS would show one entry too many in the expected lists.
    env.Exec(
        "INSERT INTO SYS_CODE(CODE_CLASS, CODE, DESCRIPTION, SORT_NO) VALUES "
        "('Class_ProdProp', '01', '男装', 2), ('Class_ProdProp', '02', '女装', 1), "
        "('Class_SatType', '01', '通用配码', 1)");
}

// A stored sort; prop std::nullopt stores NULL.
void StoreSort(TRealServer& env, const std::string& num, const std::string& desc,
               std::optional<std::string> prop) {
    // Writes straight to the table, past the form's row checks, so a test can start from values
    // such as the unknown code "99". An empty string and std::nullopt stay different here: the
    // first is stored as '', the second as NULL.
    env.Db()
        .Prepare("INSERT INTO PROD_SORT(PROD_SORT_NUM, DESCRIPTION, PROD_PROP) VALUES (?, ?, ?)")
        .Bind(1, num)
        .Bind(2, desc)
        .BindValue(3, prop ? Value(*prop) : Value())
        .Step();
}

// Returns the values in dataset order, so comparing the result checks the order of the rows as
// well as their content. An empty dataset gives an empty vector.
std::vector<std::string> Column(zo::TZoClientDataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    int f = ds.FieldByName(field).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.ValueAt(r, f).AsString());
    return out;
}

// Fixture around one list window. A test stores its sorts first and then calls OpenList; rows
// stored after that need a LoadData before the window can show them.
class ProdSortTest : public ::testing::Test {
protected:
    ProdSortTest() { StoreProperties(env); }
    // Runs before the fixture's members are destroyed, so the form closes while the server and the
    // seam still exist.
    void TearDown() override { form.reset(); }

    // Cell and RowOf dereference the form, so this has to come before them. The returned reference
    // is valid until the form is replaced or reset.
    TProdSortBrowseForm& OpenList() {
        form = std::make_unique<TProdSortBrowseForm>(nullptr);
        form->Open();
        return *form;
    }
    // What the grid shows in a column of a row.
    std::string Cell(int row, const std::string& field) {
        // Goes through the grid model with DisplayRole rather than the dataset, so the text
        // checked is the looked-up description and not the stored code.
        auto* model = form->grdMain->Model();
        return model->data(model->index(row, form->grdMain->ColumnOfField(field)), Qt::DisplayRole)
            .toString()
            .toStdString();
    }
    // Moves the current record to the sort as a side effect. RecNo counts from 1 and grid rows
    // from 0, hence the minus one. A sort that is not found fails the test but does not stop it,
    // and the row returned is then just that of the current record.
    int RowOf(const std::string& num) {
        EXPECT_TRUE(form->cdsMain.Locate("PROD_SORT_NUM", {Value(num)})) << num;
        return form->cdsMain.RecNo() - 1;
    }
    // What the server holds for a sort's property: "<null>" for NULL.
    std::string StoredProp(const std::string& num) {
        // Asks the database and not the dataset, so NULL and '' can be told apart after a save.
        // "<missing>" means there is no such sort at all, which no expected value can match by
        // accident.
        auto st = env.Db().Prepare("SELECT PROD_PROP FROM PROD_SORT WHERE PROD_SORT_NUM = ?");
        st.Bind(1, num);
        if (!st.Step()) return "<missing>";
        return st.IsNull(0) ? "<null>" : st.Text(0);
    }

    // The order of these three matters: members are destroyed in reverse, so the form goes before
    // the seam and the server it works with.
    TRealServer env;
    zo::test::TFakeSeamScope seam;
    std::unique_ptr<TProdSortBrowseForm> form;
};

// ---------------------------------------------------------------------------------------------
// The window and its property codes

TEST_F(ProdSortTest, ShowsCodeDescriptionAndPropertyByItsDescription) {
    auto& list = OpenList();
    EXPECT_EQ(list.windowTitle().toStdString(), "商品类别管理");
    EXPECT_EQ(list.HelpContext, 503010001);
    EXPECT_EQ(list.grdMain->LayoutID, "50301000101");
    std::vector<std::pair<std::string, int>> columns;
    for (const auto& c : list.grdMain->Columns()) columns.emplace_back(c.Def.Field, c.Def.Width);
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{
                           {"PROD_SORT_NUM", 80}, {"DESCRIPTION", 250}, {"PROD_PROP_DESC", 120}}));
    // Either an absent or a hidden button will do. isHidden is asked because isVisible is also
    // false for a button whose window is simply not on screen.
    for (const char* hidden : {"btnDetail", "btnFunctions", "btnSep4"}) {
        QWidget* b = list.FindToolButton(hidden);
        EXPECT_TRUE(b == nullptr || b->isHidden()) << hidden;
    }
    EXPECT_EQ(list.cdsMain.KeyFields, "PROD_SORT_NUM");
    // The codes of the property class only, in their order, after one empty entry.
    EXPECT_EQ(Column(list.cdsProp, "CODE"), (std::vector<std::string>{"", "02", "01"}));
    EXPECT_EQ(Column(list.cdsProp, "DESCRIPTION"), (std::vector<std::string>{"", "女装", "男装"}));
    // The blank entry does not come from SYS_CODE, yet it must not count as a pending edit of the
    // code list.
    EXPECT_EQ(list.cdsProp.ChangeCount(), 0);
}

TEST_F(ProdSortTest, APropertyCellShowsTheDescriptionOfItsCodeOrNothing) {
    StoreSort(env, "A", "有属性", "01");
    StoreSort(env, "B", "空属性", "");
    StoreSort(env, "C", "无属性", std::nullopt);
    StoreSort(env, "D", "未知属性", "99");
    OpenList();
    const std::pair<const char*, const char*> cases[] = {
        {"A", "男装"}, {"B", ""}, {"C", ""}, {"D", ""}};
    // The row is looked up by its number, so the test does not depend on the order in which the
    // list returns the sorts.
    for (const auto& [num, shown] : cases)
        EXPECT_EQ(Cell(RowOf(num), "PROD_PROP_DESC"), shown) << num;
}

TEST_F(ProdSortTest, ThePickListOffersOneBlankThenEveryDescription) {
    StoreSort(env, "A", "衬衫", "01");
    auto& list = OpenList();
    auto* model = list.grdMain->Model();
    // Row 0 is the single sort stored above.
    QModelIndex cell = model->index(0, list.grdMain->ColumnOfField("PROD_PROP_DESC"));
    QWidget parent;
    // The delegate is asked for its editor directly, without starting an edit in the grid. The
    // parent is declared before the editor so that the editor is deleted first; the other way
    // round the parent would delete its child and the unique_ptr would delete it again.
    std::unique_ptr<QWidget> editor(
        list.grdMain->itemDelegate()->createEditor(&parent, QStyleOptionViewItem(), cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"", "女装", "男装"}));
}

// Follows one pick through three places: the table before, the row after the pick, the table after
// the save. In OneToAnother, 02 is stored, 男装 is picked, the row then holds 01 and so does the
// server.
struct PickCase {
    const char* name;
    std::optional<std::string> stored;  // PROD_PROP before
    const char* picked;                 // the description chosen in the cell
    const char* code;                   // PROD_PROP in the row afterwards, "" null
    const char* onServer;               // what the save stores
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }
class ProdSortPick : public ProdSortTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(ProdSortPick, PickingADescriptionWritesItsCodeAndTheSaveStoresIt) {
    const PickCase& c = GetParam();
    StoreSort(env, "A", "衬衫", c.stored);
    auto& list = OpenList();
    auto* model = list.grdMain->Model();
    const int col = list.grdMain->ColumnOfField("PROD_PROP_DESC");
    // The model is given the description, as the pick list shows it, and has to turn it into the
    // code itself.
    ASSERT_TRUE(model->setData(model->index(0, col), QString::fromUtf8(c.picked), Qt::EditRole));
    zo::TZoField& prop = list.cdsMain.FieldByName("PROD_PROP");
    // The blank entry is no property: NULL, as rows never given one hold, never ''.
    EXPECT_EQ(prop.IsNull(), !*c.code);
    // For the blank cases this expects "", which alone would not tell NULL from an empty string;
    // the IsNull check before it does.
    EXPECT_EQ(prop.AsString(), c.code);
    EXPECT_EQ(Cell(0, "PROD_PROP_DESC"), c.picked);
    ASSERT_TRUE(list.Save());
    EXPECT_TRUE(seam->Messages.empty());
    EXPECT_EQ(StoredProp("A"), c.onServer);
}

// In BlankOverAnUnknownCode the cell already shows nothing, because 99 has no description. Picking
// the blank leaves the shown text as it was but must still clear the code, so a pick cannot be
// skipped just because the text is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Picks, ProdSortPick,
    ::testing::Values(PickCase{"NoneToOne", std::nullopt, "女装", "02", "02"},
                      PickCase{"OneToAnother", std::string("02"), "男装", "01", "01"},
                      PickCase{"BlankClearsIt", std::string("01"), "", "", "<null>"},
                      PickCase{"BlankOverAnUnknownCode", std::string("99"), "", "", "<null>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProdSortTest, TheAdvancedQueryOffersThePropertyByDescription) {
    auto& list = OpenList();
    std::vector<std::tuple<std::string, std::string, std::string>> items;
    for (auto* i : list.ConditionItemList())
        items.emplace_back(i->FieldName(), i->DisplayLabel(), i->TypeCode());
    EXPECT_EQ(items, (std::vector<std::tuple<std::string, std::string, std::string>>{
                         {"PROD_SORT_NUM", "类别编号", "S"},
                         {"DESCRIPTION", "类别描述", "S"},
                         {"PROD_PROP", "商品属性", "S"}}));
    // The property is the last of the three items compared above.
    zo::TZoConditionItem* prop = list.ConditionItemList().back();
    // Compares addresses: the condition must use the window's own code list, not a copy of it.
    EXPECT_EQ(prop->LookupDataSet(), &list.cdsProp);
    EXPECT_EQ(prop->KeyField(), "CODE");
    EXPECT_EQ(prop->ResultField(), "DESCRIPTION");
    std::vector<std::string> sorts;
    for (const auto& s : list.SortItemList()) sorts.push_back(s.FieldName);
    EXPECT_EQ(sorts, (std::vector<std::string>{"PROD_SORT_NUM", "DESCRIPTION", "PROD_PROP"}));

    // Its value list: one blank (no condition), then every property by its description.
    std::vector<std::unique_ptr<zo::TZoConditionItem>> storage;
    // The storage vector is declared before the dialog and so outlives it, which keeps any items
    // it owns valid while the dialog uses them.
    zo::TZoAdvancedQueryDialog dlg(nullptr, zo::TZoAdvancedQueryDialog::OfferedItems(list, storage),
                                   {}, {});
    const int row = dlg.AddCondition("PROD_PROP", "=", "");
    // Column 2 of the condition table holds the value editor, a combo box for a field with a
    // lookup.
    auto* values = qobject_cast<QComboBox*>(dlg.ConditionTable()->cellWidget(row, 2));
    ASSERT_NE(values, nullptr);
    std::vector<std::pair<std::string, std::string>> offered;
    // Each entry carries two values: the text is the description the user reads, the item data is
    // the code for the condition.
    for (int i = 0; i < values->count(); ++i)
        offered.emplace_back(values->itemText(i).toStdString(),
                             values->itemData(i).toString().toStdString());
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::string>>{
                           {"", ""}, {"女装", "02"}, {"男装", "01"}}));

    // The code the advanced query puts into the condition narrows the list on the server.
    StoreSort(env, "A", "衬衫", "01");
    // Both sorts are stored after the window was opened, so only the LoadData below can bring them
    // in.
    StoreSort(env, "B", "连衣裙", "02");
    zo::TZoConditionTree tree;
    // With PROD_PROP = 02 as the only condition, A (01) drops out and B (02) remains.
    auto leaf = std::make_unique<zo::TZoConditionLeafNode>("PROD_PROP", "S", "=");
    leaf->SetAsString(1, "02");
    tree.AddChild(tree.GetRoot(), std::move(leaf));
    list.ConditionTable.Conditions() = std::move(tree);
    list.LoadData();
    EXPECT_EQ(Column(list.cdsMain, "PROD_SORT_NUM"), (std::vector<std::string>{"B"}));
}

TEST_F(ProdSortTest, WithoutThePropertyCodesTheWindowDoesNotOpen) {
    // A session the server no longer knows: the code list cannot be fetched.
    env.session.Logout();
    TProdSortBrowseForm list(nullptr);
    // The form is driven step by step here instead of through Open, so that the exception from
    // PrepareData reaches the test.
    list.GetPrivileges();
    try {
        list.PrepareData();
        // FAIL returns from the test at once, so the checks after the try block run only when the
        // exception was thrown.
        FAIL() << "prepared without property codes";
    } catch (const zo::TUserException& e) {
        EXPECT_EQ(e.Caption(), "商品类别管理");
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    // The failure has to come early: no condition items have been built and the sort bean has not
    // been asked for.
    EXPECT_TRUE(list.ConditionItemList().empty());
    EXPECT_EQ(env.Calls("TProdSortBean"), 0);
}

// ---------------------------------------------------------------------------------------------
// Query dialog

struct QueryCase {
    const char* name;
    const char* typedNum;
    const char* typedDesc;
    const char* numAfter;  // the edits once the query was built
    const char* descAfter;
    // Compared in order, so a case with both edits filled also fixes that the code comes before
    // the description.
    std::vector<std::tuple<std::string, std::string, std::string>> leaves;  // field, op, value
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
// Not based on ProdSortTest: building the conditions needs neither a server nor an open list.
class ProdSortQueryLeaves : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ProdSortQueryLeaves, TrimsWritesBackAndAddsOneLeafPerFilledEdit) {
    const QueryCase& c = GetParam();
    TProdSortQueryForm query(nullptr);
    // The code is typed key by key, as a user would enter it. The description is inserted whole,
    // because QTest's key clicks go through Latin-1 characters and Chinese text does not fit them.
    QTest::keyClicks(query.edtProdSortNum, QString::fromUtf8(c.typedNum));
    query.edtDescription->insert(QString::fromUtf8(c.typedDesc));
    query.BuildConditions();
    EXPECT_EQ(query.edtProdSortNum->text().toStdString(), c.numAfter);
    EXPECT_EQ(query.edtDescription->text().toStdString(), c.descAfter);
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (const auto& node : query.ConditionTree.GetRoot()->Children()) {
        // A child that is not a leaf, such as a nested group, gives a null pointer here and ends
        // the test.
        auto* leaf = dynamic_cast<const zo::TZoConditionLeafNode*>(node.get());
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->TypeCode(), "S");
        got.emplace_back(leaf->FieldName(), leaf->Operator(), leaf->Values().at(0).AsString());
    }
    EXPECT_EQ(got, c.leaves);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ProdSortQueryLeaves,
    ::testing::Values(
        QueryCase{"BothBlank", "  ", " ", "", "", {}},
        QueryCase{"CodeUpperCasedAsTyped", " tx ", "", "TX", "", {{"PROD_SORT_NUM", "=", "TX"}}},
        QueryCase{"DescriptionTrimmedAndContains",
                  "",
                  "  童装 T恤\u3000",
                  "",
                  "童装 T恤",
                  {{"DESCRIPTION", "LK", "童装 T恤"}}},
        QueryCase{"CodeFirstThenDescription",
                  "cs",
                  "衫",
                  "CS",
                  "衫",
                  {{"PROD_SORT_NUM", "=", "CS"}, {"DESCRIPTION", "LK", "衫"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProdSortQueryForm, IsTheSortQueryWithTheCodeFocusedFirst) {
    TProdSortQueryForm query(nullptr);
    EXPECT_EQ(query.windowTitle().toStdString(), "商品类别查询条件");
    EXPECT_EQ(query.HelpContext, 503010001);
    EXPECT_EQ(query.Definition().FirstFocus, "edtProdSortNum");
    // The ampersand marks the next letter as the Alt shortcut of the label, so it is part of the
    // text compared.
    EXPECT_EQ(query.LabelOf("edtProdSortNum")->text().toStdString(), "类别编号(&N)：");
    EXPECT_EQ(query.LabelOf("edtDescription")->text().toStdString(), "类别描述(&D)：");
}

TEST_F(ProdSortTest, TheQueryDialogNarrowsTheListOnTheServer) {
    StoreSort(env, "TX", "T恤", "01");
    StoreSort(env, "TZTX", "童装T恤", "02");
    StoreSort(env, "CS", "衬衫", std::nullopt);
    auto& list = OpenList();
    // The code is matched whole, so "tx" finds TX but not TZTX; the description is matched as a
    // part, so "T恤" also finds 童装T恤. Both together must hold: CS is a 衬衫, so "cs" with "T恤" finds
    // nothing. With both empty the full list returns, in code order rather than the order of
    // storing.
    const std::tuple<const char*, const char*, std::vector<std::string>> cases[] = {
        {"tx", "", {"TX"}},
        {"", " T恤 ", {"TX", "TZTX"}},
        {"cs", "T恤", {}},
        {"", "", {"CS", "TX", "TZTX"}}};
    for (const auto& [num, desc, expected] : cases) {
        // Queued before RunQuery, which opens the dialog that this function then answers. It
        // captures the loop's variables by reference, so it has to be used up within the same
        // pass.
        seam->Modals.push_back([&](QDialog& d) {
            auto& q = dynamic_cast<TProdSortQueryForm&>(d);
            // Both edits are cleared first, so a case does not depend on what the dialog starts
            // with.
            q.edtProdSortNum->clear();
            q.edtDescription->clear();
            QTest::keyClicks(q.edtProdSortNum, num);
            q.edtDescription->insert(QString::fromUtf8(desc));
            q.Query();
        });
        list.RunQuery();
        EXPECT_EQ(Column(list.cdsMain, "PROD_SORT_NUM"), expected) << num << "/" << desc;
    }
    EXPECT_TRUE(seam->Messages.empty());
}

// ---------------------------------------------------------------------------------------------
// Row checks and saves

struct PostCase {
    const char* name;
    const char* num;
    const char* desc;
    const char* refusedFor;  // display name in the message, "" accepted
};
void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }
class ProdSortRowChecks : public ProdSortTest, public ::testing::WithParamInterface<PostCase> {};

// An accepted row ends the test early; a refused one must name the missing field, stay in insert
// state and have that field selected in the grid.
TEST_P(ProdSortRowChecks, RequiresTheCodeThenTheDescriptionButNoProperty) {
    const PostCase& c = GetParam();
    auto& list = OpenList();
    auto& ds = list.cdsMain;
    ds.Append();
    // An empty value is left unset rather than written as "", so the check meets a field nobody
    // has touched.
    if (*c.num) ds.FieldByName("PROD_SORT_NUM").SetText(c.num);
    if (*c.desc) ds.FieldByName("DESCRIPTION").SetText(c.desc);
    if (!*c.refusedFor) {
        ds.Post();
        EXPECT_TRUE(ds.FieldByName("PROD_PROP").IsNull());
        return;
    }
    try {
        ds.Post();
        FAIL() << "post accepted";
    } catch (const zo::TUserException& e) {
        EXPECT_EQ(std::string(e.what()), zo::Glibres::FieldValueIsRequired(c.refusedFor));
        EXPECT_EQ(e.Caption(), "商品类别管理");
    }
    // The refused row is kept open, so what was typed is not lost and can be completed.
    EXPECT_EQ(ds.State(), zo::DataSetState::Insert);
    ASSERT_NE(list.grdMain->SelectedField(), nullptr);
    EXPECT_EQ(list.grdMain->SelectedField()->FieldName(),
              std::string(c.refusedFor) == "类别编号" ? "PROD_SORT_NUM" : "DESCRIPTION");
}

// NeitherReportsTheCodeOnly fixes the order of the checks: with both fields missing, only the code
// is reported.
INSTANTIATE_TEST_SUITE_P(Rows, ProdSortRowChecks,
                         ::testing::Values(PostCase{"NeitherReportsTheCodeOnly", "", "",
                                                    "类别编号"},
                                           PostCase{"DescriptionOnly", "", "衬衫", "类别编号"},
                                           PostCase{"CodeOnly", "CS", "", "类别描述"},
                                           PostCase{"BothWithoutProperty", "CS", "衬衫", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProdSortTest, NewSortsWithAndWithoutPropertyAreSavedWithTheirIds) {
    auto& list = OpenList();
    auto* model = list.grdMain->Model();
    // A nullptr property means the cell is never touched, unlike picking the blank entry.
    const std::tuple<const char*, const char*, const char*> rows[] = {{"ks", "卫衣", "女装"},
                                                                      {"mz", "帽子", nullptr}};
    for (const auto& [num, desc, prop] : rows) {
        list.InsertRow();
        list.cdsMain.FieldByName("PROD_SORT_NUM").SetText(num);
        list.cdsMain.FieldByName("DESCRIPTION").SetText(desc);
        // The row is posted before the property is picked, so the pick is a cell edit on a row
        // already in the list, found through RecNo.
        list.cdsMain.Post();
        if (prop) {
            ASSERT_TRUE(model->setData(model->index(list.cdsMain.RecNo() - 1,
                                                    list.grdMain->ColumnOfField("PROD_PROP_DESC")),
                                       QString::fromUtf8(prop), Qt::EditRole));
        }
    }
    // One save carries both new rows.
    ASSERT_TRUE(list.Save());
    EXPECT_TRUE(seam->Messages.empty());
    EXPECT_EQ(list.cdsMain.ChangeCount(), 0);
    // Typed as "ks" and "mz", found as KS and MZ. The ids are checked in the same window, so the
    // save itself must leave them in the client's rows.
    for (const char* num : {"KS", "MZ"}) {
        ASSERT_TRUE(list.cdsMain.Locate("PROD_SORT_NUM", {Value(num)})) << "codes are upper-cased";
        EXPECT_FALSE(list.cdsMain.FieldByName("PROD_SORT_ID").IsNull()) << num;
    }
    EXPECT_EQ(StoredProp("KS"), "02");
    EXPECT_EQ(StoredProp("MZ"), "<null>");

    // A fresh read shows what was saved, the property by its description.
    form = std::make_unique<TProdSortBrowseForm>(nullptr);
    // The first form is gone at this point and the reference named list with it; only form may be
    // used from here on.
    form->Open();
    EXPECT_EQ(Column(form->cdsMain, "PROD_SORT_NUM"), (std::vector<std::string>{"KS", "MZ"}));
    EXPECT_EQ(Cell(RowOf("KS"), "PROD_PROP_DESC"), "女装");
    EXPECT_EQ(Cell(RowOf("MZ"), "PROD_PROP_DESC"), "");
}

// The three contracts of every window, against the server (which refuses once the user's
// rights are taken away).
class SortListOnServer : public zo::test::TWindowUnderContract {
public:
    SortListOnServer() {
        StoreProperties(env);
        StoreSort(env, "TX", "T恤", "01");
        StoreSort(env, "CS", "衬衫", std::nullopt);
        list.GetPrivileges();
        list.PrepareData();
    }
    void Read() override { list.LoadData(); }
    zo::TZoClientDataSet& Rows() override { return list.cdsMain; }
    // Leaves exactly one new row pending. Both required fields are filled, since otherwise the row
    // check would refuse the post and there would be nothing to save.
    void Change() override {
        list.cdsMain.Append();
        list.cdsMain.FieldByName("PROD_SORT_NUM").SetAsString("XK");
        list.cdsMain.FieldByName("DESCRIPTION").SetAsString("西裤");
        list.cdsMain.Post();
    }
    bool SaveData(std::string& errorText) override { return list.SaveData(errorText); }
    int BeanCalls() override { return env.Calls("TProdSortBean"); }
    // Takes the rights away on the server after the constructor has already fetched them for the
    // window, so the refusal has to come from the server and not from the client's own check.
    void Refuse() override {
        env.Revoke(zo::Constants::Priv_ViewProdSort);
        env.Revoke(zo::Constants::Priv_ModifyProdSort);
    }
    std::vector<zo::TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "商品类别管理"; }

    // The server must be declared before the form: it is then built first and destroyed last,
    // around the form's whole life.
    TRealServer env;
    TProdSortBrowseForm list{nullptr};
};

}  // namespace
}  // namespace prodbase::testing

namespace zo::test {
// Each call of the lambda builds a new server and window, so revoked rights and added rows do not
// carry over from one instance to the next.
ZO_WINDOW_CONTRACTS(ProdSortList,
                    [] { return std::make_unique<prodbase::testing::SortListOnServer>(); });
}  // namespace zo::test
