// The history of records: entries written inside each save's transaction, the triggers that
// keep them append-only, reading them back, the chain check and the one controlled purge.
// Old values always come from the stored rows, never from what a client sent as original.
#include "server/history.h"

#include "server/engine.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace zo::server {

namespace {

// An entry's CHANGES: its records one after the other, separated by FS; a record is
// ACTION US ID US MASTER_ID US NUMBER (MASTER_ID empty: the record is its own master), then per
// field RS NAME US OLD US NEW, NULL as a lone GS. Inserted records, the bulk of large saves,
// carry their new values alone (RS VALUE each), in the order of a leading record
// "+" US LABEL US NAME US NAME ...: LABEL is the 1-based place among the names of the value
// that is the record's number (empty: none), so the record leaves its NUMBER empty, and an
// inserted record's empty ID is the previous inserted record's plus one (a save's new rows
// mostly take consecutive ids). Entries written before carry "#" US NAME ... instead, and
// inserted records with their ID and NUMBER. Entries of a save lead with
// "@" US SAVE_ID, shared by every entry of that save; a restore's master entry adds
// US ENTRY US ID, the delete it undoes and the record's id there. Entries written before have
// no such record. Stored texts never hold these control characters (saves refuse them), so
// nothing is escaped.
constexpr char kRecordSep = '\x1C', kFieldSep = '\x1E', kUnit = '\x1F', kNullMark = '\x1D';

using Text = std::optional<std::string>;

struct FieldChange {
    std::string Name;
    Text Old, New;
};

struct RecordChange {
    char Action = '?';
    std::int64_t Id = 0, Master = 0;
    std::string Num;
    std::vector<FieldChange> Fields;
};

std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        size_t end = s.find(sep, at);
        parts.push_back(s.substr(at, end == s.npos ? s.npos : end - at));
        if (end == s.npos) return parts;
        at = end + 1;
    }
}

std::int64_t Number(std::string_view s) {
    try {
        return std::stoll(std::string(s));
    } catch (const std::exception&) {
        return 0;
    }
}

// An entry's leading "@" record: which save wrote it, and for a restore what it undid.
struct EntryHead {
    std::string SaveId;  // "": written before entries named their save
    std::int64_t RestoresEntry = 0, RestoresRecord = 0;
};

EntryHead HeadOf(std::string_view s) {
    EntryHead h;
    if (s.size() < 2 || s[0] != '@' || s[1] != kUnit) return h;
    auto head = Split(s.substr(0, s.find(kRecordSep)), kUnit);
    h.SaveId = std::string(head[1]);
    if (head.size() > 3) {
        h.RestoresEntry = Number(head[2]);
        h.RestoresRecord = Number(head[3]);
    }
    return h;
}

std::vector<RecordChange> DecodeChanges(const std::string& s) {
    std::vector<RecordChange> out;
    if (s.empty()) return out;
    auto value = [](std::string_view v) -> Text {
        if (v.size() == 1 && v[0] == kNullMark) return std::nullopt;
        return std::string(v);
    };
    std::vector<std::string_view> inserted;  // the names of inserted records' values
    bool compact = false;                    // "+": inserted records with IDs and NUMBERs left out
    size_t label = 0;                        // 1-based place of the number among them (0: none)
    std::int64_t lastInserted = 0;
    for (std::string_view rec : Split(s, kRecordSep)) {
        auto parts = Split(rec, kFieldSep);
        auto head = Split(parts[0], kUnit);
        if (head[0] == "@") continue;  // HeadOf()
        if (head[0] == "#" || head[0] == "+") {
            compact = head[0] == "+";
            label = compact && head.size() > 1 ? size_t(Number(head[1])) : 0;
            inserted.assign(head.begin() + (compact ? std::min<size_t>(2, head.size()) : 1),
                            head.end());
            continue;
        }
        RecordChange r;
        r.Action = head[0].empty() ? '?' : head[0][0];
        const bool insert = r.Action == 'I' || r.Action == 'R';
        if (head.size() > 1)
            r.Id = insert && compact && head[1].empty() ? lastInserted + 1 : Number(head[1]);
        r.Master = head.size() > 2 && !head[2].empty() ? Number(head[2]) : r.Id;
        if (head.size() > 3) r.Num = std::string(head[3]);
        if (insert) {
            lastInserted = r.Id;
            if (compact && label > 0 && label < parts.size())
                if (Text v = value(parts[label])) r.Num = std::move(*v);
            for (size_t i = 1; i < parts.size() && i <= inserted.size(); ++i)
                if (Text v = value(parts[i]))
                    r.Fields.push_back({std::string(inserted[i - 1]), std::nullopt, std::move(v)});
            out.push_back(std::move(r));
            continue;
        }
        for (size_t i = 1; i < parts.size(); ++i) {
            auto f = Split(parts[i], kUnit);
            FieldChange c;
            c.Name = std::string(f[0]);
            if (f.size() > 1) c.Old = value(f[1]);
            if (f.size() > 2) c.New = value(f[2]);
            r.Fields.push_back(std::move(c));
        }
        out.push_back(std::move(r));
    }
    return out;
}

// A growing text written through a pointer: each piece is measured once, then copied with no
// check per byte. realloc moves a large buffer by remapping its pages rather than copying them.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(p_); }
    void Need(size_t k) {
        if (cap_ - n_ < k) Grow(k);
    }
    // After Need(): room for what is put.
    void Put(char c) { p_[n_++] = c; }
    void Put(std::string_view s) {
        if (s.empty()) return;
        std::memcpy(p_ + n_, s.data(), s.size());
        n_ += s.size();
    }
    static constexpr size_t kNumber = 20;  // the longest 64-bit integer's text
    void PutNumber(std::int64_t v) {
        n_ = size_t(std::to_chars(p_ + n_, p_ + n_ + kNumber, v).ptr - p_);
    }
    // Measured here.
    void Append(std::string_view s) {
        Need(s.size());
        Put(s);
    }
    void Append(char c) {
        Need(1);
        Put(c);
    }
    size_t Size() const { return n_; }
    void Truncate(size_t n) { n_ = n; }
    std::string_view View() const { return {p_ ? p_ : "", n_}; }

private:
    void Grow(size_t k) {
        size_t c = std::max({cap_ * 2, n_ + k, size_t(4096)});
        char* q = static_cast<char*>(std::realloc(p_, c));
        if (!q) throw std::bad_alloc();
        p_ = q;
        cap_ = c;
    }
    char* p_ = nullptr;
    size_t n_ = 0, cap_ = 0;
};

void AppendValue(Buffer& out, const Text& v) {
    if (v) out.Append(*v);
    else out.Append(kNullMark);
}

