// The SQL a condition becomes selects exactly the rows the client-side filter of the same
// condition keeps: each condition of the table runs on the server and, through
// TZoConditionTree::Matches, over the unconditioned list. The rows hold NULLs, mixed letter
// case, wildcard characters and Chinese text.
#include "server_fixture.h"

#include <set>

namespace zo::server::test {
namespace {

// The leaves of And and the OR group hang side by side under the root, so all of them must hold.
// In the last case, of the four rows saved by the test, Tshirt passes through its description and
// T%1 through its property 02, while tsh and T_1 match neither half of the group.
struct EqCase {
    const char* Name;
    std::vector<Leaf> And;  // leaves under the root
    std::vector<Leaf> Or;   // leaves of one OR group under the root (may be empty)
};

TEST_F(ServerTest, SqlSelectsWhatTheClientFilterKeeps) {
    Client c = Admin();
    {
        TZoClientDataSet ds;
        c.List<IProdSortBean>(ds);
        struct Row {
            const char* Num;
            const char* Desc;
            const char* Prop;  // nullptr: NULL
        };
        for (const Row& r : std::vector<Row>{{"Tshirt", "Polo衫", nullptr},
                                             {"tsh", "polo 10%", "01"},
                                             {"T_1", "a_b", ""},
                                             {"T%1", "100%棉", "02"}}) {
            ds.Append();
            ds.FieldByName("PROD_SORT_NUM").SetAsString(r.Num);
            ds.FieldByName("DESCRIPTION").SetAsString(r.Desc);
            // A null pointer is stored as NULL through Clear, which keeps it distinct from a row
            // that holds text.
            if (r.Prop) ds.FieldByName("PROD_PROP").SetAsString(r.Prop);
            else ds.FieldByName("PROD_PROP").Clear();
            ds.Post();
        }
        std::string e;
        ASSERT_TRUE(c.Save<IProdSortBean>(ds, e)) << e;
    }
    // Loaded again after the save, so the client filter works on the values and ids the server
    // stored, which the cases on PROD_SORT_ID depend on.
    TZoClientDataSet all;
    c.List<IProdSortBean>(all);

    // Values are chosen so that a wrong reading changes the result: the prefix T_ taken literally
    // fits only T_1 of the four rows, but with the underscore as a wildcard it would take Tshirt
    // and T%1 too.
    const std::vector<EqCase> cases = {
        {"equal is case-sensitive", {{"PROD_SORT_NUM", "S", "=", "tsh"}}, {}},
        {"contains ignores ASCII case", {{"DESCRIPTION", "S", "LK", "POLO"}}, {}},
        {"starts with", {{"PROD_SORT_NUM", "S", "LL", "t"}}, {}},
        {"percent literal", {{"DESCRIPTION", "S", "LK", "0%"}}, {}},
        {"underscore literal", {{"PROD_SORT_NUM", "S", "LL", "T_"}}, {}},
        {"NULL never equals", {{"PROD_PROP", "S", "=", ""}}, {}},
        {"NULL never contains", {{"PROD_PROP", "S", "LK", "0"}}, {}},
        {"Chinese contains", {{"DESCRIPTION", "S", "LK", "衫"}}, {}},
        {"number equal", {{"PROD_SORT_ID", "N", "=", "3"}}, {}},
        {"number text starts with", {{"PROD_SORT_ID", "N", "LL", "1"}}, {}},
        {"or group", {}, {{"PROD_PROP", "S", "=", "01"}, {"PROD_PROP", "S", "=", "02"}}},
        {"and with or group",
         {{"PROD_SORT_NUM", "S", "LL", "T"}},
         {{"PROD_PROP", "S", "=", "02"}, {"DESCRIPTION", "S", "LK", "衫"}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TZoConditionTree t;
        auto add = [&](TZoConditionGroupNode* g, const Leaf& l) {
            auto n = std::make_unique<TZoConditionLeafNode>(l.Field, l.Type, l.Op);
            n->SetAsString(1, l.Value);
            t.AddChild(g, std::move(n));
        };
        for (const auto& l : tc.And) add(t.GetRoot(), l);
        // A group is added only when it has leaves, so the cases without one test the plain
        // conditions alone.
        if (!tc.Or.empty()) {
            // The tree takes ownership of the node; the pointer AddChild returns is kept only to
            // hang the leaves under it.
            auto* g = static_cast<TZoConditionGroupNode*>(
                t.AddChild(t.GetRoot(),
                           std::make_unique<TZoConditionGroupNode>(TZoConditionGroupNode::Op::Or)));
            for (const auto& l : tc.Or) add(g, l);
        }
        TZoClientDataSet server;
        // The same tree is sent as XML and evaluated locally below, so a difference can't come
        // from building the condition twice.
        c.List<IProdSortBean>(server, Pack(t.GetXML()));
        auto got = Column(server, "PROD_SORT_NUM");
        std::set<std::string> expected;
        int num = all.FieldByName("PROD_SORT_NUM").Index();
        for (int r = 0; r < all.RecordCount(); ++r)
            if (t.Matches(all, r)) expected.insert(all.ValueAt(r, num).AsString());
        // Expected rows come from the client filter and not from a written list, so this checks
        // that the two sides agree. Sets are compared because row order doesn't matter.
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
        // Turning the result into a set would hide a row the server returned twice; the count
        // shows it.
        EXPECT_EQ(got.size(), expected.size());
    }
}

}  // namespace
}  // namespace zo::server::test
