// The spec type windows against the real bean server on a temporary database with the demo
// data: queries narrowing the list, the detail window following the list's rows, and saves of
// a new spec type with its specs whose server ids come back into the rows.
#include "host/contracts/constants.h"
#include "host/forms/controls.h"
#include "sizes/prod_spec_browse_form.h"
#include "sizes/prod_spec_detail_form.h"
#include "sizes/prod_spec_query_form.h"
#include "sizes/sat_browse_form.h"
#include "sizes/spec_scope_browse_form.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"
#include "tests/sizes/size_server.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sizes_test {
namespace {

using namespace zo;
using prodbase::TProdSpecBrowseForm;
using prodbase::TProdSpecDetailForm;
using prodbase::TProdSpecQueryForm;

// Each test gets its own fixture object, and with it its own server and demo data, so a spec type
// saved by one test does not reach the next. The tests drive a window from a callback in
// seam->OnModal, which runs while the window is modal, and then compare the window's rows with
// what StoredSpecs and db() read from the tables.
class ServerFixture : public ::testing::Test {
protected:
    // Spec numbers of one spec type as stored.
    std::vector<std::string> StoredSpecs(std::int64_t specTypeId) {
        // Ordered by id, so the expected vectors can be written in the order the specs were
        // stored: the XXXL added to type A comes after XXL.
        auto st =
            db().Prepare("SELECT SPEC_NUM FROM PROD_SPEC WHERE SPEC_TYPE_ID = ? ORDER BY SPEC_ID");
        st.Bind(1, specTypeId);
        std::vector<std::string> out;
        while (st.Step()) out.push_back(st.Text(0));
        return out;
    }
    // Types a value into a cell of the detail grid: through the grid's model on a stored row,
    // through the field's text (where the grid's editor ends) on a row being appended.
    static void TypeCell(TProdSpecDetailForm& form, const std::string& field, const char* text) {
        // A row being appended takes its text through SetText. TypeCell therefore has to come
        // after actNewLine for a new line, and after First() for a stored one.
        if (form.cdsDetail.State() == DataSetState::Insert) {
            form.cdsDetail.FieldByName(field).SetText(text);
            return;
        }
        auto* model = form.grdDetail->Model();
        const int col = form.grdDetail->ColumnOfField(field);
        // RecNo counts from 1 and the model's rows from 0, so record 1 is row 0.
        const int row = form.cdsDetail.RecNo() - 1;
        // A failed ASSERT leaves this helper, not the calling test, which goes on and fails at its
        // own checks.
        ASSERT_TRUE(model->setData(model->index(row, col), QString::fromUtf8(text), Qt::EditRole));
    }

    server::Database& db() { return server_.Db(); }