// The records of one table that one save changed, as they go into one entry.
class Batch {
public:
    // The entry's "@" record, before any other.
    void Head(std::string_view saveId, std::int64_t restoresEntry = 0,
              std::int64_t restoresRecord = 0) {
        text_.Append('@');
        text_.Append(kUnit);
        text_.Append(saveId);
        if (restoresEntry) {
            text_.Append(kUnit);
            text_.Need(2 * Buffer::kNumber + 1);
            text_.PutNumber(restoresEntry);
            text_.Put(kUnit);
            text_.PutNumber(restoresRecord);
        }
    }
    // The names of the values inserted records are given, once before the first of them, and
    // the 1-based place among them of the record's number (0: none).
    void InsertColumns(const std::vector<std::string_view>& names, size_t label) {
        if (insertColumns_) return;
        insertColumns_ = true;
        if (records_ || text_.Size()) text_.Append(kRecordSep);
        text_.Append('+');
        text_.Append(kUnit);
        if (label) {
            text_.Need(Buffer::kNumber);
            text_.PutNumber(std::int64_t(label));
        }
        for (auto n : names) {
            text_.Append(kUnit);
            text_.Append(n);
        }
    }
    // An inserted record, after InsertColumns(): its number is among its values, its id left
    // out when it follows the previous inserted record's.
    void BeginInsert(char action, std::int64_t id, std::int64_t master) {
        mark_ = text_.Size();
        text_.Need(5 + 2 * Buffer::kNumber);
        if (text_.Size()) text_.Put(kRecordSep);
        text_.Put(action);
        text_.Put(kUnit);
        if (id != lastInserted_ + 1) text_.PutNumber(id);
        lastInserted_ = id;
        text_.Put(kUnit);
        if (master != id) text_.PutNumber(master);
        text_.Put(kUnit);
        Count(action, master);
    }
    void Begin(char action, std::int64_t id, std::int64_t master, std::string_view num) {
        mark_ = text_.Size();
        text_.Need(5 + 2 * Buffer::kNumber + num.size());
        if (mark_) text_.Put(kRecordSep);
        text_.Put(action);
        text_.Put(kUnit);
        text_.PutNumber(id);
        text_.Put(kUnit);
        if (master != id) text_.PutNumber(master);
        text_.Put(kUnit);
        text_.Put(num);
        Count(action, master);
    }
    // An inserted record's next value, in InsertColumns() order: room for `size` bytes of it
    // is made, and the caller puts them.
    Buffer& Value(size_t size) {
        text_.Need(1 + size);
        text_.Put(kFieldSep);
        ++fields_;
        return text_;
    }
    void Field(std::string_view name, const Text& oldV, const Text& newV) {
        text_.Append(kFieldSep);
        text_.Append(name);
        text_.Append(kUnit);
        AppendValue(text_, oldV);
        text_.Append(kUnit);
        AppendValue(text_, newV);
        ++fields_;
    }
    // A record without a changed field is no change: it is taken back.
    void End() {
        if (fields_ != 0) return;
        text_.Truncate(mark_);
        --records_;
    }
    bool Empty() const { return records_ == 0; }
    std::int64_t Records() const { return records_; }
    std::int64_t Deletes() const { return deletes_; }
    // The one master every record belongs to, if there is one.
    std::optional<std::int64_t> Master() const {
        return many_ ? std::nullopt : std::optional<std::int64_t>(master_);
    }
    std::string_view Changes() const { return text_.View(); }
    // Room for `records` more records the size of the last one, and a quarter more: a large
    // save's text then grows once rather than a doubling at a time.
    void ReserveLike(size_t records) {
        const size_t last = text_.Size() - mark_;
        text_.Need(records * (last + last / 4));
    }

private:
    void Count(char action, std::int64_t master) {
        fields_ = 0;
        if (records_ == 0) master_ = master;
        else if (master_ != master) many_ = true;
        ++records_;
        if (action == 'D') ++deletes_;
    }

    Buffer text_;
    bool insertColumns_ = false;
    std::int64_t lastInserted_ = 0;
    size_t mark_ = 0;
    std::int64_t records_ = 0, deletes_ = 0, master_ = 0;
    int fields_ = 0;
    bool many_ = false;
};

// The columns an entry records: what a person entered, not the bookkeeping (id, row version,
// the master's id, values the server derives).
bool Recorded(const ColumnDef& c) {
    return (c.Flags & colStored) && !(c.Flags & (colId | colVersion | colParent | colDerived));
}

std::vector<const ColumnDef*> RecordedColumns(const EntityDef& e) {
    std::vector<const ColumnDef*> cols;
    for (const auto& c : e.Columns)
        if (Recorded(c)) cols.push_back(&c);
    return cols;
}

bool IsText(const ColumnDef& c) {
    return c.Type == FieldType::String || c.Type == FieldType::FixedString;
}

// A value as the column stores it, as a person reads it: decimals at their scale.
Text StoredText(const ColumnDef& c, const Value& v) {
    if (v.IsNull()) return std::nullopt;
    if (IsText(c)) return v.AsString();
    if (c.Type == FieldType::Decimal && (c.StoreScale != 0 || c.Scale != 0))
        return Decimal(v.AsInteger(), c.StoreScale).ToString();
    if (c.Type == FieldType::Float) return v.AsString();
    return std::to_string(v.AsInteger());
}

// The text of a value a save wrote (the save has already accepted it).
Text NewText(const ColumnDef& c, const Value& v) {
    if (v.IsNull()) return std::nullopt;
    if (IsText(c) && v.Kind() == ValueKind::String) return v.AsStringRef();
    return StoredText(c, ToStored(c, v));
}

// The same appended to out as an inserted record's value, without a text of its own for the
// kinds a large save holds.
void AppendNew(Batch& out, const ColumnDef& c, const Value& v) {
    if (v.IsNull()) {
        // NULL before and after is no change; it keeps its place.
        out.Value(1).Put(kNullMark);
        return;
    }
    if (IsText(c) && v.Kind() == ValueKind::String) {
        const std::string& t = v.AsStringRef();
        out.Value(t.size()).Put(t);
        return;
    }
    const bool whole = c.StoreScale == 0 && c.Scale == 0 &&
                       (c.Type == FieldType::Integer || c.Type == FieldType::LargeInt ||
                        c.Type == FieldType::Decimal);
    if (whole && v.Kind() == ValueKind::Integer) {
        out.Value(Buffer::kNumber).PutNumber(v.AsInteger());
        return;
    }
    if (whole && v.Kind() == ValueKind::Decimal) {
        const Decimal d = v.AsDecimal();
        if (d.Scale() == 0) {
            out.Value(Buffer::kNumber).PutNumber(d.Mantissa());
            return;
        }
    }
    const std::string t = *StoredText(c, ToStored(c, v));
    out.Value(t.size()).Put(t);
}

