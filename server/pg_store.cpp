// The PostgreSQL store, through libpq. The server writes SQLite's SQL; this file alone knows how
// PostgreSQL says the same: placeholders become $N, "IS ?" becomes IS NOT DISTINCT FROM, LIKE
// becomes ILIKE (SQLite's LIKE ignores ASCII letter case, as does ILIKE under the "C"
// collation every text column gets), INTEGER becomes BIGINT with identity ids, and SQLSTATEs
// become the seam's kinds of failure. New rows of a save go to the server in one statement.
//
// Write transactions run SERIALIZABLE: of two saves of one row exactly one commits, the other
// fails with a serialization error and runs again, when its row-version check finds the
// conflict. A statement that fails inside a transaction leaves it unusable in PostgreSQL, so
// the store rolls it back at once and continues in a fresh one that can no longer commit: the
// caller may still read (to name a duplicate value) but nothing of that save is written.
#include "server/pg_dialect.h"
#include "server/storage.h"

#include "host/data/packet.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <regex>
#include <thread>

namespace zo::server {

namespace {

bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether out ends with the words (upper case, separated by blanks) followed by blanks.
bool EndsWithWords(const std::string& out, std::initializer_list<const char*> words) {
    size_t i = out.size();
    auto skipBlanks = [&] {
        size_t n = 0;
        while (i > 0 && (out[i - 1] == ' ' || out[i - 1] == '\n' || out[i - 1] == '\t')) --i, ++n;
        return n;
    };
    if (skipBlanks() == 0) return false;
    for (auto it = std::rbegin(words); it != std::rend(words); ++it) {
        std::string_view w(*it);
        if (i < w.size()) return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (std::toupper((unsigned char)out[i - w.size() + k]) != w[k]) return false;
        i -= w.size();
        if (i > 0 && IsWordChar(out[i - 1])) return false;
        if (it + 1 != std::rend(words) && skipBlanks() == 0) return false;
    }
    return true;
}

void DropWords(std::string& out, size_t count) {
    for (size_t w = 0; w < count; ++w) {
        while (!out.empty() && !IsWordChar(out.back())) out.pop_back();
        while (!out.empty() && IsWordChar(out.back())) out.pop_back();
    }
    if (out.empty() || !std::isspace((unsigned char)out.back())) out += ' ';
}

}  // namespace

std::string PgSql(std::string_view sql, int& params) {
    std::string out;
    out.reserve(sql.size() + 16);
    params = 0;
    for (size_t i = 0; i < sql.size();) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A literal or quoted name, copied as it stands ('' and "" double the quote).
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.append(sql.substr(i, j + 1 - i));
            i = j + 1;
            continue;
        }
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            if (j == std::string_view::npos) j = sql.size();
            out.append(sql.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '?') {
            size_t j = i + 1;
            int n = 0;
            while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') n = n * 10 + (sql[j++] - '0');
            if (j == i + 1) n = params + 1;  // a bare ? takes the next number, as in SQLite
            params = std::max(params, n);
            if (EndsWithWords(out, {"IS", "NOT"})) {
                DropWords(out, 2);
                out += "IS DISTINCT FROM ";
            } else if (EndsWithWords(out, {"IS"})) {
                DropWords(out, 1);
                out += "IS NOT DISTINCT FROM ";
            }
            out += '$' + std::to_string(n);
            i = j;
            continue;
        }
        if (IsWordChar(c) && (i == 0 || !IsWordChar(sql[i - 1]))) {
            size_t j = i;
            while (j < sql.size() && IsWordChar(sql[j])) ++j;
            std::string_view word = sql.substr(i, j - i);
            if (word.size() == 4 && std::toupper((unsigned char)word[0]) == 'L' &&
                std::toupper((unsigned char)word[1]) == 'I' &&
                std::toupper((unsigned char)word[2]) == 'K' &&
                std::toupper((unsigned char)word[3]) == 'E')
                out += "ILIKE";
            else out.append(word);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::string PgDdl(std::string_view ddl) {
    std::string s(ddl);
    s = std::regex_replace(s, std::regex(R"(\bINTEGER PRIMARY KEY\b)"),
                           "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    s = std::regex_replace(s, std::regex(R"(\bINTEGER\b)"), "BIGINT");
    // Byte order, as SQLite compares texts, whatever locale the database was created with.
    s = std::regex_replace(s, std::regex(R"(\bTEXT\b)"), "TEXT COLLATE \"C\"");
    return s;
}

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

}  // namespace

StoreError PgErrorKind(std::string_view s) {
    if (s == "23502") return StoreError::NotNull;
    if (s == "23503") return StoreError::ForeignKey;
    if (s == "23505") return StoreError::Unique;
    if (s.substr(0, 2) == "23") return StoreError::Constraint;
    if (s == "40001" || s == "40P01") return StoreError::Conflict;
    if (s == "55P03") return StoreError::Busy;
    if (s == "25006") return StoreError::ReadOnly;
    if (s == "53100") return StoreError::DiskFull;
    if (s == "53200") return StoreError::NoMemory;
    if (s == "53300" || s.substr(0, 2) == "08" || s.substr(0, 3) == "57P")
        return StoreError::Unavailable;
    if (s == "42501") return StoreError::Permission;
    if (s.substr(0, 2) == "XX" && s != "XX000")
        return StoreError::Damaged;  // data or index corrupted
    if (s == "58030") return StoreError::IoError;
    if (s.substr(0, 2) == "54") return StoreError::TooBig;
    return StoreError::Failed;
}

namespace {

// Whether a result tells that the server ended the connection (shut down, terminated, lost).
bool Dropped(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return false;
    std::string_view s(state);
    return s.substr(0, 3) == "57P" || s.substr(0, 2) == "08";
}

// Session settings every connection needs; false when the server refused them.
bool SetUpConnection(PGconn* c) {
    if (PQstatus(c) != CONNECTION_OK) return false;
    // The escape in LIKE's ESCAPE '\' is one backslash only with standard strings, whatever the
    // server's default; notices (a ROLLBACK with nothing to roll back) are nobody's business.
    PGresult* r = PQexec(c,
                         "SET client_encoding = 'UTF8'; SET standard_conforming_strings = on; "
                         "SET client_min_messages = error");
    bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (r) PQclear(r);
    // Long texts (the history entry of a large save, some MB) compressed with lz4 rather than
    // pglz, which took a fifth of such a save's time. A server without lz4, or older than 14,
    // refuses the setting and keeps its own.
    if (ok)
        if (PGresult* z = PQexec(c, "SET default_toast_compression = lz4")) PQclear(z);
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return ok;
}

class PgDatabase;

class PgStmt : public StmtImpl {
public:
    PgStmt(PgDatabase& db, std::string_view sql);
    ~PgStmt() override;

    void Bind(int i, std::int64_t v) override { Set(i, std::to_string(v)); }
    void Bind(int i, std::string_view v) override { Set(i, std::string(v)); }
    void Bind(int i, double v) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        Set(i, buf);
    }
    void BindNull(int i) override {
        if (i >= 1 && size_t(i) <= params_.size()) params_[size_t(i - 1)].reset();
    }
    bool Step() override;
    void Reset() override {
        Clear();
        for (auto& p : params_) p.reset();
    }
    bool IsNull(int col) const override { return PQgetisnull(res_, row_, col) != 0; }
    std::int64_t Int(int col) const override {
        const char* p = PQgetvalue(res_, row_, col);
        std::int64_t v = 0;
        std::from_chars(p, p + PQgetlength(res_, row_, col), v);
        return v;
    }
    double Real(int col) const override {
        return std::strtod(PQgetvalue(res_, row_, col), nullptr);
    }
    std::string_view TextView(int col) const override {
        return {PQgetvalue(res_, row_, col), size_t(PQgetlength(res_, row_, col))};
    }
    int ColumnCount() const override { return res_ ? PQnfields(res_) : 0; }
    // The result holds every row already: the values go from libpq's buffers into the packet.
    void WriteRows(PacketWriter& w, const std::vector<CellKind>& kinds,
                   const std::function<void(int)>& other) override {
        const int n = int(kinds.size());
        while (Step()) {
            w.BeginRow();
            for (int col = 0; col < n; ++col) {
                const CellKind k = kinds[size_t(col)];
                if (k == CellKind::Other) {
                    other(col);
                } else if (PQgetisnull(res_, row_, col)) {
                    w.Null();
                } else {
                    const char* p = PQgetvalue(res_, row_, col);
                    const size_t len = size_t(PQgetlength(res_, row_, col));
                    if (k == CellKind::Text) {
                        w.Text(std::string_view(p, len));
                    } else {
                        std::int64_t v = 0;
                        std::from_chars(p, p + len, v);
                        w.Int(v);
                    }
                }
            }
            w.EndRow();
        }
    }
    // Statements of PrepareInsert return the id as their one column.
    std::int64_t InsertedId() const override {
        if (!res_ || PQntuples(res_) < 1)
            throw SqlError("insert returned no id", StoreError::Failed);
        const char* p = PQgetvalue(res_, 0, 0);
        std::int64_t v = 0;
        std::from_chars(p, p + PQgetlength(res_, 0, 0), v);
        return v;
    }

private:
    void Set(int i, std::string v) {
        if (i >= 1 && size_t(i) <= params_.size()) params_[size_t(i - 1)] = std::move(v);
    }
    void Clear() {
        if (res_) PQclear(res_);
        res_ = nullptr;
        row_ = -1;
    }

    PgDatabase& db_;
    std::string sql_;
    std::vector<std::optional<std::string>> params_;
    PGresult* res_ = nullptr;
    int row_ = -1;
    int runs_ = 0;
    std::string prepared_;  // the server-side statement's name once it runs again
    int generation_ = 0;    // of the connection it was prepared on
};

class PgDatabase : public Database {
public:
    explicit PgDatabase(PGconn* c) : conn_(c) {}
    ~PgDatabase() override { PQfinish(conn_); }

    bool IsShared() const override { return true; }

    // Statements run more than once are prepared on the server, so that a save of many rows
    // plans its INSERT once.
    PGresult* RunPrepared(const std::string& name, const std::string& sql,
                          const std::vector<std::optional<std::string>>& params) {
        if (trace_) trace_(sql);
        std::vector<const char*> values(params.size());
        for (size_t i = 0; i < params.size(); ++i)
            values[i] = params[i] ? params[i]->c_str() : nullptr;
        PGresult* r = PQexecPrepared(conn_, name.c_str(), int(params.size()), values.data(),
                                     nullptr, nullptr, 0);
        Check(r);
        const char* n = PQcmdTuples(r);
        if (n && *n) changes_ = std::atoi(n);
        return r;
    }
    // A name for a new prepared statement, or "" when preparing failed (the caller runs it
    // unprepared then).
    std::string Prepare(const std::string& sql, int params) {
        if (inTxn_ && failed_) return {};
        std::string name = "zo" + std::to_string(++prepared_);
        PGresult* r = PQprepare(conn_, name.c_str(), sql.c_str(), params, nullptr);
        bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (r) PQclear(r);
        if (!ok) {
            if (inTxn_) Check(nullptr);  // the transaction is lost: treat as a failure
            return {};
        }
        return name;
    }
    void Deallocate(const std::string& name, int generation) {
        // Only on the connection it was made on, and never inside a failed transaction.
        if (generation != generation_ || (inTxn_ && failed_)) return;
        PGresult* r = PQexec(conn_, ("DEALLOCATE " + name).c_str());
        if (r) PQclear(r);
    }
    int Generation() const { return generation_; }

    // Runs one statement; raises SqlError. The result is the caller's.
    PGresult* Run(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
        if (trace_) trace_(sql);
        std::vector<const char*> values(params.size());
        for (size_t i = 0; i < params.size(); ++i)
            values[i] = params[i] ? params[i]->c_str() : nullptr;
        PGresult* r = PQexecParams(conn_, sql.c_str(), int(params.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        if ((PQstatus(conn_) == CONNECTION_BAD || Dropped(r)) && !inTxn_) {
            // A connection the server dropped (restart, idle timeout, an administrator) is made
            // again once, when no transaction was under way; what runs outside one is a read or
            // a write that may run twice (a session's expiry, a setting).
            if (r) PQclear(r);
            PQreset(conn_);
            ++generation_;
            SetUpConnection(conn_);
            r = PQexecParams(conn_, sql.c_str(), int(params.size()), nullptr, values.data(),
                             nullptr, nullptr, 0);
        }
        Check(r);
        const char* n = PQcmdTuples(r);
        if (n && *n) changes_ = std::atoi(n);
        return r;
    }

    void Exec(std::string_view sql) override {
        int n = 0;
        std::string s = PgSql(sql, n);
        if (trace_) trace_(s);
        PGresult* r = PQexec(conn_, s.c_str());
        Check(r);
        PQclear(r);
    }
    Stmt Prepare(std::string_view sql) override {
        return Stmt(std::make_unique<PgStmt>(*this, sql));
    }
    Stmt PrepareInsert(std::string_view sql, std::string_view idColumn) override {
        std::string s(sql);
        s += " RETURNING ";
        s += idColumn;
        return Prepare(s);
    }
    std::unique_ptr<BulkInsert> PrepareBulkInsert(const std::string& table,
                                                  const std::vector<std::string>& columns,
                                                  const std::vector<ColumnKind>& kinds,
                                                  const std::string& idColumn) override;
    std::unique_ptr<BulkUpdate> PrepareBulkUpdate(const std::string& table,
                                                  const std::vector<std::string>& columns,
                                                  const std::vector<ColumnKind>& kinds,
                                                  const std::string& idColumn) override;
    std::unique_ptr<BulkDelete> PrepareBulkDelete(const BulkDeleteSpec& spec) override;
    std::int64_t LastInsertId() const override {
        PGresult* r = const_cast<PgDatabase*>(this)->Run("SELECT lastval()", {});
        std::int64_t v = std::atoll(PQgetvalue(r, 0, 0));
        PQclear(r);
        return v;
    }
    int Changes() const override { return changes_; }
    bool InTransaction() const override { return inTxn_; }

    // Every save appends to the history's one chain, so two saves that overlap would always
    // conflict under SERIALIZABLE and be run again and again. They take turns instead, on a lock
    // of the session taken before the transaction begins (so that its snapshot follows the save
    // before it), as SQLite's one writer does; reads take no turn.
    void Begin() override {
        Simple("SELECT pg_advisory_lock(727149)");
        writeTurn_ = true;
        try {
            Simple("BEGIN ISOLATION LEVEL SERIALIZABLE");
        } catch (...) {
            EndWriteTurn();
            throw;
        }
        inTxn_ = true;
        failed_ = false;
    }
    struct WriteTurnEnds {
        PgDatabase& db;
        ~WriteTurnEnds() { db.EndWriteTurn(); }
    };
    void EndWriteTurn() noexcept {
        if (!writeTurn_) return;
        writeTurn_ = false;
        // A lost connection has let go of the lock with the session.
        if (PGresult* r = PQexec(conn_, "SELECT pg_advisory_unlock(727149)")) PQclear(r);
    }
    void Commit() override {
        if (failed_) {
            Rollback();
            throw SqlError("commit: a statement of the transaction failed", StoreError::Failed);
        }
        inTxn_ = false;
        WriteTurnEnds turnEnds{*this};
        try {
            Simple("COMMIT");
        } catch (const SqlError& e) {
            // The connection ended while the commit was on its way: the server may have
            // committed or not, and only a fresh read tells.
            if (e.Kind() != StoreError::Unavailable) throw;
            throw SqlError(e.what(), StoreError::Unknown, e.StoreCode());
        }
    }
    void Rollback() override {
        inTxn_ = false;
        failed_ = false;
        WriteTurnEnds turnEnds{*this};
        Simple("ROLLBACK");
    }
    bool Retry(const SqlError& e, int attempt) override {
        if ((e.Kind() != StoreError::Conflict && e.Kind() != StoreError::Busy) ||
            attempt >= kPostgresSaveAttempts)
            return false;
        // Back off for a random while that grows with each attempt, so that the saves that
        // collided do not collide again.
        thread_local std::minstd_rand rng{std::random_device{}()};
        int cap = std::min(2 << attempt, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + int(rng() % unsigned(cap))));
        return true;
    }

    // A lock of the session, taken before the migration's transaction begins: taken inside, the
    // SERIALIZABLE snapshot would predate the other process's migration it waited for.
    void BeginSchemaChange() override { PQclear(Run("SELECT pg_advisory_lock(727148)", {})); }
    void EndSchemaChange() override { PQclear(Run("SELECT pg_advisory_unlock(727148)", {})); }

    int SchemaVersion() override {
        PGresult* r = Run("SELECT to_regclass('schema_version') IS NOT NULL", {});
        bool exists = std::string(PQgetvalue(r, 0, 0)) == "t";
        PQclear(r);
        if (!exists) return 0;
        r = Run("SELECT COALESCE(MAX(VERSION), 0) FROM SCHEMA_VERSION", {});
        int v = std::atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
        return v;
    }
    void SetSchemaVersion(int v) override {
        Exec("CREATE TABLE IF NOT EXISTS SCHEMA_VERSION(VERSION BIGINT NOT NULL)");
        Exec("DELETE FROM SCHEMA_VERSION");
        Exec("INSERT INTO SCHEMA_VERSION(VERSION) VALUES(" + std::to_string(v) + ")");
    }
    void ExecSchema(std::string_view ddl) override { Exec(PgDdl(ddl)); }
    std::vector<ForeignKey> ForeignKeys(const std::string& table) override {
        std::vector<ForeignKey> fks;
        PGresult* r =
            Run("SELECT kcu.column_name, ccu.table_name, ccu.column_name "
                "FROM information_schema.table_constraints tc "
                "JOIN information_schema.key_column_usage kcu ON kcu.constraint_name = "
                "tc.constraint_name "
                "AND kcu.table_schema = tc.table_schema "
                "JOIN information_schema.constraint_column_usage ccu ON ccu.constraint_name = "
                "tc.constraint_name "
                "AND ccu.table_schema = tc.table_schema "
                "WHERE tc.constraint_type = 'FOREIGN KEY' AND tc.table_schema = current_schema() "
                "AND tc.table_name = lower($1)",
                {table});
        for (int i = 0; i < PQntuples(r); ++i)
            fks.push_back({Upper(PQgetvalue(r, i, 0)), Upper(PQgetvalue(r, i, 1)),
                           Upper(PQgetvalue(r, i, 2))});
        PQclear(r);
        return fks;
    }
    std::vector<ColumnKind> ColumnKinds(const std::string& table) override {
        std::vector<ColumnKind> kinds;
        PGresult* r =
            Run("SELECT data_type IN ('bigint', 'integer', 'smallint') FROM "
                "information_schema.columns WHERE table_schema = current_schema() AND table_name "
                "= lower($1) ORDER BY ordinal_position",
                {table});
        for (int i = 0; i < PQntuples(r); ++i)
            kinds.push_back(PQgetvalue(r, i, 0)[0] == 't' ? ColumnKind::Int : ColumnKind::Text);
        PQclear(r);
        return kinds;
    }
    std::vector<std::string> Columns(const std::string& table) override {
        std::vector<std::string> cols;
        PGresult* r =
            Run("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                "current_schema() "
                "AND table_name = lower($1) ORDER BY ordinal_position",
                {table});
        for (int i = 0; i < PQntuples(r); ++i) cols.push_back(Upper(PQgetvalue(r, i, 0)));
        PQclear(r);
        return cols;
    }
    void SyncIds() override {
        PGresult* r =
            Run("SELECT table_name, column_name FROM information_schema.columns "
                "WHERE table_schema = current_schema() AND is_identity = 'YES'",
                {});
        std::vector<std::pair<std::string, std::string>> ids;
        for (int i = 0; i < PQntuples(r); ++i)
            ids.emplace_back(PQgetvalue(r, i, 0), PQgetvalue(r, i, 1));
        PQclear(r);
        for (const auto& [t, c] : ids) {
            // Names from the catalogue, never from a client.
            PQclear(Run("SELECT setval(pg_get_serial_sequence('" + t + "', '" + c +
                            "'), COALESCE((SELECT MAX(" + c + ") FROM " + t + "), 0) + 1, false)",
                        {}));
        }
    }
    void Trace(std::function<void(const std::string&)> f) override { trace_ = std::move(f); }

private:
    void Simple(const char* sql) {
        if (trace_) trace_(sql);
        PGresult* r = PQexec(conn_, sql);
        Check(r);
        PQclear(r);
    }

    // Raises SqlError for a failed result (which it frees).
    void Check(PGresult* r) {
        ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return;
        const char* field = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string state = field ? field : "";  // the result is freed below
        // No SQLSTATE: libpq itself failed, which is a lost or refused connection.
        const StoreError kind = !state.empty()                      ? PgErrorKind(state)
                                : PQstatus(conn_) == CONNECTION_BAD ? StoreError::Unavailable
                                                                    : StoreError::Failed;
        std::string constraint, column, msg;
        if (r) {
            const char* c = PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME);
            if (c) constraint = c;
            const char* col = PQresultErrorField(r, PG_DIAG_COLUMN_NAME);
            if (col) column = Upper(col);
        }
        const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        msg = m ? m : PQerrorMessage(conn_);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        if (r) PQclear(r);
        if (inTxn_ && !failed_) {
            // PostgreSQL refuses every further statement of a failed transaction.
            failed_ = true;
            PGresult* rb = PQexec(conn_, "ROLLBACK");
            if (rb) PQclear(rb);
            rb = PQexec(conn_, "BEGIN ISOLATION LEVEL SERIALIZABLE READ ONLY");
            if (rb) PQclear(rb);
        }
        throw SqlError(msg, kind, state, std::move(constraint), std::move(column));
    }

    PGconn* conn_;
    int changes_ = 0;
    int prepared_ = 0;
    int generation_ = 0;
    bool inTxn_ = false;
    bool failed_ = false;
    bool writeTurn_ = false;  // holds the save lock (Begin)
    std::function<void(const std::string&)> trace_;
};

// One value as an element of an array literal ('{' before the first, ',' before the others):
// texts quoted with their quotes and backslashes escaped, NULL bare.
void AppendElement(std::string& a, bool first, ColumnKind kind, const Value& v) {
    a += first ? '{' : ',';
    if (v.IsNull()) {
        a += "NULL";
    } else if (kind == ColumnKind::Text) {
        a += '"';
        for (char c : v.Kind() == ValueKind::String ? v.AsStringRef() : v.AsString()) {
            if (c == '"' || c == '\\') a += '\\';
            a += c;
        }
        a += '"';
    } else if (v.Kind() == ValueKind::Boolean) {
        a += v.AsBoolean() ? '1' : '0';
    } else {
        a += std::to_string(v.AsInteger());
    }
}

// New rows as one INSERT ... SELECT FROM unnest(arrays) RETURNING id: one round trip and one
// statement for the rows of a save. The executor takes the rows one by one in array order and
// draws each one's id from the identity's sequence as it goes; a sequence only grows, so the
// ids sorted are the rows' ids in the order they were added, whatever order RETURNING answers
// in and whatever ids other sessions draw meanwhile. (Drawing the ids first, a nextval per row,
// costs as much as the insert itself.)
// Sends the rows gathered as one array literal per column in one statement, empties the
// arrays for the next batch, and reads the ids the statement returns.
std::vector<std::int64_t> SendArrays(PgDatabase& db, const std::string& sql,
                                     std::vector<std::string>& arrays, size_t& rows) {
    std::vector<std::int64_t> ids;
    if (rows == 0) return ids;
    std::vector<std::optional<std::string>> params;
    params.reserve(arrays.size());
    for (auto& a : arrays) params.emplace_back(std::move(a) + '}');
    arrays.assign(arrays.size(), std::string());
    rows = 0;
    PGresult* r = db.Run(sql, params);
    ids.reserve(size_t(PQntuples(r)));
    for (int i = 0; i < PQntuples(r); ++i) {
        const char* p = PQgetvalue(r, i, 0);
        std::int64_t v = 0;
        std::from_chars(p, p + PQgetlength(r, i, 0), v);
        ids.push_back(v);
    }
    PQclear(r);
    return ids;
}

class PgBulkInsert : public BulkInsert {
public:
    PgBulkInsert(PgDatabase& db, const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<ColumnKind>& kinds, const std::string& idColumn)
        : db_(db), kinds_(kinds), arrays_(columns.size()) {
        sql_ = "INSERT INTO " + table + "(";
        for (size_t i = 0; i < columns.size(); ++i) sql_ += (i ? ", " : "") + columns[i];
        sql_ += ") SELECT * FROM unnest(";
        for (size_t i = 0; i < kinds.size(); ++i)
            sql_ += (i ? ", $" : "$") + std::to_string(i + 1) +
                    (kinds[i] == ColumnKind::Text ? "::text[]" : "::bigint[]");
        sql_ += ") RETURNING " + idColumn;
    }

    void Add(const Value* values) override {
        for (size_t i = 0; i < arrays_.size(); ++i)
            AppendElement(arrays_[i], rows_ == 0, kinds_[i], values[i]);
        ++rows_;
    }
    size_t Size() const override { return rows_; }

    std::vector<std::int64_t> Flush() override;

private:
    PgDatabase& db_;
    std::string sql_;
    std::vector<ColumnKind> kinds_;
    std::vector<std::string> arrays_;
    size_t rows_ = 0;
};

PgStmt::PgStmt(PgDatabase& db, std::string_view sql) : db_(db) {
    int n = 0;
    sql_ = PgSql(sql, n);
    params_.resize(size_t(n));
}

// Changed rows as one UPDATE ... FROM unnest(ids, versions, values...) RETURNING id, each row
// only where its version still holds.
class PgBulkUpdate : public BulkUpdate {
public:
    PgBulkUpdate(PgDatabase& db, const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<ColumnKind>& kinds, const std::string& idColumn)
        : db_(db), kinds_(kinds), arrays_(columns.size() + 2) {
        std::string names = "k0, k1";
        sql_ = "UPDATE " + table + " AS t SET ";
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string k = "k" + std::to_string(i + 2);
            sql_ += columns[i] + " = u." + k + ", ";
            names += ", " + k;
        }
        sql_ += "ROW_VERSION = t.ROW_VERSION + 1 FROM unnest($1::bigint[], $2::bigint[]";
        for (size_t i = 0; i < kinds.size(); ++i)
            sql_ += ", $" + std::to_string(i + 3) +
                    (kinds[i] == ColumnKind::Text ? "::text[]" : "::bigint[]");
        sql_ += ") AS u(" + names + ") WHERE t." + idColumn +
                " = u.k0 AND t.ROW_VERSION IS NOT DISTINCT FROM u.k1 RETURNING t." + idColumn;
    }

    void Add(std::int64_t id, const Value& version, const Value* values) override {
        AppendElement(arrays_[0], rows_ == 0, ColumnKind::Int, Value(id));
        AppendElement(arrays_[1], rows_ == 0, ColumnKind::Int, version);
        for (size_t i = 0; i < kinds_.size(); ++i)
            AppendElement(arrays_[i + 2], rows_ == 0, kinds_[i], values[i]);
        ++rows_;
    }
    size_t Size() const override { return rows_; }

    std::vector<std::int64_t> Flush() override { return SendArrays(db_, sql_, arrays_, rows_); }

private:
    PgDatabase& db_;
    std::string sql_;
    std::vector<ColumnKind> kinds_;
    std::vector<std::string> arrays_;
    size_t rows_ = 0;
};

// A guard written for an id bound as ?1, as a condition on column: NOT EXISTS(guard), with the
// parameter replaced by the column; "" for a guard that takes other parameters.
std::string NotExistsOn(const std::string& guard, const std::string& column) {
    int params = 0;
    const std::string sql = PgSql(guard, params);
    if (params > 1) return {};
    std::string out = " AND NOT EXISTS(";
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] == '1' &&
                   (i + 2 == sql.size() || !std::isdigit((unsigned char)sql[i + 2]))) {
            out += column;
            ++i;
            continue;
        }
        out += c;
    }
    return out + ")";
}

