// Contract tests of the beans: lists under conditions and sorts, master-detail saves with the
// ids the server assigns, conflicts between sessions, refusals of duplicates and of deletes of
// rows still in use, privileges and sessions.
#include "server_fixture.h"

#include "host/data/packet.h"
#include "server/storage.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>
#include <set>

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;

// The fixture's folder is shared by the tests of the run, so it is removed by an environment,
// whose TearDown GoogleTest calls once after the last test, and not by a fixture, which would
// remove it after each one.
class RemoveTestFolder : public ::testing::Environment {
public:
    void TearDown() override { std::filesystem::remove_all(ServerTest::Dir()); }
};
// Initialising this constant registers the environment before main runs the tests. GoogleTest
// takes ownership of the object and deletes it, so nothing here may do so. The pointer itself is
// not read, hence maybe_unused.
[[maybe_unused]] const auto* const kRemoveTestFolder =
    ::testing::AddGlobalTestEnvironment(new RemoveTestFolder);

// Reads one number past the beans, straight from the database of the client's server, so the tests
// can check what is stored and not what a bean reports. A column works as well as a COUNT: a
// conversion ratio of 0.166667 comes back as 166667.
int Count(Client& c, const std::string& sql) {
    Stmt st = c.Server().Db().Prepare(sql);
    st.Step();
    return int(st.Int(0));
}

// Adds the row to the client's dataset alone; nothing reaches the server before a Save. The
// dataset must have been filled from a list first, because the fields it sets come from that
// packet.
void AddColor(TZoClientDataSet& ds, const std::string& num, const std::string& name,
              std::int64_t rgb = 0) {
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString(num);
    ds.FieldByName("COLOR_NAME").SetAsString(name);
    ds.FieldByName("RGB_VAL").SetAsInteger(rgb);
    ds.Post();
}

// --- lists -------------------------------------------------------------------------------------

struct ListCase {
    const char* Name;
    // A leaf is field, type, operator and value. S marks a text and N a number; "=" is equality,
    // LK finds the value anywhere in the text and LL at its start. Several leaves must hold
    // together.
    std::vector<Leaf> Leaves;
    std::set<std::string> Expected;  // COLOR_NUM of the rows
};

TEST_F(ServerTest, ColorListHonoursConditions) {
    Client c = Admin();
    {
        // Names holding the characters LIKE treats specially.
        TZoClientDataSet ds;
        c.List<IProdColorBean>(ds);
        // The names come in pairs to expose a wildcard that is not escaped. Searching for "0%"
        // must find "100%棉" but not "100棉", and "a_" must find "a_b" but not "axb", which a live
        // underscore would match as well. The backslash row does the same for the escape
        // character.
        AddColor(ds, "P1", "100%棉");
        AddColor(ds, "P2", "100棉");
        AddColor(ds, "U1", "a_b");
        AddColor(ds, "U2", "axb");
        AddColor(ds, "E1", "x\\y");
        std::string e;
        ASSERT_TRUE(c.Save<IProdColorBean>(ds, e)) << e;
    }
    // The expected sets mix the demo colors with the five rows saved above, so a color added to
    // the demo data with a matching name or number changes them.
    const std::vector<ListCase> cases = {
        {"equal", {{"COLOR_NUM", "S", "=", "BK"}}, {"BK"}},
        {"equal is exact", {{"COLOR_NUM", "S", "=", "B"}}, {}},
        {"contains", {{"COLOR_NAME", "S", "LK", "红"}}, {"RD", "PK"}},
        {"starts with", {{"COLOR_NUM", "S", "LL", "B"}}, {"BK", "BG"}},
        {"percent is literal", {{"COLOR_NAME", "S", "LK", "0%"}}, {"P1"}},
        {"underscore is literal", {{"COLOR_NAME", "S", "LK", "a_"}}, {"U1"}},
        {"escape char is literal", {{"COLOR_NAME", "S", "LK", "\\"}}, {"E1"}},
        {"starts-with percent", {{"COLOR_NAME", "S", "LL", "%"}}, {}},
        {"number", {{"RGB_VAL", "N", "=", "16777215"}}, {"WT"}},
        {"two leaves are AND",
         {{"COLOR_NUM", "S", "LL", "B"}, {"COLOR_NAME", "S", "LK", "黑"}},
         {"BK"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TZoClientDataSet ds;
        c.List<IProdColorBean>(ds, Cond(tc.Leaves));
        auto got = Column(ds, "COLOR_NUM");
        // Compared as sets, because this test is about which rows come back. Their order has a
        // test of its own.
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), tc.Expected);
    }
}

TEST_F(ServerTest, ListSortFollowsTheChosenOrder) {
    Client c = Admin();
    TZoClientDataSet byNum, byRgbDesc;
    c.List<IProdColorBean>(byNum);
    auto nums = Column(byNum, "COLOR_NUM");
    EXPECT_TRUE(std::is_sorted(nums.begin(), nums.end()));
    // The third argument of the sort item asks for descending order. The condition part is empty,
    // so the same rows come back as in the first list.
    c.List<IProdColorBean>(byRgbDesc, Cond({}, {TZoSortItem("RGB_VAL", "颜色值", true)}));
    std::vector<std::int64_t> rgb;
    // The values are turned into numbers before they are compared: as text "9" would sort above
    // "16777215".
    for (auto& s : Column(byRgbDesc, "RGB_VAL")) rgb.push_back(std::stoll(s));
    // Walking the values backwards and finding them ascending is the same as descending order, and
    // it accepts equal neighbours, which a strict comparison would reject.
    EXPECT_TRUE(std::is_sorted(rgb.rbegin(), rgb.rend()));
    EXPECT_EQ(Column(byRgbDesc, "COLOR_NUM").front(), "WT");
}

TEST_F(ServerTest, ListsDeliverWhatTheWindowsRead) {
    Client c = Admin();
    {
        TZoClientDataSet ds;
        c.List<ISpecScopeBean>(ds);
        ASSERT_GT(ds.RecordCount(), 0);
        // The scope window edits the default through the first of these columns while the second
        // is the stored one, so a freshly loaded list must show the same value in both.
        EXPECT_EQ(Column(ds, "GHOST_SPEC_ID"), Column(ds, "DFLT_SPEC_ID"));
    }
    {
        TZoClientDataSet ds;
        c.List<ISatBean>(ds);
        auto ids = Column(ds, "SAT_ID");
        EXPECT_NE(std::find(ids.begin(), ids.end(), "0"), ids.end()) << "the reserved row";
    }
    {
        std::string d, e;
        ASSERT_TRUE(c.Bean<IProdSpecBean>()->GetSpecList(c.S, Pack(""), d, e)) << e;
        TZoClientDataSet ds;
        ds.SetXMLData(ZoUnpack(d));
        // The packet lists specs of different types together, so the row is found by its name and
        // then checked for the number of its type, which the server has to join in.
        ASSERT_TRUE(ds.Locate("SPEC_NAME", {Value("160/84A")}));
        EXPECT_EQ(ds.FieldByName("SPEC_TYPE_NUM").AsString(), "C");
        EXPECT_EQ(ds.FieldByName("SPEC_NUM").AsString(), "160");
    }
    {
        TZoClientDataSet ds;
        c.List<IUbCtrlBean>(ds, Cond({{"UNIT_NUM", "S", "LL", "AG"}, {"BRAND", "S", "=", "YX"}}));
        // Compared as a vector, so the order by number is part of the expectation, not just the
        // two rows.
        EXPECT_EQ(Column(ds, "UNIT_NUM"), (std::vector<std::string>{"AG001", "AG002"}));
        EXPECT_EQ(Column(ds, "UNIT_NAME").front(), "华东区域代理（上海）");
    }
    {
        TZoClientDataSet ds;
        c.List<IPbCtrlBean>(ds, Cond({{"PRSNL_NAME", "S", "LK", "芳"}}));
        EXPECT_EQ(Column(ds, "PRSNL_NUM"), std::vector<std::string>{"P0002"});
    }
    {
        // A conversion ratio is exact: 1/12 kept to six places, found by a floating value.
        TZoClientDataSet ds;
        // Builds the condition with the client's own tree instead of the Cond helper, because the
        // point is a value entered as floating point. 0.083333 has no exact binary form, so the
        // row is found only if the value is brought to the ratio's decimal places before it is
        // compared.
        TZoConditionTree t;
        auto n = std::make_unique<TZoConditionLeafNode>("CV_RATE", "N", "=");
        n->SetAsFloat(1, 0.083333);
        t.AddChild(t.GetRoot(), std::move(n));
        c.List<IUomCtBean>(ds, Pack(t.GetXML()));
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("CV_RATE").AsDecimal().ToString(), "0.083333");
    }
    {
        // Starts at -1, which is no table's id, so an answer that leaves the variable alone cannot
        // pass for one.
        std::int32_t sat = -1;
        std::string e;
        ASSERT_TRUE(c.Bean<ISatBean>()->GetUnitSat(c.S, 7, sat, e)) << e;
        EXPECT_EQ(sat, 2);
        // An organization without a table answers successfully with 0, the id of the reserved
        // table. That has to stay distinct from the unknown organization below, which is an error.
        ASSERT_TRUE(c.Bean<ISatBean>()->GetUnitSat(c.S, 9, sat, e)) << e;
        EXPECT_EQ(sat, 0) << "no table assigned";
        // An unknown organization is no answer a caller may keep.
        EXPECT_FALSE(c.Bean<ISatBean>()->GetUnitSat(c.S, 99999, sat, e));
        EXPECT_THAT(e, HasSubstr("99999"));
    }
    {
        std::string d, e;
        // Asks for a single material type by its id and expects one row with the joined fields a
        // list would give. An id that does not exist is an error and not an empty packet.
        ASSERT_TRUE(c.Bean<IProdMttBean>()->GetByID(c.S, 2, 0, d, e)) << e;
        TZoClientDataSet ds;
        ds.SetXMLData(ZoUnpack(d));
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("MTT_TYPE_NAME").AsString(), "辅料");
        EXPECT_FALSE(c.Bean<IProdMttBean>()->GetByID(c.S, 999, 0, d, e));
        EXPECT_THAT(e, HasSubstr("不存在"));
    }
}

