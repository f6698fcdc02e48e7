// Field definitions and field access on a dataset's current record.
// A TZoField belongs to one TZoClientDataSet; reading or writing it acts on the current record
// (or the record being edited/inserted). Handlers run only for writes made through the field.
#pragma once

#include "host/data/value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zo {

class TZoClientDataSet;
class TZoUpdateDataSet;

enum class FieldType { String, FixedString, Integer, LargeInt, Float, Decimal, Boolean };
enum class FieldKind { Data, Lookup, Calculated, Aggregate };

// What a dataset is created from. Size: characters for strings; Precision/Scale for decimals.
struct FieldDef {
    std::string Name;
    FieldType Type = FieldType::String;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    FieldKind Kind = FieldKind::Data;
    // Lookup fields: Value = LookupDataSet row where LookupKeyFields == this row's KeyFields
    // (";"-separated lists), column LookupResultField. Follows the lookup dataset's filter.
    TZoClientDataSet* LookupDataSet = nullptr;
    std::string KeyFields, LookupKeyFields, LookupResultField;
    // Aggregate fields: "SUM(1)" (row count) or "SUM(FIELD)"; evaluated over the visible rows
    // while the dataset's AggregatesActive is set.
    std::string Expression;
};

class TZoField {
public:
    using Handler = std::function<void(TZoField&)>;
    using SetTextHandler = std::function<void(TZoField&, const std::string&)>;

    const std::string& FieldName() const;
    FieldType DataType() const;
    FieldKind Kind() const;
    int Size() const;
    int Precision() const;
    int Scale() const;
    int Index() const;  // position in the dataset's field list
    TZoClientDataSet& DataSet() const;
    const FieldDef& Def() const;

    // Display properties, owned by the code that declares the dataset; kept when a packet loads.
    std::string DisplayLabel;  // empty: FieldName
    bool ReadOnly = false;
    bool Visible = true;
    bool Required = false;
    int DisplayWidth = 0;  // characters; 0: from Size

    // OnValidate runs before a new value is stored; throwing refuses it, the old value stays.
    Handler OnValidate;
    // OnSetText runs for SetText (what a person typed); the handler decides what is stored.
    SetTextHandler OnSetText;
    Handler OnChange;  // after a value was stored

    // Current record access. Writes need the dataset in edit or insert state (Edit() is not
    // implied) and raise EZoDataError for a value that does not fit the type or the size
    // (text longer than Size is refused, never cut).
    Value GetValue() const;
    void SetValue(const Value& v);
    bool IsNull() const;
    void Clear();  // set NULL
    std::string AsString() const;
    void SetAsString(const std::string& v);
    std::int64_t AsInteger() const;
    void SetAsInteger(std::int64_t v);
    double AsFloat() const;
    void SetAsFloat(double v);
    Decimal AsDecimal() const;
    void SetAsDecimal(const Decimal& v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    void SetText(const std::string& typed);  // OnSetText if set, else SetAsString
    std::string DisplayText() const;         // as shown in grids
    Value OldValue() const;                  // value before the pending change of the row

private:
    friend class TZoClientDataSet;
    friend class TZoUpdateDataSet;
    TZoField(TZoClientDataSet* ds, FieldDef def, int index);
    TZoClientDataSet* ds_;
    FieldDef def_;
    int index_;
    int col_ = -1;          // storage column; -1 for computed fields
    bool declared_ = true;  // false: created from a loaded packet
    struct LookupCache;
    mutable std::shared_ptr<LookupCache> lookup_;  // index over the lookup dataset
};

}  // namespace zo