// Stored rows as one DELETE ... USING unnest(ids, versions) RETURNING id, each row only where
// its version still holds and no guard finds a row; a detail table's rows of those ids first,
// by one statement more.
class PgBulkDelete : public BulkDelete {
public:
    PgBulkDelete(PgDatabase& db, std::string sql, std::string detailSql)
        : db_(db), sql_(std::move(sql)), detailSql_(std::move(detailSql)) {}

    // nullptr where a guard cannot be written as a condition (the rows go one by one then).
    static std::unique_ptr<BulkDelete> Make(PgDatabase& db, const BulkDeleteSpec& s) {
        std::string sql = "DELETE FROM " + s.Table +
                          " AS zo_t USING unnest($1::bigint[], $2::bigint[]) AS zo_d(k0, k1) "
                          "WHERE zo_t." +
                          s.IdColumn +
                          " = zo_d.k0 AND zo_t.ROW_VERSION IS NOT DISTINCT FROM zo_d.k1";
        for (const auto& g : s.Guards) {
            std::string c = NotExistsOn(g, "zo_t." + s.IdColumn);
            if (c.empty()) return nullptr;
            sql += c;
        }
        sql += " RETURNING zo_t." + s.IdColumn +
               (s.ParentColumn.empty() ? "" : ", zo_t." + s.ParentColumn);
        std::string detail;
        if (!s.DetailTable.empty()) {
            detail = "DELETE FROM " + s.DetailTable +
                     " AS zo_t USING unnest($1::bigint[]) AS zo_d(k0) WHERE zo_t." +
                     s.DetailParentColumn + " = zo_d.k0";
            for (const auto& g : s.DetailGuards) {
                std::string c = NotExistsOn(g, "zo_t." + s.DetailIdColumn);
                if (c.empty()) return nullptr;
                detail += c;
            }
        }
        return std::make_unique<PgBulkDelete>(db, std::move(sql), std::move(detail));
    }