// Every packet a window loads carries the fields it reads and none that the window computes as
// a lookup: a packet field named like one of the window's lookup fields would clash with it.
TEST_F(ServerTest, PacketsCarryTheWindowFieldsAndNoneOfTheirLookups) {
    using Fetch = std::function<bool(Client&, std::string&, std::string&)>;
    // Turns an interface type into a function that fetches its list. The type travels as an empty
    // std::type_identity object, since that lets an ordinary call pass it to a generic lambda. The
    // result has the common Fetch type, so beans with different interfaces fit into one table.
    auto list = [](auto tag) -> Fetch {
        return [](Client& c, std::string& d, std::string& e) {
            using I = typename decltype(tag)::type;
            return c.Bean<I>()->GetList(c.S, Pack(""), d, e);
        };
    };
    // The same for the lines of one master, whose id is captured with the function. The id has to
    // name a master with lines in the demo data, because the loop below expects rows.
    auto detail = [](auto tag, std::int32_t id) -> Fetch {
        return [id](Client& c, std::string& d, std::string& e) {
            using I = typename decltype(tag)::type;
            return c.Bean<I>()->GetDetail(c.S, id, d, e);
        };
    };
    struct Case {
        const char* Name;
        Fetch Get;
        // Carried fields must be in the packet, and have a value unless they may be empty; the
        // others must be missing from it. An empty second list means the window has no lookup
        // names to guard.
        std::vector<const char*> Carried, NotCarried;
    };
    const std::vector<Case> cases = {
        {"colors",
         list(std::type_identity<IProdColorBean>{}),
         {"COLOR_ID", "COLOR_NUM", "COLOR_NAME", "RGB_VAL"},
         {}},
        {"sorts",
         list(std::type_identity<IProdSortBean>{}),
         {"PROD_SORT_ID", "PROD_SORT_NUM", "DESCRIPTION", "PROD_PROP"},
         {"PROD_PROP_DESC"}},
        {"material types",
         list(std::type_identity<IProdMttBean>{}),
         {"MTT_TYPE_ID", "MTT_TYPE_NUM", "MTT_TYPE_NAME", "STATUS", "REMARKS"},
         {}},
        {"one material type",
         [](Client& c, std::string& d, std::string& e) {
             return c.Bean<IProdMttBean>()->GetByID(c.S, 1, 0, d, e);
         },
         {"MTT_TYPE_ID", "MTT_TYPE_NUM", "MTT_TYPE_NAME", "STATUS", "REMARKS"},
         {}},
        {"material items",
         detail(std::type_identity<IProdMttBean>{}, 1),
         {"MTT_ID", "MTT_NUM", "MTT_NAME", "STATUS", "REMARKS"},
         {}},
        {"spec types",
         list(std::type_identity<IProdSpecBean>{}),
         {"SPEC_TYPE_ID", "SPEC_TYPE_NUM", "SPEC_TYPE_NAME"},
         {}},
        {"specs of a type",
         detail(std::type_identity<IProdSpecBean>{}, 1),
         {"SPEC_ID", "SPEC_NUM", "SPEC_NAME", "DESCRIPTION"},
         {}},
        {"all specs",
         [](Client& c, std::string& d, std::string& e) {
             return c.Bean<IProdSpecBean>()->GetSpecList(c.S, Pack(""), d, e);
         },
         {"SPEC_ID", "SPEC_TYPE_ID", "SPEC_TYPE_NUM", "SPEC_NUM", "SPEC_NAME"},
         {}},
        {"spec scopes",
         list(std::type_identity<ISpecScopeBean>{}),
         {"SPEC_SCP_ID", "SPEC_SCP_NAME", "SPEC_TYPE_ID", "DFLT_SPEC_ID", "GHOST_SPEC_ID"},
         {"SPEC_TYPE_NUM", "SPEC_TYPE_DESC", "DFLT_SPEC_NUM", "DFLT_SPEC_DESC", "GHOST_SPEC_NUM",
          "GHOST_SPEC_DESC"}},
        {"specs of a scope",
         detail(std::type_identity<ISpecScopeBean>{}, 1),
         {"SPEC_ID"},
         {"SPEC_NUM", "SPEC_DESC"}},
        {"size assortment tables",
         list(std::type_identity<ISatBean>{}),
         {"SAT_ID", "SAT_NUM", "SAT_NAME", "SAT_TYPE", "TTL_QTY", "REMARKS"},
         {"SAT_TYPE_DESC"}},
        {"quantities",
         detail(std::type_identity<ISatBean>{}, 1),
         {"SPEC_ID", "SPEC_TYPE_ID", "QTY"},
         {"SPEC_NUM", "SPEC_NAME", "_RC_CNT_"}},
        {"organization brands",
         list(std::type_identity<IUbCtrlBean>{}),
         {"UNIT_ID", "UNIT_NUM", "UNIT_NAME", "BRAND"},
         {"BRAND_DESC"}},
        {"person brands",
         list(std::type_identity<IPbCtrlBean>{}),
         {"PRSNL_ID", "PRSNL_NUM", "PRSNL_NAME", "BRAND"},
         {"BRAND_DESC"}},
        {"unit conversions",
         list(std::type_identity<IUomCtBean>{}),
         {"FROM_UOM", "TO_UOM", "CV_RATE"},
         {"FROM_UOM_DESC", "TO_UOM_DESC"}},
    };
    // Fields a row may leave empty; every other carried field has a value in every demo row.
    const std::set<std::string> mayBeEmpty = {"DESCRIPTION", "REMARKS", "PROD_PROP", "DFLT_SPEC_ID",
                                              "GHOST_SPEC_ID"};
    Client c = Admin();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        std::string d, e;
        ASSERT_TRUE(tc.Get(c, d, e)) << e;
        TZoClientDataSet ds;
        ds.SetXMLData(ZoUnpack(d));
        EXPECT_GT(ds.RecordCount(), 0);
        for (const char* f : tc.Carried) {
            // An ASSERT and not an EXPECT: the next lines use the field's index, which would
            // dereference a null pointer if the field were missing.
            ASSERT_NE(ds.FindField(f), nullptr) << f;
            if (!mayBeEmpty.count(f)) {
                // Each row is looked at, since a join that fails for a single row would leave a
                // null there while the first row looks right.
                for (int r = 0; r < ds.RecordCount(); ++r)
                    EXPECT_FALSE(ds.ValueAt(r, ds.FindField(f)->Index()).IsNull())
                        << f << " of row " << r;
            }
        }
        for (const char* f : tc.NotCarried) EXPECT_EQ(ds.FindField(f), nullptr) << f;
    }
}

// --- saves -------------------------------------------------------------------------------------

TEST_F(ServerTest, MasterDetailSaveAssignsIdsToTheRightRows) {
    Client c = Admin();
    TZoClientDataSet types, specs;
    c.List<IProdSpecBean>(types);
    // Asking for the lines of type 0 yields no rows but does bring the field definitions, so the
    // dataset is ready for new lines. Other tests use the same call for that purpose.
    c.Detail<IProdSpecBean>(specs, 0);
    types.Append();
    types.FieldByName("SPEC_TYPE_NUM").SetAsString("K");
    types.FieldByName("SPEC_TYPE_NAME").SetAsString("鞋码");
    types.Post();
    // The lines are sent without a SPEC_TYPE_ID: the master has no id yet, so the server has to
    // fill it in after it has inserted the master.
    for (const char* num : {"38", "39", "40"}) {
        specs.Append();
        specs.FieldByName("SPEC_NUM").SetAsString(num);
        specs.FieldByName("SPEC_NAME").SetAsString(std::string(num) + "码");
        specs.Post();
    }
    std::string e;
    // A successful save also writes the server's answer back into both datasets, ids and row
    // versions included. The checks that follow read the client's rows without listing them again.
    ASSERT_TRUE(c.SaveMD<IProdSpecBean>(types, specs, e)) << e;
    ASSERT_TRUE(types.Locate("SPEC_TYPE_NUM", {Value("K")}));
    const std::int64_t typeId = types.FieldByName("SPEC_TYPE_ID").AsInteger();
    EXPECT_GT(typeId, 0);

    // Every new line got its own id and the new master's id.
    std::map<std::string, std::int64_t> idOf;
    // The ids given back are remembered by spec number, to be compared with the stored rows next.
    for (const char* num : {"38", "39", "40"}) {
        ASSERT_TRUE(specs.Locate("SPEC_NUM", {Value(num)}));
        EXPECT_EQ(specs.FieldByName("SPEC_TYPE_ID").AsInteger(), typeId);
        idOf[num] = specs.FieldByName("SPEC_ID").AsInteger();
    }
    TZoClientDataSet stored;
    c.Detail<IProdSpecBean>(stored, std::int32_t(typeId));
    ASSERT_EQ(stored.RecordCount(), 3);
    // Looks each id up in a fresh read and compares the number found there. If the server handed
    // the ids back in another order than it gave them out, the lines would still have valid ids,
    // but of the wrong rows, and only this comparison shows it.
    for (auto& [num, id] : idOf) {
        ASSERT_TRUE(stored.Locate("SPEC_ID", {Value(id)}));
        EXPECT_EQ(stored.FieldByName("SPEC_NUM").AsString(), num);
    }

    // Update one line and delete another; the back-filled row version allows the next save.
    ASSERT_TRUE(specs.Locate("SPEC_NUM", {Value("39")}));
    // One save now mixes an updated line, a deleted line and an updated master. The rows were not
    // listed again after the first save, so it depends on what that save wrote back.
    specs.Edit();
    specs.FieldByName("DESCRIPTION").SetAsString("欧码39");
    specs.Post();
    ASSERT_TRUE(specs.Locate("SPEC_NUM", {Value("40")}));
    specs.Delete();
    types.Edit();
    types.FieldByName("SPEC_TYPE_NAME").SetAsString("鞋码(欧)");
    types.Post();
    ASSERT_TRUE(c.SaveMD<IProdSpecBean>(types, specs, e)) << e;
    // The updated line's result carries no master id (NULL): the line keeps the one it has.
    ASSERT_TRUE(specs.Locate("SPEC_NUM", {Value("39")}));
    EXPECT_EQ(specs.FieldByName("SPEC_TYPE_ID").AsInteger(), typeId);
    // A third change to the same master without reloading: it is accepted only if the second save,
    // an update this time, also brought back the new row version.
    types.Edit();
    types.FieldByName("SPEC_TYPE_NAME").SetAsString("鞋码(欧码)");
    types.Post();
    ASSERT_TRUE(c.SaveMD<IProdSpecBean>(types, specs, e)) << e;

    // 40 is gone, 38 was not touched, and 39 has to carry its new description. Reading from the
    // server rules out that the client's copy alone is right.
    c.Detail<IProdSpecBean>(stored, std::int32_t(typeId));
    EXPECT_EQ(Column(stored, "SPEC_NUM"), (std::vector<std::string>{"38", "39"}));
    ASSERT_TRUE(stored.Locate("SPEC_NUM", {Value("39")}));
    EXPECT_EQ(stored.FieldByName("DESCRIPTION").AsString(), "欧码39");
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_SPEC_TYPE WHERE SPEC_TYPE_NAME = '鞋码(欧码)'"),
              1);

    // Deleting the master takes its unused lines with it.
    ASSERT_TRUE(types.Locate("SPEC_TYPE_NUM", {Value("K")}));
    types.Delete();
    // The deletion goes out with an empty set of lines, so the client does not name them. Removing
    // them is left to the server.
    TZoClientDataSet none;
    c.Detail<IProdSpecBean>(none, 0);
    ASSERT_TRUE(c.SaveMD<IProdSpecBean>(types, none, e)) << e;
    EXPECT_EQ(
        Count(c, "SELECT COUNT(*) FROM PROD_SPEC WHERE SPEC_TYPE_ID = " + std::to_string(typeId)),
        0);
}