    zo::test::TFakeSeamScope seam;
    // Members are built in the order they are declared and destroyed in reverse, so the seam is
    // there before the server starts and goes after it. The modify right is given because the
    // tests insert, change and delete spec types.
    test::TRealServer server_{{Constants::Priv_ViewProdSpec, Constants::Priv_ModifyProdSpec},
                              test::TRealServer::Demo};
};

TEST_F(ServerFixture, QueryDialogNarrowsTheList) {
    TProdSpecBrowseForm list;
    list.Open();
    // The cases below expect two rows at most, so a list of more than two makes each of them a
    // real narrowing.
    ASSERT_GT(list.cdsMain.RecordCount(), 2);
    const int all = list.cdsMain.RecordCount();

    struct Case {
        const char* Name;
        const char* Num;
        const char* TypeName;
        std::vector<std::string> Nums;
    };
    // In the last case B exists and the case before shows its name holding 号型, yet the result is
    // empty because that name lacks 女装. Conditions joined by "or" would have returned rows here.
    const Case cases[] = {
        {"number, typed in lower case", " a ", "", {"A"}},
        {"name contains", "", "号型", {"B", "C"}},
        {"number and name must both match", "b", "女装", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Captures c by reference, which holds because RunQuery calls it within the same pass of
        // the loop and the next pass replaces it.
        seam->OnModal = [&](QDialog& dialog) {
            auto& query = dynamic_cast<TProdSpecQueryForm&>(dialog);
            auto* num = query.FindControl<QLineEdit>("edtSpecTypeNum");
            auto* name = query.FindControl<QLineEdit>("edtSpecTypeName");
            // Both edits are emptied first: text already standing there would join the text of
            // this case and change the condition.
            num->clear();
            name->clear();
            // Key clicks send real key events, so the number passes through whatever the edit does
            // while someone types. The Chinese name cannot be sent as key clicks and is inserted
            // at the cursor instead.
            QTest::keyClicks(num, c.Num);
            name->insert(QString::fromUtf8(c.TypeName));
            query.Query();
            return query.result();
        };
        list.RunQuery();
        // Compares the whole column, so a surplus row, a missing row or another order fails as
        // well.
        EXPECT_EQ(Column(list.cdsMain, "SPEC_TYPE_NUM"), c.Nums);
    }
    // Empty edits: every spec type again.
    seam->OnModal = [&](QDialog& dialog) {
        auto& query = dynamic_cast<TProdSpecQueryForm&>(dialog);
        query.FindControl<QLineEdit>("edtSpecTypeNum")->clear();
        query.FindControl<QLineEdit>("edtSpecTypeName")->clear();
        query.Query();
        return query.result();
    };
    // The list is still narrowed by the last case at this point (to no row at all), so getting the
    // full count back shows that empty edits drop the earlier conditions.
    list.RunQuery();
    EXPECT_EQ(list.cdsMain.RecordCount(), all);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
}

TEST_F(ServerFixture, DetailReloadsTheSpecsOfEachRowItMovesTo) {
    TProdSpecBrowseForm list;
    list.Open();
    ASSERT_TRUE(list.cdsMain.Locate("SPEC_TYPE_NUM", {Value("A")}));
    // The rows exist in the window just while it is open, and ASSERT macros cannot be used in a
    // callback that returns int. The callback therefore gathers values, and the checks follow once
    // the window has closed.
    std::vector<std::vector<std::string>> seen;
    int status = 0;
    seam->OnModal = [&](QDialog& dialog) {
        auto& form = dynamic_cast<TProdSpecDetailForm&>(dialog);
        status = form.FormStatus;
        seen.push_back(Column(form.cdsDetail, "SPEC_NUM"));
        // Moves the list's row from inside the detail window. The specs read next must be those of
        // the new row, without the window being opened again.
        form.Navigate(2);
        seen.push_back(Column(form.cdsDetail, "SPEC_NUM"));
        form.Navigate(3);
        seen.push_back(Column(form.cdsDetail, "SPEC_NUM"));
        return int(QDialog::Rejected);
    };
    list.OpenDetail();
    EXPECT_EQ(status, 2);
    // Guards the indexing below, and also fails when the window did not open, as seen is then
    // empty.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"S", "M", "L", "XL", "XXL"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"165", "170", "175", "180", "185"}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"28", "29", "30", "31", "32", "34"}));
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
}

// Follows a new type from typing to the table: the header and two lines go out in one Save, the
// ids come back into the window's rows, and the list shows the row before any reload.
TEST_F(ServerFixture, NewSpecTypeFromTheListSavesHeaderAndSpecsAndGetsTheirIds) {
    TProdSpecBrowseForm list;
    list.Open();
    const int before = list.cdsMain.RecordCount();
    std::int64_t typeId = 0;
    std::vector<std::int64_t> specIds;
    seam->OnModal = [&](QDialog& dialog) {
        auto& form = dynamic_cast<TProdSpecDetailForm&>(dialog);
        // Status 3 is what the window shows on a new row. After the save it must be 2, the status
        // an existing row opens with.
        EXPECT_EQ(form.FormStatus, 3);
        QTest::keyClicks(form.FindControl<QLineEdit>("edtSpecTypeNum"), "k");
        form.FindControl<QLineEdit>("edtSpecTypeName")->insert(QString::fromUtf8("童装年龄"));
        // Each trigger starts a row in Insert state, so TypeCell writes through the fields.
        // Starting the second line must keep the first one, as both are expected in the table.
        for (auto [num, name] : {std::pair{"2y", "2岁"}, std::pair{"3y", "3岁"}}) {
            form.FindAction("actNewLine")->trigger();
            TypeCell(form, "SPEC_NUM", num);
            TypeCell(form, "SPEC_NAME", name);
        }
        EXPECT_TRUE(form.Save());
        EXPECT_EQ(form.FormStatus, 2);
        TZoClientDataSet& master = *form.MasterDataSet();
        EXPECT_FALSE(master.FieldByName("SPEC_TYPE_ID").IsNull());
        // Kept for the checks after the window has closed. It stays 0 if the callback does not
        // run, which the ASSERT_NE below catches.
        typeId = master.FieldByName("SPEC_TYPE_ID").AsInteger();
        // Walks the rows after the save, since their ids come from the server. The loop leaves the
        // cursor at the end, hence the First() before the next edit.
        for (form.cdsDetail.First(); !form.cdsDetail.Eof(); form.cdsDetail.Next())
            specIds.push_back(form.cdsDetail.FieldByName("SPEC_ID").AsInteger());
        // Writing the returned ids into the rows must not count as a change of its own, or the
        // window would look unsaved straight after a save.
        EXPECT_EQ(form.cdsDetail.ChangeCount(), 0);

        // The saved rows can be changed again in the same window.
        form.cdsDetail.First();
        // The row is now a stored one in Edit state, so TypeCell goes through the grid's model
        // this time.
        form.cdsDetail.Edit();
        TypeCell(form, "SPEC_NAME", "两岁");
        EXPECT_TRUE(form.Save());
        return int(QDialog::Accepted);
    };
    list.InsertRow();
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
    ASSERT_NE(typeId, 0);
    // Typed as 2y and 3y, stored in upper case. Still two rows after the second save, so that save
    // changed the first row instead of adding a third.
    EXPECT_EQ(StoredSpecs(typeId), (std::vector<std::string>{"2Y", "3Y"}));
    ASSERT_EQ(specIds.size(), 2u);
    EXPECT_NE(specIds[0], 0);
    EXPECT_NE(specIds[1], 0);
    EXPECT_EQ(list.cdsMain.RecordCount(), before + 1);
    // The list's own row counts as saved too, although the save was made from the detail window.
    EXPECT_EQ(list.cdsMain.ChangeCount(), 0);

    // Reads the list again from the server: the id given to the window must be the one the table
    // holds for K.
    list.LoadData();
    ASSERT_TRUE(list.cdsMain.Locate("SPEC_TYPE_NUM", {Value("K")}));
    EXPECT_EQ(list.cdsMain.FieldByName("SPEC_TYPE_ID").AsInteger(), typeId);
}

TEST_F(ServerFixture, SpecAddedToAnExistingTypeIsStoredUnderThatType) {
    TProdSpecBrowseForm list;
    list.Open();
    ASSERT_TRUE(list.cdsMain.Locate("SPEC_TYPE_NUM", {Value("A")}));
    // Read before the window opens, so the check at the end does not depend on where the list's
    // cursor stands by then.
    const std::int64_t typeId = list.cdsMain.FieldByName("SPEC_TYPE_ID").AsInteger();
    bool saved = false;
    seam->OnModal = [&](QDialog& dialog) {
        auto& form = dynamic_cast<TProdSpecDetailForm&>(dialog);
        // Only a new line: the header itself stays unchanged.
        form.FindAction("actNewLine")->trigger();
        TypeCell(form, "SPEC_NUM", "xxxl");
        TypeCell(form, "SPEC_NAME", "特大号");
        saved = form.Save();
        return int(QDialog::Accepted);
    };
    list.OpenDetail();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
    EXPECT_EQ(StoredSpecs(typeId), (std::vector<std::string>{"S", "M", "L", "XL", "XXL", "XXXL"}));
}

// Here the window runs without a list and edits its own cdsMain. Two saves in one run check that
// what the first returns, ids and row versions, is enough for the second.
TEST_F(ServerFixture, WindowOnItsOwnSavesANewSpecTypeAndSavesItAgain) {
    TProdSpecDetailForm form;
    bool first = false, second = false;
    std::int64_t typeId = 0;
    // The dialog handed in is not needed, as the window is the local form itself.
    seam->OnModal = [&](QDialog&) {
        form.cdsMain.FieldByName("SPEC_TYPE_NUM").SetText("N");
        form.cdsMain.FieldByName("SPEC_TYPE_NAME").SetText("新类别");
        form.FindAction("actNewLine")->trigger();
        TypeCell(form, "SPEC_NUM", "n1");
        TypeCell(form, "SPEC_NAME", "一号");
        first = form.Save();
        // Taken between the two saves, so the queries at the end look for the row the first save
        // created.
        typeId = form.cdsMain.FieldByName("SPEC_TYPE_ID").AsInteger();
        // Header and spec again: the row versions the first save returned make this one pass.
        form.cdsMain.Edit();
        form.cdsMain.FieldByName("SPEC_TYPE_NAME").SetText("新类别二");
        // No Edit() is called for the line, unlike the header: in Browse state TypeCell writes
        // through the grid's model, which has to start the edit.
        form.cdsDetail.First();
        TypeCell(form, "DESCRIPTION", "改过");
        second = form.Save();
        return int(QDialog::Accepted);
    };
    form.ShowAlone();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();
    // Asks the table and not the window, which would show the new name even if the second save had
    // stored nothing.
    auto st = db().Prepare("SELECT SPEC_TYPE_NAME FROM PROD_SPEC_TYPE WHERE SPEC_TYPE_ID = ?");
    st.Bind(1, typeId);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), "新类别二");
    // One row left means that the second save updated N1 and did not insert it again.
    EXPECT_EQ(StoredSpecs(typeId), (std::vector<std::string>{"N1"}));
}