    void Add(std::int64_t id, const Value& version) override {
        AppendElement(ids_, rows_ == 0, ColumnKind::Int, Value(id));
        AppendElement(versions_, rows_ == 0, ColumnKind::Int, version);
        ++rows_;
    }
    size_t Size() const override { return rows_; }

    std::vector<std::pair<std::int64_t, Value>> Flush() override {
        std::vector<std::pair<std::int64_t, Value>> deleted;
        if (rows_ == 0) return deleted;
        std::vector<std::optional<std::string>> params{std::move(ids_) + '}',
                                                       std::move(versions_) + '}'};
        ids_.clear();
        versions_.clear();
        rows_ = 0;
        if (!detailSql_.empty()) PQclear(db_.Run(detailSql_, {params[0]}));
        PGresult* r = db_.Run(sql_, params);
        const bool parents = PQnfields(r) > 1;
        deleted.reserve(size_t(PQntuples(r)));
        for (int i = 0; i < PQntuples(r); ++i) {
            auto number = [&](int col) {
                const char* p = PQgetvalue(r, i, col);
                std::int64_t v = 0;
                std::from_chars(p, p + PQgetlength(r, i, col), v);
                return v;
            };
            deleted.emplace_back(number(0), parents && !PQgetisnull(r, i, 1) ? Value(number(1))
                                                                           : Value());
        }
        PQclear(r);
        return deleted;
    }

private:
    PgDatabase& db_;
    std::string sql_, detailSql_;
    std::string ids_, versions_;
    size_t rows_ = 0;
};

