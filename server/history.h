// The history of every record: each save and delete through a bean writes, in its own
// transaction, an entry per table holding every record it inserted, changed or deleted (lines
// under their master), with who, when and from where, and per field the old and the new value.
// One entry per save rather than per record keeps a save of 100,000 rows one insert and one
// hash longer. Entries are
// append-only (triggers refuse UPDATE and DELETE in both stores) and hash-chained: each carries
// SHA-256 over its content and the previous entry's hash, so that an entry changed, removed or
// inserted behind the server's back is found by VerifyHistory. Only PurgeHistory removes
// entries, and it records that it did.
#pragma once

#include "host/data/packet.h"
#include "server/entity.h"
#include "server/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zo::server {

struct ApplyContext;
enum class ApplyPhase;

// A new save's id: random, so that saves of several servers on one store never share one.
std::string NewSaveId();

// Who saves: the session's user and the client's address, and the time of the save. One author
// stands for one save: the entries it writes share its SaveId, which is how a delete's lines are
// found again (a save that is run again keeps it; the attempt before left no entry).
struct HistoryAuthor {
    std::int64_t UserId = 0;
    std::string Login;
    std::string ClientAddress;
    std::int64_t Now = 0;  // Unix seconds
    char InsertAction = 'I';  // 'R': the rows inserted bring deleted records back
    std::string SaveId = NewSaveId();
    // A restore: the entry of the delete it undoes and the record's id there; its master's entry
    // records both, so that the delete leaves the deleted records.
    std::int64_t RestoresEntry = 0, RestoresRecord = 0;
};

// One ApplyDelta's history: constructed before the delta is applied (it reads the stored rows
// the delta will change or delete), Write() once all of it was applied, inside the same
// transaction. A save refused or rolled back thus leaves no entry.
class HistoryRecorder {
public:
    HistoryRecorder(Database& db, const EntityDef& e, const Delta& delta, ApplyPhase phase,
                    const ApplyContext& ctx);
    ~HistoryRecorder();
    void Write();

private:
    struct Pending;
    Database& db_;
    const EntityDef& e_;
    const Delta& delta_;
    ApplyPhase phase_;
    const ApplyContext& ctx_;
    size_t insertedBefore_;
    std::vector<Pending> old_;  // stored rows of the changes, in delta order
};

// The triggers that keep entries append-only, in the store's own dialect (a schema migration).
void CreateHistoryGuards(Database& db);

// --- reading --------------------------------------------------------------------------------

// One changed field of one entry (an entry without field changes gives one line with none).
struct HistoryLine {
    std::int64_t HistoryId = 0;
    std::int64_t ChangedAt = 0;
    std::string Login, ClientAddress;
    std::string Entity;  // the master's table
    std::int64_t EntityId = 0;
    std::string Table;   // the table of the row: the master's, or its lines'
    std::int64_t RecordId = 0;
    std::string RecordNum;
    char Action = 'U';  // I inserted, U changed, D deleted, R restored, P history purged
    std::string Field;
    std::optional<std::string> OldValue, NewValue;  // nullopt: NULL
};

struct HistoryQuery {
    std::string Entity;                 // master table
    std::optional<std::int64_t> Id;     // the master's id
    std::optional<std::string> Num;     // or its number (the master entries' RECORD_NUM)
    std::optional<std::int64_t> Since;  // Unix seconds, inclusive
    std::optional<std::string> Login;
    // Entries, and the records within one, newest first; a record's fields stay in the order
    // they were recorded.
    bool NewestFirst = false;
};

std::vector<HistoryLine> ReadHistory(Database& db, const HistoryQuery& q);

// A record's history as dataset XML: one row per changed field, newest first, the field named
// by its label (HISTORY_ID, CHANGED_AT, LOGIN, CLIENT_ADDR, TABLE_NAME, RECORD_ID, RECORD_NUM,
// ACTION, FIELD_NAME, FIELD_LABEL, OLD_VALUE, NEW_VALUE).
std::string RecordHistoryXml(Database& db, const EntityDef& master, const EntityDef* detail,
                             std::int64_t id);
// The deleted master records of an entity that were not restored since, as dataset XML:
// HISTORY_ID of the delete, when, who, the record's id and number, and every stored field of
// the record as it was.
std::string DeletedRecordsXml(Database& db, const EntityDef& master);

// Brings a deleted master record back as a new save (a new id) with the lines deleted with it,
// recorded as a restore. historyId is the entry of its delete (DeletedRecordsXml), recordId the
// record's old id. Runs in its own write transaction; the save's rules hold as for any save (a
// number taken meanwhile is refused), and a delete already restored is refused. Returns the
// new id.
std::int64_t RestoreDeleted(Database& db, const EntityDef& master, const EntityDef* detail,
                            std::int64_t historyId, std::int64_t recordId,
                            const HistoryAuthor& who);

// The label of a column of the table ("" for a table or column the server does not know).
std::string FieldLabel(const std::string& table, const std::string& column);
// "YYYY-MM-DD HH:MM:SS" in local time; and back (a date alone is its midnight). nullopt: not a
// date.
std::string FormatTime(std::int64_t unixSeconds);
std::optional<std::int64_t> ParseTime(const std::string& text);

// --- checking and retention -----------------------------------------------------------------

struct HistoryProblem {
    std::int64_t HistoryId = 0;  // the entry concerned (0: the chain as a whole)
    std::string What;            // Chinese, naming the entry
};

// Walks the chain from the latest purge's anchor to the last entry. Empty: intact.
std::vector<HistoryProblem> VerifyHistory(Database& db);

struct PurgeResult {
    std::int64_t Removed = 0;
    std::int64_t KeptFrom = 0;  // id of the first entry kept
};
// Removes the entries older than `before` (a prefix of the chain), records the purge in
// SYS_HISTORY_PURGE and as an entry of the chain itself. Refused while the chain is broken, so
// a purge never hides tampering.
PurgeResult PurgeHistory(Database& db, std::int64_t before, const HistoryAuthor& who);

}  // namespace zo::server
