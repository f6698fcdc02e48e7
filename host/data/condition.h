// Query conditions: an immutable-once-sent tree with an AND root, AND/OR groups and leaves
// (field, type "S"/"N", operator "=", "LK" contains, "LL" starts with, values), plus the sort
// order chosen in the advanced query. Its XML is what beans receive (packed) as C.
//
// Matching (Matches here, and the server's SQL): a leaf matches when any of its non-NULL values
// does; a NULL field value never matches. "=" on type "N" compares numerically (a value that is
// no number matches nothing), on type "S" as exact text. "LK" (contains) and "LL" (starts with)
// match the value literally (no wildcards: '%' and '_' are ordinary characters) and ignore the
// letter case of ASCII letters only, as SQLite's LIKE does; the server renders them as
// LIKE ... ESCAPE with the pattern characters escaped. An empty group imposes no condition.
#pragma once

#include "host/data/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

// The leaf operators: the one home of their names, for the client, the dialogs and the server.
inline constexpr const char* kOpEqual = "=";
inline constexpr const char* kOpContains = "LK";
inline constexpr const char* kOpStartsWith = "LL";
inline bool IsConditionOperator(std::string_view op) {
    return op == kOpEqual || op == kOpContains || op == kOpStartsWith;
}

class TZoClientDataSet;

class TZoConditionNode {
public:
    virtual ~TZoConditionNode() = default;
    virtual bool IsLeaf() const = 0;
};

class TZoConditionGroupNode : public TZoConditionNode {
public:
    enum class Op { And, Or };
    explicit TZoConditionGroupNode(Op op = Op::And) : op_(op) {}
    bool IsLeaf() const override { return false; }
    Op GroupOp() const { return op_; }
    const std::vector<std::unique_ptr<TZoConditionNode>>& Children() const { return children_; }

private:
    friend class TZoConditionTree;
    Op op_;
    std::vector<std::unique_ptr<TZoConditionNode>> children_;
};

class TZoConditionLeafNode : public TZoConditionNode {
public:
    // Raises EZoDataError for an unknown type code or operator.
    TZoConditionLeafNode(std::string fieldName, std::string typeCode, std::string op);
    bool IsLeaf() const override { return true; }
    const std::string& FieldName() const { return field_; }
    const std::string& TypeCode() const { return type_; }
    const std::string& Operator() const { return op_; }
    // Values are indexed from 1, as the callers use them.
    void SetAsString(int index, const std::string& v);
    void SetAsFloat(int index, double v);
    void SetValue(int index, const Value& v);  // any kind; NULL matches nothing
    const std::vector<Value>& Values() const { return values_; }

private:
    std::string field_, type_, op_;
    std::vector<Value> values_;
};

struct TZoSortItem {
    TZoSortItem(std::string fieldName, std::string displayLabel, bool descending = false)
        : FieldName(std::move(fieldName)), DisplayLabel(std::move(displayLabel)),
          Descending(descending) {}
    std::string FieldName;
    std::string DisplayLabel;
    bool Descending = false;
};

class TZoConditionTree {
public:
    TZoConditionTree();
    TZoConditionGroupNode* GetRoot();
    const TZoConditionGroupNode* GetRoot() const;
    // Takes ownership of node; parent must belong to this tree.
    TZoConditionNode* AddChild(TZoConditionGroupNode* parent,
                               std::unique_ptr<TZoConditionNode> node);
    TZoConditionNode* AddChild(TZoConditionGroupNode* parent, TZoConditionNode* node);  // owns
    void Clear();
    bool IsEmpty() const;
    std::vector<TZoSortItem> Sort;  // chosen sort order, empty: bean's default
    std::string GetXML() const;
    static TZoConditionTree FromXML(const std::string& xml);  // "" -> empty tree; raises on bad
    // Same semantics in memory as in SQL (used to filter datasets and to test the SQL side).
    bool Matches(const TZoClientDataSet& ds, int row) const;

private:
    std::unique_ptr<TZoConditionGroupNode> root_;
};

// A field offered by a list window's advanced query.
class TZoConditionItem {
public:
    // The value picker is asked for a value (for example a unit picker); true if one was chosen.
    using ValuePicker = std::function<bool(TZoConditionItem&, std::string& value)>;
    TZoConditionItem(std::string fieldName, std::string displayLabel, std::string typeCode);
    TZoConditionItem(std::string fieldName, std::string displayLabel, std::string typeCode,
                     TZoClientDataSet* lookupDataSet, std::string keyField,
                     std::string resultField);
    TZoConditionItem(std::string fieldName, std::string displayLabel, std::string typeCode,
                     ValuePicker picker);
    const std::string& FieldName() const { return field_; }
    const std::string& DisplayLabel() const { return label_; }
    const std::string& TypeCode() const { return type_; }
    TZoClientDataSet* LookupDataSet() const { return lookup_; }
    const std::string& KeyField() const { return keyField_; }
    const std::string& ResultField() const { return resultField_; }
    const ValuePicker& Picker() const { return picker_; }

private:
    std::string field_, label_, type_;
    TZoClientDataSet* lookup_ = nullptr;
    std::string keyField_, resultField_;
    ValuePicker picker_;
};

}  // namespace zo
