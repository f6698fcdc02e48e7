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

namespace zo {
class PacketWriter;
}

namespace zo::server {

// What kind of failure a store call met, in words every store maps its own codes onto, so that
// the code above the stores tells refusals apart without knowing which store it runs on.
enum class StoreError {
    Failed,        // anything else; the store's own code is in StoreCode()
    Busy,          // another writer holds the lock beyond the wait
    Conflict,      // a concurrent transaction won (serialization failure, dead-lock): run again
    Unique,        // a UNIQUE or primary key constraint; Constraint() names it
    ForeignKey,    // a foreign key; Constraint() names it
    NotNull,       // a NOT NULL column; Column() names it (upper case)
    Constraint,    // another constraint
    DiskFull,      // the disk (or the database's quota) is full
    NotADatabase,  // the file is no database
    Damaged,       // the database is corrupt
    Unavailable,   // the database server cannot be reached, or the connection was lost
    Unknown,       // the connection was lost at the commit: whether it was stored is not known
    ReadOnly,      // the database or the transaction cannot be written
    CannotOpen,    // the file cannot be opened or created
    Permission,    // no right to the file or the object
    IoError,       // reading or writing the file failed
    NoMemory,
    TooBig,  // a value or a statement beyond the store's limits
};

// A failed store call. Its text is for logs; StorageMessage says what it means to a person.
class SqlError : public std::runtime_error {
public:
    // personText, when given, is what StorageMessage tells a person instead of the kind's text
    // (a failure a kind cannot say, like the address of an unreachable database server).
    SqlError(const std::string& message, StoreError kind, std::string storeCode = {},
             std::string constraint = {}, std::string column = {}, std::string personText = {})
        : std::runtime_error(message), kind_(kind), storeCode_(std::move(storeCode)),
          constraint_(std::move(constraint)), column_(std::move(column)),
          personText_(std::move(personText)) {}
    StoreError Kind() const { return kind_; }
    // The store's own code (a SQLite result code, a SQLSTATE), for logs and the generic text.
    const std::string& StoreCode() const { return storeCode_; }
    const std::string& Constraint() const { return constraint_; }
    const std::string& Column() const { return column_; }
    const std::string& PersonText() const { return personText_; }

private:
    StoreError kind_;
    std::string storeCode_, constraint_, column_, personText_;
};

// What a failed storage call means, for a person (Simplified Chinese, no store's text): what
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

// How a list reads a column: as text, as an integer, or through the statement's accessors.
enum class CellKind : unsigned char { Text, Int, Other };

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
    // Columns of the result (PostgreSQL: known once the first Step ran the statement).
    virtual int ColumnCount() const = 0;
    // The id of the row an insert from Database::PrepareInsert just wrote.
    virtual std::int64_t InsertedId() const = 0;
    // Steps through every remaining row, writing each into w: a Text or Int cell straight from
    // the store's buffers, an Other cell through other(col). A list of 100,000 rows runs this
    // once per value, so each store gives its own loop; this one is for any store.
    virtual void WriteRows(PacketWriter& w, const std::vector<CellKind>& kinds,
                           const std::function<void(int)>& other);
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
    // A text without a copy: v must stay unchanged until the statement is reset or v's
    // parameter bound again.
    Stmt& BindRef(int i, std::string_view v) {
        impl_->BindRef(i, v);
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
    int ColumnCount() const { return impl_->ColumnCount(); }
    // Every remaining row into w (see StmtImpl::WriteRows).
    void WriteRows(PacketWriter& w, const std::vector<CellKind>& kinds,
                   const std::function<void(int)>& other) {
        impl_->WriteRows(w, kinds, other);
    }
    // After the Step of a statement made by Database::PrepareInsert: the id it assigned.
    std::int64_t InsertedId() const { return impl_->InsertedId(); }

private:
    std::unique_ptr<StmtImpl> impl_;
};

// A foreign key of a table: column, referenced table and column (upper case).
struct ForeignKey {
    std::string From, Table, To;
};

// What a column holds, for a store that writes many rows at once.
enum class ColumnKind : unsigned char { Text, Int };

// New rows of one table written by one statement: Add each row's values (in the order of the
// columns it was made for), then Flush, which writes every row added and answers their ids in
// the order added. A failed Flush raises SqlError, as one failed insert would.
class BulkInsert {
public:
    virtual ~BulkInsert() = default;
    virtual void Add(const Value* values) = 0;
    virtual size_t Size() const = 0;
    virtual std::vector<std::int64_t> Flush() = 0;
};

// Stored rows of one table changed by one statement: Add each row's id, the row version it was
// read with and its new values (in the order of the columns it was made for); Flush writes them
// all, each only where its version still holds, raising its version by one, and answers the ids
// of the rows it changed: a row missing was changed or deleted by another session meanwhile.
class BulkUpdate {
public:
    virtual ~BulkUpdate() = default;
    virtual void Add(std::int64_t id, const Value& version, const Value* values) = 0;
    virtual size_t Size() const = 0;
    virtual std::vector<std::int64_t> Flush() = 0;
};

// What one bulk delete removes: stored rows of Table by id and row version, each only where no
// guard finds a row (a SELECT for the row's id bound as ?1, as a reference rule is written),
// with the rows of DetailTable whose DetailParentColumn holds that id deleted first, each only
// where no detail guard finds a row for its DetailIdColumn.
struct BulkDeleteSpec {
    std::string Table, IdColumn;
    std::string ParentColumn;  // "" when the table has none; else answered for each row deleted
    std::vector<std::string> Guards;
    std::string DetailTable, DetailIdColumn, DetailParentColumn;  // DetailTable "": none
    std::vector<std::string> DetailGuards;
};

// Stored rows of one table deleted by one statement: Add each row's id and the row version it
// was read with; Flush deletes them (see BulkDeleteSpec) and answers the ids deleted, each with
// its parent column's value (NULL without one). A row missing was changed or deleted by another
// session meanwhile, or a guard kept it. A failed Flush raises SqlError.
class BulkDelete {
public:
    virtual ~BulkDelete() = default;
    virtual void Add(std::int64_t id, const Value& version) = 0;
    virtual size_t Size() const = 0;
    virtual std::vector<std::pair<std::int64_t, Value>> Flush() = 0;
};

class Database {
public:
    // A URI opens the store registered for its scheme (postgresql:// and postgres:// connect
    // to an existing PostgreSQL database); anything else is a SQLite file path (created when
    // asked; a new file is made readable by its owner only). Raises SqlError.
    static std::shared_ptr<Database> Open(const std::string& path, bool create);
    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual bool IsShared() const { return false; }  // a database server many processes use
    virtual void Exec(std::string_view sql) = 0;
    virtual Stmt Prepare(std::string_view sql) = 0;
    // An INSERT of one row into a table whose id column idColumn the store assigns; after its
    // Step, InsertedId() is that id. SQLite reads the connection's last rowid (every id column
    // is the table's INTEGER PRIMARY KEY): a RETURNING clause would make it buffer and reopen
    // cursors for each row. PostgreSQL returns the column.
    virtual Stmt PrepareInsert(std::string_view sql, std::string_view idColumn) = 0;
    virtual std::int64_t LastInsertId() const = 0;
    // A writer of many changed rows of table at once (see BulkUpdate), or nullptr.
    virtual std::unique_ptr<BulkUpdate> PrepareBulkUpdate(const std::string& table,
                                                          const std::vector<std::string>& columns,
                                                          const std::vector<ColumnKind>& kinds,
                                                          const std::string& idColumn) {
        return nullptr;
    }
    // A writer of many new rows into table at once (columns and their kinds in value order;
    // the store assigns idColumn), or nullptr where one prepared insert per row is as fast.
    virtual std::unique_ptr<BulkInsert> PrepareBulkInsert(const std::string& table,
                                                          const std::vector<std::string>& columns,
                                                          const std::vector<ColumnKind>& kinds,
                                                          const std::string& idColumn) {
        return nullptr;
    }
    // A deleter of many stored rows at once (see BulkDelete), or nullptr.
    virtual std::unique_ptr<BulkDelete> PrepareBulkDelete(const BulkDeleteSpec& spec) {
        return nullptr;
    }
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

