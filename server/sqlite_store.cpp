// The SQLite store: connection set-up, statements, the list loop and transactions. The SQL the
// server writes is SQLite's own, so nothing is translated here; SQLite's result codes become the
// seam's kinds of failure here and nowhere else.
#include "server/sqlite_store.h"
#include "server/storage.h"

#include "host/data/packet.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zo::server {

namespace {

StoreError KindOf(int code) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL: return StoreError::Busy;
    case SQLITE_FULL: return StoreError::DiskFull;
    case SQLITE_NOTADB: return StoreError::NotADatabase;
    case SQLITE_CORRUPT: return StoreError::Damaged;
    case SQLITE_READONLY: return StoreError::ReadOnly;
    case SQLITE_CANTOPEN: return StoreError::CannotOpen;
    case SQLITE_PERM:
    case SQLITE_AUTH: return StoreError::Permission;
    case SQLITE_IOERR:
        return code == SQLITE_IOERR_NOMEM ? StoreError::NoMemory : StoreError::IoError;
    case SQLITE_NOMEM: return StoreError::NoMemory;
    case SQLITE_TOOBIG: return StoreError::TooBig;
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_FOREIGNKEY) return StoreError::ForeignKey;
        if (code == SQLITE_CONSTRAINT_NOTNULL) return StoreError::NotNull;
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
            return StoreError::Unique;
        return StoreError::Constraint;
    default: return StoreError::Failed;
    }
}

// SQLite names a constraint by what follows its message's colon: "UNIQUE constraint failed:
// PROD_COLOR.COLOR_NUM", "NOT NULL constraint failed: SAT.TTL_QTY".
std::string AfterColon(const std::string& msg) {
    size_t c = msg.rfind(": ");
    return c == std::string::npos ? std::string() : msg.substr(c + 2);
}

}  // namespace

SqlError SqliteError(int code, const std::string& message) {
    const StoreError kind = KindOf(code);
    std::string constraint, column;
    if (kind == StoreError::Unique || kind == StoreError::ForeignKey)
        constraint = AfterColon(message);
    if (kind == StoreError::NotNull) {
        std::string c = AfterColon(message);
        column = c.substr(c.rfind('.') + 1);
    }
    return SqlError(message, kind, std::to_string(code), std::move(constraint), std::move(column));
}

namespace {

[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view what) {
    std::string msg(what);
    msg += ": ";
    msg += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(db ? sqlite3_extended_errcode(db) : rc, msg);
}

class SqliteStmt : public StmtImpl {
public:
    SqliteStmt(sqlite3* db, std::string_view sql) : db_(db) {
        int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &st_, nullptr);
        if (rc != SQLITE_OK) Fail(db, rc, "prepare");
    }
    ~SqliteStmt() override {
        if (st_) sqlite3_finalize(st_);
    }

