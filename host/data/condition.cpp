// Condition trees, their XML form and their in-memory evaluation.
//
// XML: <CONDITION><AND>...</AND><SORT><ITEM FIELD= LABEL= DESC=/></SORT></CONDITION>, where a
// group is <AND> or <OR> holding groups and leaves, and a leaf is
// <LEAF FIELD= TYPE= OP=> with one <V> per value: <V K="S|I|F|D|B">text</V>, or <V NULL="1"/>.
// The reader is strict (unknown element, attribute value, type or operator raise) because the
// server receives this text from clients.
#include "host/data/condition.h"

#include "host/data/dataset.h"
#include "host/data/text_util.h"
#include "host/data/utf8.h"

#include <pugixml.hpp>

#include <cmath>
#include <sstream>

namespace zo {

namespace {

// Called from the leaf constructor, so a leaf with a bad field name, type code or operator cannot
// come into being, whether code builds it or FromXML does. Later code can then treat the type as
// either S or N.
void CheckLeaf(const std::string& field, const std::string& type, const std::string& op) {
    if (!IsIdentifier(field)) throw EZoDataError("查询条件的字段名“" + field + "”无效");
    if (type != "S" && type != "N") throw EZoDataError("查询条件的类型“" + type + "”无效");
    if (!IsConditionOperator(op)) throw EZoDataError("查询条件的运算符“" + op + "”无效");
}

// Recurses depth first, so children come out in the order they were added. IsLeaf decides which
// static_cast is valid; a further kind of node would need its own branch here, in NodeMatches and
// in Owns.
void WriteNode(pugi::xml_node parent, const TZoConditionNode& n) {
    if (n.IsLeaf()) {
        auto& l = static_cast<const TZoConditionLeafNode&>(n);
        pugi::xml_node e = parent.append_child("LEAF");
        e.append_attribute("FIELD") = l.FieldName().c_str();
        e.append_attribute("TYPE") = l.TypeCode().c_str();
        e.append_attribute("OP") = l.Operator().c_str();
        for (const Value& v : l.Values()) {
            pugi::xml_node ve = e.append_child("V");
            const char* k = "S";
            switch (v.Kind()) {
            // This continue belongs to the for loop, not the switch: a NULL gets no K and no text,
            // and ReadValue refuses a NULL that carries K.
            case ValueKind::Null: ve.append_attribute("NULL") = "1"; continue;
            case ValueKind::Boolean: k = "B"; break;
            case ValueKind::Integer: k = "I"; break;
            case ValueKind::Float: k = "F"; break;
            case ValueKind::Decimal: k = "D"; break;
            case ValueKind::String: k = "S"; break;
            }
            ve.append_attribute("K") = k;
            std::string s = v.AsString();
            // An empty string is written as a V with K but no text, which ReadValue turns back
            // into an empty string, distinct from NULL.
            if (!s.empty()) ve.append_child(pugi::node_pcdata).set_value(s.c_str());
        }
        return;
    }
    auto& g = static_cast<const TZoConditionGroupNode&>(n);
    pugi::xml_node e =
        parent.append_child(g.GroupOp() == TZoConditionGroupNode::Op::And ? "AND" : "OR");
    for (auto& c : g.Children()) WriteNode(e, *c);
}

// Raises on the first attribute of e that is not in the allowed list. An empty list therefore
// permits no attributes, as for CONDITION, AND, OR and SORT.
void CheckAttrs(const pugi::xml_node& e, std::initializer_list<const char*> allowed) {
    for (auto a : e.attributes()) {
        bool ok = false;
        for (const char* n : allowed) ok = ok || std::string_view(a.name()) == n;
        if (!ok)
            throw EZoDataError(std::string("查询条件的 <") + e.name() + "> 含有未知的属性“" +
                               a.name() + "”");
    }
}

// Turns one V into a value of the kind named by K, so a number that was an Integer when written
// comes back as an Integer and not as text. Text that does not parse as its kind raises instead of
// falling back to a string.
Value ReadValue(const pugi::xml_node& v) {
    CheckAttrs(v, {"K", "NULL"});
    for (auto c : v.children())
        if (c.type() != pugi::node_pcdata) throw EZoDataError("查询条件的 <V> 只能含有文本");
    if (v.attribute("NULL")) {
        if (std::string_view(v.attribute("NULL").value()) != "1" || v.attribute("K"))
            throw EZoDataError("查询条件的空值（NULL）无效");
        return {};
    }
    std::string k = v.attribute("K").value();
    std::string text = v.text().get();
    // A missing K counts as a string. The text is taken as it stands, with no trimming, since
    // blanks are significant in an exact comparison.
    if (k == "S" || k.empty()) return Value(text);
    if (k == "I") {
        std::int64_t i = 0;
        if (!ParseInt64(text, i)) throw EZoDataError("查询条件的值“" + text + "”不是有效的整数");
        return Value(i);
    }
    if (k == "F") {
        double d = 0;
        if (!ParseDouble(text, d)) throw EZoDataError("查询条件的值“" + text + "”不是有效的数字");
        return Value(d);
    }
    if (k == "D") return Value(Decimal::Parse(text));
    if (k == "B") {
        bool b = false;
        if (!ParseBool(text, b)) throw EZoDataError("查询条件的值“" + text + "”不是有效的布尔值");
        return Value(b);
    }
    throw EZoDataError("查询条件的值类型“" + k + "”无效");
}

// Fills g, which must already hang in the tree, from the children of e. On a raise the half-built
// tree is dropped with FromXML's local variable, so callers see either a whole tree or none.
void ReadGroup(const pugi::xml_node& e, TZoConditionTree& tree, TZoConditionGroupNode* g,
               int depth) {
    // The outermost AND is depth 0, so 65 nested groups are accepted and the 66th raises. The
    // limit bounds this recursion and also the later ones over the same tree in WriteNode, Owns
    // and NodeMatches.
    if (depth > 64) throw EZoDataError("查询条件嵌套过深");
    CheckAttrs(e, {});
    for (pugi::xml_node c : e.children()) {
        if (c.type() != pugi::node_element) {
            if (c.type() == pugi::node_pcdata && TrimBlanks(c.value()).empty()) continue;
            throw EZoDataError(std::string("查询条件的 <") + e.name() + "> 含有多余的内容");
        }
        std::string_view name = c.name();
        if (name == "AND" || name == "OR") {
            // The new group is attached before its children are read, because AddChild refuses a
            // parent that is not yet part of the tree. The pointer stays valid as siblings are
            // added, since the parent stores unique_ptrs.
            auto* sub = static_cast<TZoConditionGroupNode*>(tree.AddChild(
                g, std::make_unique<TZoConditionGroupNode>(name == "AND"
                                                               ? TZoConditionGroupNode::Op::And
                                                               : TZoConditionGroupNode::Op::Or)));
            ReadGroup(c, tree, sub, depth + 1);
        } else if (name == "LEAF") {
            CheckAttrs(c, {"FIELD", "TYPE", "OP"});
            // Presence is checked here and content in the leaf constructor, so a missing attribute
            // is reported as such and not as an invalid empty name.
            if (!c.attribute("FIELD") || !c.attribute("TYPE") || !c.attribute("OP"))
                throw EZoDataError("查询条件的 <LEAF> 需要 FIELD、TYPE 和 OP");
            auto leaf = std::make_unique<TZoConditionLeafNode>(c.attribute("FIELD").value(),
                                                               c.attribute("TYPE").value(),
                                                               c.attribute("OP").value());
            int i = 0;
            for (pugi::xml_node v : c.children()) {
                if (v.type() == pugi::node_pcdata && TrimBlanks(v.value()).empty()) continue;
                if (v.type() != pugi::node_element || std::string_view(v.name()) != "V")
                    throw EZoDataError("查询条件的 <LEAF> 只能含有 <V> 元素");
                Value val = ReadValue(v);
                ++i;
                // Values are numbered from 1 in document order. SetValue applies its own limits
                // too, so a leaf with 1001 V elements raises at the last one.
                leaf->SetValue(i, val);
            }
            tree.AddChild(g, std::move(leaf));
        } else {
            throw EZoDataError("查询条件含有未知的元素 <" + std::string(name) + ">");
        }
    }
}

// Naive search that folds ASCII case. With prefix set, only offset 0 is tried; otherwise offsets
// run to hay.size() - needle.size(), so "cb" in "AbcB" is found at the last offset, 4 - 2 = 2. An
// empty needle matches at once.
bool ContainsFold(std::string_view hay, std::string_view needle, bool prefix) {
    // Must come before the subtraction below, which is unsigned and would wrap to a huge offset
    // for a needle longer than the hay.
    if (needle.size() > hay.size()) return false;
    size_t last = prefix ? 0 : hay.size() - needle.size();
    for (size_t s = 0; s <= last; ++s) {
        size_t k = 0;
        while (k < needle.size() && LowerAscii(hay[s + k]) == LowerAscii(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// The row is a position in the dataset's view, as ValueAt takes it, not a storage index. A leaf
// without values falls through the loop and matches nothing.
bool LeafMatches(const TZoConditionLeafNode& l, const TZoClientDataSet& ds, int row) {
    // FindField is a non-const method, so the const is cast away just for the name search, which
    // changes nothing in the dataset.
    auto& mds = const_cast<TZoClientDataSet&>(ds);
    TZoField* f = mds.FindField(l.FieldName());
    if (!f) throw EZoDataError("查询条件的字段“" + l.FieldName() + "”不存在");
    Value fv = ds.ValueAt(row, f->Index());
    if (fv.IsNull()) return false;
    for (const Value& v : l.Values()) {
        if (v.IsNull()) continue;
        if (l.Operator() == "=") {
            if (l.TypeCode() == "N") {
                // Text on either side is parsed as a decimal, so a text field holding "007" equals
                // 7 under type N but not under type S. The try sits inside the loop so that one
                // unparsable value does not stop the later ones from being compared.
                try {
                    Value num = v.Kind() == ValueKind::String
                                    ? Value(Decimal::Parse(TrimBlanks(v.AsString())))
                                    : v;
                    Value fnum = fv.Kind() == ValueKind::String
                                     ? Value(Decimal::Parse(TrimBlanks(fv.AsString())))
                                     : fv;
                    if (Value::Compare(num, fnum) == 0) return true;
                } catch (const EZoDataError&) {
                    // A value that is no number equals no number.
                }
            } else if (fv.AsString() == v.AsString()) {
                return true;
            }
        } else if (ContainsFold(fv.AsString(), v.AsString(), l.Operator() == kOpStartsWith)) {
            return true;
        }
    }
    return false;
}

// Evaluates children in order and stops at the first one that settles the result: a miss for AND,
// a hit for OR. Children after it are not evaluated, so a missing field named there does not
// raise.
bool NodeMatches(const TZoConditionNode& n, const TZoClientDataSet& ds, int row) {
    if (n.IsLeaf()) return LeafMatches(static_cast<const TZoConditionLeafNode&>(n), ds, row);
    auto& g = static_cast<const TZoConditionGroupNode&>(n);
    // Without this test an empty OR would reach the end of the loop and return false, hiding the
    // rows instead of leaving them alone.
    if (g.Children().empty()) return true;
    bool isAnd = g.GroupOp() == TZoConditionGroupNode::Op::And;
    for (auto& c : g.Children()) {
        bool m = NodeMatches(*c, ds, row);
        if (isAnd && !m) return false;
        if (!isAnd && m) return true;
    }
    // Reaching this point means no AND child failed, which is true, or no OR child matched, which
    // is false.
    return isAnd;
}

}  // namespace

TZoConditionLeafNode::TZoConditionLeafNode(std::string fieldName, std::string typeCode,
                                           std::string op)
    : field_(std::move(fieldName)), type_(std::move(typeCode)), op_(std::move(op)) {
    // Checks the members, because the parameters have already been moved from in the initializer
    // list.
    CheckLeaf(field_, type_, op_);
}

void TZoConditionLeafNode::SetAsString(int index, const std::string& v) {
    if (index < 1 || index > 1000)
        throw EZoDataError("查询条件的值序号 " + std::to_string(index) + " 超出范围");
    switch (TextCheck c = CheckXmlText(v); c.Fault) {
    case TextFault::None: break;
    case TextFault::BadUtf8:
        throw EZoDataError("查询条件的值不是有效的 UTF-8（第 " + std::to_string(c.Offset + 1) +
                           " 个字节）");
    default: throw EZoDataError("查询条件的值含有控制字符");
    }
    // Setting an index past the end fills the gap with NULLs: index 3 on a leaf without values
    // stores NULL, NULL, v. The NULLs match nothing but are kept in the XML, so positions survive
    // a round trip.
    if (int(values_.size()) < index) values_.resize(index);
    values_[index - 1] = Value(v);
}

// Strings and floats go through their own setters for the text and finiteness checks. The other
// kinds, NULL included, need no more than the index check and are stored here.
void TZoConditionLeafNode::SetValue(int index, const Value& v) {
    if (v.Kind() == ValueKind::String) return SetAsString(index, v.AsString());
    if (v.Kind() == ValueKind::Float) return SetAsFloat(index, v.AsFloat());
    if (index < 1 || index > 1000)
        throw EZoDataError("查询条件的值序号 " + std::to_string(index) + " 超出范围");
    if (int(values_.size()) < index) values_.resize(index);
    values_[index - 1] = v;
}

void TZoConditionLeafNode::SetAsFloat(int index, double v) {
    if (index < 1 || index > 1000)
        throw EZoDataError("查询条件的值序号 " + std::to_string(index) + " 超出范围");
    // NaN and the infinities are refused before anything is stored, so the values already in the
    // leaf stay as they were.
    if (!std::isfinite(v)) throw EZoDataError("查询条件的值不是有限的数值");
    if (int(values_.size()) < index) values_.resize(index);
    values_[index - 1] = Value(v);
}

// The root exists from the start and is an AND group, which matches the single AND that FromXML
// accepts under CONDITION. Clear restores the same state, so root_ can be used without a null
// test.
TZoConditionTree::TZoConditionTree()
    : root_(std::make_unique<TZoConditionGroupNode>(TZoConditionGroupNode::Op::And)) {}

TZoConditionGroupNode* TZoConditionTree::GetRoot() { return root_.get(); }
const TZoConditionGroupNode* TZoConditionTree::GetRoot() const { return root_.get(); }

namespace {
// Finds p by pointer identity in the groups under g. AddChild runs this walk for each node added,
// so its cost grows with the number of nodes in the tree.
bool Owns(const TZoConditionGroupNode* g, const TZoConditionNode* p) {
    if (g == p) return true;
    for (auto& c : g->Children())
        if (!c->IsLeaf() && Owns(static_cast<const TZoConditionGroupNode*>(c.get()), p))
            return true;
    return false;
}
}  // namespace

// The node is owned by the parameter from the moment of the call, so it is destroyed if either
// check raises. The returned pointer stays owned by the tree and ends with it or with Clear.
TZoConditionNode* TZoConditionTree::AddChild(TZoConditionGroupNode* parent,
                                             std::unique_ptr<TZoConditionNode> node) {
    if (!parent || !node) throw EZoDataError("condition: null parent or node");
    if (!Owns(root_.get(), parent))
        throw EZoDataError("condition: parent does not belong to this tree");
    parent->children_.push_back(std::move(node));
    return parent->children_.back().get();
}

TZoConditionNode* TZoConditionTree::AddChild(TZoConditionGroupNode* parent,
                                             TZoConditionNode* node) {
    // Wrapping the raw pointer first means it is deleted if the other overload raises; the caller
    // must not delete or use it after a failed call.
    return AddChild(parent, std::unique_ptr<TZoConditionNode>(node));
}

// Replaces the root, so pointers obtained earlier from GetRoot or AddChild are dangling afterwards
// and must be fetched again.
void TZoConditionTree::Clear() {
    root_ = std::make_unique<TZoConditionGroupNode>(TZoConditionGroupNode::Op::And);
    Sort.clear();
}

// Looks at the root's children alone: a tree with just a sort order counts as empty, while one
// holding an empty group does not. TZoCodeTable::GetXML tests Sort separately for this reason.
bool TZoConditionTree::IsEmpty() const { return root_->Children().empty(); }

// The root group is written even without children, so an empty tree gives a CONDITION with an
// empty AND, not an empty string.
std::string TZoConditionTree::GetXML() const {
    pugi::xml_document doc;
    pugi::xml_node c = doc.append_child("CONDITION");
    WriteNode(c, *root_);
    if (!Sort.empty()) {
        pugi::xml_node s = c.append_child("SORT");
        for (auto& it : Sort) {
            pugi::xml_node i = s.append_child("ITEM");
            i.append_attribute("FIELD") = it.FieldName.c_str();
            if (!it.DisplayLabel.empty()) i.append_attribute("LABEL") = it.DisplayLabel.c_str();
            i.append_attribute("DESC") = it.Descending ? "1" : "0";
        }
    }
    std::ostringstream os;
    doc.save(os, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return os.str();
}

TZoConditionTree TZoConditionTree::FromXML(const std::string& xml) {
    TZoConditionTree t;
    if (TrimBlanks(xml).empty()) return t;
    // This check and the next run on the raw text, before the parser decodes it, so the reported
    // byte numbers, counted from 1, refer to the text as received.
    if (size_t at = Utf8ErrorOffset(xml); at != std::string::npos)
        throw EZoDataError("查询条件不是有效的 UTF-8 文本（第 " + std::to_string(at + 1) +
                           " 个字节）");
    // "&#0;" would reach the value as a NUL that ends it: "黑色&#0;x" would look for "黑色".
    if (size_t at = BadCharRefOffset(xml); at != std::string::npos)
        throw EZoDataError("查询条件含有控制字符（第 " + std::to_string(at + 1) + " 个字节）");
    pugi::xml_document doc;
    // Blank text is kept just where it is an element's sole child, so a V holding one space keeps
    // it as its value. The same flag leaves a blank node inside an otherwise empty AND or SORT,
    // which is why the loops skip blank text.
    auto r =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_escapes | pugi::parse_ws_pcdata_single,
                        pugi::encoding_utf8);
    if (!r) throw EZoDataError(std::string("查询条件的 XML 格式错误：") + XmlParseFault(r.status));
    pugi::xml_node root;
    for (pugi::xml_node n : doc.children()) {
        if (n.type() != pugi::node_element) continue;
        if (root) throw EZoDataError("查询条件有多个根元素");
        root = n;
    }
    if (!root || std::string_view(root.name()) != "CONDITION")
        throw EZoDataError("查询条件的根元素必须是 <CONDITION>");
    CheckAttrs(root, {});
    bool haveRoot = false, haveSort = false;
    for (pugi::xml_node c : root.children()) {
        if (c.type() != pugi::node_element) {
            if (c.type() == pugi::node_pcdata && TrimBlanks(c.value()).empty()) continue;
            throw EZoDataError("查询条件的 <CONDITION> 含有多余的内容");
        }
        std::string_view name = c.name();
        // AND and SORT may come in either order and either may be absent. A repeated one fails its
        // flag test and falls into the final branch, as does an OR at this level.
        if (name == "AND" && !haveRoot) {
            haveRoot = true;
            ReadGroup(c, t, t.GetRoot(), 0);
        } else if (name == "SORT" && !haveSort) {
            haveSort = true;
            CheckAttrs(c, {});
            for (pugi::xml_node i : c.children()) {
                if (i.type() == pugi::node_pcdata && TrimBlanks(i.value()).empty()) continue;
                if (i.type() != pugi::node_element || std::string_view(i.name()) != "ITEM")
                    throw EZoDataError("查询条件的 <SORT> 只能含有 <ITEM> 元素");
                CheckAttrs(i, {"FIELD", "LABEL", "DESC"});
                std::string f = i.attribute("FIELD").value();
                if (!IsIdentifier(f)) throw EZoDataError("查询条件的排序字段“" + f + "”无效");
                std::string desc = i.attribute("DESC").value();
                if (!desc.empty() && desc != "0" && desc != "1")
                    throw EZoDataError("查询条件的 DESC“" + desc + "”无效");
                // A missing DESC means ascending and a missing LABEL gives an empty label. GetXML
                // leaves out an empty LABEL but writes DESC for each item.
                t.Sort.emplace_back(f, i.attribute("LABEL").value(), desc == "1");
            }
        } else {
            throw EZoDataError("查询条件的 <CONDITION> 含有未知的元素 <" + std::string(name) + ">");
        }
    }
    return t;
}

bool TZoConditionTree::Matches(const TZoClientDataSet& ds, int row) const {
    return NodeMatches(*root_, ds, row);
}

TZoConditionItem::TZoConditionItem(std::string fieldName, std::string displayLabel,
                                   std::string typeCode)
    : field_(std::move(fieldName)), label_(std::move(displayLabel)), type_(std::move(typeCode)) {}

// The lookup dataset is kept as a plain pointer and not owned, so it must outlive the use of this
// item.
TZoConditionItem::TZoConditionItem(std::string fieldName, std::string displayLabel,
                                   std::string typeCode, TZoClientDataSet* lookupDataSet,
                                   std::string keyField, std::string resultField)
    : field_(std::move(fieldName)), label_(std::move(displayLabel)), type_(std::move(typeCode)),
      lookup_(lookupDataSet), keyField_(std::move(keyField)), resultField_(std::move(resultField)) {
}

TZoConditionItem::TZoConditionItem(std::string fieldName, std::string displayLabel,
                                   std::string typeCode, ValuePicker picker)
    : field_(std::move(fieldName)), label_(std::move(displayLabel)), type_(std::move(typeCode)),
      picker_(std::move(picker)) {}

}  // namespace zo
