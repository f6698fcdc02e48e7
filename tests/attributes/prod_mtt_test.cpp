// The material and process type windows against the real bean server on a temporary database,
// with every call of the type bean recorded on its way: the list without a query, its
// privileges and its save of deletions, the detail window's line actions, row checks and
// saves, the window opened by a type id, and STATUS kept through every save.
#include "attributes/prod_mtt_browse_form.h"
#include "attributes/prod_mtt_detail_form.h"
#include "host/contracts/beans.h"
#include "host/contracts/constants.h"
#include "host/data/pack.h"
#include "host/session/glibres.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"
#include "tests/common/window_contracts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::test::TRealServer;

using zo::BStr;
using zo::Value;

// What reached the type bean's GetByID (the shared recording knows the common calls).
struct ByIdCalls {
    // One entry for each GetByID a window makes, in order, failed lookups included. The bean's own
    // extra lookup of type 1 goes straight to the inner server and adds no entry.
    std::vector<std::tuple<std::int32_t, std::int32_t>> Calls;  // id, third argument
    // GetByID answers true with no row for an unknown id (as a server may), instead of false.
    bool EmptyForUnknownId = false;
};

// The server's type bean with every call recorded.
class RecordingMttBean : public zo::test::TPassThroughMasterDetailBean<zo::IProdMttBean> {
public:
    // Both the script and byId are kept by reference, so whoever creates the bean must keep them
    // alive while windows call it.
    RecordingMttBean(zo::ZoIntf<zo::IProdMttBean> inner, zo::test::TBeanScript& s, ByIdCalls& byId)
        : TPassThroughMasterDetailBean(std::move(inner), s), byId_(byId) {}
    // Counts and records the call before passing it on, so a lookup that finds nothing is still
    // seen. With EmptyForUnknownId set, an unknown id such as 99 goes through a second lookup for
    // type 1, whose packet is emptied and returned as a success. That path needs type 1 in the
    // database; without it the answer is false again.
    bool GetByID(const BStr& S, std::int32_t id, std::int32_t reserved, BStr& D, BStr& E) override {
        ++s_.Calls;
        byId_.Calls.emplace_back(id, reserved);
        const bool found = inner_->GetByID(S, id, reserved, D, E);
        if (found || !byId_.EmptyForUnknownId) return found;
        // The packet of a stored type, without its row.
        if (!inner_->GetByID(S, 1, reserved, D, E)) return false;
        // Emptying a real packet keeps its field definitions, so the window receives a dataset
        // with the proper columns and zero rows, not a blank string.
        zo::TZoClientDataSet rows;
        rows.SetXMLData(zo::ZoUnpack(D));
        rows.EmptyDataSet();
        D = zo::ZoPack(rows.GetXMLData(), 0);
        return true;
    }

private:
    ByIdCalls& byId_;
};

// Two types with items, one without; the STATUS values differ so that a save that nulls or
// swaps them shows.
void StoreTypes(TRealServer& env) {
    // REMARKS covers a text, a NULL and an empty text, and STATUS covers two values and a NULL.
    // Tests refer to these ids and numbers directly, so changing a row here means checking their
    // expectations too.
    env.Exec(
        "INSERT INTO PROD_MTT(MTT_TYPE_ID, MTT_TYPE_NUM, MTT_TYPE_NAME, STATUS, REMARKS) VALUES "
        "(1, '001', '面料', 'A', '主面料与里料'), (2, '002', '辅料', 'B', NULL), "
        "(3, '003', '工艺', NULL, '')");
    // Item 2 has status C while its type has A, so a save that copied the type's status onto its
    // items would be caught.
    env.Exec(
        "INSERT INTO PROD_MTT_DTL(MTT_ID, MTT_TYPE_ID, MTT_NUM, MTT_NAME, STATUS, REMARKS) VALUES "
        "(1, 1, 'F001', '纯棉平纹布', 'A', '40支'), (2, 1, 'F002', '牛仔布', 'C', ''), "
        "(3, 2, 'A001', '树脂纽扣', 'B', '四眼')");
}

// Reads a field from every row, by row number and in dataset order, so a comparison with a list of
// values checks the order and the row count as well.
std::vector<std::string> Column(zo::TZoClientDataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    int f = ds.FieldByName(field).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.ValueAt(r, f).AsString());
    return out;
}

// Types a value into a cell of the item grid: through the grid's model on a stored row, through
// the field's text (where the grid's editor ends) on a row being appended.
void TypeCell(TProdMttDetailForm& form, const std::string& field, const char* text) {
    // A row still in the Insert state takes its text from the field directly. On any other state
    // the helper goes through the grid's model, which needs the cursor to stand on the row to
    // change.
    if (form.cdsDetail.State() == zo::DataSetState::Insert) {
        form.cdsDetail.FieldByName(field).SetText(text);
        return;
    }
    auto* model = form.grdDetail->Model();
    const int col = form.grdDetail->ColumnOfField(field);
    // RecNo counts from 1 and model rows from 0: after locating F002, the second item of type 1,
    // RecNo is 2 and the model row is 1.
    const int row = form.cdsDetail.RecNo() - 1;
    // A rejected edit makes setData return false. The assertion then leaves only this helper,
    // marks the test as failed and lets the caller carry on.
    ASSERT_TRUE(model->setData(model->index(row, col), QString::fromUtf8(text), Qt::EditRole));
}