TEST_F(ServerFixture, RefusedSaveKeepsTheChangesAndShowsTheServerText) {
    TProdSpecBrowseForm list;
    list.Open();
    ASSERT_TRUE(list.cdsMain.Locate("SPEC_TYPE_NUM", {Value("A")}));
    // Starts as true, so the test also fails when the callback does not run.
    bool saved = true;
    int pending = 0;
    seam->Answer = QMessageBox::No;  // leave without saving when asked
    seam->OnModal = [&](QDialog& dialog) {
        auto& form = dynamic_cast<TProdSpecDetailForm&>(dialog);
        // The window does not check spec numbers for duplicates; the server does.
        form.FindAction("actNewLine")->trigger();
        // Becomes M, a number that type A already has.
        TypeCell(form, "SPEC_NUM", "m");
        TypeCell(form, "SPEC_NAME", "又一个中号");
        saved = form.Save();
        // The refused line is still pending, so the user can correct it and save again.
        pending = form.cdsDetail.ChangeCount();
        return int(QDialog::Rejected);
    };
    list.OpenDetail();
    EXPECT_FALSE(saved);
    EXPECT_EQ(pending, 1);
    ASSERT_FALSE(seam->Messages.empty());
    // Looks for the upper case M, the number as the server got it, not the m that was typed.
    EXPECT_TRUE(seam->Messages.front().Text.contains("M"))
        << seam->Messages.front().Text.toStdString();
    // Type A has id 1 in the demo data. Its five specs are unchanged, so nothing of the refused
    // save was stored.
    EXPECT_EQ(StoredSpecs(1), (std::vector<std::string>{"S", "M", "L", "XL", "XXL"}));
}