TEST_F(ServerTest, SatSaveKeepsTheTotalAndMttItemsFollowTheirType) {
    Client c = Admin();
    TZoClientDataSet sats, lines;
    c.List<ISatBean>(sats);
    c.Detail<ISatBean>(lines, 0);
    sats.Append();
    sats.FieldByName("SAT_NUM").SetAsString("X01");
    sats.FieldByName("SAT_NAME").SetAsString("测试配码");
    sats.FieldByName("SAT_TYPE").SetAsString("01");
    sats.Post();
    // Specs 1 and 2 with quantities 2 and 5. TTL_QTY is not set by the client, so the 7 expected
    // below has to be worked out by the server from the lines and sent back.
    for (auto [spec, qty] : std::vector<std::pair<int, int>>{{1, 2}, {2, 5}}) {
        lines.Append();
        lines.FieldByName("SPEC_ID").SetAsInteger(spec);
        lines.FieldByName("SPEC_TYPE_ID").SetAsInteger(1);
        lines.FieldByName("QTY").SetAsInteger(qty);
        lines.Post();
    }
    std::string e;
    ASSERT_TRUE(c.SaveMD<ISatBean>(sats, lines, e)) << e;
    ASSERT_TRUE(sats.Locate("SAT_NUM", {Value("X01")}));
    EXPECT_EQ(sats.FieldByName("TTL_QTY").AsInteger(), 7);
    // Both lines must hold the id the new table received. The expected vector repeats that id
    // twice, so a missing line fails the comparison as well.
    EXPECT_EQ(Column(lines, "SAT_ID"),
              (std::vector<std::string>(2, sats.FieldByName("SAT_ID").AsString())));

    TZoClientDataSet types, items;
    std::string d;
    // Loads one type the way a window for a single master does and leaves it unchanged, so the
    // save carries nothing but the new line. The line names its master itself, through
    // MTT_TYPE_ID.
    ASSERT_TRUE(c.Bean<IProdMttBean>()->GetByID(c.S, 3, 0, d, e)) << e;
    types.SetXMLData(ZoUnpack(d));
    c.Detail<IProdMttBean>(items, 3);
    items.Append();
    items.FieldByName("MTT_TYPE_ID").SetAsInteger(3);
    items.FieldByName("MTT_NUM").SetAsString("P006");
    items.FieldByName("MTT_NAME").SetAsString("植绒");
    items.Post();
    ASSERT_TRUE(c.SaveMD<IProdMttBean>(types, items, e)) << e;
    EXPECT_EQ(
        Count(c, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = 3 AND MTT_NUM = 'P006'"),
        1);
}

// A table emptied of its lines totals 0, for the list and for the lookups other modules read.
TEST_F(ServerTest, ATableEmptiedOfItsLinesTotalsZero) {
    Client c = Admin();
    TZoClientDataSet sats, lines;
    c.List<ISatBean>(sats);
    ASSERT_TRUE(sats.Locate("SAT_ID", {Value(1)}));
    // The test proves something only if the table starts with a total above zero and with lines to
    // delete, so both are asserted first.
    ASSERT_GT(sats.FieldByName("TTL_QTY").AsInteger(), 0);
    c.Detail<ISatBean>(lines, 1);
    ASSERT_GT(lines.RecordCount(), 0);
    // The dataset shrinks with each deletion, so the loop returns to the first row and goes by the
    // count instead of walking an index.
    while (lines.RecordCount() > 0) {
        lines.First();
        lines.Delete();
    }
    std::string e;
    // The master row was not edited, so the delta holds deleted lines alone. The server still has
    // to recalculate the total of the table they belonged to.
    ASSERT_TRUE(c.SaveMD<ISatBean>(sats, lines, e)) << e;
    // In SQL the sum over no rows is NULL, and NULL = 0 is not true. The condition therefore
    // counts the row only if a real 0 was stored.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM SAT WHERE SAT_ID = 1 AND TTL_QTY = 0"), 1);
    TZoClientDataSet again;
    c.List<ISatBean>(again);
    ASSERT_TRUE(again.Locate("SAT_ID", {Value(1)}));
    // Asked separately from the value, so that a null read as 0 cannot pass.
    EXPECT_FALSE(again.FieldByName("TTL_QTY").IsNull());
    EXPECT_EQ(again.FieldByName("TTL_QTY").AsInteger(), 0);
}

// Deleting a spec type deletes its specs: one still on a size assortment line is named with
// the table using it, as deleting that spec alone would be, and nothing is deleted.
TEST_F(ServerTest, ASpecTypeWithASpecInUseIsNotDeleted) {
    // Builds its own type with one spec and a table using that spec, so the names expected in the
    // message are set here and do not depend on the demo data.
    Client c = Admin();
    TZoClientDataSet types, specs;
    c.List<IProdSpecBean>(types);
    c.Detail<IProdSpecBean>(specs, 0);
    types.Append();
    types.FieldByName("SPEC_TYPE_NUM").SetAsString("Q");
    types.FieldByName("SPEC_TYPE_NAME").SetAsString("帽围");
    types.Post();
    specs.Append();
    specs.FieldByName("SPEC_NUM").SetAsString("Q56");
    specs.FieldByName("SPEC_NAME").SetAsString("56");
    specs.Post();
    std::string e;
    ASSERT_TRUE(c.SaveMD<IProdSpecBean>(types, specs, e)) << e;
    // The ids assigned by the save are read from the datasets' current rows. The table's line
    // below needs them to refer to the new spec.
    const std::int64_t typeId = types.FieldByName("SPEC_TYPE_ID").AsInteger();
    const std::int64_t specId = specs.FieldByName("SPEC_ID").AsInteger();

    TZoClientDataSet sats, lines;
    c.List<ISatBean>(sats);
    c.Detail<ISatBean>(lines, 0);
    sats.Append();
    sats.FieldByName("SAT_NUM").SetAsString("H01");
    sats.FieldByName("SAT_NAME").SetAsString("帽子配码");
    sats.FieldByName("SAT_TYPE").SetAsString("01");
    sats.Post();
    lines.Append();
    lines.FieldByName("SPEC_ID").SetAsInteger(specId);
    lines.FieldByName("SPEC_TYPE_ID").SetAsInteger(typeId);
    lines.FieldByName("QTY").SetAsInteger(3);
    lines.Post();
    ASSERT_TRUE(c.SaveMD<ISatBean>(sats, lines, e)) << e;

    ASSERT_TRUE(types.Locate("SPEC_TYPE_NUM", {Value("Q")}));
    types.Delete();
    TZoClientDataSet none;
    // No lines are sent with the deletion, so the server has to find the type's specs by itself
    // and check whether one is in use.
    c.Detail<IProdSpecBean>(none, 0);
    EXPECT_FALSE(c.SaveMD<IProdSpecBean>(types, none, e));
    // The message must name both ends, the spec that blocks the deletion and the table that uses
    // it, since the person asked to delete neither of them.
    EXPECT_THAT(e, HasSubstr("规格“Q56”"));
    EXPECT_THAT(e, HasSubstr("配码表“帽子配码”"));
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_SPEC WHERE SPEC_ID = " + std::to_string(specId)),
              1);
}

// A header left unchanged sends no master row; new lines sent without a master id then belong
// to the master of the stored lines the same save changes or deletes. With two new masters in
// the save they belong to neither.
TEST_F(ServerTest, NewLinesJoinTheMasterOfTheLinesSavedWithThem) {
    struct Case {
        const char* Name;
        std::function<void(TZoClientDataSet&)> TouchStoredLines;
        // The spec of the line each case adds. Accepted cases leave their line in table 1, so the
        // next ones need a spec that is not there yet: 11, then 12, then 13. The refused cases can
        // share 13 because none of them stores it.
        int NewSpec;
        int Total;           // TTL_QTY of table 1 afterwards (9 before); -1: the save is refused
        int NewMasters = 0;  // new tables in the same save
    };
    // The cases run on one database and build on each other, so their order matters. The total
    // starts at 9; raising spec 6 from 1 to 5 and adding 10 gives 23. Deleting that line of 5 and
    // adding another 10 gives 28.
    const std::vector<Case> cases = {
        {"a line changed",
         [](TZoClientDataSet& d) {
             ASSERT_TRUE(d.Locate("SPEC_ID", {Value(6)}));
             d.Edit();
             d.FieldByName("QTY").SetAsInteger(5);  // was 1
             d.Post();
         },
         11, 9 + 4 + 10},
        {"a line deleted",
         [](TZoClientDataSet& d) {
             ASSERT_TRUE(d.Locate("SPEC_ID", {Value(6)}));
             d.Delete();
         },
         12, 23 - 5 + 10},
        // Nothing in the save names the master: refused, nothing written.
        {"only new lines", [](TZoClientDataSet&) {}, 13, -1},
        {"two new masters", [](TZoClientDataSet&) {}, 13, -1, 2},
        {"two new masters beside a changed line",
         [](TZoClientDataSet& d) {
             ASSERT_TRUE(d.Locate("SPEC_ID", {Value(11)}));  // added by the first case
             d.Edit();
             d.FieldByName("QTY").SetAsInteger(3);
             d.Post();
         },
         13, -1, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        Client c = Admin();
        // Counted anew for each case, because the accepted ones change the tables. A refusal is
        // measured against the state just before it.
        const int sat = Count(c, "SELECT COUNT(*) FROM SAT"),
                  lineCount = Count(c, "SELECT COUNT(*) FROM SAT_DTL"),
                  qty = Count(c, "SELECT SUM(QTY) FROM SAT_DTL");
        TZoClientDataSet sats, lines;
        c.List<ISatBean>(sats);
        c.Detail<ISatBean>(lines, 1);
        for (int m = 0; m < tc.NewMasters; ++m) {
            sats.Append();
            sats.FieldByName("SAT_NUM").SetAsString("N0" + std::to_string(m));
            sats.FieldByName("SAT_NAME").SetAsString("新配码" + std::to_string(m));
            sats.FieldByName("SAT_TYPE").SetAsString("01");
            sats.Post();
        }
        tc.TouchStoredLines(lines);
        // The new line gets no SAT_ID. That is the situation under test: the server must find the
        // master from the other lines in the save or refuse.
        lines.Append();
        lines.FieldByName("SPEC_ID").SetAsInteger(tc.NewSpec);
        lines.FieldByName("SPEC_TYPE_ID").SetAsInteger(3);
        lines.FieldByName("QTY").SetAsInteger(10);
        lines.Post();
        std::string e;
        // The total doubles as the flag for refusal, since a real total cannot be -1.
        const bool accepted = tc.Total >= 0;
        EXPECT_EQ(c.SaveMD<ISatBean>(sats, lines, e), accepted) << e;
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM SAT_DTL WHERE SAT_ID = 1 AND SPEC_ID = " +
                               std::to_string(tc.NewSpec)),
                  accepted ? 1 : 0);
        if (accepted) {
            EXPECT_EQ(Count(c, "SELECT TTL_QTY FROM SAT WHERE SAT_ID = 1"), tc.Total);
            ASSERT_TRUE(lines.Locate("SPEC_ID", {Value(tc.NewSpec)}));
            EXPECT_EQ(lines.FieldByName("SAT_ID").AsInteger(), 1)
                << "the result delta names the master";
        } else {
            EXPECT_THAT(e, HasSubstr("主记录"));
            // With new masters in the save, these must not be left behind either, so the tables
            // are counted along with their lines.
            EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM SAT"), sat);
            EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM SAT_DTL"), lineCount);
            // The sum notices what the line count cannot: the last case changes a stored quantity
            // from 10 to 3, which leaves the number of lines as it was.
            EXPECT_EQ(Count(c, "SELECT SUM(QTY) FROM SAT_DTL"), qty);
            // The message is put together from an entity's name and a word for its lines; the word
            // must not appear twice in a row.
            EXPECT_THAT(e, ::testing::Not(HasSubstr("明细明细")));
        }
    }
}

// The scope window edits the default through GHOST_SPEC_ID and stores it in DFLT_SPEC_ID; the
// default must be one of the scope's own lines.
TEST_F(ServerTest, SpecScopeDefaultIsOneOfItsLines) {
    struct Case {
        const char* Name;
        const char* Scope;          // the new scope's name
        std::vector<int> NewLines;  // its specs (of type 1)
        int Default;                // 0: none
        bool Accepted;
    };
    const std::vector<Case> cases = {
        {"default among the lines", "范围一", {1, 2, 3}, 2, true},
        {"no default", "范围二", {4}, 0, true},
        {"default not among the lines", "范围三", {1, 3}, 2, false},
        {"default without lines", "范围四", {}, 5, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        Client c = Admin();
        TZoClientDataSet scopes, lines;
        c.List<ISpecScopeBean>(scopes);
        c.Detail<ISpecScopeBean>(lines, 0);
        const int before = Count(c, "SELECT COUNT(*) FROM SPEC_SCP_DTL");
        scopes.Append();
        scopes.FieldByName("SPEC_SCP_NAME").SetAsString(tc.Scope);
        scopes.FieldByName("SPEC_TYPE_ID").SetAsInteger(1);
        // Sets both fields, as the window does. Without a default they stay null, which is
        // accepted.
        if (tc.Default) {
            scopes.FieldByName("GHOST_SPEC_ID").SetAsInteger(tc.Default);
            scopes.FieldByName("DFLT_SPEC_ID").SetAsInteger(tc.Default);
        }
        scopes.Post();
        for (int spec : tc.NewLines) {
            lines.Append();
            lines.FieldByName("SPEC_ID").SetAsInteger(spec);
            lines.Post();
        }
        std::string e;
        EXPECT_EQ(c.SaveMD<ISpecScopeBean>(scopes, lines, e), tc.Accepted) << e;
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM SPEC_SCP_DTL"),
                  before + (tc.Accepted ? int(tc.NewLines.size()) : 0));
        if (tc.Accepted) {
            ASSERT_TRUE(scopes.Locate("SPEC_SCP_NAME", {Value(tc.Scope)}));
            const std::string id = scopes.FieldByName("SPEC_SCP_ID").AsString();
            EXPECT_EQ(Column(lines, "SPEC_SCP_ID"),
                      std::vector<std::string>(tc.NewLines.size(), id));
            TZoClientDataSet fresh;
            // Reads the new scope by its name to see that the stored default comes back under both
            // field names.
            c.List<ISpecScopeBean>(fresh, Cond({{"SPEC_SCP_NAME", "S", "=", tc.Scope}}));
            ASSERT_EQ(fresh.RecordCount(), 1);
            EXPECT_EQ(fresh.FieldByName("GHOST_SPEC_ID").AsString(),
                      fresh.FieldByName("DFLT_SPEC_ID").AsString());
        } else {
            EXPECT_THAT(e, HasSubstr("缺省规格在明细中不存在"));
        }
    }
    // Deleting the line of an existing scope's default is refused as well.
    Client c = Admin();
    TZoClientDataSet scopes, lines;
    c.List<ISpecScopeBean>(scopes);
    // Scope 3 has spec 2 as its default. The scope's own row is left unchanged, so the delta
    // mentions only the deleted line, and the server has to compare it with the stored default.
    c.Detail<ISpecScopeBean>(lines, 3);
    ASSERT_TRUE(lines.Locate("SPEC_ID", {Value(2)}));
    lines.Delete();
    std::string e;
    EXPECT_FALSE(c.SaveMD<ISpecScopeBean>(scopes, lines, e));
    EXPECT_THAT(e, HasSubstr("国际尺码常规"));
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM SPEC_SCP_DTL WHERE SPEC_SCP_ID = 3 AND SPEC_ID = 2"),
              1);
}

