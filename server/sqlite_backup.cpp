// SQLite's online backup API for zo-admin backup and restore: pages copied between two
// connections, the source read in one transaction so the copy is one consistent state.
#include "server/backup.h"
#include "server/sqlite_store.h"
#include "server/storage.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zo::server {

namespace {

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db) sqlite3_close_v2(db);
    }
};

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what) {
    throw SqliteError(db ? sqlite3_extended_errcode(db) : rc,
                      what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

void Open(Connection& c, const std::string& path, int flags) {
    int rc = sqlite3_open_v2(path.c_str(), &c.db, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) Fail(c.db, rc, "open " + path);
    sqlite3_busy_timeout(c.db, 10000);
}

// Copies every page of from into to. A source locked for a moment (a checkpoint, a writer
// switching the journal) is waited for; the copy never restarts, as it is one step.
void Copy(Connection& from, Connection& to) {
    sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!b) Fail(to.db, sqlite3_errcode(to.db), "backup");
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) Fail(to.db, rc, "backup step");
}

}  // namespace

void BackupSqlite(const std::string& path, const std::string& file) {
    Connection from, to;
    // Not SQLITE_OPEN_CREATE: a mistyped path must not leave an empty database behind.
    Open(from, path, SQLITE_OPEN_READWRITE);
    Open(to, file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Copy(from, to);
    // One self-contained file: no -wal beside it.
    char* err = nullptr;
    if (sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "";
        sqlite3_free(err);
        throw SqliteError(SQLITE_ERROR, "backup journal mode: " + m);
    }
}

void RestoreSqlite(const std::string& file, const std::string& path) {
    Connection from, to;
    Open(from, file, SQLITE_OPEN_READONLY);
    // The file is made by us so that it is readable by its owner only, whatever the umask.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw SqliteError(SQLITE_CANTOPEN, "cannot create database file " + path);
    ::close(fd);
    Open(to, path, SQLITE_OPEN_READWRITE);
    Copy(from, to);
}

}  // namespace zo::server
