// Condition trees: building, XML both ways with strict reading, in-memory matching.
#include "host/data/condition.h"
#include "host/data/dataset.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

// Adds a leaf with its values to group g and returns it as a leaf, as AddChild's result needs the
// cast. SetValue counts from 1 while Values() is indexed from 0, hence the i + 1. The group must
// belong to t; AddChild refuses one from another tree.
TZoConditionLeafNode* Leaf(TZoConditionTree& t, TZoConditionGroupNode* g, const char* f,
                           const char* type, const char* op, std::vector<Value> vals) {
    auto* l =
        static_cast<TZoConditionLeafNode*>(t.AddChild(g, new TZoConditionLeafNode(f, type, op)));
    for (size_t i = 0; i < vals.size(); ++i) l->SetValue(int(i) + 1, vals[i]);
    return l;
}

TEST(Condition, XmlRoundTripsTreeValuesAndSort) {
    TZoConditionTree t;
    EXPECT_TRUE(t.IsEmpty());
    // Blanks at both ends and the characters XML must escape have to come back unchanged.
    Leaf(t, t.GetRoot(), "COLOR_NUM", "S", "LK", {Value(" a&b<\"x\"> ")});
    auto* orGroup = static_cast<TZoConditionGroupNode*>(t.AddChild(
        t.GetRoot(), std::make_unique<TZoConditionGroupNode>(TZoConditionGroupNode::Op::Or)));
    // The NULL sits between two numbers, so a reader that dropped it would shift 7 into its place.
    Leaf(t, orGroup, "RGB_VAL", "N", "=", {Value(1.5), Value(), Value(7)});
    Leaf(t, orGroup, "COLOR_NAME", "S", "LL", {Value("黑"), Value("")});
    t.Sort.emplace_back("COLOR_NUM", "颜色编号", true);
    t.Sort.emplace_back("COLOR_ID", "");
    const std::string xml = t.GetXML();
    TZoConditionTree back = TZoConditionTree::FromXML(xml);
    // Equal text shows that reading and writing agree, but not that the first write was complete.
    // The checks below therefore look at single nodes and values; their casts rely on children
    // keeping the order in which they were added.
    EXPECT_EQ(back.GetXML(), xml);
    ASSERT_EQ(back.GetRoot()->Children().size(), 2u);
    auto* l = static_cast<const TZoConditionLeafNode*>(back.GetRoot()->Children()[0].get());
    EXPECT_EQ(l->Values()[0], Value(" a&b<\"x\"> "));
    auto* g = static_cast<const TZoConditionGroupNode*>(back.GetRoot()->Children()[1].get());
    EXPECT_EQ(g->GroupOp(), TZoConditionGroupNode::Op::Or);
    auto* n = static_cast<const TZoConditionLeafNode*>(g->Children()[0].get());
    EXPECT_EQ(n->Values(), (std::vector<Value>{Value(1.5), Value(), Value(7)}));
    auto* e = static_cast<const TZoConditionLeafNode*>(g->Children()[1].get());
    EXPECT_EQ(e->Values()[1], Value(""));
    ASSERT_EQ(back.Sort.size(), 2u);
    EXPECT_TRUE(back.Sort[0].Descending);
    EXPECT_EQ(back.Sort[0].DisplayLabel, "颜色编号");
    EXPECT_TRUE(TZoConditionTree::FromXML("").IsEmpty());
}

TEST(Condition, LeavesAndXmlAreValidatedStrictly) {
    // A leaf checks its type, operator and field name on construction, so a bad one never reaches
    // a tree. Operators are the short codes such as LK, not SQL words.
    EXPECT_THROW(TZoConditionLeafNode("A", "X", "="), EZoDataError);
    EXPECT_THROW(TZoConditionLeafNode("A", "S", "LIKE"), EZoDataError);
    EXPECT_THROW(TZoConditionLeafNode("A;DROP", "S", "="), EZoDataError);
    TZoConditionTree other;
    TZoConditionTree t;
    EXPECT_THROW(t.AddChild(other.GetRoot(), new TZoConditionLeafNode("A", "S", "=")),
                 EZoDataError);
    // Each text must be refused as a whole, not read with the odd part skipped. The first ones are
    // bad leaves: unknown type, operator, node or value kind, a missing or malformed field name, a
    // number with trailing text, an attribute that is not known. The later ones concern the frame:
    // OR where the root AND belongs, bad sort items, a wrong, unclosed or second root element.
    const char* bad[] = {
        "<CONDITION><AND><LEAF FIELD=\"A\" TYPE=\"Q\" OP=\"=\"/></AND></CONDITION>",
        "<CONDITION><AND><LEAF FIELD=\"A\" TYPE=\"S\" OP=\"~\"/></AND></CONDITION>",
        "<CONDITION><AND><LEAF FIELD=\"A B\" TYPE=\"S\" OP=\"=\"/></AND></CONDITION>",
        "<CONDITION><AND><LEAF TYPE=\"S\" OP=\"=\"/></AND></CONDITION>",
        "<CONDITION><AND><NOT/></AND></CONDITION>",
        "<CONDITION><AND><LEAF FIELD=\"A\" TYPE=\"S\" OP=\"=\"><V "
        "K=\"Z\">1</V></LEAF></AND></CONDITION>",
        "<CONDITION><AND><LEAF FIELD=\"A\" TYPE=\"N\" OP=\"=\"><V "
        "K=\"I\">1x</V></LEAF></AND></CONDITION>",
        "<CONDITION><AND><LEAF FIELD=\"A\" TYPE=\"S\" OP=\"=\" SQL=\"1\"/></AND></CONDITION>",
        "<CONDITION><OR/></CONDITION>",
        "<CONDITION><SORT><ITEM FIELD=\"A--\"/></SORT></CONDITION>",
        "<CONDITION><SORT><ITEM FIELD=\"A\" DESC=\"yes\"/></SORT></CONDITION>",
        "<OTHER/>",
        "<CONDITION><AND>",
        "<CONDITION/><CONDITION/>",
    };
    for (const char* x : bad) EXPECT_THROW(TZoConditionTree::FromXML(x), EZoDataError) << x;
}