TEST_F(ServerFixture, SelectionCopiesTheChosenSpecTypeAndAllowsNoChange) {
    TZoClientDataSet chosen;
    TProdSpecBrowseForm list;
    // Both start as true, so the false expected below can come only from the actions read inside
    // the callback.
    bool insertEnabled = true, deleteEnabled = true;
    seam->OnModal = [&](QDialog&) {
        insertEnabled = list.FindAction("actInsert")->isEnabled();
        deleteEnabled = list.FindAction("actDelete")->isEnabled();
        // The cursor is moved to D before confirming, so the copied row shows that the current row
        // is the one taken.
        list.cdsMain.Locate("SPEC_TYPE_NUM", {Value("D")});
        list.ConfirmSelection();
        // Select reports success from this result, which ConfirmSelection has set.
        return list.result();
    };
    ASSERT_TRUE(list.Select(nullptr, false, &chosen));
    EXPECT_FALSE(insertEnabled);
    EXPECT_FALSE(deleteEnabled);
    // The copy holds the chosen row alone, not the whole list, and is read after the selection has
    // ended.
    ASSERT_EQ(chosen.RecordCount(), 1);
    EXPECT_EQ(chosen.FieldByName("SPEC_TYPE_NUM").AsString(), "D");
    EXPECT_EQ(chosen.FieldByName("SPEC_TYPE_NAME").AsString(), "童装身高");
    EXPECT_EQ(chosen.FieldByName("SPEC_TYPE_ID").AsInteger(), 4);
}

