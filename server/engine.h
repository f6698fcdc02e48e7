// The generic parts of every bean: a list query under a condition tree, and the application of
// a change delta to one entity (inserts, updates and deletes with the row-version check, unique
// numbers and references), writing the values the server assigned into a result delta.
#pragma once

#include "host/data/condition.h"
#include "host/data/pack.h"
#include "host/data/packet.h"
#include "server/entity.h"

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zo::server {

struct HistoryAuthor;

// A refusal meant for the user; its text is Simplified Chinese.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SqlPart {
    std::string Sql;            // "" when there is no condition
    std::vector<Value> Params;  // bound in order to the ?s of Sql
    std::string CountSql;       // list queries: their row count, with the same Params
};

// Longest value of a condition leaf, in characters: far above any stored text, and far below
// what makes a LIKE pattern too complex for the storage.
inline constexpr int kMaxConditionChars = 1000;
// Values a condition compares with, over all its leaves: a query dialog sends a few, a list of
// chosen codes some hundreds.
inline constexpr int kMaxConditionTerms = 2000;

// WHERE text of a condition tree. Field names are looked up in the entity's columns; an unknown
// field, operator or type, a missing or non-numeric value raise UserError. Values are bound.
SqlPart ConditionSql(const EntityDef& e, const TZoConditionTree& tree);
// ORDER BY text from the tree's sort items (checked like fields), else the entity's default.
std::string OrderSql(const EntityDef& e, const TZoConditionTree& tree);

// The full list query: columns, FROM, WHERE (condition AND extra), ORDER BY.
SqlPart ListSql(const EntityDef& e, const TZoConditionTree* tree, const SqlPart& extra);
// Runs a list query and writes the packet of its rows in `form`, packed with `pack`. The text is
// sized from the row count, and without compression and encoding the rows are written straight
// behind the pack header: one copy from the statement to the answer.
std::string ListPacket(Database& db, const EntityDef& e, const SqlPart& query, PacketForm form,
                       PackOptions pack);
// The same as XML, not packed.
std::string ListPacket(Database& db, const EntityDef& e, const SqlPart& query);

// Converts a delta value to what the column stores; raises UserError for a value that does not
// fit (text too long, digits that would be lost).
Value ToStored(const ColumnDef& c, const Value& v);

enum class ApplyPhase { All, DeletesOnly, NoDeletes };

// The result rows of a save: per inserted or updated row its token and the values of the
// entity's ResultFields(). The values lie one row after the other, so that a save of 100,000
// rows makes no vector per row.
class ResultRows {
public:
    size_t size() const { return tokens_.size(); }
    bool empty() const { return tokens_.empty(); }
    size_t Width() const { return width_; }
    const std::string& Token(size_t r) const { return tokens_[r]; }
    Value* Row(size_t r) { return values_.data() + r * width_; }
    const Value* Row(size_t r) const { return values_.data() + r * width_; }
    // A new row of width NULL values (every row has the same width), valid until the next Add.
    Value* Add(const std::string& token, size_t width) {
        width_ = width;
        tokens_.push_back(token);
        values_.resize(values_.size() + width);
        return values_.data() + values_.size() - width;
    }
    void Reserve(size_t rows, size_t width) {
        tokens_.reserve(rows);
        values_.reserve(rows * width);
    }

private:
    size_t width_ = 0;
    std::vector<std::string> tokens_;
    std::vector<Value> values_;
};

struct ApplyContext {
    // Parent id given to new detail rows that arrive without one.
    std::optional<std::int64_t> NewRowParent;
    // Ids of the rows this call inserted, in delta order.
    std::vector<std::int64_t> InsertedIds;
    // Parent ids of every detail row this call touched (for totals kept on the master).
    std::set<std::int64_t> TouchedParents;
    // Detail entity whose rows go with a deleted master row (after their reference checks).
    const EntityDef* CascadeDetail = nullptr;
    // One row per inserted or updated row; the caller may complete derived values before
    // writing them out.
    ResultRows Results;
    // Who saves: every applied change is written to the history under this author.
    const HistoryAuthor* Author = nullptr;
};

// The master of the detail lines already stored that a delta changes or deletes, when they all
// have the same one: new lines sent without a master id belong to it.
std::optional<std::int64_t> CommonStoredParent(Database& db, const EntityDef& detail,
                                               const Delta& delta);

// Writes the collected results into a result delta text ("" when none).
std::string ResultXml(const EntityDef& e, const ApplyContext& ctx,
                      PacketForm form = PacketForm::Xml);

// Applies the changes of one delta. Conflicts, duplicates and references raise UserError; the
// caller's transaction then rolls everything back.
void ApplyDelta(Database& db, const EntityDef& e, const Delta& delta, ApplyPhase phase,
                ApplyContext& ctx);

}  // namespace zo::server