Text ColumnText(const Stmt& st, int i, const ColumnDef& c) {
    if (st.IsNull(i)) return std::nullopt;
    if (IsText(c)) return st.Text(i);
    if (c.Type == FieldType::Float) return Value(st.Real(i)).AsString();
    return StoredText(c, Value(st.Int(i)));
}

std::string Hex(const unsigned char* b, size_t n) {
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), b, n);
    out.pop_back();
    return out;
}

struct Entry {
    std::int64_t Id = 0, At = 0, UserId = 0;
    std::string Login, Addr, Entity;
    std::optional<std::int64_t> EntityId;
    std::string Table;
    std::int64_t Records = 0, Deletes = 0;
    std::string Changes, Prev, Hash;
};

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where there are any:
// four to five times libsodium's portable code on the entry of a large save; the same digest.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(ctx_);
            throw std::runtime_error("SHA-256 is not available");
        }
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    void Update(std::string_view s) {
        if (!s.empty() && EVP_DigestUpdate(ctx_, s.data(), s.size()) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    std::string HexDigest() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx_, out, &n) != 1) throw std::runtime_error("SHA-256 failed");
        return Hex(out, n);
    }

private:
    EVP_MD_CTX* ctx_;
};

// SHA-256 over every field of the entry, each behind its length, and the previous hash.
// `changes` is the entry's CHANGES (Entry::Changes of one read back).
std::string EntryHash(const Entry& e, std::string_view changes) {
    Sha256 h;
    auto put = [&](std::string_view s) {
        char len[24];
        char* end = std::to_chars(len, len + sizeof len - 1, s.size()).ptr;
        *end++ = ':';
        h.Update(std::string_view(len, size_t(end - len)));
        h.Update(s);
    };
    auto number = [&](std::int64_t v) {
        char b[24];
        put(std::string_view(b, size_t(std::to_chars(b, b + sizeof b, v).ptr - b)));
    };
    number(e.Id);
    number(e.At);
    number(e.UserId);
    put(e.Login);
    put(e.Addr);
    put(e.Entity);
    if (e.EntityId) number(*e.EntityId);
    else put({});
    put(e.Table);
    number(e.Records);
    number(e.Deletes);
    put(changes);
    put(e.Prev);
    return h.HexDigest();
}
std::string EntryHash(const Entry& e) { return EntryHash(e, e.Changes); }

const char* const kEntryColumns =
    "HISTORY_ID, CHANGED_AT, USER_ID, LOGIN, CLIENT_ADDR, ENTITY, ENTITY_ID, TABLE_NAME, "
    "RECORDS, DELETES, CHANGES, PREV_HASH, HASH";

Entry EntryOf(const Stmt& st) {
    Entry e;
    e.Id = st.Int(0);
    e.At = st.Int(1);
    e.UserId = st.Int(2);
    e.Login = st.Text(3);
    e.Addr = st.Text(4);
    e.Entity = st.Text(5);
    if (!st.IsNull(6)) e.EntityId = st.Int(6);
    e.Table = st.Text(7);
    e.Records = st.Int(8);
    e.Deletes = st.Int(9);
    e.Changes = st.Text(10);
    e.Prev = st.Text(11);
    e.Hash = st.Text(12);
    return e;
}

// Appends entries at the end of the chain. The head row makes concurrent saves meet: it is
// written before anything else, so on PostgreSQL the second save to reach it waits for the
// first and then fails serialization and is run again, rather than writing the same entry id.
class Chain {
public:
    explicit Chain(Database& db) : db_(db) {
        // One round trip: a small save on PostgreSQL pays for each.
        Stmt st = db.Prepare(
            "INSERT INTO SYS_HISTORY_HEAD(ID, LAST_ID, LAST_HASH) VALUES(1, 0, '') "
            "ON CONFLICT(ID) DO UPDATE SET LAST_ID = SYS_HISTORY_HEAD.LAST_ID "
            "RETURNING LAST_ID, LAST_HASH");
        if (st.Step()) {
            last_ = st.Int(0);
            hash_ = st.Text(1);
        }
    }

    // `changes` stands for e.Changes, written without a copy.
    void Append(Entry& e, std::string_view changes) {
        e.Id = ++last_;
        e.Prev = hash_;
        e.Hash = EntryHash(e, changes);
        Stmt st = db_.Prepare(std::string("INSERT INTO SYS_HISTORY(") + kEntryColumns +
                              ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.Bind(1, e.Id).Bind(2, e.At).Bind(3, e.UserId);
        st.Bind(4, std::string_view(e.Login)).Bind(5, std::string_view(e.Addr));
        st.Bind(6, std::string_view(e.Entity));
        if (e.EntityId) st.Bind(7, *e.EntityId);
        else st.BindNull(7);
        st.Bind(8, std::string_view(e.Table)).Bind(9, e.Records).Bind(10, e.Deletes);
        st.BindRef(11, changes).Bind(12, std::string_view(e.Prev));
        st.Bind(13, std::string_view(e.Hash));
        st.Step();
        hash_ = e.Hash;
    }

    void Finish() {
        Stmt st = db_.Prepare(
            "INSERT INTO SYS_HISTORY_HEAD(ID, LAST_ID, LAST_HASH) VALUES(1, ?, ?) "
            "ON CONFLICT(ID) DO UPDATE SET LAST_ID = excluded.LAST_ID, "
            "LAST_HASH = excluded.LAST_HASH");
        st.Bind(1, last_).Bind(2, hash_);
        st.Step();
    }

    std::int64_t LastId() const { return last_; }
    const std::string& LastHash() const { return hash_; }

private:
    Database& db_;
    std::int64_t last_ = 0;
    std::string hash_;
};

// The table of the master a detail entity's rows belong to, from the schema's foreign key.
std::string MasterTable(Database& db, const EntityDef& e) {
    const ColumnDef* p = e.ParentColumn();
    if (!p) return e.Table;
    static std::mutex m;
    static std::map<std::string, std::string> known;
    {
        std::lock_guard<std::mutex> lock(m);
        if (auto it = known.find(e.Table); it != known.end()) return it->second;
    }
    std::string master = e.Table;
    for (const auto& fk : db.ForeignKeys(e.Table))
        if (fk.From == p->Name) master = fk.Table;
    std::lock_guard<std::mutex> lock(m);
    known[e.Table] = master;
    return master;
}

std::int64_t IdOf(const EntityDef& e, const Delta& d, const DeltaChange& ch, bool& ok) {
    ok = false;
    int idx = d.FieldIndex(e.IdColumn().Name);
    if (idx < 0) return 0;
    Value v;
    if (!ch.Original.empty()) v = ch.Original[size_t(idx)];
    if (v.IsNull() && !ch.Current.empty()) v = ch.Current[size_t(idx)];
    if (v.IsNull()) return 0;
    try {
        std::int64_t id = ToStored(e.IdColumn(), v).AsInteger();
        ok = true;
        return id;
    } catch (const std::exception&) {
        return 0;  // the save itself refuses it
    }
}

bool InPhase(ApplyPhase phase, const DeltaChange& ch) {
    const bool del = ch.Kind == UpdateStatus::Deleted;
    return !((phase == ApplyPhase::DeletesOnly && !del) || (phase == ApplyPhase::NoDeletes && del));
}

}  // namespace