std::unique_ptr<BulkDelete> PgDatabase::PrepareBulkDelete(const BulkDeleteSpec& spec) {
    return PgBulkDelete::Make(*this, spec);
}

std::unique_ptr<BulkUpdate> PgDatabase::PrepareBulkUpdate(const std::string& table,
                                                          const std::vector<std::string>& columns,
                                                          const std::vector<ColumnKind>& kinds,
                                                          const std::string& idColumn) {
    return std::make_unique<PgBulkUpdate>(*this, table, columns, kinds, idColumn);
}

std::unique_ptr<BulkInsert> PgDatabase::PrepareBulkInsert(const std::string& table,
                                                          const std::vector<std::string>& columns,
                                                          const std::vector<ColumnKind>& kinds,
                                                          const std::string& idColumn) {
    return std::make_unique<PgBulkInsert>(*this, table, columns, kinds, idColumn);
}

PgStmt::~PgStmt() {
    Clear();
    if (!prepared_.empty()) db_.Deallocate(prepared_, generation_);
}

bool PgStmt::Step() {
    if (!res_) {
        if (++runs_ == 2 && prepared_.empty()) {
            prepared_ = db_.Prepare(sql_, int(params_.size()));
            generation_ = db_.Generation();
        }
        if (!prepared_.empty() && generation_ != db_.Generation()) prepared_.clear();
        res_ =
            prepared_.empty() ? db_.Run(sql_, params_) : db_.RunPrepared(prepared_, sql_, params_);
        row_ = -1;
    }
    ++row_;
    return row_ < PQntuples(res_);
}

std::vector<std::int64_t> PgBulkInsert::Flush() {
    std::vector<std::int64_t> ids = SendArrays(db_, sql_, arrays_, rows_);
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::shared_ptr<Database> OpenPostgres(const std::string& uri) {
    PGconn* c = PQconnectdb(uri.c_str());
    if (!c || PQstatus(c) != CONNECTION_OK) {
        std::string msg = c ? PQerrorMessage(c) : "out of memory";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        PQfinish(c);
        throw SqlError("cannot connect to " + RedactedUri(uri) + ": " + msg,
                       StoreError::Unavailable, {}, {}, {},
                       "无法连接数据库 " + RedactedUri(uri) +
                           "。请检查地址、用户和密码，以及数据库服务器是否在运行。");
    }
    if (!SetUpConnection(c)) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw SqlError(
            "cannot set up the connection to " + RedactedUri(uri) + ": " + msg,
            StoreError::Unavailable, {}, {}, {},
            "无法设置与数据库 " + RedactedUri(uri) + " 的连接。请检查数据库服务器的设置。");
    }
    return std::make_shared<PgDatabase>(c);
}

}  // namespace zo::server