// Replaces an edit's text as a person would (select all, type over it).
void Retype(QLineEdit* edit, const char* text) {
    ASSERT_NE(edit, nullptr);
    // insert replaces the selected text and counts as an edit, while setText would reset the
    // modified flag of the line edit.
    edit->selectAll();
    edit->insert(QString::fromUtf8(text));
}

// GoogleTest builds a new fixture for each test, so every test starts with its own server holding
// the three types and three items, an empty call record and an empty queue of dialog handlers.
class ProdMttTest : public ::testing::Test {
protected:
    ProdMttTest() { StoreTypes(env); }

    // The form lives in the fixture and the returned reference is good until the next OpenList,
    // which replaces it. Rows are read by Open, so whatever a test wants the list to see, such as
    // a revoked right, must be in place before this call.
    TProdMttBrowseForm& OpenList() {
        list = std::make_unique<TProdMttBrowseForm>(nullptr);
        list->Open();
        return *list;
    }
    // One stored value as text, "<null>" for NULL, "<missing>" when the row is gone.
    std::string Stored(const std::string& sql) {
        // Reads the database itself, not a window's dataset, so it proves what was really saved.
        // Only the first column of the first row is looked at, so the query should name a single
        // row.
        auto st = env.Db().Prepare(sql);
        if (!st.Step()) return "<missing>";
        return st.IsNull(0) ? "<null>" : st.Text(0);
    }
    std::vector<std::string> StoredItems(int typeId) {
        // Sorted by number so that the expected lists do not depend on the order of insertion.
        auto st = env.Db().Prepare(
            "SELECT MTT_NUM FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = ? ORDER BY MTT_NUM");
        // Parameters are numbered from 1, while the result columns read below are numbered from 0.
        st.Bind(1, std::int64_t(typeId));
        std::vector<std::string> out;
        while (st.Step()) out.push_back(st.Text(0));
        return out;
    }

    // The order of these members matters: mtt is initialised from env and byId, so both must come
    // before it. The list comes last and is therefore destroyed first, while the server and the
    // seam still exist.
    TRealServer env;
    ByIdCalls byId;
    // Puts the recording bean in front of the server's type bean and keeps the script that counts
    // list reads, detail reads and saves, along with the deltas each save carried.
    zo::test::TBeanScript& mtt = env.Record<RecordingMttBean>(byId);
    // Takes the place of real dialogs. Tests queue a handler in Modals for each window they expect
    // and a button in Answers for each question, always before the call that opens it. An empty
    // Modals afterwards shows that the handler was used.
    zo::test::TFakeSeamScope seam;
    std::unique_ptr<TProdMttBrowseForm> list;
};

// ---------------------------------------------------------------------------------------------
// The list

TEST_F(ProdMttTest, ListsTypesWithoutAQueryAndEditsNoRowInPlace) {
    auto& l = OpenList();
    EXPECT_EQ(l.windowTitle().toStdString(), "商品物料工艺管理");
    EXPECT_EQ(l.HelpContext, 503010007);
    EXPECT_EQ(l.grdMain->LayoutID, "050301000701");
    // Field and width are compared as ordered pairs, so a moved column fails just as a resized one
    // does.
    std::vector<std::pair<std::string, int>> columns;
    for (const auto& c : l.grdMain->Columns()) columns.emplace_back(c.Def.Field, c.Def.Width);
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{
                           {"MTT_TYPE_NUM", 60}, {"MTT_TYPE_NAME", 150}, {"REMARKS", 290}}));
    for (const char* action : {"actSave", "actCancel", "actFunctions", "actFilter"}) {
        ASSERT_NE(l.FindAction(action), nullptr) << action;
        EXPECT_FALSE(l.FindAction(action)->isVisible()) << action;
    }
    for (const char* button :
         {"btnSave", "btnCancel", "btnFunctions", "btnFilter", "btnSep4", "btnSep5"}) {
        QWidget* b = l.FindToolButton(button);
        // The button may be absent or hidden. isHidden asks about the button itself, whereas
        // isVisible would also be false merely because a parent is not shown.
        EXPECT_TRUE(b == nullptr || b->isHidden()) << button;
    }
    EXPECT_EQ(Column(l.cdsMain, "MTT_TYPE_NUM"), (std::vector<std::string>{"001", "002", "003"}));
    // Opening reads the list exactly once; the same count is checked again after RunQuery to prove
    // that no second read took place.
    EXPECT_EQ(mtt.ListCalls, 1);

    // Each field once in the advanced query and the sort, number first.
    std::vector<std::pair<std::string, std::string>> items;
    for (auto* i : l.ConditionItemList()) items.emplace_back(i->FieldName(), i->DisplayLabel());
    EXPECT_EQ(items,
              (std::vector<std::pair<std::string, std::string>>{
                  {"MTT_TYPE_NUM", "物料工艺类别编号"}, {"MTT_TYPE_NAME", "物料工艺类别名称"}}));
    std::vector<std::string> sorts;
    for (const auto& s : l.SortItemList()) sorts.push_back(s.FieldName);
    EXPECT_EQ(sorts, (std::vector<std::string>{"MTT_TYPE_NUM", "MTT_TYPE_NAME"}));

    // The filter action is hidden, and nothing else makes the list ask for a query.
    l.RunQuery();
    EXPECT_TRUE(seam->ModalTitles.empty());
    EXPECT_EQ(l.QueryForm(), nullptr);
    EXPECT_EQ(mtt.ListCalls, 1);

    // Rows are edited only in the detail window.
    auto* model = l.grdMain->Model();
    // One cell of the first row stands for the grid: without the editable flag, no editor can be
    // opened on it.
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
}

