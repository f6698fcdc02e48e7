// The store behind the beans: one connection, statements, write transactions. Two stores
// implement it: a SQLite file (sqlite_store.cpp; WAL mode, foreign keys on, a busy timeout,
// writes begin IMMEDIATE) and a PostgreSQL database (pg_store.cpp; saves run SERIALIZABLE). A
// save that fails busy on either store is run again by InWriteTxn, as the store's Retry allows. The
// code above them writes one SQL that both accept, with ? or ?N placeholders; each store file is
// the only place that knows its own dialect.
#pragma once

#include "host/data/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zo::server {

// A failed store call. Code() is a SQLite extended result code on every store (the PostgreSQL
// store maps its SQLSTATEs onto them), so that callers tell refusals apart in one vocabulary.
class SqlError : public std::runtime_error {
public:
    // personText, when given, is what StorageMessage tells a person instead of the code's text
    // (a store's failure the SQLite codes cannot say, like an unreachable database server).
    SqlError(const std::string& message, int code, std::string personText = {})
        : std::runtime_error(message), code_(code), personText_(std::move(personText)) {}
    int Code() const { return code_; }
    const std::string& PersonText() const { return personText_; }

private:
    int code_;
    std::string personText_;
};

// What a failed storage call means, for a person (Simplified Chinese, no SQLite text): what
// happened and what to do.
std::string StorageMessage(const SqlError& e);
// The same for any failure of opening or administering a database: storage errors as above,
// every other exception's own text (those of this server are Chinese already).
std::string FailureMessage(const std::exception& e);

// The file holds a schema newer than this program knows; nothing was changed in it.
class SchemaTooNew : public std::runtime_error {
public:
    SchemaTooNew(int fileVersion, int programVersion);
};

// One store's statement; Stmt forwards to it.
class StmtImpl {
public:
    virtual ~StmtImpl() = default;
    virtual void Bind(int i, std::int64_t v) = 0;
    virtual void Bind(int i, std::string_view v) = 0;
    // A text the caller keeps unchanged until the statement is reset or bound again.
    virtual void BindRef(int i, std::string_view v) { Bind(i, v); }
    virtual void Bind(int i, double v) = 0;
    virtual void BindNull(int i) = 0;
    virtual bool Step() = 0;
    virtual void Reset() = 0;
    virtual bool IsNull(int col) const = 0;
    virtual std::int64_t Int(int col) const = 0;
    virtual double Real(int col) const = 0;
    virtual std::string_view TextView(int col) const = 0;
    virtual sqlite3_stmt* Handle() const { return nullptr; }
    // The id of the row an insert from Database::PrepareInsert just wrote.
    virtual std::int64_t InsertedId() const = 0;
};

class Stmt {
public:
    Stmt() = default;
    explicit Stmt(std::unique_ptr<StmtImpl> impl) : impl_(std::move(impl)) {}
    Stmt(Stmt&& o) noexcept = default;
    Stmt& operator=(Stmt&& o) noexcept = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() = default;

    // Parameters are 1-based, as in SQLite.
    Stmt& Bind(int i, std::int64_t v) {
        impl_->Bind(i, v);
        return *this;
    }
    Stmt& Bind(int i, const std::string& v) { return Bind(i, std::string_view(v)); }
    Stmt& Bind(int i, std::string_view v) {
        impl_->Bind(i, v);
        return *this;
    }
    Stmt& Bind(int i, const char* v) { return Bind(i, std::string_view(v)); }
    Stmt& Bind(int i, double v) {
        impl_->Bind(i, v);
        return *this;
    }
    Stmt& BindNull(int i) {
        impl_->BindNull(i);
        return *this;
    }
    // Strings as text, numbers as integers (decimals must have been scaled by the caller).
    Stmt& BindValue(int i, const Value& v);
    // The same, a string without a copy: v must stay unchanged until the statement is reset
    // or v's parameter bound again (a save binds each row's values this way).
    Stmt& BindValueRef(int i, const Value& v) {
        if (v.Kind() != ValueKind::String) return BindValue(i, v);
        impl_->BindRef(i, v.AsStringRef());
        return *this;
    }
    // true while a row is available; false when done. Raises SqlError.
    bool Step() { return impl_->Step(); }
    void Reset() { impl_->Reset(); }
    bool IsNull(int col) const { return impl_->IsNull(col); }
    std::int64_t Int(int col) const { return impl_->Int(col); }
    double Real(int col) const { return impl_->Real(col); }
    std::string Text(int col) const { return std::string(TextView(col)); }
    std::string_view TextView(int col) const {
        return impl_->TextView(col);
    }  // valid until the next Step
    // The SQLite statement (nullptr on other stores), for the list loop's fast path.
    sqlite3_stmt* Handle() const { return impl_->Handle(); }
    // After the Step of a statement made by Database::PrepareInsert: the id it assigned.
    std::int64_t InsertedId() const { return impl_->InsertedId(); }

private:
    std::unique_ptr<StmtImpl> impl_;
};

