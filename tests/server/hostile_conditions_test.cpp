// Conditions built to break out of their place in the SQL: crafted field names, sort fields,
// operators, types and values. Each is either refused before any list query runs, or runs
// exactly the SQL text that a harmless value of the same shape runs, its value bound.
#include "server_fixture.h"

#include "server/engine.h"
#include "server/entity.h"

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;

// Records the SQL text of every statement that reads the color table.
class Tracer {
public:
    explicit Tracer(Database& db) : db_(db) {
        db_.Trace([this](const std::string& sql) {
            if (sql.find("FROM PROD_COLOR") != std::string::npos) seen_.push_back(sql);
        });
    }
    ~Tracer() { db_.Trace(nullptr); }
    std::vector<std::string> Take() { return std::exchange(seen_, {}); }

private:
    Database& db_;
    std::vector<std::string> seen_;
};

struct HostileCase {
    const char* Name;
    std::vector<Leaf> Leaves;
    std::vector<TZoSortItem> Sort;
    std::vector<Leaf> Harmless;  // same shape, harmless value; empty: must be refused
    int Rows = 0;                // rows expected when it runs
    const char* Says = nullptr;  // what the refusal must say
};

TEST_F(ServerTest, HostileConditionsNeverChangeTheSql) {
    if (OnRemote()) GTEST_SKIP() << "traces the SQL of an in-process connection";
    const std::vector<HostileCase> cases = {
        {"column of another table", {{"PASSWORD_HASH", "S", "=", "x"}}, {}, {}},
        {"rowid", {{"ROWID", "N", "=", "1"}}, {}, {}},
        {"schema table", {{"SQLITE_MASTER", "S", "=", "x"}}, {}, {}},
        {"unknown field", {{"COLOR_NUM_X", "S", "=", "BK"}}, {}, {}},
        {"sort by unknown field", {}, {TZoSortItem("ROWID", "")}, {}},
        {"sort by column of another table", {}, {TZoSortItem("LOGIN", "")}, {}},
        {"number that is not one", {{"RGB_VAL", "N", "=", "0 OR 1=1"}}, {}, {}},
        {"number on a text column, contains", {{"COLOR_NAME", "N", "LK", "1"}}, {}, {}},
        {"number on a text column", {{"COLOR_NAME", "N", "=", "1"}}, {}, {}},
        {"quote in an equal value",
         {{"COLOR_NUM", "S", "=", "' OR '1'='1"}},
         {},
         {{"COLOR_NUM", "S", "=", "BK"}},
         0},
        {"statement in a value",
         {{"COLOR_NUM", "S", "=", "BK'; DROP TABLE PROD_COLOR; --"}},
         {},
         {{"COLOR_NUM", "S", "=", "BK"}},
         0},
        {"comment in a contains value",
         {{"COLOR_NAME", "S", "LK", "*/ OR 1=1 --"}},
         {},
         {{"COLOR_NAME", "S", "LK", "黑"}},
         0},
        {"lone percent",
         {{"COLOR_NAME", "S", "LK", "%"}},
         {},
         {{"COLOR_NAME", "S", "LK", "黑"}},
         0},
        {"lone underscore",
         {{"COLOR_NUM", "S", "LL", "_"}},
         {},
         {{"COLOR_NUM", "S", "LL", "B"}},
         0},
        {"escape then percent",
         {{"COLOR_NAME", "S", "LK", "\\%"}},
         {},
         {{"COLOR_NAME", "S", "LK", "黑"}},
         0},
        {"null value", {{"COLOR_NAME", "S", "=", "", true}}, {}, {}, 0, "“颜色名称”缺少值"},
        {"null value, contains",
         {{"COLOR_NAME", "S", "LK", "", true}},
         {},
         {},
         0,
         "“颜色名称”缺少值"},
        {"lower-case field is the same field",
         {{"color_num", "S", "=", "BK"}},
         {},
         {{"COLOR_NUM", "S", "=", "BK"}},
         1},
    };
    Client c = Admin();
    const int before = [&] {
        Stmt st = c.Server().Db().Prepare("SELECT COUNT(*) FROM PROD_COLOR");
        st.Step();
        return int(st.Int(0));
    }();
    Tracer trace(c.Server().Db());
    auto bean = c.Bean<IProdColorBean>();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        std::string d, e;
        trace.Take();
        bool ok = bean->GetList(c.S, Cond(tc.Leaves, tc.Sort), d, e);
        auto ran = trace.Take();
        if (tc.Harmless.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(e.empty());
            EXPECT_TRUE(ran.empty()) << ran.front();
            if (tc.Says) {
                EXPECT_THAT(e, HasSubstr(tc.Says));
            }
            continue;
        }
        ASSERT_TRUE(ok) << e;
        TZoClientDataSet ds;
        ds.SetXMLData(ZoUnpack(d));
        EXPECT_EQ(ds.RecordCount(), tc.Rows);
        ASSERT_TRUE(bean->GetList(c.S, Cond(tc.Harmless, tc.Sort), d, e)) << e;
        EXPECT_EQ(ran, trace.Take());
    }
    Stmt st = c.Server().Db().Prepare("SELECT COUNT(*) FROM PROD_COLOR");
    st.Step();
    EXPECT_EQ(st.Int(0), before);
}

// The rendering itself: one bound parameter per value, none of the value in the text.
TEST(ConditionSql, ValuesAreParametersOnly) {
    TZoConditionTree t;
    auto* g = static_cast<TZoConditionGroupNode*>(t.AddChild(
        t.GetRoot(), std::make_unique<TZoConditionGroupNode>(TZoConditionGroupNode::Op::Or)));
    for (const char* v : {"a'b", "c%d"}) {
        auto n = std::make_unique<TZoConditionLeafNode>("COLOR_NAME", "S", "LK");
        n->SetAsString(1, v);
        t.AddChild(g, std::move(n));
    }
    SqlPart p = ConditionSql(ColorEntity(), t);
    EXPECT_EQ(p.Sql, "(((t.COLOR_NAME LIKE ? ESCAPE '\\') OR (t.COLOR_NAME LIKE ? ESCAPE '\\')))");
    ASSERT_EQ(p.Params.size(), 2u);
    EXPECT_EQ(p.Params[0].AsString(), "%a'b%");
    EXPECT_EQ(p.Params[1].AsString(), "%c\\%d%");
}

}  // namespace
}  // namespace zo::server::test