TEST(Condition, MatchesInMemoryAsTheServerSqlDoes) {
    TZoClientDataSet ds;
    ds.AddStringField("NUM", 10);
    ds.AddDecimalField("RGB", 10, 0);
    ds.CreateDataSet();
    // Row 0 has both values, row 1 has no RGB and row 2 no NUM. A nullptr skips the assignment
    // below and leaves the field NULL.
    const std::pair<const char*, const char*> rows[] = {
        {"Ab%_1", "255"}, {"xAB", nullptr}, {nullptr, "0"}};
    for (auto [num, rgb] : rows) {
        ds.Append();
        if (num) ds.FieldByName("NUM").SetAsString(num);
        if (rgb) ds.FieldByName("RGB").SetAsString(rgb);
        ds.Post();
    }
    // The want list holds the result for rows 0, 1 and 2. With "b_" row 0 must fail, because in
    // "Ab%_1" the b is followed by a percent sign; read as an SQL wildcard, the underscore would
    // match it. LK and LL ignore ASCII case, while = on text does not. For type N the values
    // compare as numbers, so the text "255.0" equals 255, and "abc" matches no row instead of
    // throwing.
    struct Case {
        const char* name;
        const char* field;
        const char* type;
        const char* op;
        std::vector<Value> vals;
        std::vector<bool> want;
    } cases[] = {
        {"contains ignores ASCII case", "NUM", "S", "LK", {Value("ab")}, {true, true, false}},
        {"starts with", "NUM", "S", "LL", {Value("AB")}, {true, false, false}},
        {"percent is literal", "NUM", "S", "LK", {Value("%_")}, {true, false, false}},
        {"underscore is literal", "NUM", "S", "LK", {Value("b_")}, {false, false, false}},
        {"text equality is exact", "NUM", "S", "=", {Value("ab%_1")}, {false, false, false}},
        {"numeric equality", "RGB", "N", "=", {Value("255.0")}, {true, false, false}},
        {"float value", "RGB", "N", "=", {Value(0.0)}, {false, false, true}},
        {"any value matches", "RGB", "N", "=", {Value(1), Value(0)}, {false, false, true}},
        {"NULL never matches", "NUM", "S", "=", {Value()}, {false, false, false}},
        {"no number equals nothing", "RGB", "N", "=", {Value("abc")}, {false, false, false}},
    };
    for (auto& c : cases) {
        // A new tree per case keeps the leaves of earlier cases out; under the AND root they would
        // all have to match.
        TZoConditionTree t;
        Leaf(t, t.GetRoot(), c.field, c.type, c.op, c.vals);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(t.Matches(ds, r), c.want[r]) << c.name << " row " << r;
    }
    TZoConditionTree t;  // AND root with an OR group
    Leaf(t, t.GetRoot(), "NUM", "S", "LK", {Value("a")});
    auto* g = static_cast<TZoConditionGroupNode*>(t.AddChild(
        t.GetRoot(), std::make_unique<TZoConditionGroupNode>(TZoConditionGroupNode::Op::Or)));
    Leaf(t, g, "RGB", "N", "=", {Value(255)});
    Leaf(t, g, "NUM", "S", "LL", {Value("x")});
    // Row 0 passes the OR group by its RGB of 255. Row 1 has a NULL there and passes because "xAB"
    // starts with x. Row 2 already fails the first leaf, its NUM being NULL.
    EXPECT_TRUE(t.Matches(ds, 0));
    EXPECT_TRUE(t.Matches(ds, 1));
    EXPECT_FALSE(t.Matches(ds, 2));
    // A tree without conditions restricts nothing, so it matches even the row with a NULL.
    EXPECT_TRUE(TZoConditionTree().Matches(ds, 2));
    TZoConditionTree unknown;
    // NOPE is well formed, so building the leaf succeeds. The tree knows no dataset until Matches,
    // and that is where the missing field throws.
    Leaf(unknown, unknown.GetRoot(), "NOPE", "S", "=", {Value("a")});
    EXPECT_THROW(unknown.Matches(ds, 0), EZoDataError);
}

}  // namespace
}  // namespace zo