// Many rows changed in one save (PostgreSQL writes them in one statement): the one another
// session changed meanwhile is named, a number taken by a row of the same save is named by its
// value, and nothing of the save is written.
TEST_F(ServerTest, OfManyChangedRowsTheOneThatFailsIsNamed) {
    Client a = Admin(), b = Admin();
    TZoClientDataSet all;
    a.List<IProdColorBean>(all);
    ASSERT_GE(all.RecordCount(), 4);
    // Remembers the numbers by position. The cases refer to rows through this list, so both
    // datasets address the same colors whatever their cursors are on.
    const auto nums = Column(all, "COLOR_NUM");
    struct Case {
        const char* Name;
        std::function<void(TZoClientDataSet&)> Edit;
        // Rows are counted from 0, so this is the third of the four edited rows. It lies neither
        // first nor last in the save, so a message that simply named an end of the batch would be
        // wrong.
        bool OtherSessionChangesRow2;
        std::string Says;
    } cases[] = {
        {"the middle row changed meanwhile",
         [&](TZoClientDataSet& d) {
             for (int r = 0; r < 4; ++r) {
                 ASSERT_TRUE(d.Locate("COLOR_NUM", {Value(nums[size_t(r)])}));
                 d.Edit();
                 d.FieldByName("COLOR_NAME").SetAsString("改" + std::to_string(r));
                 d.Post();
             }
         },
         true, "颜色“" + nums[2] + "”已被其他用户修改或删除"},
        {"two rows swapped to one number",
         [&](TZoClientDataSet& d) {
             // Two stored colors, the second and the fourth, are given one number that no stored
             // color has. The clash exists only inside the save, so a look at the stored rows
             // alone would not find it.
             ASSERT_TRUE(d.Locate("COLOR_NUM", {Value(nums[0])}));
             d.Edit();
             d.FieldByName("COLOR_NAME").SetAsString("改0");
             d.Post();
             ASSERT_TRUE(d.Locate("COLOR_NUM", {Value(nums[1])}));
             d.Edit();
             d.FieldByName("COLOR_NUM").SetAsString("SAME");
             d.Post();
             ASSERT_TRUE(d.Locate("COLOR_NUM", {Value(nums[3])}));
             d.Edit();
             d.FieldByName("COLOR_NUM").SetAsString("SAME");
             d.Post();
         },
         false, "颜色编号“SAME”已存在"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TZoClientDataSet da, dbs;
        // Both sessions list before either one changes anything, so each holds the current row
        // versions at the start of a case.
        a.List<IProdColorBean>(da);
        b.List<IProdColorBean>(dbs);
        tc.Edit(da);
        std::string e;
        if (tc.OtherSessionChangesRow2) {
            // The second session saves after the first has loaded its rows. From here on the first
            // one's version of this row is out of date, while its other three are still good.
            ASSERT_TRUE(dbs.Locate("COLOR_NUM", {Value(nums[2])}));
            dbs.Edit();
            dbs.FieldByName("COLOR_NAME").SetAsString("别人改的");
            dbs.Post();
            ASSERT_TRUE(b.Save<IProdColorBean>(dbs, e)) << e;
        }
        // Taken after the other session's save. Its new name does not start with 改, so it does not
        // add to this count, and the comparison after the refusal sees only rows of the failed
        // save.
        const int before = Count(a, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NAME LIKE '改%'");
        EXPECT_FALSE(a.Save<IProdColorBean>(da, e));
        EXPECT_THAT(e, HasSubstr(tc.Says));
        EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NAME LIKE '改%'"), before);
        EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'SAME'"), 0);
    }
}

// Many masters deleted in one save with their lines (PostgreSQL deletes a table's rows in one
// statement): the first row in order that cannot go is named, whether another session changed
// it, a rule keeps it that no foreign key backs (the reserved table) or a row refers to it, and
// nothing of the save is deleted.
TEST_F(ServerTest, OfManyDeletedRowsTheFirstThatCannotGoIsNamed) {
    Client a = Admin(), b = Admin();
    const struct {
        const char* Name;
        // The order is part of the case. The reserved table and the one in use both block a
        // deletion, and the second and third cases swap them to show that the message follows the
        // order of the rows and not the order in which the rules are checked.
        std::vector<const char*> Delete;  // SAT_NUMs, in the order deleted
        const char* ChangedMeanwhile;     // by the other session ("" none)
        const char* Says;                 // "" deleted
    } cases[] = {
        {"the middle one changed meanwhile", {"C01", "S01", "W01"}, "S01",
         "配码表“男装套装配码”已被其他用户修改或删除"},
        {"the reserved table before one in use", {"C01", "000", "W01"}, "", "系统保留"},
        {"one in use before the reserved table", {"C01", "W01", "000"}, "", "杭州银泰专柜"},
        {"free ones", {"C01", "S01"}, "", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TZoClientDataSet m, none, other;
        a.List<ISatBean>(m);
        // There is no table -1, so this gives an empty set of lines. The client does not mention
        // the lines in the save.
        a.Detail<ISatBean>(none, -1);
        if (*tc.ChangedMeanwhile) {
            TZoClientDataSet noLines;
            b.List<ISatBean>(other);
            b.Detail<ISatBean>(noLines, -1);
            // The other session edits a remark only. That is enough to give the row a new version,
            // so the deletion below works from an old one.
            ASSERT_TRUE(other.Locate("SAT_NUM", {Value(tc.ChangedMeanwhile)}));
            other.Edit();
            other.FieldByName("REMARKS").SetAsString("别人改的");
            other.Post();
            std::string e;
            ASSERT_TRUE(b.SaveMaster<ISatBean>(other, e)) << e;
        }
        // The deletions enter the delta in the order given, which is the order the server's answer
        // is judged by.
        for (const char* num : tc.Delete) {
            ASSERT_TRUE(m.Locate("SAT_NUM", {Value(num)})) << num;
            m.Delete();
        }
        // Taken after the other session's save and before the deletion, so a refusal has to leave
        // exactly these numbers behind.
        const int sats = Count(a, "SELECT COUNT(*) FROM SAT"),
                  lines = Count(a, "SELECT COUNT(*) FROM SAT_DTL");
        std::vector<std::string> deletes;
        a.Server().Db().Trace([&](const std::string& sql) {
            // The prefix matches SAT as well as SAT_DTL, so the statements for the lines and for
            // the tables are both collected.
            if (sql.rfind("DELETE FROM SAT", 0) == 0) deletes.push_back(sql);
        });
        std::string e;
        const bool ok = a.SaveMaster<ISatBean>(m, e);
        // The hook writes into the vector above by reference, so it is taken off before that
        // vector goes out of scope at the end of the loop body.
        a.Server().Db().Trace(nullptr);
        if (!*tc.Says) {
            ASSERT_TRUE(ok) << e;
            EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM SAT"), sats - int(tc.Delete.size()));
            // The tables' lines must have gone with them although the save did not list them.
            EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM SAT_DTL WHERE SAT_ID IN (4, 5)"), 0);
            // The number of statements is checked only where the trace sees PostgreSQL directly.
            // The other stores need not delete the rows in one statement.
            if (OnPostgres() && !OnRemote()) {
                EXPECT_EQ(deletes.size(), 2u) << "the lines, then the tables, one statement each";
            }
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_THAT(e, HasSubstr(tc.Says));
        EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM SAT"), sats);
        EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM SAT_DTL"), lines);
    }
}

TEST_F(ServerTest, ChangeByAnotherSessionIsAConflictAndNothingIsWritten) {
    Client a = Admin(), b = Admin();
    TZoClientDataSet da, db;
    // Both sessions load the colors before the first one saves, so they start with the same
    // version of BK.
    a.List<IProdColorBean>(da);
    b.List<IProdColorBean>(db);

    ASSERT_TRUE(da.Locate("COLOR_NUM", {Value("BK")}));
    da.Edit();
    da.FieldByName("COLOR_NAME").SetAsString("炭黑");
    da.Post();
    std::string e;
    ASSERT_TRUE(a.Save<IProdColorBean>(da, e)) << e;

    // b still holds the old version of BK; its delta also carries an insert that must not land.
    ASSERT_TRUE(db.Locate("COLOR_NUM", {Value("BK")}));
    db.Edit();
    db.FieldByName("COLOR_NAME").SetAsString("乌黑");
    db.Post();
    // Valid by itself, this insert shows that the save is all or nothing: the conflict on BK has
    // to take it down too.
    AddColor(db, "NEW", "新色");
    EXPECT_FALSE(b.Save<IProdColorBean>(db, e));
    EXPECT_THAT(e, HasSubstr("颜色“BK”"));
    EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'NEW'"), 0);
    // The first session's name is still there, so the refused save did not overwrite it either.
    EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NAME = '炭黑'"), 1);

    {
        // A line added to a master that another session deleted meanwhile.
        TZoClientDataSet types, items, otherTypes, otherItems;
        std::string d;
        // The first session loads the type and its items before the second deletes the type. Its
        // later save adds a line to a master that it still shows as present.
        ASSERT_TRUE(a.Bean<IProdMttBean>()->GetByID(a.S, 3, 0, d, e)) << e;
        types.SetXMLData(ZoUnpack(d));
        a.Detail<IProdMttBean>(items, 3);
        b.List<IProdMttBean>(otherTypes);
        b.Detail<IProdMttBean>(otherItems, 0);
        // Deleting the type goes through although it has items, since they are not in use
        // elsewhere; they go with it.
        ASSERT_TRUE(otherTypes.Locate("MTT_TYPE_NUM", {Value("003")}));
        otherTypes.Delete();
        ASSERT_TRUE(b.SaveMD<IProdMttBean>(otherTypes, otherItems, e)) << e;
        items.Append();
        items.FieldByName("MTT_TYPE_ID").SetAsInteger(3);
        items.FieldByName("MTT_NUM").SetAsString("P009");
        items.FieldByName("MTT_NAME").SetAsString("镂空");
        items.Post();
        // The master row is unchanged and so not in the delta. The server has to check that it
        // still exists when a line is added to it, and say that someone deleted it.
        EXPECT_FALSE(a.SaveMD<IProdMttBean>(types, items, e));
        EXPECT_THAT(e, HasSubstr("已被其他用户删除"));
        EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_NUM = 'P009'"), 0);
    }

    // A delete of a row changed meanwhile is a conflict too; so is a change of a deleted row.
    TZoClientDataSet dc;
    // Loaded now, so this copy has the version of the first session's first save. The save that
    // follows makes it old again.
    b.List<IProdColorBean>(dc);
    ASSERT_TRUE(da.Locate("COLOR_NUM", {Value("BK")}));
    da.Edit();
    da.FieldByName("COLOR_NAME").SetAsString("墨黑");
    da.Post();
    ASSERT_TRUE(a.Save<IProdColorBean>(da, e)) << e;  // second save of a works: version back-filled
    ASSERT_TRUE(dc.Locate("COLOR_NUM", {Value("BK")}));
    dc.Delete();
    // If a deletion went by the id alone, it would silently discard the change made in between. It
    // has to compare the version as an update does.
    EXPECT_FALSE(b.Save<IProdColorBean>(dc, e));
    EXPECT_THAT(e, HasSubstr("BK"));

    // An ordinary deletion with no other session involved, to show that a current version is
    // accepted.
    ASSERT_TRUE(da.Locate("COLOR_NUM", {Value("WT")}));
    da.Delete();
    ASSERT_TRUE(a.Save<IProdColorBean>(da, e)) << e;
    // b edits a row that a deletes meanwhile.
    TZoClientDataSet stale;
    // Loaded before GY is deleted, so this dataset still shows a row that is gone by the time it
    // is saved.
    b.List<IProdColorBean>(stale);
    ASSERT_TRUE(da.Locate("COLOR_NUM", {Value("GY")}));
    da.Delete();
    ASSERT_TRUE(a.Save<IProdColorBean>(da, e)) << e;
    ASSERT_TRUE(stale.Locate("COLOR_NUM", {Value("GY")}));
    stale.Edit();
    stale.FieldByName("COLOR_NAME").SetAsString("深灰");
    stale.Post();
    EXPECT_FALSE(b.Save<IProdColorBean>(stale, e));
    // The row no longer exists, so its number has to come from the delta for the message to name
    // it.
    EXPECT_THAT(e, HasSubstr("颜色“GY”"));
}

TEST_F(ServerTest, DetailLineChangedByAnotherSessionFailsTheWholeSave) {
    Client a = Admin(), b = Admin();
    TZoClientDataSet ma, da, mb, db;
    a.List<ISatBean>(ma);
    a.Detail<ISatBean>(da, 3);
    b.List<ISatBean>(mb);
    // Both sessions hold the same lines of table 3 before the first one changes the quantity of
    // spec 2 to 4.
    b.Detail<ISatBean>(db, 3);
    ASSERT_TRUE(da.Locate("SPEC_ID", {Value(2)}));
    da.Edit();
    da.FieldByName("QTY").SetAsInteger(4);
    da.Post();
    std::string e;
    ASSERT_TRUE(a.SaveMD<ISatBean>(ma, da, e)) << e;

    // b changes the header and the same line from its stale copy.
    ASSERT_TRUE(mb.Locate("SAT_ID", {Value(3)}));
    mb.Edit();
    // The header change is in the same save as the stale line. It must be rolled back with it, so
    // the check afterwards looks for this remark.
    mb.FieldByName("REMARKS").SetAsString("乙的备注");
    mb.Post();
    ASSERT_TRUE(db.Locate("SPEC_ID", {Value(2)}));
    db.Edit();
    db.FieldByName("QTY").SetAsInteger(9);
    db.Post();
    EXPECT_FALSE(b.SaveMD<ISatBean>(mb, db, e));
    // The message names the lines and not the table, so the person knows which part is out of
    // date.
    EXPECT_THAT(e, HasSubstr("配码明细"));
    EXPECT_EQ(Count(a, "SELECT COUNT(*) FROM SAT WHERE REMARKS = '乙的备注'"), 0);
    EXPECT_EQ(Count(a, "SELECT QTY FROM SAT_DTL WHERE SAT_ID = 3 AND SPEC_ID = 2"), 4);
    // The total still fits the first session's quantity of 4. Had the 9 been counted before the
    // conflict was found, it would be higher by 5.
    EXPECT_EQ(Count(a, "SELECT TTL_QTY FROM SAT WHERE SAT_ID = 3"), 12);
}

// One refusal: a function that prepares and saves a delta, a piece of the message that has to name
// the culprit, and a count that must be the same before and after. A new rule can be covered by
// adding a row to the table.
struct RefusalCase {
    const char* Name;
    std::function<bool(Client&, std::string&)> Save;  // makes and saves a delta
    const char* Names;                                // the value the message must name
    const char* Unchanged;                            // SQL count that must stay the same
};

TEST_F(ServerTest, DuplicatesAndReferencedDeletesAreRefused) {
    // The valid color comes first in the delta, so the server may already have inserted it when it
    // meets the duplicate. The unchanged count then proves the rollback.
    auto colors = [](Client& c, std::string& e) {
        TZoClientDataSet ds;
        c.List<IProdColorBean>(ds);
        AddColor(ds, "ZZ", "新色");  // valid, must not land either
        AddColor(ds, "BK", "又一个黑");
        return c.Save<IProdColorBean>(ds, e);
    };
    // Builds a case that appends one row with the given values and saves it. Fields not named stay
    // null, which is how the cases for missing values are made.
    auto simple = [](auto tag, std::vector<std::pair<const char*, Value>> row) {
        return [tag, row](Client& c, std::string& e) {
            using I = typename decltype(tag)::type;
            TZoClientDataSet ds;
            c.List<I>(ds);
            ds.Append();
            for (auto& [f, v] : row) ds.FieldByName(f).SetValue(v);
            ds.Post();
            // The interfaces offer different calls: lists without lines have Save, while beans
            // with masters and lines go through SaveMaster. The choice is made at compile time, so
            // the call an interface does not have is not compiled for it.
            if constexpr (std::is_base_of_v<ICtrlListBean, I> ||
                          std::is_base_of_v<ISimpleListBean, I>)
                return c.template Save<I>(ds, e);
            else return c.template SaveMaster<I>(ds, e);
        };
    };
    // Adds one line to an existing master. The master list is loaded but not changed, so the
    // refusal has to come from the line.
    auto details = [](auto tag, std::int32_t master,
                      std::vector<std::pair<const char*, Value>> row) {
        return [tag, master, row](Client& c, std::string& e) {
            using I = typename decltype(tag)::type;
            TZoClientDataSet m, d;
            c.List<I>(m);
            c.Detail<I>(d, master);
            d.Append();
            for (auto& [f, v] : row) d.FieldByName(f).SetValue(v);
            d.Post();
            return c.template SaveMD<I>(m, d, e);
        };
    };
    auto deleteDetail = [](auto tag, std::int32_t master, const char* key, Value v) {
        return [tag, master, key, v](Client& c, std::string& e) {
            using I = typename decltype(tag)::type;
            TZoClientDataSet m, d;
            c.List<I>(m);
            c.Detail<I>(d, master);
            // Returning true here makes the case fail, since the loop expects every save to be
            // refused. Missing demo data therefore shows up as an error instead of passing as a
            // refusal.
            if (!d.Locate(key, {v})) return true;
            d.Delete();
            return c.template SaveMD<I>(m, d, e);
        };
    };
    auto deleteMaster = [](auto tag, const char* key, Value v) {
        return [tag, key, v](Client& c, std::string& e) {
            using I = typename decltype(tag)::type;
            TZoClientDataSet m, d;
            c.List<I>(m);
            // The lines of master 0 are asked for to get the fields. The lines of the master being
            // deleted are not sent.
            c.Detail<I>(d, 0);
            if (!m.Locate(key, {v})) return true;
            m.Delete();
            return c.template SaveMD<I>(m, d, e);
        };
    };
    using Color = std::type_identity<IProdColorBean>;
    using Sort = std::type_identity<IProdSortBean>;
    using Uom = std::type_identity<IUomCtBean>;
    using Ub = std::type_identity<IUbCtrlBean>;
    using Pb = std::type_identity<IPbCtrlBean>;
    using Spec = std::type_identity<IProdSpecBean>;
    using Mtt = std::type_identity<IProdMttBean>;
    using Sat = std::type_identity<ISatBean>;
    using Scope = std::type_identity<ISpecScopeBean>;
    // Gives an existing scope another spec type and leaves its lines and its default alone, so
    // they no longer fit. The lines are loaded but not edited: the server has to check the stored
    // ones, not just those in the delta.
    auto retypeScope = [](std::int32_t scope, std::int32_t type) {
        return [scope, type](Client& c, std::string& e) {
            TZoClientDataSet m, d;
            c.List<ISpecScopeBean>(m);
            c.Detail<ISpecScopeBean>(d, scope);
            if (!m.Locate("SPEC_SCP_ID", {Value(scope)})) return true;
            m.Edit();
            m.FieldByName("SPEC_TYPE_ID").SetAsInteger(type);
            m.Post();
            return c.SaveMD<ISpecScopeBean>(m, d, e);
        };
    };
    // The expected texts show whom the message is for: a rule broken by a reference names the
    // object using the row, such as the sales counter or the scope, and a missing value names the
    // field's caption. Most cases lean on demo rows, so changing those rows can turn a refusal
    // into a valid save.
    const std::vector<RefusalCase> cases = {
        {"color number", colors, "BK", "SELECT COUNT(*) FROM PROD_COLOR"},
        {"missing required value", simple(Color{}, {{"COLOR_NUM", Value("NN")}}), "颜色名称",
         "SELECT COUNT(*) FROM PROD_COLOR"},
        // A cleared edit holds an empty text, not null: still no value.
        {"empty color name",
         simple(Color{}, {{"COLOR_NUM", Value("NN")}, {"COLOR_NAME", Value("")}}), "颜色名称",
         "SELECT COUNT(*) FROM PROD_COLOR"},
        {"empty material type name",
         simple(Mtt{}, {{"MTT_TYPE_NUM", Value("009")}, {"MTT_TYPE_NAME", Value("")}}), "类别名称",
         "SELECT COUNT(*) FROM PROD_MTT"},
        {"empty brand", simple(Ub{}, {{"UNIT_ID", Value(2)}, {"BRAND", Value("")}}), "品牌",
         "SELECT COUNT(*) FROM UB_CTRL"},
        {"color value beyond 32 bits",
         simple(Color{}, {{"COLOR_NUM", Value("NN")},
                          {"COLOR_NAME", Value("新色")},
                          {"RGB_VAL", Value(std::int64_t(2147483648))}}),
         "2147483648", "SELECT COUNT(*) FROM PROD_COLOR"},
        {"sort number",
         simple(Sort{}, {{"PROD_SORT_NUM", Value("TX")}, {"DESCRIPTION", Value("短袖")}}), "TX",
         "SELECT COUNT(*) FROM PROD_SORT"},
        {"unit pair",
         simple(Uom{},
                {{"FROM_UOM", Value("DOZ")}, {"TO_UOM", Value("PCS")}, {"CV_RATE", Value(12)}}),
         "打", "SELECT COUNT(*) FROM UOM_CT"},
        {"unit converted to itself",
         simple(Uom{}, {{"FROM_UOM", Value("PR")}, {"TO_UOM", Value("PR")}, {"CV_RATE", Value(1)}}),
         "原始单位不能和目的单位一致", "SELECT COUNT(*) FROM UOM_CT"},
        {"zero ratio",
         simple(Uom{},
                {{"FROM_UOM", Value("PR")}, {"TO_UOM", Value("PCS")}, {"CV_RATE", Value(0)}}),
         "换算比例必须大于零。", "SELECT COUNT(*) FROM UOM_CT"},
        {"negative ratio",
         simple(Uom{},
                {{"FROM_UOM", Value("PR")}, {"TO_UOM", Value("PCS")}, {"CV_RATE", Value(-2)}}),
         "换算比例必须大于零。", "SELECT COUNT(*) FROM UOM_CT"},
        {"unknown organization", simple(Ub{}, {{"UNIT_ID", Value(999)}, {"BRAND", Value("YX")}}),
         "“组织ID”的值“999”不存在", "SELECT COUNT(*) FROM UB_CTRL"},
        {"unknown spec in a line",
         details(Sat{}, 1, {{"SAT_ID", Value(1)}, {"SPEC_ID", Value(999)}, {"QTY", Value(1)}}),
         "“规格ID”的值“999”不存在", "SELECT COUNT(*) FROM SAT_DTL"},
        {"organization brand", simple(Ub{}, {{"UNIT_ID", Value(2)}, {"BRAND", Value("YX")}}),
         "AG001", "SELECT COUNT(*) FROM UB_CTRL"},
        {"person brand", simple(Pb{}, {{"PRSNL_ID", Value(1)}, {"BRAND", Value("YX")}}), "P0001",
         "SELECT COUNT(*) FROM PB_CTRL"},
        {"spec type number",
         simple(Spec{}, {{"SPEC_TYPE_NUM", Value("A")}, {"SPEC_TYPE_NAME", Value("重复")}}), "A",
         "SELECT COUNT(*) FROM PROD_SPEC_TYPE"},
        {"spec number in its type",
         details(
             Spec{}, 1,
             {{"SPEC_TYPE_ID", Value(1)}, {"SPEC_NUM", Value("XL")}, {"SPEC_NAME", Value("XL")}}),
         "XL", "SELECT COUNT(*) FROM PROD_SPEC"},
        {"material type number",
         simple(Mtt{}, {{"MTT_TYPE_NUM", Value("001")}, {"MTT_TYPE_NAME", Value("面料2")}}), "001",
         "SELECT COUNT(*) FROM PROD_MTT"},
        {"item number in its type",
         details(Mtt{}, 1,
                 {{"MTT_TYPE_ID", Value(1)}, {"MTT_NUM", Value("F001")}, {"MTT_NAME", Value("x")}}),
         "F001", "SELECT COUNT(*) FROM PROD_MTT_DTL"},
        {"spec used by a size assortment table", deleteDetail(Spec{}, 2, "SPEC_NUM", Value("175")),
         "男装衬衫标准配码", "SELECT COUNT(*) FROM PROD_SPEC"},
        {"spec used by a spec scope", deleteDetail(Spec{}, 5, "SPEC_NUM", Value("34")), "男裤腰围",
         "SELECT COUNT(*) FROM PROD_SPEC"},
        {"reserved size assortment table", deleteMaster(Sat{}, "SAT_ID", Value(0)), "系统保留",
         "SELECT COUNT(*) FROM SAT"},
        {"size assortment table assigned to an organization",
         deleteMaster(Sat{}, "SAT_NUM", Value("W01")), "杭州银泰专柜",
         "SELECT COUNT(*) FROM SAT_DTL"},
        {"spec type with specs in use", deleteMaster(Spec{}, "SPEC_TYPE_NUM", Value("D")), "童装",
         "SELECT COUNT(*) FROM PROD_SPEC"},
        {"size assortment table without a type",
         simple(Sat{}, {{"SAT_NUM", Value("X09")}, {"SAT_NAME", Value("无类别")}}),
         "配码表的“配码表类别”不能为空", "SELECT COUNT(*) FROM SAT"},
        {"spec scope without a spec type", simple(Scope{}, {{"SPEC_SCP_NAME", Value("无类别")}}),
         "规格范围的“规格类别ID”不能为空", "SELECT COUNT(*) FROM SPEC_SCP"},
        {"line on the reserved size assortment table",
         details(Sat{}, 0,
                 {{"SAT_ID", Value(0)},
                  {"SPEC_ID", Value(1)},
                  {"SPEC_TYPE_ID", Value(1)},
                  {"QTY", Value(1)}}),
         "系统保留", "SELECT COUNT(*) FROM SAT_DTL"},
        {"scope line of another spec type",
         details(Scope{}, 1, {{"SPEC_SCP_ID", Value(1)}, {"SPEC_ID", Value(3)}}),
         "规格范围“男装上衣”的规格“L”属于规格类别“国际尺码”，不属于本范围的规格类别“男装号型”",
         "SELECT COUNT(*) FROM SPEC_SCP_DTL"},
        // The type changed, the lines and the default of the old type kept: the default is named.
        {"scope type changed under its lines", retypeScope(1, 1),
         "规格范围“男装上衣”的缺省规格“175”属于规格类别“男装号型”，不属于本范围的规格类别“国际尺码"
         "”",
         "SELECT COUNT(*) FROM SPEC_SCP WHERE SPEC_TYPE_ID = 2"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        // A session of its own for each case, on the same database. The cases do not disturb one
        // another because none of them may write anything.
        Client c = Admin();
        int before = Count(c, tc.Unchanged);
        std::string e;
        // The count alone would not do: a save reported as successful without writing anything has
        // to fail as well.
        EXPECT_FALSE(tc.Save(c, e));
        EXPECT_THAT(e, HasSubstr(tc.Names));
        EXPECT_EQ(Count(c, tc.Unchanged), before);
    }
    // The same spec number in another type is fine; so is a name of blanks.
    Client c = Admin();
    std::string e;
    // The builder is called directly with a client, and this time the save must succeed. A single
    // blank counts as a value, in contrast to the empty name refused above.
    EXPECT_TRUE(details(
        Spec{}, 6,
        {{"SPEC_TYPE_ID", Value(6)}, {"SPEC_NUM", Value("B1")}, {"SPEC_NAME", Value(" ")}})(c, e))
        << e;
    // XL is refused in type 1 above because it exists there, and accepted here in type 6. The
    // number is unique within its type only.
    EXPECT_TRUE(details(
        Spec{}, 6,
        {{"SPEC_TYPE_ID", Value(6)}, {"SPEC_NUM", Value("XL")}, {"SPEC_NAME", Value("XL")}})(c, e))
        << e;
}

// New rows reach the store however it writes many at once (PostgreSQL: as arrays in one
// statement): texts with the characters an array literal gives meaning to, the word NULL, an
// empty text and a null come back as they were sent, each on its own row.
TEST_F(ServerTest, NewRowsKeepEveryTextAsSent) {
    Client c = Admin();
    struct Row {
        const char* Num;
        const char* Desc;
        const char* Prop;  // nullptr: NULL
    };
    // The rows cover what separates or quotes the elements of a PostgreSQL array literal: the
    // quote, the backslash, braces, the comma and blanks at the end. The row named NULL holds that
    // word as a text, and must not be confused with Q7, whose property really is null.
    const std::vector<Row> rows = {
        {"Q\"1", "引号\"在中间\"", "\""}, {"Q\\2", "反斜杠\\\\两个", "\\"},
        {"Q{3}", "{花,括号}", "{}"},      {"Q,4", "逗号, 和空格 ", ","},
        {"NULL", "NULL", "NULL"},         {"Q6", " ", ""},
        {"Q7", "空值", nullptr},          {"Q8", "制表\t换行\n回车\r", "'"},
    };
    TZoClientDataSet ds;
    c.List<IProdSortBean>(ds);
    for (const Row& r : rows) {
        ds.Append();
        ds.FieldByName("PROD_SORT_NUM").SetAsString(r.Num);
        ds.FieldByName("DESCRIPTION").SetAsString(r.Desc);
        // An empty string is set as a value while a null pointer clears the field. The two must
        // stay different all the way to the store and back.
        if (r.Prop) ds.FieldByName("PROD_PROP").SetAsString(r.Prop);
        else ds.FieldByName("PROD_PROP").Clear();
        ds.Post();
    }
    std::string e;
    // The rows go in one save on purpose: values written as arrays could slip to a neighbouring
    // row, which a save of a single row would not reveal.
    ASSERT_TRUE(c.Save<IProdSortBean>(ds, e)) << e;
    TZoClientDataSet back;
    c.List<IProdSortBean>(back);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Num);
        ASSERT_TRUE(back.Locate("PROD_SORT_NUM", {Value(r.Num)}));
        EXPECT_EQ(back.FieldByName("DESCRIPTION").AsString(), r.Desc);
        if (r.Prop) {
            EXPECT_EQ(back.FieldByName("PROD_PROP").AsString(), r.Prop);
        }
        // Separates Q6, with an empty property, from Q7, with none. Comparing the texts alone
        // could not tell them apart.
        EXPECT_EQ(back.FieldByName("PROD_PROP").IsNull(), r.Prop == nullptr);
        // The id the save wrote back is the id of this very row.
        ASSERT_TRUE(ds.Locate("PROD_SORT_NUM", {Value(r.Num)}));
        EXPECT_EQ(ds.FieldByName("PROD_SORT_ID").AsString(),
                  back.FieldByName("PROD_SORT_ID").AsString());
    }
}

// Ids are as wide as their fields, and a store's counter only grows: past the widest id a new
// row takes a free one, so the ids run out only when the table holds that many rows.
TEST_F(ServerTest, IdsRunOutOnlyWhenTheTableIsFull) {
    Client c = Admin();
    Database& db = c.Server().Db();
    // Adds the colors in a single save, so a call with three numbers needs three ids at once. The
    // last error text is left in e for the caller.
    auto addColors = [&](std::vector<std::string> nums, std::string& e) {
        TZoClientDataSet ds;
        c.List<IProdColorBean>(ds);
        for (const auto& n : nums) {
            ds.Append();
            ds.FieldByName("COLOR_NUM").SetAsString(n);
            ds.FieldByName("COLOR_NAME").SetAsString("新" + n);
            ds.FieldByName("RGB_VAL").SetAsInteger(0);
            ds.Post();
        }
        return c.Save<IProdColorBean>(ds, e);
    };
    // The counter at the end of the six digits, with one row in the table.
    db.Exec("DELETE FROM PROD_COLOR");
    // Written past the bean, with the widest id six digits allow. The table is otherwise empty, so
    // the ids below it are free.
    db.Exec("INSERT INTO PROD_COLOR(COLOR_ID, COLOR_NUM, COLOR_NAME) VALUES(999999, 'Z9', '末')");
    // The row was inserted with an id of its own choosing, which the store's counter does not
    // notice everywhere. This brings the counter up to the ids in the table, so the next one would
    // be 1000000, too wide for the field.
    db.SyncIds();
    std::string e;
    ASSERT_TRUE(addColors({"N1", "N2", "N3"}, e)) << e;
    // The old row and the three new ones make four, and all have to fit into six digits.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_ID <= 999999"), 4);
    TZoClientDataSet all;
    c.List<IProdColorBean>(all);
    EXPECT_EQ(all.RecordCount(), 4);
    std::set<std::string> ids;
    for (const auto& id : Column(all, "COLOR_ID")) ids.insert(id);
    // Four rows with four different ids: reusing free ids must not hand out one of them twice.
    EXPECT_EQ(ids.size(), 4u);
    // And again, one row at a time past the free ids taken.
    ASSERT_TRUE(addColors({"N4"}, e)) << e;
    // The three colors took 1, 2 and 3, the lowest free ids, so the next one gets 4. The row at
    // 999999 is left out, as it would be the maximum otherwise.
    EXPECT_EQ(Count(c, "SELECT MAX(COLOR_ID) FROM PROD_COLOR WHERE COLOR_ID < 999999"), 4);

    // A table with every id of its four digits taken refuses, and writes nothing.
    db.Exec(
        "DELETE FROM PROD_SPEC_TYPE WHERE SPEC_TYPE_ID NOT IN (SELECT SPEC_TYPE_ID FROM "
        "PROD_SPEC) AND SPEC_TYPE_ID NOT IN (SELECT SPEC_TYPE_ID FROM SPEC_SCP)");
    // Fills the ids from 1 to 9999 that are not taken. Each number is the id written with three
    // digits to the base 36, so 1 becomes 001 and 9999 becomes 7PR. Three digits reach 46655,
    // which keeps the numbers unique.
    db.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
        "INSERT INTO PROD_SPEC_TYPE(SPEC_TYPE_ID, SPEC_TYPE_NUM, SPEC_TYPE_NAME) "
        "SELECT i, substr(d, i / 1296 % 36 + 1, 1) || substr(d, i / 36 % 36 + 1, 1) || "
        "substr(d, i % 36 + 1, 1), 'T' || i FROM n, (SELECT "
        "'0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ' AS d) k WHERE i NOT IN (SELECT SPEC_TYPE_ID "
        "FROM PROD_SPEC_TYPE)");
    db.SyncIds();
    TZoClientDataSet types;
    c.List<IProdSpecBean>(types);
    // The refusal below means something only if no id is left, so the full table is asserted
    // first.
    ASSERT_EQ(types.RecordCount(), 9999);
    types.Append();
    // Two characters, while the generated numbers have three, so the row cannot be refused as a
    // duplicate. What remains is the lack of an id.
    types.FieldByName("SPEC_TYPE_NUM").SetAsString("ZZ");
    types.FieldByName("SPEC_TYPE_NAME").SetAsString("满");
    types.Post();
    EXPECT_FALSE(c.SaveMaster<IProdSpecBean>(types, e));
    EXPECT_THAT(e, HasSubstr("规格类别的记录数已达上限"));
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_SPEC_TYPE"), 9999);
}

// A stored id wider than its field (written by another program) is shown with the rest of the
// list, not a list that fails to load.
TEST_F(ServerTest, AStoredIdBeyondItsFieldIsShown) {
    Client c = Admin();
    // Inserted directly, because a bean would not give out an id of eight digits for a field of
    // six.
    c.Server().Db().Exec(
        "INSERT INTO PROD_COLOR(COLOR_ID, COLOR_NUM, COLOR_NAME) VALUES(12345678, 'WIDE', '宽')");
    TZoClientDataSet all;
    c.List<IProdColorBean>(all);
    ASSERT_TRUE(all.Locate("COLOR_NUM", {Value("WIDE")}));
    EXPECT_EQ(all.FieldByName("COLOR_ID").AsString(), "12345678");
    EXPECT_GT(all.RecordCount(), 1);
    // Its edit is refused naming the value; the other rows save as before.
    all.Edit();
    all.FieldByName("COLOR_NAME").SetAsString("改");
    all.Post();
    std::string e;
    EXPECT_FALSE(c.Save<IProdColorBean>(all, e));
    EXPECT_THAT(e, HasSubstr("12345678"));
}

// Another client may send what this one's fields would refuse; such a value must not land,
// or every later list of the entity would fail to carry it.
TEST_F(ServerTest, ValueBeyondItsPrecisionIsRefused) {
    Client c = Admin();
    DataPacket p;
    // A field is given as name, type, width, precision and scale. The color value is declared with
    // 12 digits, so the delta is consistent in itself and the value passes the packet's own
    // description. The server must judge it by its own limits.
    p.Fields = {{"COLOR_NUM", FieldType::String, 6},
                {"COLOR_NAME", FieldType::String, 20},
                {"RGB_VAL", FieldType::Decimal, 0, 12, 0}};
    DataPacket::Row r;
    // Twelve digits, more than the field takes. The dataset of this client would not accept the
    // value, so the packet is put together by hand.
    r.Values = {Value("HH"), Value("超大"), Value(Decimal(123456789012, 0))};
    r.RowState = rsInserted;
    r.Token = "1";
    p.Rows.push_back(r);
    std::string res, e;
    EXPECT_FALSE(c.Bean<IProdColorBean>()->Save(c.S, Pack(p.ToXML()), res, e));
    EXPECT_THAT(e, HasSubstr("颜色值"));
    // A control character written as a character reference, which XML readers decode.
    std::string xml = p.ToXML();
    // Brings the color value down to 1, so the control character put into the name next is the one
    // thing wrong with this delta.
    xml.replace(xml.find("123456789012"), 12, "1");
    xml.replace(xml.find("超大"), std::string("超大").size(), "&#1;");
    EXPECT_FALSE(c.Bean<IProdColorBean>()->Save(c.S, Pack(xml), res, e));
    EXPECT_FALSE(e.empty());
    TZoClientDataSet ds;
    c.List<IProdColorBean>(ds);
    // Neither of the two attempts may have stored the row. That the list loads at all matters too,
    // as a bad value in the table would break it.
    EXPECT_FALSE(ds.Locate("COLOR_NUM", {Value("HH")}));
}

// Text limits count characters, not bytes: a Chinese color name (three bytes a character) of
// exactly 20 characters is stored, one of 21 is not, whether the delta declares the field as
// the list does (its reader refuses) or wider (the server refuses).
TEST_F(ServerTest, TextLimitsCountCharactersInARawDelta) {
    struct Case {
        const char* Name;
        int DeclaredWidth;
        int Characters;
        bool Stored;
    };
    // The wide declarations match the number of bytes: 20 characters take 60 and 21 take 63. A
    // server that measured bytes against 20 would refuse the third case, and one that trusted the
    // declared width would store the fourth.
    const std::vector<Case> cases = {
        {"at the limit", 20, 20, true},
        {"one past the limit", 20, 21, false},
        {"at the limit, declared wider", 60, 20, true},
        {"one past the limit, declared wider", 63, 21, false},
    };
    Client c = Admin();
    int n = 0;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        std::string name;
        for (int i = 0; i < tc.Characters; ++i) name += "红";
        // A new number for each case, since the accepted rows stay in the table.
        const std::string num = "L" + std::to_string(++n);
        DataPacket p;
        p.Fields = {{"COLOR_NUM", FieldType::String, 6},
                    {"COLOR_NAME", FieldType::String, tc.DeclaredWidth},
                    {"RGB_VAL", FieldType::Decimal, 0, 10, 0}};
        DataPacket::Row r;
        r.Values = {Value(num), Value(name), Value(Decimal(1, 0))};
        r.RowState = rsInserted;
        r.Token = "1";
        p.Rows.push_back(r);
        std::string res, e;
        EXPECT_EQ(c.Bean<IProdColorBean>()->Save(c.S, Pack(p.ToXML()), res, e), tc.Stored) << e;
        // The caption is expected only where the server itself refuses. With the declared width of
        // 20 the packet's reader finds the fault first, and its wording is not tested here.
        if (!tc.Stored && tc.DeclaredWidth > 20) {
            EXPECT_THAT(e, HasSubstr("颜色名称"));
        }
        TZoClientDataSet ds;
        c.List<IProdColorBean>(ds, Cond({{"COLOR_NUM", "S", "=", num}}));
        // An assertion, because the name is read from the current row next, which exists only if
        // the list has one.
        ASSERT_EQ(ds.RecordCount(), tc.Stored ? 1 : 0);
        if (tc.Stored) {
            EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), name);
        }
    }
}