    void Bind(int i, std::int64_t v) override { sqlite3_bind_int64(st_, i, v); }
    void Bind(int i, std::string_view v) override {
        sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    }
    void BindRef(int i, std::string_view v) override {
        sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_STATIC);
    }
    void Bind(int i, double v) override { sqlite3_bind_double(st_, i, v); }
    void BindNull(int i) override { sqlite3_bind_null(st_, i); }

    bool Step() override {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db_, rc, "step");
    }

    void Reset() override {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

    bool IsNull(int col) const override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    std::int64_t Int(int col) const override { return sqlite3_column_int64(st_, col); }
    double Real(int col) const override { return sqlite3_column_double(st_, col); }
    std::string_view TextView(int col) const override {
        const unsigned char* p = sqlite3_column_text(st_, col);
        if (!p) return {};
        return {reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, col))};
    }
    int ColumnCount() const override { return sqlite3_column_count(st_); }
    std::int64_t InsertedId() const override { return sqlite3_last_insert_rowid(db_); }

    // The values go straight from SQLite's buffers into the packet.
    void WriteRows(PacketWriter& w, const std::vector<CellKind>& kinds,
                   const std::function<void(int)>& other) override {
        const int n = int(kinds.size());
        while (Step()) {
            w.BeginRow();
            for (int col = 0; col < n; ++col) {
                switch (kinds[size_t(col)]) {
                case CellKind::Text: {
                    // NULL reads as a null pointer; an empty text as "".
                    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
                    if (p) w.Text(std::string_view(p, size_t(sqlite3_column_bytes(st_, col))));
                    else w.Null();
                    break;
                }
                case CellKind::Int: {
                    // NULL reads as 0: only a 0 needs the type asked.
                    const auto v = std::int64_t(sqlite3_column_int64(st_, col));
                    if (v == 0 && sqlite3_column_type(st_, col) == SQLITE_NULL) w.Null();
                    else w.Int(v);
                    break;
                }
                case CellKind::Other: other(col); break;
                }
            }
            w.EndRow();
        }
    }
    sqlite3_stmt* Handle() const { return st_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    ~SqliteDatabase() override;

    sqlite3* Handle() const { return db_; }
    void Exec(std::string_view sql) override;
    Stmt Prepare(std::string_view sql) override {
        return Stmt(std::make_unique<SqliteStmt>(db_, sql));
    }
    Stmt PrepareInsert(std::string_view sql, std::string_view) override { return Prepare(sql); }
    std::int64_t LastInsertId() const override;
    int Changes() const override;
    bool InTransaction() const override;

    void Begin() override { Exec("BEGIN IMMEDIATE"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override { Exec("ROLLBACK"); }
    void SetBusyTimeout(int milliseconds) override { sqlite3_busy_timeout(db_, milliseconds); }
    // A save that still found the file locked after the busy timeout is run again from the
    // start: nothing of it was written.
    bool Retry(const SqlError& e, int attempt) override {
        return e.Kind() == StoreError::Busy && attempt < kSqliteSaveAttempts;
    }
    // The write lock itself serialises schema changes: the migration's IMMEDIATE transaction
    // waits for it, and InWriteTxn waits again while it stays busy.
    void BeginSchemaChange() override {}
    void EndSchemaChange() override {}

    int SchemaVersion() override {
        Stmt st = Prepare("PRAGMA user_version");
        st.Step();
        return int(st.Int(0));
    }
    void SetSchemaVersion(int v) override { Exec("PRAGMA user_version=" + std::to_string(v)); }
    std::vector<ForeignKey> ForeignKeys(const std::string& table) override {
        std::vector<ForeignKey> fks;
        Stmt list = Prepare("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)");
        list.Bind(1, table);
        while (list.Step()) fks.push_back({list.Text(0), list.Text(1), list.Text(2)});
        return fks;
    }
    std::vector<std::string> Columns(const std::string& table) override {
        std::vector<std::string> cols;
        Stmt list = Prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
        list.Bind(1, table);
        while (list.Step()) cols.push_back(list.Text(0));
        return cols;
    }
    void Trace(std::function<void(const std::string&)> f) override {
        trace_ = std::move(f);
        if (trace_) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &SqliteDatabase::OnTrace, this);
        else sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    }

private:
    static int OnTrace(unsigned, void* self, void* stmt, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql) static_cast<SqliteDatabase*>(self)->trace_(sql);
        return 0;
    }

    sqlite3* db_;
    std::function<void(const std::string&)> trace_;
};

}  // namespace

std::shared_ptr<Database> OpenSqlite(const std::string& path, bool create) {
    if (create && path != ":memory:") {
        // Create the file ourselves so that it is never readable by others, whatever the umask;
        // SQLite gives its -wal and -shm files the permissions of the database file.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw SqliteError(SQLITE_CANTOPEN, "cannot create database file " + path);
        ::close(fd);
    }
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg =
            "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw SqliteError(rc, msg);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    std::shared_ptr<Database> d = std::make_shared<SqliteDatabase>(db);
    d->Exec("PRAGMA journal_mode=WAL");
    d->Exec("PRAGMA foreign_keys=ON");
    d->Exec("PRAGMA synchronous=NORMAL");
    return d;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

void SqliteDatabase::Exec(std::string_view sql) {
    char* err = nullptr;
    std::string s(sql);
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(db_), "exec: " + msg);
    }
}

std::int64_t SqliteDatabase::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int SqliteDatabase::Changes() const { return sqlite3_changes(db_); }
bool SqliteDatabase::InTransaction() const { return !sqlite3_get_autocommit(db_); }

sqlite3* SqliteConnection(Database& db) {
    auto* s = dynamic_cast<SqliteDatabase*>(&db);
    return s ? s->Handle() : nullptr;
}

}  // namespace zo::server