// The rights are independent of each other: with modify alone, a window may insert and delete but
// neither view nor browse.
struct PrivilegeCase {
    const char* name;
    bool view, modify;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const PrivilegeCase& c, std::ostream* os) { *os << c.name; }
// Not built on ProdMttTest, because each case needs a server created with its own set of rights.
class ProdMttPrivileges : public ::testing::TestWithParam<PrivilegeCase> {};

TEST_P(ProdMttPrivileges, TheListNeverModifiesInPlaceTheDetailFollowsTheRight) {
    const auto& c = GetParam();
    TRealServer env({c.view ? zo::Constants::Priv_ViewProdMtt : "",
                     c.modify ? zo::Constants::Priv_ModifyProdMtt : ""});
    TProdMttBrowseForm l(nullptr);
    l.GetPrivileges();
    EXPECT_EQ(l.CanView, c.view);
    EXPECT_EQ(l.CanBrowse, c.view);
    EXPECT_EQ(l.CanInsert, c.modify);
    EXPECT_EQ(l.CanDelete, c.modify);
    // The list reports no right to modify even to a user who holds it, since its rows are changed
    // only through the detail window, whose CanModify follows the right.
    EXPECT_FALSE(l.CanModify);
    TProdMttDetailForm d(nullptr);
    d.GetPrivileges();
    EXPECT_EQ(d.CanView, c.view);
    EXPECT_EQ(d.CanBrowse, c.view);
    EXPECT_EQ(d.CanInsert, c.modify);
    EXPECT_EQ(d.CanDelete, c.modify);
    EXPECT_EQ(d.CanModify, c.modify);
}

// All four combinations of the two rights. The lambda turns the case name into part of the test
// name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Grants, ProdMttPrivileges,
                         ::testing::Values(PrivilegeCase{"None", false, false},
                                           PrivilegeCase{"ViewOnly", true, false},
                                           PrivilegeCase{"ModifyOnly", false, true},
                                           PrivilegeCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProdMttTest, DeletingATypeInTheListSavesAtOnceWithABareEmptyDetailDelta) {
    auto& l = OpenList();
    ASSERT_TRUE(l.cdsMain.Locate("MTT_TYPE_NUM", {Value("001")}));
    // Counted before the deletion, because the number goes into the expected question: type 001
    // has two items, so the text must mention 2.
    const size_t items = StoredItems(1).size();
    ASSERT_GT(items, 0u);
    // The answer has to be queued first, as the question is asked inside DeleteRow.
    seam->Answers.push_back(QMessageBox::Yes);
    l.DeleteRow();
    // The text after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(seam->Errors().empty()) << seam->Errors().front().Text.toStdString();
    // The question says that the items go with the type.
    ASSERT_FALSE(seam->Messages.empty());
    EXPECT_EQ(seam->Messages.front().Text.toStdString(),
              "确定要删除当前记录及其 " + std::to_string(items) + " 条明细吗？");
    // No SaveData is called up to here, so this one save comes from DeleteRow itself.
    ASSERT_EQ(mtt.Saves.size(), 1u);
    EXPECT_EQ(mtt.Saves[0].Detail, "") << "the list's detail delta is not packed";
    EXPECT_NE(mtt.Saves[0].Master, "");
    EXPECT_EQ(Stored("SELECT MTT_TYPE_NAME FROM PROD_MTT WHERE MTT_TYPE_ID = 1"), "<missing>");
    EXPECT_TRUE(StoredItems(1).empty()) << "its items go with it";
    EXPECT_EQ(StoredItems(2), (std::vector<std::string>{"A001"}));
    // The accepted deletion has left the change log. Otherwise the SaveData below would send it a
    // second time.
    EXPECT_EQ(l.cdsMain.ChangeCount(), 0);
    EXPECT_EQ(Column(l.cdsMain, "MTT_TYPE_NUM"), (std::vector<std::string>{"002", "003"}));

    // Nothing pending: no call at all.
    std::string error;
    EXPECT_TRUE(l.SaveData(error));
    EXPECT_EQ(mtt.Saves.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The detail window

TEST_F(ProdMttTest, TheDetailWindowIsTheTypeWithItsItems) {
    auto& l = OpenList();
    ASSERT_TRUE(l.cdsMain.Locate("MTT_TYPE_NUM", {Value("001")}));
    // The handler runs inside OpenDetail, while the window is open. It is queued first, and its
    // captures by reference hold because this test function is still running then.
    seam->Modals.push_back([&](QDialog& d) {
        // A cast to a reference throws std::bad_cast if some other window opens, so the wrong form
        // cannot pass unnoticed.
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        EXPECT_EQ(f.windowTitle().toStdString(), "商品物料工艺明细信息");
        EXPECT_EQ(f.grdDetail->LayoutID, "050301000702");
        std::vector<std::pair<std::string, int>> columns;
        for (const auto& c : f.grdDetail->Columns()) columns.emplace_back(c.Def.Field, c.Def.Width);
        EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{
                               {"MTT_NUM", 85}, {"MTT_NAME", 200}, {"REMARKS", 300}}));
        const std::pair<const char*, const char*> labels[] = {{"edtMttTypeNum", "类别编号(&N)："},
                                                              {"edtMttTypeName", "类别名称(&A)："},
                                                              {"edtRemarks", "备注(&M)："}};
        for (const auto& [edit, label] : labels) {
            // Inside a handler a failed ASSERT returns from the handler only; the test goes on
            // after OpenDetail and still ends as failed.
            ASSERT_NE(f.LabelOf(edit), nullptr) << edit;
            EXPECT_EQ(f.LabelOf(edit)->text().toStdString(), label);
        }
        EXPECT_EQ(f.FindControl<QLineEdit>("edtMttTypeName")->text().toStdString(), "面料");
        EXPECT_EQ(f.FindControl<QLineEdit>("edtRemarks")->text().toStdString(), "主面料与里料");
        EXPECT_EQ(f.FindAction("actNewLine")->text().toStdString(), "添加明细(&A)");
        EXPECT_EQ(f.FindAction("actDeleteLine")->text().toStdString(), "删除明细(&D)");
        // The letters in the captions are no more than mnemonics: neither action has a key
        // sequence of its own.
        EXPECT_TRUE(f.FindAction("actNewLine")->shortcut().isEmpty());
        EXPECT_TRUE(f.FindAction("actDeleteLine")->shortcut().isEmpty());
        for (const char* hidden : {"actFunctions", "actPrint"})
            EXPECT_FALSE(f.FindAction(hidden)->isVisible()) << hidden;
        EXPECT_EQ(Column(f.cdsDetail, "MTT_NUM"), (std::vector<std::string>{"F001", "F002"}));
        // The window starts on 001. The first Navigate(2) shows 002 with its single item A001, the
        // second shows 003, which has none, so items left over from the previous type would be
        // noticed.
        f.Navigate(2);
        EXPECT_EQ(Column(f.cdsDetail, "MTT_NUM"), (std::vector<std::string>{"A001"}));
        f.Navigate(2);
        EXPECT_TRUE(f.cdsDetail.IsEmpty());
    });
    l.OpenDetail();
    EXPECT_TRUE(seam->Modals.empty());
    EXPECT_TRUE(seam->Messages.empty());
}