TEST_F(ServerTest, ConversionRatioIsStoredExactly) {
    Client c = Admin();
    TZoClientDataSet ds;
    c.List<IUomCtBean>(ds);
    ds.Append();
    ds.FieldByName("FROM_UOM").SetAsString("SET");
    ds.FieldByName("TO_UOM").SetAsString("DOZ");
    // Parsed from text into a decimal, so the ratio does not pass through floating point on its
    // way to the store.
    ds.FieldByName("CV_RATE").SetAsDecimal(Decimal::Parse("0.166667"));
    ds.Post();
    std::string e;
    ASSERT_TRUE(c.Save<IUomCtBean>(ds, e)) << e;
    EXPECT_FALSE(ds.FieldByName("UOM_CT_ID").IsNull());
    TZoClientDataSet back;
    // Finding the row by equality works only if the stored value is exactly the one entered.
    c.List<IUomCtBean>(back, Cond({{"CV_RATE", "N", "=", "0.166667"}}));
    ASSERT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.FieldByName("CV_RATE").AsDecimal(), Decimal::Parse("0.166667"));
    // Read as an integer, the column gives the ratio times a million: 0.166667 becomes 166667.
    // That is why comparing and sorting it involves no rounding.
    EXPECT_EQ(Count(c, "SELECT CV_RATE FROM UOM_CT WHERE FROM_UOM = 'SET' AND TO_UOM = 'DOZ'"),
              166667);
}