// --- writing --------------------------------------------------------------------------------

std::string NewSaveId() {
    unsigned char b[8];
    if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes for a save id");
    return Hex(b, sizeof b);
}

// A stored row as it was before the save: its recorded fields and its master's id.
struct StoredRow {
    std::int64_t Id = 0, Parent = 0;
    std::vector<Text> Values;
};

struct HistoryRecorder::Pending {
    const DeltaChange* Change = nullptr;
    bool Found = false;
    StoredRow Row;
    std::vector<StoredRow> Lines;  // a deleted master's lines, deleted with it
};

namespace {

// Reads rows of an entity's table by a set of keys (its ids, or its masters' ids): its recorded
// columns, then the master's id. The keys go kChunk at a time into one statement, so that a save
// of many changes reads their stored rows in a few round trips rather than one per row.
class RowReader {
public:
    static constexpr size_t kChunk = 256;

    RowReader(Database& db, const EntityDef& e, const std::string& key)
        : cols_(RecordedColumns(e)) {
        std::string sql = "SELECT " + e.IdColumn().Name;
        for (const ColumnDef* c : cols_) sql += ", " + c->Name;
        const ColumnDef* p = e.ParentColumn();
        sql += p ? ", " + p->Name : std::string(", 0");
        sql += " FROM " + e.Table + " WHERE " + key + " IN (?";
        for (size_t i = 1; i < kChunk; ++i) sql += ", ?";
        st_ = db.Prepare(sql + ") ORDER BY " + e.IdColumn().Name);
    }
    // Every row whose key is one of `keys`, in the order of their ids.
    std::vector<StoredRow> Read(std::vector<std::int64_t> keys) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::vector<StoredRow> rows;
        for (size_t at = 0; at < keys.size(); at += kChunk) {
            st_.Reset();
            // A short last chunk repeats its last key.
            for (size_t i = 0; i < kChunk; ++i)
                st_.Bind(int(i + 1), keys[std::min(at + i, keys.size() - 1)]);
            while (st_.Step()) {
                StoredRow r;
                r.Id = st_.Int(0);
                r.Values.reserve(cols_.size());
                for (size_t i = 0; i < cols_.size(); ++i)
                    r.Values.push_back(ColumnText(st_, int(i + 1), *cols_[i]));
                const int pi = int(cols_.size() + 1);
                r.Parent = st_.IsNull(pi) ? 0 : st_.Int(pi);
                rows.push_back(std::move(r));
            }
        }
        return rows;
    }

private:
    std::vector<const ColumnDef*> cols_;
    Stmt st_;
};

int LabelIndex(const EntityDef& e, const std::vector<const ColumnDef*>& cols) {
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i]->Name == e.HistoryNumber()) return int(i);
    return -1;
}

}  // namespace

HistoryRecorder::HistoryRecorder(Database& db, const EntityDef& e, const Delta& delta,
                                 ApplyPhase phase, const ApplyContext& ctx)
    : db_(db), e_(e), delta_(delta), phase_(phase), ctx_(ctx),
      insertedBefore_(ctx.InsertedIds.size()) {
    if (!ctx.Author) throw std::logic_error("a save without its author writes no history");
    // Inserts need nothing read; the changes and deletes their stored rows, all at once.
    std::vector<std::int64_t> ids, deleted;
    std::vector<std::optional<std::int64_t>> idOf;
    for (const auto& ch : delta.Changes) {
        if (!InPhase(phase, ch)) continue;
        if (ch.Kind != UpdateStatus::Modified && ch.Kind != UpdateStatus::Deleted) continue;
        bool ok = false;
        std::int64_t id = IdOf(e, delta, ch, ok);
        idOf.push_back(ok ? std::optional<std::int64_t>(id) : std::nullopt);
        if (!ok) continue;
        ids.push_back(id);
        if (ch.Kind == UpdateStatus::Deleted && ctx.CascadeDetail) deleted.push_back(id);
    }
    if (idOf.empty()) return;
    std::vector<StoredRow> stored, lines;
    if (!ids.empty()) stored = RowReader(db, e, e.IdColumn().Name).Read(ids);
    if (!deleted.empty()) {
        const EntityDef& dt = *ctx.CascadeDetail;
        lines = RowReader(db, dt, dt.ParentColumn()->Name).Read(deleted);
        // By master, each master's lines in the order of their ids.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const StoredRow& a, const StoredRow& b) { return a.Parent < b.Parent; });
    }
    auto byId = [](const StoredRow& r, std::int64_t id) { return r.Id < id; };
    auto byParent = [](const StoredRow& r, std::int64_t id) { return r.Parent < id; };
    size_t k = 0;
    for (const auto& ch : delta.Changes) {
        if (!InPhase(phase, ch)) continue;
        if (ch.Kind != UpdateStatus::Modified && ch.Kind != UpdateStatus::Deleted) continue;
        Pending p;
        p.Change = &ch;
        if (const auto& id = idOf[k++]) {
            auto it = std::lower_bound(stored.begin(), stored.end(), *id, byId);
            if (it != stored.end() && it->Id == *id) {
                p.Found = true;
                p.Row = *it;
            }
            if (p.Found && ch.Kind == UpdateStatus::Deleted && ctx.CascadeDetail) {
                auto l = std::lower_bound(lines.begin(), lines.end(), *id, byParent);
                for (; l != lines.end() && l->Parent == *id; ++l) p.Lines.push_back(*l);
            }
        }
        old_.push_back(std::move(p));
    }
}

HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::Write() {
    const bool isDetail = e_.ParentColumn() != nullptr;
    const auto cols = RecordedColumns(e_);
    const int labelAt = LabelIndex(e_, cols);
    // Where each recorded column is in the delta (-1: not sent, so not written).
    std::vector<int> at;
    for (const ColumnDef* c : cols) at.push_back(delta_.FieldIndex(c->Name));
    const ColumnDef* parentCol = e_.ParentColumn();
    const int parentAt = parentCol ? delta_.FieldIndex(parentCol->Name) : -1;

    const HistoryAuthor& who = *ctx_.Author;
    Batch rows, cascaded;  // this table's records; lines deleted with their master
    rows.Head(who.SaveId, isDetail ? 0 : who.RestoresEntry, who.RestoresRecord);
    cascaded.Head(who.SaveId);
    size_t inserted = insertedBefore_, pending = 0;
    std::string num;
    std::vector<size_t> sent;  // the recorded columns an insert carries
    bool insertColumns = false;
    size_t inserts = 0;
    for (const auto& ch : delta_.Changes)
        if (ch.Kind == UpdateStatus::Inserted && InPhase(phase_, ch)) ++inserts;
    for (const auto& ch : delta_.Changes) {
        if (!InPhase(phase_, ch)) continue;
        if (ch.Kind == UpdateStatus::Inserted) {
            const std::int64_t id = ctx_.InsertedIds.at(inserted++);
            std::int64_t parent = id;
            if (parentCol) {
                static const Value kNone;
                const Value& pv = parentAt >= 0 ? ch.Current[size_t(parentAt)] : kNone;
                if (!pv.IsNull()) parent = ToStored(*parentCol, pv).AsInteger();
                else parent = ctx_.NewRowParent.value_or(0);
            }
            if (!insertColumns) {
                insertColumns = true;
                std::vector<std::string_view> names;
                size_t label = 0;
                for (size_t i = 0; i < cols.size(); ++i) {
                    if (at[i] < 0) continue;
                    sent.push_back(i);
                    names.push_back(cols[i]->Name);
                    if (int(i) == labelAt) label = names.size();
                }
                rows.InsertColumns(names, label);
            }
            rows.BeginInsert(ctx_.Author->InsertAction, id, parent);
            for (size_t i : sent) AppendNew(rows, *cols[i], ch.Current[size_t(at[i])]);
            if (inserted == insertedBefore_ + 1) rows.ReserveLike(inserts - 1);
            continue;
        }
        if (ch.Kind != UpdateStatus::Modified && ch.Kind != UpdateStatus::Deleted) continue;
        const Pending& p = old_.at(pending++);
        if (!p.Found) continue;  // the apply refused it, or it will be a conflict
        const StoredRow& row = p.Row;
        const std::int64_t master = isDetail ? row.Parent : row.Id;
        num = labelAt >= 0 && row.Values[size_t(labelAt)] ? *row.Values[size_t(labelAt)]
                                                          : std::string();
        if (ch.Kind == UpdateStatus::Modified) {
            std::vector<std::pair<size_t, Text>> changed;
            for (size_t i = 0; i < cols.size(); ++i) {
                if (at[i] < 0) continue;
                Text v = NewText(*cols[i], ch.Current[size_t(at[i])]);
                if (v == row.Values[i]) continue;
                if (int(i) == labelAt && v) num = *v;
                changed.emplace_back(i, std::move(v));
            }
            // A save that wrote the same values again changed nothing a person would see.
            if (changed.empty()) continue;
            rows.Begin('U', row.Id, master, num);
            for (auto& [i, v] : changed) rows.Field(cols[i]->Name, row.Values[i], v);
            rows.End();
            continue;
        }
        // A deleted record keeps every field, and its lines theirs, so that it can be restored.
        if (!p.Lines.empty()) {
            const EntityDef& dt = *ctx_.CascadeDetail;
            const auto dcols = RecordedColumns(dt);
            const int dlabel = LabelIndex(dt, dcols);
            for (const StoredRow& line : p.Lines) {
                cascaded.Begin('D', line.Id, row.Id,
                               dlabel >= 0 && line.Values[size_t(dlabel)]
                                   ? *line.Values[size_t(dlabel)]
                                   : std::string());
                for (size_t i = 0; i < dcols.size(); ++i)
                    if (line.Values[i]) cascaded.Field(dcols[i]->Name, line.Values[i], std::nullopt);
                cascaded.End();
            }
        }
        rows.Begin('D', row.Id, master, num);
        for (size_t i = 0; i < cols.size(); ++i)
            if (row.Values[i]) rows.Field(cols[i]->Name, row.Values[i], std::nullopt);
        rows.End();
    }
    if (rows.Empty() && cascaded.Empty()) return;

    Chain chain(db_);
    auto append = [&](Batch& b, const std::string& table) {
        if (b.Empty()) return;
        Entry entry;
        entry.At = who.Now;
        entry.UserId = who.UserId;
        entry.Login = who.Login;
        entry.Addr = who.ClientAddress;
        entry.Entity = MasterTable(db_, e_);
        entry.EntityId = b.Master();
        entry.Table = table;
        entry.Records = b.Records();
        entry.Deletes = b.Deletes();
        chain.Append(entry, b.Changes());
    };
    if (ctx_.CascadeDetail) append(cascaded, ctx_.CascadeDetail->Table);
    append(rows, e_.Table);
    chain.Finish();
}

void CreateHistoryGuards(Database& db) {
    if (db.IsShared()) {
        // TRUNCATE passes row triggers by: it is refused as a statement.
        db.Exec(R"SQL(
CREATE OR REPLACE FUNCTION sys_history_guard() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' AND TG_TABLE_NAME = 'sys_history'
     AND OLD.history_id < COALESCE((SELECT MAX(kept_from) FROM sys_history_purge), 0) THEN
    RETURN OLD;
  END IF;
  RAISE EXCEPTION 'history entries are append-only' USING ERRCODE = '23514';
END $$;
CREATE TRIGGER sys_history_guard BEFORE UPDATE OR DELETE ON sys_history
  FOR EACH ROW EXECUTE FUNCTION sys_history_guard();
CREATE TRIGGER sys_history_no_truncate BEFORE TRUNCATE ON sys_history
  FOR EACH STATEMENT EXECUTE FUNCTION sys_history_guard();
CREATE TRIGGER sys_history_purge_guard BEFORE UPDATE OR DELETE ON sys_history_purge
  FOR EACH ROW EXECUTE FUNCTION sys_history_guard();
CREATE TRIGGER sys_history_purge_no_truncate BEFORE TRUNCATE ON sys_history_purge
  FOR EACH STATEMENT EXECUTE FUNCTION sys_history_guard();
)SQL");
        return;
    }
    db.Exec(R"SQL(
CREATE TRIGGER SYS_HISTORY_NO_UPDATE BEFORE UPDATE ON SYS_HISTORY
BEGIN SELECT RAISE(ABORT, 'history entries are append-only'); END;
CREATE TRIGGER SYS_HISTORY_NO_DELETE BEFORE DELETE ON SYS_HISTORY
WHEN OLD.HISTORY_ID >= COALESCE((SELECT MAX(KEPT_FROM) FROM SYS_HISTORY_PURGE), 0)
BEGIN SELECT RAISE(ABORT, 'history entries are append-only'); END;
CREATE TRIGGER SYS_HISTORY_PURGE_NO_UPDATE BEFORE UPDATE ON SYS_HISTORY_PURGE
BEGIN SELECT RAISE(ABORT, 'history purges are append-only'); END;
CREATE TRIGGER SYS_HISTORY_PURGE_NO_DELETE BEFORE DELETE ON SYS_HISTORY_PURGE
BEGIN SELECT RAISE(ABORT, 'history purges are append-only'); END;
)SQL");
}