TEST_F(ServerFixture, DeletingInTheListSavesAtOnceOrKeepsTheRowWhenRefused) {
    // A spec type of its own, with one spec, that nothing else refers to.
    TProdSpecBrowseForm list;
    list.Open();
    seam->OnModal = [&](QDialog& dialog) {
        auto& form = dynamic_cast<TProdSpecDetailForm&>(dialog);
        // Creates T through the normal insert path, so the first delete below has a type with a
        // spec under it that is free to go.
        form.MasterDataSet()->FieldByName("SPEC_TYPE_NUM").SetText("T");
        form.MasterDataSet()->FieldByName("SPEC_TYPE_NAME").SetText("临时");
        form.FindAction("actNewLine")->trigger();
        TypeCell(form, "SPEC_NUM", "t1");
        TypeCell(form, "SPEC_NAME", "临时1");
        EXPECT_TRUE(form.Save());
        return int(QDialog::Accepted);
    };
    list.InsertRow();
    ASSERT_TRUE(seam->Messages.empty()) << seam->Messages.front().Text.toStdString();

    // Answers the delete question with yes. Set after the insert, which must not have asked
    // anything.
    seam->Answer = QMessageBox::Yes;
    struct Case {
        const char* Num;
        bool Refused;  // a spec scope or size assortment still uses it
    };
    for (const Case c : {Case{"T", false}, Case{"A", true}}) {
        SCOPED_TRACE(c.Num);
        // Drops the messages of the case before, as the number of messages is part of what is
        // checked.
        seam->Messages.clear();
        // Taken anew for each case: after T is gone, the count for A starts one lower.
        const int before = list.cdsMain.RecordCount();
        ASSERT_TRUE(list.cdsMain.Locate("SPEC_TYPE_NUM", {Value(c.Num)}));
        const std::int64_t id = list.cdsMain.FieldByName("SPEC_TYPE_ID").AsInteger();
        list.DeleteRow();
        // The confirmation, then the server's refusal when there is one.
        ASSERT_EQ(seam->Messages.size(), c.Refused ? 2u : 1u);
        // A refused deletion comes back as it was: the row shows, nothing is pending.
        EXPECT_EQ(list.cdsMain.ChangeCount(), 0);
        EXPECT_EQ(list.cdsMain.RecordCount(), c.Refused ? before : before - 1);
        // The cursor must still be on the refused row, not on a neighbour.
        if (c.Refused) {
            EXPECT_EQ(list.cdsMain.FieldByName("SPEC_TYPE_NUM").AsString(), c.Num);
        }
        // Loads the rows again, so the two checks after it show what the server kept and not what
        // the list remembers.
        list.LoadData();
        EXPECT_EQ(list.cdsMain.Locate("SPEC_TYPE_NUM", {Value(c.Num)}), c.Refused);
        EXPECT_EQ(list.cdsMain.RecordCount(), c.Refused ? before : before - 1);
        // The specs share the fate of their type: T's single spec goes with it, and A keeps its
        // own.
        EXPECT_EQ(StoredSpecs(id).empty(), !c.Refused);
    }
}

// Every list of records with lines asks before a delete how many lines go with the record, as
// the server stores them.
TEST(ListsWithLines, TheDeleteQuestionCountsTheLinesThatGo) {
    zo::test::TFakeSeamScope seam;
    // All privileges, because three different windows with different rights are opened on one
    // server.
    test::TRealServer server(test::AllPrivileges(), test::TRealServer::Demo);
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TBrowseForm>()> Make;
        const char* IdField;
        const char* Lines;  // their table and their master's id column
        const char* Parent;
    };
    const Case cases[] = {
        {"spec types", [] { return std::make_unique<TProdSpecBrowseForm>(); }, "SPEC_TYPE_ID",
         "PROD_SPEC", "SPEC_TYPE_ID"},
        {"spec scopes", [] { return std::make_unique<prodbase::TSpecScopeBrowseForm>(); },
         "SPEC_SCP_ID", "SPEC_SCP_DTL", "SPEC_SCP_ID"},
        {"size assortment tables", [] { return std::make_unique<prodbase::TSatBrowseForm>(); },
         "SAT_ID", "SAT_DTL", "SAT_ID"},
    };
    // With the answer no, the question can be read while the record and its lines stay in place.
    seam->Answer = QMessageBox::No;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto list = c.Make();
        list->Open();
        // Lets events that opening the window has queued run before its rows are read.
        QCoreApplication::processEvents();
        ASSERT_GT(list->cdsMain.RecordCount(), 0);
        list->cdsMain.Last();
        const std::int64_t id = list->cdsMain.FieldByName(c.IdField).AsInteger();
        // Table and column names cannot be bound as SQL parameters, so they are joined in from the
        // fixed cases above. The id is bound.
        auto st = server.Db().Prepare(std::string("SELECT COUNT(*) FROM ") + c.Lines + " WHERE " +
                                      c.Parent + " = ?");
        st.Bind(1, id);
        ASSERT_TRUE(st.Step());
        const std::int64_t lines = st.Int(0);
        // Without lines the count in the question would prove little, so the chosen record must
        // have at least one.
        ASSERT_GT(lines, 0) << "a record with lines";
        seam->Messages.clear();
        list->DeleteRow();
        ASSERT_EQ(seam->Messages.size(), 1u);
        // The whole text is compared, number included: a record with 5 lines must ask about 5.
        EXPECT_EQ(seam->Messages.front().Text.toStdString(),
                  "确定要删除当前记录及其 " + std::to_string(lines) + " 条明细吗？");
        EXPECT_EQ(list->cdsMain.FieldByName(c.IdField).AsInteger(), id) << "answered no: it stays";
    }
}

}  // namespace
}  // namespace sizes_test
