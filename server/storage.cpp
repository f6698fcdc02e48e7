// SQLite wrapper: connection set-up, statements and transactions.
#include "server/storage.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zo::server {

namespace {

[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view what) {
    std::string msg(what);
    msg += ": ";
    msg += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqlError(msg, db ? sqlite3_extended_errcode(db) : rc);
}

}  // namespace

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) Fail(db, rc, "prepare");
}

Stmt::Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        if (st_) sqlite3_finalize(st_);
        db_ = o.db_;
        st_ = o.st_;
        o.st_ = nullptr;
    }
    return *this;
}

Stmt::~Stmt() {
    if (st_) sqlite3_finalize(st_);
}

Stmt& Stmt::Bind(int i, std::int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
}
Stmt& Stmt::Bind(int i, const std::string& v) { return Bind(i, std::string_view(v)); }
Stmt& Stmt::Bind(int i, std::string_view v) {
    sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::Bind(int i, double v) {
    sqlite3_bind_double(st_, i, v);
    return *this;
}
Stmt& Stmt::BindNull(int i) {
    sqlite3_bind_null(st_, i);
    return *this;
}

Stmt& Stmt::BindValue(int i, const Value& v) {
    switch (v.Kind()) {
    case ValueKind::Null: return BindNull(i);
    case ValueKind::Boolean: return Bind(i, std::int64_t(v.AsBoolean() ? 1 : 0));
    case ValueKind::Integer: return Bind(i, v.AsInteger());
    case ValueKind::Float: return Bind(i, v.AsFloat());
    case ValueKind::Decimal: {
        Decimal d = v.AsDecimal();
        if (d.Scale() == 0) return Bind(i, d.Mantissa());
        return Bind(i, d.ToString());
    }
    case ValueKind::String: return Bind(i, v.AsString());
    }
    return *this;
}

bool Stmt::Step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, rc, "step");
}

void Stmt::Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

bool Stmt::IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
std::int64_t Stmt::Int(int col) const { return sqlite3_column_int64(st_, col); }
double Stmt::Real(int col) const { return sqlite3_column_double(st_, col); }
std::string Stmt::Text(int col) const { return std::string(TextView(col)); }
std::string_view Stmt::TextView(int col) const {
    const unsigned char* p = sqlite3_column_text(st_, col);
    if (!p) return {};
    return {reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, col))};
}

std::shared_ptr<Database> Database::Open(const std::string& path, bool create) {
    if (create && path != ":memory:") {
        // Create the file ourselves so that it is never readable by others, whatever the umask;
        // SQLite gives its -wal and -shm files the permissions of the database file.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw SqlError("cannot create database file " + path, SQLITE_CANTOPEN);
        ::close(fd);
    }
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw SqlError(msg, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    std::shared_ptr<Database> d(new Database(db));
    d->Exec("PRAGMA journal_mode=WAL");
    d->Exec("PRAGMA foreign_keys=ON");
    d->Exec("PRAGMA synchronous=NORMAL");
    return d;
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::Exec(std::string_view sql) {
    char* err = nullptr;
    std::string s(sql);
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqlError("exec: " + msg, sqlite3_extended_errcode(db_));
    }
}

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }
bool Database::InTransaction() const { return !sqlite3_get_autocommit(db_); }
void Database::SetBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

WriteTxn::WriteTxn(Database& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

WriteTxn::~WriteTxn() {
    if (!done_) {
        try {
            db_.Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void WriteTxn::Commit() {
    db_.Exec("COMMIT");
    done_ = true;
}

}  // namespace zo::server