// --- reading --------------------------------------------------------------------------------

namespace {

const std::vector<const EntityDef*>& AllEntities() {
    static const std::vector<const EntityDef*> all = {
        &ColorEntity(),     &SortEntity(),      &UomCtEntity(),           &SpecTypeEntity(),
        &SpecEntity(),      &MttTypeEntity(),   &MttItemEntity(),         &SatEntity(),
        &SatDetailEntity(), &SpecScopeEntity(), &SpecScopeDetailEntity(), &UbCtrlEntity(),
        &PbCtrlEntity()};
    return all;
}

}  // namespace

std::string FieldLabel(const std::string& table, const std::string& column) {
    for (const EntityDef* e : AllEntities())
        if (e->Table == table)
            if (const ColumnDef* c = e->Find(column); c && !c->Label.empty()) return c->Label;
    return {};
}

std::vector<HistoryLine> ReadHistory(Database& db, const HistoryQuery& q) {
    std::string sql = std::string("SELECT ") + kEntryColumns + " FROM SYS_HISTORY WHERE ENTITY = ?";
    std::vector<Value> params{Value(q.Entity)};
    // An entry of several masters' records names none of them: it is read and sorted out.
    if (q.Id) {
        sql += " AND (ENTITY_ID = ? OR ENTITY_ID IS NULL)";
        params.emplace_back(*q.Id);
    }
    if (q.Since) {
        sql += " AND CHANGED_AT >= ?";
        params.emplace_back(*q.Since);
    }
    if (q.Login) {
        sql += " AND LOGIN = ?";
        params.emplace_back(*q.Login);
    }
    sql += " ORDER BY HISTORY_ID";
    Stmt st = db.Prepare(sql);
    for (size_t i = 0; i < params.size(); ++i) st.BindValue(int(i + 1), params[i]);
    std::vector<HistoryLine> out;
    std::vector<size_t> records;  // where each record's lines begin in out
    while (st.Step()) {
        Entry e = EntryOf(st);
        HistoryLine l;
        l.HistoryId = e.Id;
        l.ChangedAt = e.At;
        l.Login = e.Login;
        l.ClientAddress = e.Addr;
        l.Entity = e.Entity;
        l.Table = e.Table;
        for (auto& r : DecodeChanges(e.Changes)) {
            if (q.Id && r.Master != *q.Id) continue;
            l.EntityId = r.Master;
            l.RecordId = r.Id;
            l.RecordNum = r.Num;
            l.Action = r.Action;
            records.push_back(out.size());
            if (r.Fields.empty()) out.push_back(l);
            for (auto& c : r.Fields) {
                HistoryLine f = l;
                f.Field = std::move(c.Name);
                f.OldValue = std::move(c.Old);
                f.NewValue = std::move(c.New);
                out.push_back(std::move(f));
            }
        }
    }
    if (q.NewestFirst) {
        // Records newest first; the fields of each as they were recorded (the table's order).
        std::vector<HistoryLine> newest;
        newest.reserve(out.size());
        size_t end = out.size();
        for (auto b = records.rbegin(); b != records.rend(); ++b) {
            std::move(out.begin() + std::ptrdiff_t(*b), out.begin() + std::ptrdiff_t(end),
                      std::back_inserter(newest));
            end = *b;
        }
        out = std::move(newest);
    }
    if (q.Num) {
        // The masters that ever carried the number.
        std::set<std::int64_t> ids;
        for (const auto& l : out)
            if (l.Table == q.Entity && l.RecordNum == *q.Num) ids.insert(l.EntityId);
        std::erase_if(out, [&](const HistoryLine& l) { return !ids.count(l.EntityId); });
    }
    return out;
}

namespace {

PacketField TextField(const char* name, int size) { return {name, FieldType::String, size}; }
PacketField IntField(const char* name) { return {name, FieldType::LargeInt}; }

void PutText(PacketWriter& w, const Text& v) {
    if (v) w.Text(*v);
    else w.Null();
}

}  // namespace

std::string RecordHistoryXml(Database& db, const EntityDef& master, const EntityDef* detail,
                             std::int64_t id) {
    HistoryQuery q;
    q.Entity = master.Table;
    q.Id = id;
    q.NewestFirst = true;
    auto lines = ReadHistory(db, q);
    PacketWriter w({IntField("HISTORY_ID"), TextField("CHANGED_AT", 19), TextField("LOGIN", 64),
                    TextField("CLIENT_ADDR", 64), TextField("TABLE_NAME", 32),
                    IntField("RECORD_ID"), TextField("RECORD_NUM", 200), TextField("ACTION", 1),
                    TextField("FIELD_NAME", 32), TextField("FIELD_LABEL", 64),
                    TextField("OLD_VALUE", 4000), TextField("NEW_VALUE", 4000)},
                   PacketForm::Xml, lines.size());
    for (const auto& l : lines) {
        if (detail == nullptr && l.Table != master.Table) continue;
        w.BeginRow();
        w.Int(l.HistoryId);
        w.Text(FormatTime(l.ChangedAt));
        w.Text(l.Login);
        w.Text(l.ClientAddress);
        w.Text(l.Table);
        w.Int(l.RecordId);
        w.Text(l.RecordNum);
        w.Text(std::string(1, l.Action));
        w.Text(l.Field);
        w.Text(FieldLabel(l.Table, l.Field));
        PutText(w, l.OldValue);
        PutText(w, l.NewValue);
        w.EndRow();
    }
    return w.Finish();
}