// A pair (organization or person with a brand; source with target unit) is stored once: a
// second copy is refused by name whether it comes in the same save or by editing another row.
// The reverse of a unit pair is a pair of its own, with its own ratio (1/12 has no exact value
// at 6 places, so the person decides how the reverse is rounded).
TEST_F(ServerTest, PairsAreStoredOnceAndTheReverseUnitPairIsItsOwn) {
    using Row = std::vector<std::pair<const char*, Value>>;
    struct Case {
        const char* Name;
        std::function<bool(Client&, std::string&)> Save;
        // Compared with the whole message and not a part of it, so the wording, including both
        // names of the pair, is fixed here.
        const char* Refusal;  // "" accepted
        const char* Count;    // rows of the table, unchanged when refused
    };
    // Appends `rows` to the listed rows of I and saves them in one call.
    auto append = [](auto tag, std::vector<Row> rows) {
        // Rows appended before a single save, so two copies of a pair meet inside one delta and
        // neither is stored yet when it is checked.
        return [tag, rows](Client& c, std::string& e) {
            using I = typename decltype(tag)::type;
            TZoClientDataSet ds;
            c.List<I>(ds);
            for (const Row& row : rows) {
                ds.Append();
                for (auto& [f, v] : row) ds.FieldByName(f).SetValue(v);
                ds.Post();
            }
            return c.template Save<I>(ds, e);
        };
    };
    // Edits the stored row found by `key` = `at` to hold `to`.
    auto edit = [](auto tag, const char* key, std::vector<Value> at, Row to) {
        return [tag, key, at, to](Client& c, std::string& e) {
            using I = typename decltype(tag)::type;
            TZoClientDataSet ds;
            c.List<I>(ds);
            // As the case expects either a refusal or success, a missing row reports success. For
            // the edits in the table below, which must be refused, that counts as a failure.
            if (!ds.Locate(key, at)) return true;
            ds.Edit();
            for (auto& [f, v] : to) ds.FieldByName(f).SetValue(v);
            ds.Post();
            return c.template Save<I>(ds, e);
        };
    };
    using Ub = std::type_identity<IUbCtrlBean>;
    using Pb = std::type_identity<IPbCtrlBean>;
    using Uom = std::type_identity<IUomCtBean>;
    const char* ub = "SELECT COUNT(*) FROM UB_CTRL";
    const char* pb = "SELECT COUNT(*) FROM PB_CTRL";
    const char* uom = "SELECT COUNT(*) FROM UOM_CT";
    const Row abcTl = {{"UNIT_ID", Value(13)}, {"BRAND", Value("TL")}};
    const Row pairGm = {
        {"FROM_UOM", Value("G")}, {"TO_UOM", Value("M")}, {"CV_RATE", Value(Decimal::Parse("1"))}};
    // Enters a stored organization-brand pair anew, then deletes the stored copy: one save.
    auto reenter = [](Client& c, std::string& e) {
        // The delta holds the new copy before the deletion of the old one. Written in that order,
        // the insert would run into the unique pair, so the server has to judge the save by its
        // result: one copy is left.
        TZoClientDataSet ds;
        c.List<IUbCtrlBean>(ds);
        ds.Append();
        ds.FieldByName("UNIT_ID").SetValue(Value(3));
        ds.FieldByName("BRAND").SetValue(Value("TL"));
        ds.Post();
        // After the append there are two rows with this pair. Locate stops at the first, which is
        // the stored one, so that one is deleted and the new row stays.
        if (!ds.Locate("UNIT_ID;BRAND", {Value(3), Value("TL")}))
            return false;  // the stored row comes first
        ds.Delete();
        return c.Save<IUbCtrlBean>(ds, e);
    };
    const Case cases[] = {
        {"organization brand twice in one save", append(Ub{}, {abcTl, abcTl}),
         "组织“ABC01”已有品牌“童乐”。", ub},
        {"a pair entered anew before its old copy is deleted", reenter, "", ub},
        {"an edit onto a stored organization brand",
         edit(Ub{}, "UNIT_ID;BRAND", {Value(2), Value("QF")}, {{"BRAND", Value("YX")}}),
         "组织“AG001”已有品牌“雅轩”。", ub},
        {"the same brand for another organization",
         append(Ub{}, {{{"UNIT_ID", Value(4)}, {"BRAND", Value("QF")}}}), "", ub},
        {"person brand twice in one save",
         append(Pb{}, {{{"PRSNL_ID", Value(5)}, {"BRAND", Value("YX")}},
                       {{"PRSNL_ID", Value(5)}, {"BRAND", Value("YX")}}}),
         "人员“P0005”已有品牌“雅轩”。", pb},
        {"unit pair twice in one save", append(Uom{}, {pairGm, pairGm}),
         "从“克”到“米”的单位换算已存在。", uom},
        {"an edit onto a stored unit pair",
         edit(Uom{}, "FROM_UOM;TO_UOM", {Value("BOX"), Value("DOZ")}, {{"TO_UOM", Value("PCS")}}),
         "从“箱”到“件”的单位换算已存在。", uom},
        {"the reverse of a stored unit pair",
         append(Uom{}, {{{"FROM_UOM", Value("PCS")},
                         {"TO_UOM", Value("BOX")},
                         {"CV_RATE", Value(Decimal::Parse("0.020833"))}}}),
         "", uom},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.Name);
        Client c = Admin();
        // Counted for the refused cases. The accepted ones may change the number of rows or, as
        // with the pair entered anew, keep it.
        const int before = Count(c, tc.Count);
        std::string e;
        const bool saved = tc.Save(c, e);
        // An empty expected text stands for success, so one field says both whether the save is
        // refused and with which words.
        EXPECT_EQ(saved, *tc.Refusal == 0) << e;
        if (*tc.Refusal) {
            EXPECT_EQ(e, tc.Refusal);
            EXPECT_EQ(Count(c, tc.Count), before);
        }
    }
}