// The label 类别名称(&A) shows the letter of 新增(&A): the letter is the command's.
TEST_F(ProdMttTest, AltAStartsANewTypeThoughTheNameLabelShowsTheSameLetter) {
    auto& l = OpenList();
    ASSERT_TRUE(l.cdsMain.Locate("MTT_TYPE_NUM", {Value("001")}));
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        d.activateWindow();
        // Key events need a focus widget, which the application has only once one of its windows
        // is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        ASSERT_EQ(f.FormStatus, 2);
        ASSERT_EQ(f.LabelOf("edtMttTypeName")->text().toStdString(), "类别名称(&A)：");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        // The command may take effect after the key event has returned, so the status is polled
        // for up to 100 times 10 ms, about a second, and the loop stops as soon as it is 3.
        for (int i = 0; i < 100 && f.FormStatus != 3; ++i) QTest::qWait(10);
        EXPECT_EQ(f.FormStatus, 3);
        EXPECT_TRUE(f.cdsDetail.IsEmpty());
        // If the label's mnemonic had won, the focus would now be in the name edit.
        EXPECT_NE(QApplication::focusWidget(), f.FindControl("edtMttTypeName"));
    });
    l.OpenDetail();
    EXPECT_TRUE(seam->Modals.empty());
}

// In these cases FormStatus is 2 for a stored type, even when the user may not modify it, and 3
// for a new one. The action and read-only expectations therefore depend on the right as well as on
// the status.
struct StatusCase {
    const char* name;
    bool modify;    // the user's modify right
    int typeId;     // the row opened (0: a new type)
    bool readOnly;  // opened read-only (FormStatus 1)
    int formStatus;
    bool newLine, deleteLine, linesReadOnly;
    // Looked at only when newLine is true; in the other cases nothing is appended and this value
    // plays no part.
    bool deleteAfterAppend;  // "删除明细" once a line is being appended
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
class ProdMttStatus : public ProdMttTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ProdMttStatus, LineActionsAndTheItemsReadOnlyStateFollowTheFormStatus) {
    const StatusCase& c = GetParam();
    // Must happen before any window is opened, since the windows take their rights from the
    // server.
    if (!c.modify) env.Revoke(zo::Constants::Priv_ModifyProdMtt);
    auto& l = OpenList();
    if (c.typeId) {
        ASSERT_TRUE(l.cdsMain.Locate("MTT_TYPE_ID", {Value(c.typeId)}));
    }
    bool ran = false;
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        ran = true;
        EXPECT_EQ(f.FormStatus, c.formStatus);
        EXPECT_EQ(f.FindAction("actNewLine")->isEnabled(), c.newLine);
        EXPECT_EQ(f.FindAction("actDeleteLine")->isEnabled(), c.deleteLine);
        EXPECT_EQ(f.cdsDetail.ReadOnly, c.linesReadOnly);
        if (c.newLine) {
            f.FindAction("actNewLine")->trigger();
            // Checked while the new line is still unposted: with type 3 the action stays disabled,
            // with a new type it becomes enabled.
            EXPECT_EQ(f.FindAction("actDeleteLine")->isEnabled(), c.deleteAfterAppend);
        }
    });
    TProdMttDetailForm form(nullptr);
    // Type id 0 in a case means a new type, so it becomes the second argument, and the list's
    // dataset is passed whichever row it stands on.
    form.ShowDetail(l.cdsMain, c.typeId == 0, c.readOnly);
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(
    Status, ProdMttStatus,
    ::testing::Values(
        StatusCase{"ExistingWithItems", true, 1, false, 2, true, true, false, true},
        // On an existing type only posted lines count: the line being appended is left by Escape.
        StatusCase{"ExistingWithoutItems", true, 3, false, 2, true, false, false, false},
        StatusCase{"ExistingViewOnly", false, 1, false, 2, false, false, true, false},
        StatusCase{"NewType", true, 0, false, 3, true, false, false, true},
        StatusCase{"ReadOnlyWindow", true, 1, true, 1, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProdMttTest, ANewTypeWithThreeItemsIsSavedInOneCallAndGetsEveryId) {
    auto& l = OpenList();
    // Collected inside the handler and compared after the window has closed, when its datasets may
    // no longer be there to ask.
    std::int64_t typeId = 0;
    std::vector<std::string> itemTypeIds, itemIds;
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        ASSERT_EQ(f.FormStatus, 3);
        // Typed in small letters on purpose: the field must read P0A after the save, and the item
        // numbers b001 to b003 must likewise be stored in capitals.
        QTest::keyClicks(f.FindControl<QLineEdit>("edtMttTypeNum"), "p0a");
        f.FindControl<QLineEdit>("edtMttTypeName")->insert(QString::fromUtf8("包装"));
        for (auto [num, name] :
             {std::pair{"b001", "纸箱"}, std::pair{"b002", "胶袋"}, std::pair{"b003", "衣架"}}) {
            // Each trigger starts the next line while the previous one is still being entered, and
            // Save is called with the third unposted. The three ids read afterwards show that no
            // line was lost on the way.
            f.FindAction("actNewLine")->trigger();
            TypeCell(f, "MTT_NUM", num);
            TypeCell(f, "MTT_NAME", name);
        }
        ASSERT_TRUE(f.Save());
        EXPECT_EQ(f.FormStatus, 2);
        // The header is reached through MasterDataSet, because a window opened from the list need
        // not keep it in its own cdsMain as one opened by keys does.
        zo::TZoClientDataSet& m = *f.MasterDataSet();
        EXPECT_EQ(m.FieldByName("MTT_TYPE_NUM").AsString(), "P0A");
        ASSERT_FALSE(m.FieldByName("MTT_TYPE_ID").IsNull());
        typeId = m.FieldByName("MTT_TYPE_ID").AsInteger();
        itemTypeIds = Column(f.cdsDetail, "MTT_TYPE_ID");
        itemIds = Column(f.cdsDetail, "MTT_ID");
        EXPECT_EQ(f.cdsDetail.ChangeCount(), 0);

        // Delete the middle item and save again: the same rows, saved once more.
        ASSERT_TRUE(f.cdsDetail.Locate("MTT_NUM", {Value("B002")}));
        f.FindAction("actDeleteLine")->trigger();
        // Back on B001, a stored row, so the text goes through the grid's model. The second save
        // thus carries one deletion and one changed item.
        f.cdsDetail.First();
        TypeCell(f, "MTT_NAME", "瓦楞纸箱");
        ASSERT_TRUE(f.Save());
        d.accept();
    });
    l.InsertRow();
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
    ASSERT_NE(typeId, 0);
    // The parentheses make a vector of three equal strings: every item must carry the id given to
    // the new type.
    EXPECT_EQ(itemTypeIds, std::vector<std::string>(3, std::to_string(typeId)));
    for (const auto& id : itemIds) EXPECT_FALSE(id.empty());
    // One call for the type with its three items and one for the later changes; a save per item
    // would give more.
    ASSERT_EQ(mtt.Saves.size(), 2u);
    EXPECT_NE(mtt.Saves[0].Master, "");
    EXPECT_NE(mtt.Saves[0].Detail, "");
    EXPECT_EQ(StoredItems(int(typeId)), (std::vector<std::string>{"B001", "B003"}));
    EXPECT_EQ(Stored("SELECT MTT_NAME FROM PROD_MTT_DTL WHERE MTT_NUM = 'B001'"), "瓦楞纸箱");
    EXPECT_EQ(Stored("SELECT STATUS FROM PROD_MTT WHERE MTT_TYPE_NUM = 'P0A'"), "<null>")
        << "a new type gets no status from these windows";
    // The list shows the new type.
    EXPECT_TRUE(l.cdsMain.Locate("MTT_TYPE_NUM", {Value("P0A")}));
}