namespace {

// A deleted record: the entry of its delete and its id there.
using DeletedKey = std::pair<std::int64_t, std::int64_t>;

// The deletes of the entity's master records that restores after entry `after` undid. A
// restore's master entry holds its one restored record.
std::set<DeletedKey> RestoredDeletes(Database& db, const EntityDef& master, std::int64_t after) {
    std::set<DeletedKey> out;
    Stmt st = db.Prepare(
        "SELECT CHANGES FROM SYS_HISTORY WHERE ENTITY = ? AND TABLE_NAME = ENTITY AND "
        "RECORDS = 1 AND DELETES = 0 AND HISTORY_ID > ?");
    st.Bind(1, master.Table).Bind(2, after);
    while (st.Step()) {
        const EntryHead h = HeadOf(st.Text(0));
        if (h.RestoresEntry) out.emplace(h.RestoresEntry, h.RestoresRecord);
    }
    return out;
}

}  // namespace

std::string DeletedRecordsXml(Database& db, const EntityDef& master) {
    const auto cols = RecordedColumns(master);
    std::vector<PacketField> fields = {IntField("HISTORY_ID"), TextField("CHANGED_AT", 19),
                                       TextField("LOGIN", 64), IntField("RECORD_ID"),
                                       TextField("RECORD_NUM", 200)};
    for (const ColumnDef* c : cols)
        fields.push_back({c->Name, FieldType::String, std::max(c->Size, 40)});
    Stmt st = db.Prepare(std::string("SELECT ") + kEntryColumns +
                         " FROM SYS_HISTORY WHERE ENTITY = ? AND TABLE_NAME = ENTITY AND "
                         "DELETES > 0 ORDER BY HISTORY_ID DESC");
    st.Bind(1, master.Table);
    std::vector<Entry> deletes;
    while (st.Step()) deletes.push_back(EntryOf(st));
    std::set<DeletedKey> restored;
    if (!deletes.empty()) restored = RestoredDeletes(db, master, deletes.back().Id);
    PacketWriter w(std::move(fields));
    for (const Entry& e : deletes) {
        auto records = DecodeChanges(e.Changes);
        for (auto r = records.rbegin(); r != records.rend(); ++r) {
            if (r->Action != 'D' || restored.count({e.Id, r->Id})) continue;
            std::map<std::string, Text> values;
            for (auto& c : r->Fields) values[c.Name] = c.Old;
            w.BeginRow();
            w.Int(e.Id);
            w.Text(FormatTime(e.At));
            w.Text(e.Login);
            w.Int(r->Id);
            w.Text(r->Num);
            for (const ColumnDef* c : cols)
                PutText(w, values.count(c->Name) ? values[c->Name] : Text());
            w.EndRow();
        }
    }
    return w.Finish();
}

namespace {

// One change inserting a record with the fields it had (as text; the save converts them).
DeltaChange InsertOf(const Delta& d, const RecordChange& r, int parentAt, std::int64_t parent) {
    DeltaChange ch;
    ch.Kind = UpdateStatus::Inserted;
    ch.Token = std::to_string(r.Id);
    ch.Current.resize(d.Fields.size());
    for (const auto& f : r.Fields) {
        const int i = d.FieldIndex(f.Name);
        if (i >= 0 && f.Old) ch.Current[size_t(i)] = Value(*f.Old);
    }
    if (parentAt >= 0) ch.Current[size_t(parentAt)] = Value(parent);
    return ch;
}

}  // namespace

std::int64_t RestoreDeleted(Database& db, const EntityDef& master, const EntityDef* detail,
                            std::int64_t historyId, std::int64_t recordId,
                            const HistoryAuthor& who) {
    std::int64_t newId = 0;
    HistoryAuthor restorer = who;
    restorer.InsertAction = 'R';
    restorer.SaveId = NewSaveId();  // a restore is a save of its own
    restorer.RestoresEntry = historyId;
    restorer.RestoresRecord = recordId;
    InWriteTxn(db, [&] {
        Stmt st = db.Prepare(std::string("SELECT ") + kEntryColumns +
                             " FROM SYS_HISTORY WHERE HISTORY_ID <= ? AND HISTORY_ID >= ? AND "
                             "ENTITY = ? ORDER BY HISTORY_ID DESC");
        // A delete's lines are in the one or two entries its save wrote just before (a save's
        // entries follow one another: saves meet on the chain's head), those that carry its
        // save's id. Entries written before carry none: theirs are the ones of the same time
        // and user.
        st.Bind(1, historyId).Bind(2, historyId - 2).Bind(3, master.Table);
        std::optional<RecordChange> record;
        std::vector<RecordChange> lines;
        std::int64_t at = 0;
        std::string login, save;
        while (st.Step()) {
            Entry e = EntryOf(st);
            if (e.Id == historyId) {
                if (e.Table != master.Table) break;
                for (auto& r : DecodeChanges(e.Changes))
                    if (r.Action == 'D' && r.Id == recordId) record = std::move(r);
                at = e.At;
                login = e.Login;
                save = HeadOf(e.Changes).SaveId;
                continue;
            }
            if (!record || !detail || e.Table != detail->Table) continue;
            const bool sameSave =
                save.empty() ? HeadOf(e.Changes).SaveId.empty() && e.At == at && e.Login == login
                             : HeadOf(e.Changes).SaveId == save;
            if (!sameSave) continue;
            for (auto& r : DecodeChanges(e.Changes))
                if (r.Action == 'D' && r.Master == recordId) lines.push_back(std::move(r));
        }
        if (!record)
            throw UserError("历史记录中没有这条已删除的" + master.RecordName + "，无法恢复。");
        if (RestoredDeletes(db, master, historyId).count({historyId, recordId}))
            throw UserError("这条已删除的" + master.RecordName + "已经恢复过，不能再次恢复。");
        Delta dm;
        dm.Fields = master.PacketFields();
        dm.Changes.push_back(InsertOf(dm, *record, -1, 0));
        ApplyContext mctx;
        mctx.Author = &restorer;
        ApplyDelta(db, master, dm, ApplyPhase::All, mctx);
        newId = mctx.InsertedIds.at(0);
        if (detail && !lines.empty()) {
            Delta dd;
            dd.Fields = detail->PacketFields();
            const int parentAt = dd.FieldIndex(detail->ParentColumn()->Name);
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                dd.Changes.push_back(InsertOf(dd, *it, parentAt, newId));
            ApplyContext dctx;
            dctx.Author = &restorer;
            dctx.NewRowParent = newId;
            ApplyDelta(db, *detail, dd, ApplyPhase::NoDeletes, dctx);
        }
        // As after any save of the entity: totals kept on the master, checks across its lines.
        for (const auto& rule : master.SavedRules) rule(db, {newId});
    });
    return newId;
}

std::string FormatTime(std::int64_t unixSeconds) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::optional<std::int64_t> ParseTime(const std::string& text) {
    // YYYY-MM-DD, optionally followed by " HH:MM" and ":SS": digits where digits belong.
    static const std::string kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kShape[i])
            return std::nullopt;
    auto num = [&](size_t at, size_t n) { return std::stoi(text.substr(at, n)); };
    std::tm tm{};
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2);
    const int h = text.size() > 10 ? num(11, 2) : 0, mi = text.size() > 10 ? num(14, 2) : 0;
    const int s = text.size() > 16 ? num(17, 2) : 0;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1) || tm.tm_mday != d) return std::nullopt;
    return std::int64_t(t);
}