// A foreign key of a table: column, referenced table and column (upper case).
struct ForeignKey {
    std::string From, Table, To;
};

class Database {
public:
    // A file path opens a SQLite file (creating it when asked; a new file is made readable by
    // its owner only); a postgresql:// or postgres:// URI connects to an existing PostgreSQL
    // database. Raises SqlError.
    static std::shared_ptr<Database> Open(const std::string& path, bool create);
    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The SQLite connection (nullptr on other stores).
    virtual sqlite3* Handle() const { return nullptr; }
    virtual bool IsShared() const { return false; }  // a PostgreSQL server
    virtual void Exec(std::string_view sql) = 0;
    virtual Stmt Prepare(std::string_view sql) = 0;
    // An INSERT of one row into a table whose id column idColumn the store assigns; after its
    // Step, InsertedId() is that id. SQLite reads the connection's last rowid (every id column
    // is the table's INTEGER PRIMARY KEY): a RETURNING clause would make it buffer and reopen
    // cursors for each row. PostgreSQL returns the column.
    virtual Stmt PrepareInsert(std::string_view sql, std::string_view idColumn) = 0;
    virtual std::int64_t LastInsertId() const = 0;
    // Rows the last INSERT, UPDATE or DELETE changed.
    virtual int Changes() const = 0;
    virtual bool InTransaction() const = 0;
    // SQLite: how long a statement waits for other writers' locks before it fails busy (10 s
    // when opened). A PostgreSQL statement waits as long as the lock is held.
    virtual void SetBusyTimeout(int milliseconds) {}

    // Write transactions (see WriteTxn).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Whether a failed write transaction is worth running again (SQLite: the file stayed locked
    // beyond the busy timeout, up to kSqliteSaveAttempts; PostgreSQL: a serialization failure or
    // dead-lock, up to kPostgresSaveAttempts, after a short random wait). attempt counts from 1.
    virtual bool Retry(const SqlError& e, int attempt) { return false; }

    // Schema: the version number of the migrations applied, DDL written in SQLite's types,
    // the foreign keys of a table, and id counters brought past rows written with explicit ids.
    virtual int SchemaVersion() = 0;
    virtual void SetSchemaVersion(int v) = 0;
    virtual void ExecSchema(std::string_view ddl) { Exec(ddl); }
    virtual std::vector<ForeignKey> ForeignKeys(const std::string& table) = 0;
    // Column names of a table in their order (upper case).
    virtual std::vector<std::string> Columns(const std::string& table) = 0;
    virtual void SyncIds() {}
    // Every SQL text the connection runs is passed to f (nullptr ends it). For tests.
    virtual void Trace(std::function<void(const std::string&)> f) = 0;

protected:
    Database() = default;
};

// Times a write transaction is tried in all before its busy failure reaches the caller.
inline constexpr int kSqliteSaveAttempts = 3;
inline constexpr int kPostgresSaveAttempts = 12;

bool IsPostgresUri(const std::string& path);
// The URI with any password replaced by "***", for messages and logs.
std::string RedactedUri(const std::string& uri);

std::shared_ptr<Database> OpenSqlite(const std::string& path, bool create);
std::shared_ptr<Database> OpenPostgres(const std::string& uri);

// Begins a write transaction on construction; rolls back unless Commit() was called.
class WriteTxn {
public:
    explicit WriteTxn(Database& db);
    ~WriteTxn();
    void Commit();

private:
    Database& db_;
    bool done_ = false;
};

// Runs f in a write transaction, running it again (a new transaction) when the store says a
// failure was a serialization conflict worth retrying. f must be safe to run again.
template <class F>
void InWriteTxn(Database& db, F&& f) {
    for (int attempt = 1;; ++attempt) {
        try {
            WriteTxn txn(db);
            f();
            txn.Commit();
            return;
        } catch (const SqlError& e) {
            if (!db.Retry(e, attempt)) throw;
        }
    }
}

}  // namespace zo::server