struct TypeCheckCase {
    const char* name;
    const char* num;  // nullptr: left null
    const char* typeName;
    const char* refusedFor;
    const char* focus;
};
void PrintTo(const TypeCheckCase& c, std::ostream* os) { *os << c.name; }
class ProdMttTypeChecks : public ProdMttTest,
                          public ::testing::WithParamInterface<TypeCheckCase> {};

TEST_P(ProdMttTypeChecks, NumberFirstThenNameEachFocusingItsEdit) {
    // Values are put straight into the dataset, so the refusal must come from the checks made on
    // Post and not from the edits.
    const TypeCheckCase& c = GetParam();
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        auto& m = f.cdsMain;
        ASSERT_EQ(m.State(), zo::DataSetState::Insert);
        // A nullptr leaves the field NULL, while an empty text is really assigned; the two are
        // separate cases and both must be refused.
        if (c.num) m.FieldByName("MTT_TYPE_NUM").SetAsString(c.num);
        if (c.typeName) m.FieldByName("MTT_TYPE_NAME").SetAsString(c.typeName);
        try {
            // A correct Post throws, so the next line is reached only when the incomplete row was
            // accepted.
            m.Post();
            ADD_FAILURE() << "posted";
        } catch (const zo::TUserException& e) {
            // The expected text is built by the same resource function, so what is checked is the
            // field named in the message, not the wording around it.
            EXPECT_EQ(std::string(e.what()), zo::Glibres::FieldValueIsRequired(c.refusedFor));
            EXPECT_EQ(e.Caption(), "商品物料工艺明细信息");
        }
        // Asks the dialog for its own focus child, which is known even when the window is not the
        // active one.
        ASSERT_NE(d.focusWidget(), nullptr);
        EXPECT_EQ(d.focusWidget()->objectName().toStdString(), c.focus);
        // Drops the refused row, so the window closes without a pending insert.
        m.Cancel();
    });
    TProdMttDetailForm form(nullptr);
    // Opens the window on a new type without any list, which is why the handler finds cdsMain in
    // the Insert state.
    form.ShowAlone();
    EXPECT_TRUE(seam->Modals.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, ProdMttTypeChecks,
    ::testing::Values(TypeCheckCase{"NeitherReportsTheNumber", nullptr, nullptr, "物料工艺类别编号",
                                    "edtMttTypeNum"},
                      TypeCheckCase{"EmptyNumber", "", "面料", "物料工艺类别编号", "edtMttTypeNum"},
                      TypeCheckCase{"NullName", "004", nullptr, "物料工艺类别名称",
                                    "edtMttTypeName"},
                      // a name cleared to an empty text is no name either
                      TypeCheckCase{"EmptyName", "004", "", "物料工艺类别名称", "edtMttTypeName"}),
    [](const auto& info) { return std::string(info.param.name); });

