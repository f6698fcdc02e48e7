// The material and process type bean as its windows call it: the list saves its rows with an
// empty detail delta, bare or packed, and every save keeps the STATUS the rows were read with.
#include "server_fixture.h"

#include "server/storage.h"

namespace zo::server::test {
namespace {

// Reads the first column of the first row straight from the database, bypassing the bean. No row
// gives "<missing>" and SQL NULL gives "<null>", so a deleted row, a NULL and an empty text stay
// distinct in the comparisons below.
std::string One(Client& c, const std::string& sql) {
    Stmt st = c.Server().Db().Prepare(sql);
    if (!st.Step()) return "<missing>";
    return st.IsNull(0) ? "<null>" : st.Text(0);
}

struct EmptyDetailCase {
    const char* Name;
    bool Packed;  // ZoPack("") rather than ""
    bool Delete;  // delete the type, else rename it
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EmptyDetailCase; failures then print the case name.
void PrintTo(const EmptyDetailCase& c, std::ostream* os) { *os << c.Name; }

class MttEmptyDetail : public ServerTest, public ::testing::WithParamInterface<EmptyDetailCase> {};

TEST_P(MttEmptyDetail, AnEmptyDetailDeltaMeansNoLinesWhetherPackedOrNot) {
    const auto& c = GetParam();
    Client admin = Admin();
    // Must run before the list is loaded, because the dataset has to carry this STATUS for the
    // rename to send it back.
    admin.Server().Db().Exec("UPDATE PROD_MTT SET STATUS = 'B' WHERE MTT_TYPE_ID = 2");
    TZoClientDataSet types;
    admin.List<IProdMttBean>(types);
    ASSERT_TRUE(types.Locate("MTT_TYPE_ID", {Value(2)}));
    // Counted before the save, as the rename cases must leave exactly this many lines.
    const std::string itemsBefore =
        One(admin, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = 2");
    if (c.Delete) {
        types.Delete();
    } else {
        types.Edit();
        types.FieldByName("MTT_TYPE_NAME").SetAsString("辅料类");
        types.Post();
    }
    std::string rm, rd, e;
    // Calls Save directly because the fixture's SaveMaster sends only the packed form of the empty
    // detail delta.
    ASSERT_TRUE(admin.Bean<IProdMttBean>()->Save(admin.S, Pack(types.GetXMLDelta()),
                                                 c.Packed ? Pack("") : std::string(), rm, rd, e))
        << e;
    // The detail result may come back bare or packed; either way it must hold no text.
    EXPECT_EQ(rd.empty() ? std::string() : ZoUnpack(rd), "");
    if (c.Delete) {
        EXPECT_EQ(One(admin, "SELECT MTT_TYPE_NAME FROM PROD_MTT WHERE MTT_TYPE_ID = 2"),
                  "<missing>");
        // The delta named no lines, yet deleting the type must take its lines with it.
        EXPECT_EQ(One(admin, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = 2"), "0");
    } else {
        EXPECT_EQ(One(admin, "SELECT MTT_TYPE_NAME FROM PROD_MTT WHERE MTT_TYPE_ID = 2"), "辅料类");
        EXPECT_EQ(One(admin, "SELECT STATUS FROM PROD_MTT WHERE MTT_TYPE_ID = 2"), "B");
        EXPECT_EQ(One(admin, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = 2"),
                  itemsBefore);
    }
}

// Each name becomes a test name suffix, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Forms, MttEmptyDetail,
                         ::testing::Values(EmptyDetailCase{"BareDelete", false, true},
                                           EmptyDetailCase{"PackedDelete", true, true},
                                           EmptyDetailCase{"BareRename", false, false},
                                           EmptyDetailCase{"PackedRename", true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// STATUS is read with the rows and sent back unchanged with them: an edited type and edited
// items keep theirs, whatever it is.
TEST_F(ServerTest, SavingTypesAndItemsKeepsTheirStatus) {
    Client admin = Admin();
    // Three different values, one of them NULL, so that a save writing one fixed STATUS to every
    // row would fail at least two checks.
    admin.Server().Db().Exec(
        "UPDATE PROD_MTT SET STATUS = 'X' WHERE MTT_TYPE_ID = 3;"
        "UPDATE PROD_MTT_DTL SET STATUS = NULL WHERE MTT_ID = 11;"
        "UPDATE PROD_MTT_DTL SET STATUS = 'Z' WHERE MTT_ID = 12");
    TZoClientDataSet type, items;
    std::string d, e;
    ASSERT_TRUE(admin.Bean<IProdMttBean>()->GetByID(admin.S, 3, 0, d, e)) << e;
    type.SetXMLData(ZoUnpack(d));
    admin.Detail<IProdMttBean>(items, 3);
    type.Edit();
    type.FieldByName("REMARKS").SetAsString("改过");
    type.Post();
    for (int id : {11, 12}) {
        ASSERT_TRUE(items.Locate("MTT_ID", {Value(id)}));
        items.Edit();
        items.FieldByName("REMARKS").SetAsString("改过");
        items.Post();
    }
    ASSERT_TRUE(admin.SaveMD<IProdMttBean>(type, items, e)) << e;
    EXPECT_EQ(One(admin, "SELECT STATUS FROM PROD_MTT WHERE MTT_TYPE_ID = 3"), "X");
    // A NULL turned into empty text would read as "" here and fail.
    EXPECT_EQ(One(admin, "SELECT STATUS FROM PROD_MTT_DTL WHERE MTT_ID = 11"), "<null>");
    EXPECT_EQ(One(admin, "SELECT STATUS FROM PROD_MTT_DTL WHERE MTT_ID = 12"), "Z");
    // Shows that the item edit was really stored, so the STATUS checks cannot pass merely because
    // nothing was written.
    EXPECT_EQ(One(admin, "SELECT REMARKS FROM PROD_MTT_DTL WHERE MTT_ID = 12"), "改过");
}

}  // namespace
}  // namespace zo::server::test
