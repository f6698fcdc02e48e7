// The SQL a condition becomes selects exactly the rows the client-side filter of the same
// condition keeps: each condition of the table runs on the server and, through
// TZoConditionTree::Matches, over the unconditioned list. The rows hold NULLs, mixed letter
// case, wildcard characters and Chinese text.
#include "server_fixture.h"

#include <functional>
#include <set>

namespace zo::server::test {
namespace {

// One row of the table below. The leaves of And hang directly under the root, and those of Or
// share a single group that the root joins with them, so a row can ask for x AND (y OR z).
struct EqCase {
    const char* Name;
    std::vector<Leaf> And;  // leaves under the root
    std::vector<Leaf> Or;   // leaves of one OR group under the root (may be empty)
};

// No expected rows are written down: the same tree is sent to the server and evaluated locally,
// and the two selections must agree. The rows saved first supply the awkward values that the cases
// probe.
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
            // A null pointer becomes a cleared field, which keeps NULL apart from a Prop that is
            // present but empty.
            if (r.Prop) ds.FieldByName("PROD_PROP").SetAsString(r.Prop);
            else ds.FieldByName("PROD_PROP").Clear();
            ds.Post();
        }
        std::string e;
        ASSERT_TRUE(c.Save<IProdSortBean>(ds, e)) << e;
    }
    // Listed after the save so that it includes the four new rows. Nothing is saved later, so this
    // one copy serves as the client side of every case.
    TZoClientDataSet all;
    c.List<IProdSortBean>(all);

    // The wildcard cases need rows that a careless pattern would catch. "T_" taken literally as a
    // prefix fits T_1, but with the underscore as a wildcard it would also let in T%1 and Tshirt.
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
            // Value slots count from 1, not 0.
            n->SetAsString(1, l.Value);
            t.AddChild(g, std::move(n));
        };
        for (const auto& l : tc.And) add(t.GetRoot(), l);
        // Without Or leaves no group is added, so those cases test a plain tree. Empty groups have
        // their own cases in the next test.
        if (!tc.Or.empty()) {
            // The tree takes ownership of the node and hands back a pointer to it. The cast is
            // sound because the node just made is a group.
            auto* g = static_cast<TZoConditionGroupNode*>(
                t.AddChild(t.GetRoot(),
                           std::make_unique<TZoConditionGroupNode>(TZoConditionGroupNode::Op::Or)));
            for (const auto& l : tc.Or) add(g, l);
        }
        TZoClientDataSet server;
        c.List<IProdSortBean>(server, Pack(t.GetXML()));
        auto got = Column(server, "PROD_SORT_NUM");
        std::set<std::string> expected;
        int num = all.FieldByName("PROD_SORT_NUM").Index();
        for (int r = 0; r < all.RecordCount(); ++r)
            if (t.Matches(all, r)) expected.insert(all.ValueAt(r, num).AsString());
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
        // The sets above hide repeats: a server answer holding tsh twice would equal the expected
        // set, but its size of 2 against 1 fails here.
        EXPECT_EQ(got.size(), expected.size());
    }
}