// The meaning of focus depends on refusedFor: for a refused row it is the grid column that must be
// selected, for an accepted row the number expected in the field.
struct ItemCheckCase {
    const char* name;
    const char* num;
    const char* itemName;
    const char* refusedFor;  // "" accepted
    const char* focus;
};
void PrintTo(const ItemCheckCase& c, std::ostream* os) { *os << c.name; }
class ProdMttItemChecks : public ProdMttTest,
                          public ::testing::WithParamInterface<ItemCheckCase> {};

TEST_P(ProdMttItemChecks, NumberFirstThenNameAndNumbersInCapitals) {
    const ItemCheckCase& c = GetParam();
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        f.FindAction("actNewLine")->trigger();
        // SetText is the way the grid's editor delivers its text, and the conversion to capitals
        // is tested on this path: a0b9 must come back as A0B9.
        if (c.num) f.cdsDetail.FieldByName("MTT_NUM").SetText(c.num);
        if (c.itemName) f.cdsDetail.FieldByName("MTT_NAME").SetText(c.itemName);
        if (!*c.refusedFor) {
            f.cdsDetail.Post();
            EXPECT_EQ(f.cdsDetail.FieldByName("MTT_NUM").AsString(), c.focus);
            return;
        }
        try {
            f.cdsDetail.Post();
            ADD_FAILURE() << "posted";
        } catch (const zo::TUserException& e) {
            EXPECT_EQ(std::string(e.what()), zo::Glibres::FieldValueIsRequired(c.refusedFor));
            EXPECT_EQ(e.Caption(), "商品物料工艺明细信息");
        }
        ASSERT_NE(f.grdDetail->SelectedField(), nullptr);
        // For items the check moves the grid's selected column, not the focus between edits, so
        // the field of the selected column is compared.
        EXPECT_EQ(f.grdDetail->SelectedField()->FieldName(), c.focus);
        f.cdsDetail.Cancel();
    });
    TProdMttDetailForm form(nullptr);
    form.ShowByKeys({Value(2)});
    EXPECT_TRUE(seam->Modals.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Items, ProdMttItemChecks,
    ::testing::Values(ItemCheckCase{"NeitherReportsTheNumber", nullptr, nullptr, "物料工艺编号",
                                    "MTT_NUM"},
                      ItemCheckCase{"EmptyNumber", "", "拉链", "物料工艺编号", "MTT_NUM"},
                      ItemCheckCase{"NullName", "a009", nullptr, "物料工艺名称", "MTT_NAME"},
                      ItemCheckCase{"EmptyName", "a009", "", "物料工艺名称", "MTT_NAME"},
                      // accepted: `focus` holds the number as stored
                      ItemCheckCase{"LowerCaseNumberStoredInCapitals", "a0b9", "拉链", "", "A0B9"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Opened by a type id

TEST_F(ProdMttTest, ByKeysReadsTheTypeByItsIdWithZeroAsTheThirdArgument) {
    bool ran = false;
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        ran = true;
        EXPECT_TRUE(f.StandAlone);
        EXPECT_EQ(f.MasterDataSet(), &f.cdsMain);
        EXPECT_EQ(f.FormStatus, 2);
        EXPECT_EQ(f.Keys.size(), 1u);
        EXPECT_EQ(Column(f.cdsMain, "MTT_TYPE_NUM"), (std::vector<std::string>{"002"}));
        EXPECT_EQ(Column(f.cdsDetail, "MTT_NUM"), (std::vector<std::string>{"A001"}));
        EXPECT_TRUE(f.FindAction("actNewLine")->isEnabled());
    });
    TProdMttDetailForm form(nullptr);
    form.ShowByKeys({Value(2)});
    EXPECT_TRUE(ran);
    // The window must look up the type once and read its items once; an extra call here would mean
    // that something is loaded twice.
    ASSERT_EQ(byId.Calls.size(), 1u);
    EXPECT_EQ(byId.Calls[0], std::make_tuple(2, 0));
    EXPECT_EQ(mtt.DetailCalls, 1);
}

TEST_F(ProdMttTest, AnIdThatNamesNoTypeRaisesWithTheCaptionAndShowsNoWindow) {
    // The stored ids are 1 to 3, so neither 0 nor 99 exists. Each id gets a new form, so nothing
    // from the first refusal can influence the second.
    for (int id : {0, 99}) {
        TProdMttDetailForm form(nullptr);
        try {
            form.ShowByKeys({Value(id)});
            ADD_FAILURE() << "shown for id " << id;
        } catch (const zo::TUserException& e) {
            EXPECT_EQ(e.Caption(), "商品物料工艺明细信息");
            // When the server itself reports the failure, the message must name the id, for
            // example 99.
            EXPECT_NE(std::string(e.what()).find(std::to_string(id)), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_TRUE(seam->ModalTitles.empty());
    EXPECT_EQ(mtt.DetailCalls, 0) << "no items are asked for a type that is not there";

    // A server that answers such an id with no row instead: refused the same way, not shown as
    // an empty window whose save would add a type.
    byId.EmptyForUnknownId = true;
    TProdMttDetailForm form(nullptr);
    try {
        form.ShowByKeys({Value(99)});
        ADD_FAILURE() << "shown without a row";
    } catch (const zo::TUserException& e) {
        EXPECT_EQ(e.Caption(), "商品物料工艺明细信息");
        // Here the bean answered true, so the window has to notice the empty dataset itself, and
        // it does so with a fixed text that names no id.
        EXPECT_STREQ(e.what(), "该物料工艺类别不存在，可能已被删除。");
    }
    EXPECT_TRUE(seam->ModalTitles.empty());
}

// STATUS is neither shown nor set: saving a type and its items, changed or not, keeps the
// values the server had.
TEST_F(ProdMttTest, SavesKeepTheStatusOfTypesAndItems) {
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        for (const auto& c : f.grdDetail->Columns()) EXPECT_NE(c.Def.Field, "STATUS");
        // Nothing has been changed yet, so the action must be off; without this check, finding it
        // enabled after Retype would prove nothing.
        ASSERT_FALSE(f.FindAction("actSave")->isEnabled());
        Retype(f.FindControl<QLineEdit>("edtRemarks"), "主面料");
        EXPECT_TRUE(f.FindAction("actSave")->isEnabled())
            << "an edited header can be saved at once";
        // Item 2 is changed, item 1 is left alone and a third is added, so a single save covers
        // all three situations whose STATUS is checked below.
        ASSERT_TRUE(f.cdsDetail.Locate("MTT_NUM", {Value("F002")}));
        TypeCell(f, "MTT_NAME", "重磅牛仔布");
        f.FindAction("actNewLine")->trigger();
        TypeCell(f, "MTT_NUM", "f003");
        TypeCell(f, "MTT_NAME", "灯芯绒");
        ASSERT_TRUE(f.Save());
    });
    TProdMttDetailForm form(nullptr);
    form.ShowByKeys({Value(1)});
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
    EXPECT_EQ(Stored("SELECT REMARKS FROM PROD_MTT WHERE MTT_TYPE_ID = 1"), "主面料");
    EXPECT_EQ(Stored("SELECT STATUS FROM PROD_MTT WHERE MTT_TYPE_ID = 1"), "A");
    EXPECT_EQ(Stored("SELECT MTT_NAME FROM PROD_MTT_DTL WHERE MTT_ID = 2"), "重磅牛仔布");
    EXPECT_EQ(Stored("SELECT STATUS FROM PROD_MTT_DTL WHERE MTT_ID = 2"), "C");
    EXPECT_EQ(Stored("SELECT STATUS FROM PROD_MTT_DTL WHERE MTT_ID = 1"), "A");
    // A new item gets no status, not even that of its type, which is A.
    EXPECT_EQ(Stored("SELECT STATUS FROM PROD_MTT_DTL WHERE MTT_NUM = 'F003'"), "<null>");

    // The same from the list: the type row of the list carries its status into the save.
    auto& l = OpenList();
    ASSERT_TRUE(l.cdsMain.Locate("MTT_TYPE_NUM", {Value("002")}));
    seam->Modals.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TProdMttDetailForm&>(d);
        Retype(f.FindControl<QLineEdit>("edtMttTypeName"), "辅料类");
        ASSERT_TRUE(f.Save());
    });
    l.OpenDetail();
    EXPECT_EQ(Stored("SELECT MTT_TYPE_NAME FROM PROD_MTT WHERE MTT_TYPE_ID = 2"), "辅料类");
    EXPECT_EQ(Stored("SELECT STATUS FROM PROD_MTT WHERE MTT_TYPE_ID = 2"), "B");
    // Only the header was edited, and the item of type 002 must come through that save untouched.
    EXPECT_EQ(Stored("SELECT STATUS FROM PROD_MTT_DTL WHERE MTT_ID = 3"), "B");
}