    // Holds off every other connection's schema change until EndSchemaChange: a second
    // process that migrates at the same moment waits here, then finds the work done.
    virtual void BeginSchemaChange() = 0;
    virtual void EndSchemaChange() = 0;

    // Schema: the version number of the migrations applied, DDL written in SQLite's types,
    // the foreign keys of a table, and id counters brought past rows written with explicit ids.
    virtual int SchemaVersion() = 0;
    virtual void SetSchemaVersion(int v) = 0;
    virtual void ExecSchema(std::string_view ddl) { Exec(ddl); }
    virtual std::vector<ForeignKey> ForeignKeys(const std::string& table) = 0;
    // Column names of a table in their order (upper case).
    virtual std::vector<std::string> Columns(const std::string& table) = 0;
    // What each of those columns holds, for a bulk insert; empty where the store has none.
    virtual std::vector<ColumnKind> ColumnKinds(const std::string& table) { return {}; }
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

// Opens a database of one store: the path or URI as given, and whether to create a file.
using StoreOpener = std::function<std::shared_ptr<Database>(const std::string&, bool)>;
// Makes Database::Open hand URIs of scheme ("name" of "name://...") to open. The SQLite and
// PostgreSQL stores are registered from the start.
void RegisterStore(const std::string& scheme, StoreOpener open);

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
