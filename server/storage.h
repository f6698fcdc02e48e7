// The SQLite file behind the beans: one connection, prepared statements, write transactions.
// Every connection runs in WAL mode with foreign keys on and a busy timeout, so that several
// host processes can share one file; writes begin IMMEDIATE so a save never dead-locks midway.
#pragma once

#include "host/data/value.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zo::server {

// A failed SQLite call; Code() is the extended result code.
class SqlError : public std::runtime_error {
public:
    SqlError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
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

class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, std::string_view sql);
    Stmt(Stmt&& o) noexcept;
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    // Parameters are 1-based, as in SQLite.
    Stmt& Bind(int i, std::int64_t v);
    Stmt& Bind(int i, const std::string& v);
    Stmt& Bind(int i, std::string_view v);
    Stmt& Bind(int i, const char* v) { return Bind(i, std::string_view(v)); }
    Stmt& Bind(int i, double v);
    Stmt& BindNull(int i);
    // Strings as text, numbers as integers (decimals must have been scaled by the caller).
    Stmt& BindValue(int i, const Value& v);
    // true while a row is available; false when done. Raises SqlError.
    bool Step();
    void Reset();
    bool IsNull(int col) const;
    std::int64_t Int(int col) const;
    double Real(int col) const;
    std::string Text(int col) const;
    std::string_view TextView(int col) const;   // valid until the next Step
    sqlite3_stmt* Handle() const { return st_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

class Database {
public:
    // Opens (creating when asked; a new file is made readable by its owner only) and configures
    // the connection. Raises SqlError.
    static std::shared_ptr<Database> Open(const std::string& path, bool create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* Handle() const { return db_; }
    void Exec(std::string_view sql);
    Stmt Prepare(std::string_view sql) { return Stmt(db_, sql); }
    std::int64_t LastInsertId() const;
    int Changes() const;
    bool InTransaction() const;
    // How long a statement waits for other writers' locks before it fails busy (10 s when opened).
    void SetBusyTimeout(int milliseconds);

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// BEGIN IMMEDIATE on construction; rolls back unless Commit() was called.
class WriteTxn {
public:
    explicit WriteTxn(Database& db);
    ~WriteTxn();
    void Commit();

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace zo::server