// --- checking and retention -----------------------------------------------------------------

namespace {

std::string Range(std::int64_t a, std::int64_t b) {
    return a == b ? "第 " + std::to_string(a) + " 条"
                  : "第 " + std::to_string(a) + " 至 " + std::to_string(b) + " 条";
}

struct Anchor {
    std::int64_t PurgeId = 0, KeptFrom = 1;
    std::string Hash;
};

Anchor LatestPurge(Database& db) {
    Anchor a;
    Stmt st = db.Prepare(
        "SELECT PURGE_ID, KEPT_FROM, ANCHOR_HASH FROM SYS_HISTORY_PURGE ORDER BY PURGE_ID DESC "
        "LIMIT 1");
    if (st.Step()) {
        a.PurgeId = st.Int(0);
        a.KeptFrom = st.Int(1);
        a.Hash = st.Text(2);
    }
    return a;
}

}  // namespace

std::vector<HistoryProblem> VerifyHistory(Database& db) {
    std::vector<HistoryProblem> out;
    auto problem = [&](std::int64_t id, std::string what) { out.push_back({id, std::move(what)}); };
    const Anchor anchor = LatestPurge(db);
    std::int64_t headId = 0;
    std::string headHash;
    bool hasHead = false;
    {
        Stmt h = db.Prepare("SELECT LAST_ID, LAST_HASH FROM SYS_HISTORY_HEAD WHERE ID = 1");
        if (h.Step()) hasHead = true, headId = h.Int(0), headHash = h.Text(1);
    }
    std::int64_t next = anchor.KeptFrom;
    std::string prev = anchor.Hash;
    bool purgeLogged = anchor.PurgeId == 0;
    Stmt st = db.Prepare(std::string("SELECT ") + kEntryColumns +
                         " FROM SYS_HISTORY ORDER BY HISTORY_ID");
    while (st.Step()) {
        Entry e = EntryOf(st);
        if (e.Id < anchor.KeptFrom) {
            problem(e.Id, "历史记录" + Range(e.Id, e.Id) + "早于最近一次清理，不是服务器写入的（被插入）。");
            continue;
        }
        if (hasHead && e.Id > headId) {
            problem(e.Id, "历史记录" + Range(e.Id, e.Id) + "在链尾之后，不是服务器写入的（被插入）。");
            continue;
        }
        if (e.Id > next) {
            problem(next, "历史记录" + Range(next, e.Id - 1) + "缺失（被删除）。");
        } else if (e.Prev != prev) {
            // Gaps are reported above; a break without one means an entry before it changed.
            problem(e.Id, "历史记录" + Range(e.Id, e.Id) + "与前一条不相连（前一条被修改或插入）。");
        }
        const std::string want = EntryHash(e);
        if (want != e.Hash) problem(e.Id, "历史记录" + Range(e.Id, e.Id) + "的内容与其校验值不符（被修改）。");
        if (e.Table == "SYS_HISTORY" && e.EntityId == anchor.PurgeId) purgeLogged = true;
        next = e.Id + 1;
        prev = e.Hash;
    }
    if (!hasHead && next > anchor.KeptFrom)
        problem(0, "历史记录的链尾标记缺失（被删除）。");
    if (hasHead) {
        if (headId >= next) {
            problem(next, "历史记录" + Range(next, headId) + "缺失（被删除）。");
        } else if (headId == next - 1 && headHash != prev) {
            problem(headId, "历史记录" + Range(headId, headId) + "与链尾标记不符（被修改）。");
        }
    }
    if (!purgeLogged)
        problem(0, "第 " + std::to_string(anchor.PurgeId) + " 次清理没有记入历史记录（不是 zo-admin 做的）。");
    return out;
}

PurgeResult PurgeHistory(Database& db, std::int64_t before, const HistoryAuthor& who) {
    PurgeResult r;
    InWriteTxn(db, [&] {
        r = PurgeResult();
        auto problems = VerifyHistory(db);
        if (!problems.empty())
            throw UserError("历史记录已被改动，未清理：" + problems.front().What);
        const Anchor anchor = LatestPurge(db);
        Chain chain(db);
        std::int64_t keptFrom = chain.LastId() + 1;
        std::string anchorHash = chain.LastHash();
        {
            Stmt st = db.Prepare(
                "SELECT HISTORY_ID, PREV_HASH FROM SYS_HISTORY WHERE CHANGED_AT >= ? "
                "ORDER BY HISTORY_ID LIMIT 1");
            st.Bind(1, before);
            if (st.Step()) keptFrom = st.Int(0), anchorHash = st.Text(1);
        }
        {
            Stmt st = db.Prepare("SELECT COUNT(*) FROM SYS_HISTORY WHERE HISTORY_ID < ?");
            st.Bind(1, keptFrom);
            st.Step();
            r.Removed = st.Int(0);
        }
        r.KeptFrom = keptFrom;
        if (r.Removed == 0 || keptFrom <= anchor.KeptFrom) {
            r.Removed = 0;
            return;
        }
        Stmt ins = db.PrepareInsert(
            "INSERT INTO SYS_HISTORY_PURGE(PURGED_AT, BEFORE_TIME, KEPT_FROM, REMOVED, "
            "ANCHOR_HASH) VALUES(?, ?, ?, ?, ?)",
            "PURGE_ID");
        ins.Bind(1, who.Now).Bind(2, before).Bind(3, keptFrom).Bind(4, r.Removed);
        ins.Bind(5, anchorHash);
        ins.Step();
        const std::int64_t purgeId = ins.InsertedId();
        Stmt del = db.Prepare("DELETE FROM SYS_HISTORY WHERE HISTORY_ID < ?");
        del.Bind(1, keptFrom);
        del.Step();
        Batch b;
        b.Begin('P', keptFrom, purgeId, "");
        b.Field("BEFORE_TIME", std::nullopt, FormatTime(before));
        b.Field("REMOVED", std::nullopt, std::to_string(r.Removed));
        b.End();
        Entry e;
        e.At = who.Now;
        e.UserId = who.UserId;
        e.Login = who.Login;
        e.Addr = who.ClientAddress;
        e.Entity = e.Table = "SYS_HISTORY";
        e.EntityId = purgeId;
        e.Records = 1;
        chain.Append(e, b.Changes());
        chain.Finish();
    });
    return r;
}

}  // namespace zo::server