// Shapes a query dialog rarely builds but a client may send: a leaf of many values, groups with
// nothing in them, and OR chains as long as a condition may be. Each selects what the client
// filter keeps.
TEST_F(ServerTest, ConditionShapesSelectWhatTheClientFilterKeeps) {
    Client c = Admin();
    TZoClientDataSet all;
    c.List<IProdColorBean>(all);
    // The cases index rows 0 to 2 of this list, so fewer rows must stop the test before they are
    // built.
    ASSERT_GE(all.RecordCount(), 3);
    // Entry r is the number of row r in the full list; the comparison at the end relies on that
    // pairing.
    const auto nums = Column(all, "COLOR_NUM");
    using Group = TZoConditionGroupNode;
    auto leaf = [](const std::string& field, const std::string& op,
                   const std::vector<std::string>& values) {
        auto n = std::make_unique<TZoConditionLeafNode>(field, "S", op);
        // The value at index i goes to slot i + 1, so a single leaf can carry a whole list of
        // values.
        for (size_t i = 0; i < values.size(); ++i) n->SetAsString(int(i + 1), values[i]);
        return n;
    };
    auto group = [](TZoConditionTree& t, TZoConditionGroupNode* parent, Group::Op op) {
        return static_cast<Group*>(t.AddChild(parent, std::make_unique<Group>(op)));
    };
    // Values no row holds, then two that rows hold: the far end of a long chain must count.
    auto misses = [](int n) {
        std::vector<std::string> v;
        // misses(3) yields 无0, 无1 and 无2.
        for (int i = 0; i < n; ++i) v.push_back("无" + std::to_string(i));
        return v;
    };
    struct Case {
        const char* Name;
        std::function<void(TZoConditionTree&)> Build;
    };
    const std::vector<Case> cases = {
        {"a leaf matches any of its values",
         [&](TZoConditionTree& t) {
             t.AddChild(t.GetRoot(), leaf("COLOR_NUM", "=", {nums[0], nums[2]}));
         }},
        {"an empty nested group excludes no row",
         [&](TZoConditionTree& t) {
             t.AddChild(t.GetRoot(), leaf("COLOR_NUM", "=", {nums[0], nums[1]}));
             // If a group with no children counted as false, the root would drop the two rows that
             // the leaf above selects.
             group(t, t.GetRoot(), Group::Op::And);
         }},
        {"an empty OR group excludes no row",
         [&](TZoConditionTree& t) {
             // An OR group whose sole child is another empty OR group. Any-of over nothing would
             // normally be false, so emptiness has to be recognised through the nesting.
             group(t, group(t, t.GetRoot(), Group::Op::Or), Group::Op::Or);
             t.AddChild(t.GetRoot(), leaf("COLOR_NUM", "LL", {nums[1].substr(0, 1)}));
         }},
        {"1,000 OR'd leaves",
         [&](TZoConditionTree& t) {
             Group* g = group(t, t.GetRoot(), Group::Op::Or);
             // 998 misses plus the two leaves below make 1,000, with the matching ones last.
             for (const auto& v : misses(998)) t.AddChild(g, leaf("COLOR_NUM", "=", {v}));
             t.AddChild(g, leaf("COLOR_NUM", "=", {nums[1]}));
             t.AddChild(g, leaf("COLOR_NAME", "LK", {all.ValueAt(2, 2).AsString()}));
         }},
        {"two leaves of 1,000 values each, 2,000 in all",
         [&](TZoConditionTree& t) {
             Group* g = group(t, t.GetRoot(), Group::Op::Or);
             t.AddChild(g, leaf("COLOR_NUM", "=", misses(1000)));
             auto v = misses(999);
             // 1,000 misses in the first leaf, then 999 and this hit in the second, make exactly
             // 2,000 values, the most that is accepted. The hit comes last, so a list cut short
             // would lose the row.
             v.push_back(nums[2]);
             t.AddChild(g, leaf("COLOR_NUM", "=", v));
         }},
        {"1,000 AND'd leaves",
         [&](TZoConditionTree& t) {
             // The same leaf repeated selects what one copy would, and row 0 at least always fits
             // its own first character. What is tested is the length of the chain.
             for (int i = 0; i < 1000; ++i)
                 t.AddChild(t.GetRoot(), leaf("COLOR_NUM", "LL", {nums[0].substr(0, 1)}));
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TZoConditionTree t;
        tc.Build(t);
        TZoClientDataSet server;
        c.List<IProdColorBean>(server, Pack(t.GetXML()));
        auto got = Column(server, "COLOR_NUM");
        // A vector rather than a set, so the server must also return the rows in the order of the
        // unconditioned list, without repeats.
        std::vector<std::string> expected;
        for (int r = 0; r < all.RecordCount(); ++r)
            if (t.Matches(all, r)) expected.push_back(nums[size_t(r)]);
        // Guards against two empty results agreeing and proving nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(got, expected);
    }
    // One value beyond the cap is refused, naming the cap.
    TZoConditionTree t;
    Group* g = group(t, t.GetRoot(), Group::Op::Or);
    t.AddChild(g, leaf("COLOR_NUM", "=", misses(1000)));
    t.AddChild(g, leaf("COLOR_NUM", "=", misses(1000)));
    // 1,000 + 1,000 + 1 = 2,001 values. This last one exists in the table, so the refusal comes
    // from the count and not from finding no row.
    t.AddChild(g, leaf("COLOR_NUM", "=", {nums[0]}));
    std::string d, e;
    EXPECT_FALSE(c.Bean<IProdColorBean>()->GetList(c.S, Pack(t.GetXML()), d, e));
    EXPECT_THAT(e, ::testing::HasSubstr("最多 2000 项"));
}

}  // namespace
}  // namespace zo::server::test
