// What the generic list and save code knows about one stored entity: its table, the columns of
// its packets (with the SQL that reads each one), which of them a save may write, its unique
// numbers and the rows that may still refer to it. The column list is also the whitelist that
// condition and sort field names are checked against.
#pragma once

#include "host/data/field.h"
#include "host/data/packet.h"
#include "server/storage.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zo::server {

enum ColumnFlag : unsigned {
    colStored = 1,     // a column of the entity's table that a save writes
    colId = 2,         // the id the server assigns
    colVersion = 4,    // ROW_VERSION
    colParent = 8,     // id of the master row (detail entities)
    colDerived = 16,   // stored but computed by the server (never taken from a delta)
    colRequired = 32,  // a text that must not be empty (a name or number users fill in)
};

struct ColumnDef {
    std::string Name;
    FieldType Type = FieldType::String;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    std::string Expr;  // SQL expression in list queries (qualified with the table alias)
    unsigned Flags = 0;
    int StoreScale = 0;  // decimals: the integer column holds the value times 10^StoreScale
    std::string Label;   // Chinese name used in messages

    PacketField Field() const { return {Name, Type, Size, Precision, Scale}; }
};

// Values of a unique rule's columns (in rule order) -> the refusal message.
using UniqueMessage = std::function<std::string(Database&, const std::vector<Value>&)>;
struct UniqueRule {
    std::vector<std::string> Columns;
    UniqueMessage Message;
};

// A row elsewhere still referring to the entity: Sql selects one naming text for an id (bound
// as ?1); Message(record label, that text) is the refusal.
struct ReferenceRule {
    std::string Sql;
    std::function<std::string(const std::string& record, const std::string& user)> Message;
};

// A rule on one row about to be written: get(name) gives the value the column will hold (as
// stored). Raises UserError to refuse the row.
using RowRule = std::function<void(const std::function<Value(const std::string&)>& get)>;

// A rule on the masters a save wrote or whose lines it changed, once their lines are in: a total
// kept on the master, a check across a master and its lines. Raises UserError to refuse the save.
// Every save of the entity runs them, a restore of a deleted record too.
using SavedRule = std::function<void(Database& db, const std::set<std::int64_t>& masters)>;

struct EntityDef {
    std::string Table;
    std::string Alias = "t";
    std::string From;          // FROM clause of list queries (table with joins)
    std::string DefaultOrder;  // ORDER BY of list queries
    std::vector<ColumnDef> Columns;
    std::string RecordName;   // "颜色"
    std::string LabelColumn;  // column naming a record in messages (COLOR_NUM)
    // Column of the record's number in its history, where it is not LabelColumn (a size
    // assortment table is named by its name in messages but looked up by its number).
    std::string NumberColumn;
    const std::string& HistoryNumber() const {
        return NumberColumn.empty() ? LabelColumn : NumberColumn;
    }
    std::vector<UniqueRule> Uniques;
    std::vector<ReferenceRule> References;
    std::vector<RowRule> RowRules;
    std::vector<SavedRule> SavedRules;  // masters only

    int Index(const std::string& name) const;  // exact upper-case name, -1 if absent
    const ColumnDef* Find(const std::string& name) const;
    const ColumnDef& IdColumn() const;
    const ColumnDef* ParentColumn() const;
    std::vector<PacketField> PacketFields() const;
    // Fields of the result delta: id, ROW_VERSION, the parent id and derived columns.
    std::vector<PacketField> ResultFields() const;
};

// The entities, built once.
const EntityDef& ColorEntity();
const EntityDef& SortEntity();
const EntityDef& UomCtEntity();
const EntityDef& SpecTypeEntity();
const EntityDef& SpecEntity();      // specs of one type (detail of spec types)
const EntityDef& SpecListEntity();  // all specs with SPEC_TYPE_NUM (read only)
const EntityDef& MttTypeEntity();
const EntityDef& MttItemEntity();
const EntityDef& SatEntity();
const EntityDef& SatDetailEntity();
const EntityDef& SpecScopeEntity();
const EntityDef& SpecScopeDetailEntity();
const EntityDef& UbCtrlEntity();
const EntityDef& PbCtrlEntity();

}  // namespace zo::server