// ---------------------------------------------------------------------------------------------
// The contracts of every window, against the server (which refuses once the rights are gone).

class MttListOnServer : public zo::test::TWindowUnderContract {
public:
    // Brings the form to the point just before its first read: the types are stored, the rights
    // known and the datasets prepared. Loading is left to Read, so that it can be tried with and
    // without rights.
    MttListOnServer() {
        StoreTypes(env);
        list.GetPrivileges();
        list.PrepareData();
    }
    void Read() override { list.LoadData(); }
    zo::TZoClientDataSet& Rows() override { return list.cdsMain; }
    // Leaves one pending deletion without the confirmation DeleteRow asks for. It needs rows, so
    // Read must have succeeded before.
    void Change() override {
        list.cdsMain.First();
        list.cdsMain.Delete();
    }
    bool SaveData(std::string& errorText) override { return list.SaveData(errorText); }
    int BeanCalls() override { return env.Calls("TProdMttBean"); }
    // The rights are taken away on the server after the form has read its own in the constructor,
    // so the refusal is the server's answer to the next call.
    void Refuse() override {
        env.Revoke(zo::Constants::Priv_ViewProdMtt);
        env.Revoke(zo::Constants::Priv_ModifyProdMtt);
    }
    std::vector<zo::TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "商品物料工艺管理"; }

    // Declared before the form, so the server exists when the form is built and outlives it.
    TRealServer env;
    TProdMttBrowseForm list{nullptr};
};