// --- rights and sessions -----------------------------------------------------------------------

TEST_F(ServerTest, PrivilegesAreCheckedByTheServer) {
    // This user may look but not change: the list loads, and the save below has to be refused by
    // the server although the client let the row be entered.
    Client viewer = Viewer();
    ASSERT_TRUE(viewer.LoggedIn()) << viewer.LoginError();
    TZoClientDataSet ds;
    viewer.List<IProdColorBean>(ds);
    AddColor(ds, "VV", "观");
    std::string e;
    EXPECT_FALSE(viewer.Save<IProdColorBean>(ds, e));
    EXPECT_THAT(e, HasSubstr("权限"));
    EXPECT_EQ(Count(viewer, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'VV'"), 0);

    // A user who can log in but may not view the size assortment tables. Logging in and being
    // allowed to read are two separate checks.
    Client nobody(path_, "nobody", "nobody-password-1");
    ASSERT_TRUE(nobody.LoggedIn());
    std::string d;
    EXPECT_FALSE(nobody.Bean<ISatBean>()->GetList(nobody.S, Pack(""), d, e));
    EXPECT_THAT(e, HasSubstr("配码表"));
    // Starts as true, so the refusal must really be written into it. Asking about a right one does
    // not have is no error: the call succeeds and answers no.
    bool granted = true;
    ASSERT_TRUE(nobody.Sys()->Authorized(nobody.S, "Priv_ViewSat", granted, e));
    EXPECT_FALSE(granted);
    ASSERT_TRUE(viewer.Sys()->Authorized(viewer.S, "Priv_ViewSat", granted, e));
    EXPECT_TRUE(granted);
}

TEST_F(ServerTest, BadSessionsAreRefused) {
    Client wrong(path_, "admin", "not-the-password");
    EXPECT_FALSE(wrong.LoggedIn());
    EXPECT_EQ(wrong.LoginError(), "用户名或密码错误。");
    Client unknown(path_, "ghost", kAdminPassword);
    EXPECT_EQ(unknown.LoginError(), wrong.LoginError())
        << "an unknown login reads like a wrong password";

    Client c = Admin();
    ASSERT_TRUE(c.LoggedIn());
    EXPECT_EQ(c.S.size(), 32u);
    Client other = Admin();
    EXPECT_NE(c.S, other.S);

    // Logged out in the regular way, so its id was valid once. It is among the refused ids below.
    Client ended = Admin();
    std::string e;
    ASSERT_TRUE(ended.Sys()->Logout(ended.S, e)) << e;

    std::string forged = c.S;
    // Changes the first character to one it certainly is not, so the forged id has the right
    // length and differs from the valid one in a single place.
    forged[0] = forged[0] == 'a' ? 'b' : 'a';
    // Covers an empty id, one that is too short, a forged one, an ended one and one of twice the
    // usual length. They get the same answer, so the caller cannot tell which check failed.
    for (const std::string& s :
         {std::string(), std::string("x"), forged, ended.S, std::string(64, '0')}) {
        std::string d;
        e.clear();
        EXPECT_FALSE(c.Bean<IProdColorBean>()->GetList(s, Pack(""), d, e));
        EXPECT_THAT(e, HasSubstr("会话无效"));
    }
    std::string d;
    // The refusals must not harm the session whose id was altered or whose client made the calls.
    EXPECT_TRUE(c.Bean<IProdColorBean>()->GetList(c.S, Pack(""), d, e)) << e;
    // The file never holds a session id itself.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM SYS_SESSION WHERE SESSION_HASH = '" + c.S + "'"), 0);
}

TEST_F(ServerTest, ExpiredSessionIsRefused) {
    Client c = Admin();
    std::string d, e;
    ASSERT_TRUE(c.Bean<IProdColorBean>()->GetList(c.S, Pack(""), d, e)) << e;
    // Moves the end of the stored sessions into the distant past instead of waiting for it. The
    // call before this one proves that the session was good until then.
    c.Server().Db().Exec("UPDATE SYS_SESSION SET EXPIRES_AT = 1");
    EXPECT_FALSE(c.Bean<IProdColorBean>()->GetList(c.S, Pack(""), d, e));
    EXPECT_THAT(e, HasSubstr("过期"));
}

// Disabling a user ends what the sessions already open may do, from their next call on.
TEST_F(ServerTest, DisabledUsersSessionsAreRefusedAtTheNextCall) {
    Client c = Admin();
    std::string d, e;
    ASSERT_TRUE(c.Bean<IProdColorBean>()->GetList(c.S, Pack(""), d, e)) << e;
    // Changes the user's row directly while the session stays open. The session row itself is
    // untouched, so the server has to look at the user on each call and not just at the login.
    c.Server().Db().Exec("UPDATE SYS_USER SET ENABLED = 0 WHERE LOGIN = 'admin'");
    EXPECT_FALSE(c.Bean<IProdColorBean>()->GetList(c.S, Pack(""), d, e));
    EXPECT_THAT(e, HasSubstr("会话无效"));
    e.clear();
    TZoClientDataSet ds;
    // Uses the packet of the first list, since a new list would be refused by now. This is also
    // what a window open at that moment would still have on the screen.
    ds.SetXMLData(ZoUnpack(d));
    AddColor(ds, "DU", "停用后");
    EXPECT_FALSE(c.Save<IProdColorBean>(ds, e));
    EXPECT_THAT(e, HasSubstr("会话无效"));
    e.clear();
    EXPECT_FALSE(c.Sys()->GetCodeList(c.S, "Class_UOM", d, e));
    EXPECT_THAT(e, HasSubstr("会话无效"));
    // The refusal has to come before the write: no row may have been stored.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'DU'"), 0);
    // A disabled account's login reads like a wrong password.
    EXPECT_EQ(Admin().LoginError(), "用户名或密码错误。");
}

// --- system services and storage ---------------------------------------------------------------

TEST_F(ServerTest, SystemServices) {
    Client c = Viewer();
    auto sys = c.Sys();
    std::string d, e, v;
    ASSERT_TRUE(sys->GetCodeList(c.S, "Class_Brand", d, e)) << e;
    TZoClientDataSet codes;
    codes.SetXMLData(ZoUnpack(d));
    ASSERT_TRUE(codes.Locate("CODE", {Value("YX")}));
    EXPECT_EQ(codes.FieldByName("DESCRIPTION").AsString(), "雅轩");
    // An unknown code class is an error, so a misspelled name cannot pass for a class without
    // codes.
    EXPECT_FALSE(sys->GetCodeList(c.S, "Class_Nothing", d, e));

    ASSERT_TRUE(sys->GetParameter(c.S, "SysParam_DefaultSpecNumber", v, e)) << e;
    EXPECT_EQ(v, "M");

    // The types come as one text separated by semicolons, and units of either type are returned.
    // The empty text before it sets no filter on the number.
    ASSERT_TRUE(sys->GetUnitList(c.S, 1, 0, "", "AGENT;VENDER", d, e)) << e;
    TZoClientDataSet units;
    units.SetXMLData(ZoUnpack(d));
    EXPECT_EQ(Column(units, "UNIT_NUM"),
              (std::vector<std::string>{"ABC01", "AG001", "AG002", "VD001", "VD002", "VD003"}));
    // The same shop is asked for twice under different agents. It comes back for the one it
    // belongs to and not for the other, so the first argument limits the search to the units below
    // it. No match is an empty list and not an error.
    ASSERT_TRUE(sys->GetUnitList(c.S, 2, -1, "SH002", "", d, e)) << e;  // under the east agent
    units.SetXMLData(ZoUnpack(d));
    EXPECT_EQ(Column(units, "UNIT_NAME"), std::vector<std::string>{"杭州银泰专柜"});
    ASSERT_TRUE(sys->GetUnitList(c.S, 3, -1, "SH002", "", d, e)) << e;  // not under the south one
    units.SetXMLData(ZoUnpack(d));
    EXPECT_EQ(units.RecordCount(), 0);

    // Number and type must both fit: P0006 exists but is of another type, so the list is empty,
    // while P0003 is found with the same call.
    ASSERT_TRUE(sys->GetPersonnelList(c.S, 1, -1, "P0006", "USER", d, e)) << e;
    TZoClientDataSet people;
    people.SetXMLData(ZoUnpack(d));
    EXPECT_EQ(people.RecordCount(), 0) << "P0006 is not of type USER";
    ASSERT_TRUE(sys->GetPersonnelList(c.S, 1, -1, "P0003", "USER", d, e)) << e;
    people.SetXMLData(ZoUnpack(d));
    EXPECT_EQ(Column(people, "FULL_NAME"), std::vector<std::string>{"李娜"});

    // Set to true first, so the answer "not found" has to be written. A setting that does not
    // exist is a normal answer, and the call itself succeeds.
    bool found = true;
    ASSERT_TRUE(sys->ReadSetting(c.S, "UI Style", "Hidden Spec Types", v, found, e)) << e;
    EXPECT_FALSE(found);
    ASSERT_TRUE(sys->WriteSetting(c.S, "UI Style", "Hidden Spec Types", "W, F", e)) << e;
    ASSERT_TRUE(sys->ReadSetting(c.S, "UI Style", "Hidden Spec Types", v, found, e)) << e;
    EXPECT_TRUE(found);
    EXPECT_EQ(v, "W, F");
    // A second user reads the very same section and name and must not see the value just written.
    Client admin = Admin();
    ASSERT_TRUE(admin.Sys()->ReadSetting(admin.S, "UI Style", "Hidden Spec Types", v, found, e))
        << e;
    EXPECT_FALSE(found) << "settings are per user";
}

TEST_F(ServerTest, DatabaseFileIsPrivateAndShared) {
    if (OnPostgres()) GTEST_SKIP() << "a file of the SQLite store";
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    std::string fresh = path_ + ".new";
    { InitDatabase(fresh, false); }
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // Owner may read and write, and nobody else has any access. The mode is compared whole, so an
    // extra execute bit would fail as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove(fresh);

    Client c = Admin();
    // Write-ahead logging lets readers go on while another connection writes, which several
    // sessions on one file depend on.
    Stmt mode = c.Server().Db().Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
    // SQLite sets foreign key checks for each connection and leaves them off by default. They are
    // therefore asked for on the server's own connection; without them the refusals based on
    // references would not hold.
    Stmt fk = c.Server().Db().Prepare("PRAGMA foreign_keys");
    ASSERT_TRUE(fk.Step());
    EXPECT_EQ(fk.Int(0), 1);
}

TEST(ServerFactory, CreatesEveryBeanByClassName) {
    // This test does not use the fixture, so it makes a folder of its own. The process id in the
    // name keeps two runs at the same time apart.
    auto dir = std::filesystem::temp_directory_path() /
               ("zo_server_factory_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "f.db").string();
    BeanServer server(InitDatabase(path, false));
    // A class name must lead to an object that supports the matching interface, so each line
    // checks the factory and the cast together. A bean added to the server needs its line here.
    EXPECT_TRUE(ZoCast<IProdColorBean>(server.CreateObject(IProdColorBean::ClassName)));
    EXPECT_TRUE(ZoCast<IProdSortBean>(server.CreateObject(IProdSortBean::ClassName)));
    EXPECT_TRUE(ZoCast<IProdSpecBean>(server.CreateObject(IProdSpecBean::ClassName)));
    EXPECT_TRUE(ZoCast<ISatBean>(server.CreateObject(ISatBean::ClassName)));
    EXPECT_TRUE(ZoCast<IProdMttBean>(server.CreateObject(IProdMttBean::ClassName)));
    EXPECT_TRUE(ZoCast<ISpecScopeBean>(server.CreateObject(ISpecScopeBean::ClassName)));
    EXPECT_TRUE(ZoCast<IUbCtrlBean>(server.CreateObject(IUbCtrlBean::ClassName)));
    EXPECT_TRUE(ZoCast<IPbCtrlBean>(server.CreateObject(IPbCtrlBean::ClassName)));
    EXPECT_TRUE(ZoCast<IUomCtBean>(server.CreateObject(IUomCtBean::ClassName)));
    EXPECT_TRUE(ZoCast<ISysBean>(server.CreateObject(ISysBean::ClassName)));
    // An unknown name gives an empty result and no exception, unlike the next check.
    EXPECT_FALSE(server.CreateObject("TNoSuchBean"));
    // The object exists but is of another kind. The cast throws then instead of returning null, so
    // a mix-up cannot be taken for a missing bean.
    EXPECT_THROW(ZoCast<ISatBean>(server.CreateObject(IProdColorBean::ClassName)), EZoCastError);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zo::server::test

namespace zo::server::test {
namespace {

// A request packed with poBinary gets its list and its result delta as binary packets, which the
// client reads as it reads XML; every other request still gets XML.
TEST_F(ServerTest, BeansAnswerInThePacketFormTheRequestAskedFor) {
    Client c = Admin();
    auto colors = c.Bean<IProdColorBean>();
    std::string xmlList, binList, e;
    // Both requests carry an empty condition and differ in the poBinary flag alone, so a
    // difference between the answers comes from the packet form.
    ASSERT_TRUE(colors->GetList(c.S, ZoPack("", kPack), xmlList, e)) << e;
    ASSERT_TRUE(colors->GetList(c.S, ZoPack("", kPack | poBinary), binList, e)) << e;
    const std::string xml = ZoUnpack(xmlList), bin = ZoUnpack(binList);
    // rfind with position 0 tests for a prefix. The start of the unpacked text tells the two forms
    // apart: an XML declaration or the letters ZOBP.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_EQ(bin.rfind("ZOBP", 0), 0u);
    TZoClientDataSet a, b;
    a.SetXMLData(xml);
    b.SetXMLData(bin);
    // Both datasets are written out as XML again and compared, so fields, rows and values have to
    // agree whichever form they were read from.
    EXPECT_EQ(b.GetXMLData(), a.GetXMLData());
    ASSERT_GT(b.RecordCount(), 0);

    AddColor(b, "ZB", "二进制");
    std::string r;
    // The delta itself is still XML. The flag on its packing asks for the form of the answer and
    // does not describe the content sent.
    ASSERT_TRUE(colors->Save(c.S, ZoPack(b.GetXMLDelta(), kPack | poBinary), r, e)) << e;
    EXPECT_EQ(ZoUnpack(r).rfind("ZOBP", 0), 0u);
    // Applies the result to the dataset as a client does after a save. The new row then has an id
    // above zero, which shows that the binary answer was matched to the right row.
    Client::Backfill(b, r);
    ASSERT_TRUE(b.Locate("COLOR_NUM", {Value("ZB")}));
    EXPECT_GT(b.FieldByName("COLOR_ID").AsInteger(), 0);
}

}  // namespace
}  // namespace zo::server::test