class MttDetailOnServer : public zo::test::TWindowUnderContract {
public:
    MttDetailOnServer() {
        StoreTypes(env);
        // The key must be set before LoadByKeys, which uses it to find the type. The steps here
        // load the window's data without showing it, so no dialog handler is needed.
        form.Keys = {Value(1)};
        form.GetPrivileges();
        form.PrepareData();
        form.RegisterDetailSets();
        form.LoadByKeys();
    }
    // Reads only the items; the type's own row was already loaded in the constructor.
    void Read() override { form.LoadDetail(); }
    zo::TZoClientDataSet& Rows() override { return form.cdsDetail; }
    // Changes the type and adds an item, so both datasets have something pending and a refused
    // save can be checked against both change logs.
    void Change() override {
        form.cdsMain.Edit();
        form.cdsMain.FieldByName("REMARKS").SetAsString("改");
        form.cdsMain.Post();
        form.cdsDetail.Append();
        form.cdsDetail.FieldByName("MTT_NUM").SetAsString("F009");
        form.cdsDetail.FieldByName("MTT_NAME").SetAsString("麻布");
        form.cdsDetail.Post();
    }
    bool SaveData(std::string& errorText) override { return form.SaveData(errorText); }
    int BeanCalls() override { return env.Calls("TProdMttBean"); }
    void Refuse() override {
        env.Revoke(zo::Constants::Priv_ViewProdMtt);
        env.Revoke(zo::Constants::Priv_ModifyProdMtt);
    }
    std::vector<zo::TZoClientDataSet*> ChangeLogs() override {
        return {&form.cdsMain, &form.cdsDetail};
    }
    std::string Caption() override { return "商品物料工艺明细信息"; }

    TRealServer env;
    TProdMttDetailForm form{nullptr};
};

}  // namespace
}  // namespace prodbase::testing

namespace zo::test {
// The factory builds a new window on its own server each time it is called, so revoked rights or
// pending changes do not carry over from one object to another.
ZO_WINDOW_CONTRACTS(ProdMttList,
                    [] { return std::make_unique<prodbase::testing::MttListOnServer>(); });
ZO_WINDOW_CONTRACTS(ProdMttDetail,
                    [] { return std::make_unique<prodbase::testing::MttDetailOnServer>(); });
}  // namespace zo::test
