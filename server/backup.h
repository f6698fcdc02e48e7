// Backing up a database while others work on it, and restoring a backup. A SQLite file is copied
// through SQLite's online backup (one consistent snapshot; in WAL mode writers go on meanwhile)
// into a plain SQLite file; a PostgreSQL database is dumped by pg_dump in its custom format and
// restored by pg_restore. A backup is written under a temporary name beside its target, readable
// by its owner only, and takes the target's name only when complete, so a failed backup never
// spoils the previous one. Raises std::runtime_error with a Chinese message.
#pragma once

#include <string>

namespace zo::server {

void BackupDatabase(const std::string& db, const std::string& file);

// Refuses a target that already holds tables (UserError, nothing changed) unless replace: then
// the backup's tables take the place of the target's own.
void RestoreDatabase(const std::string& file, const std::string& db, bool replace);

// The SQLite halves (sqlite_backup.cpp, the only place besides the store that speaks SQLite).
void BackupSqlite(const std::string& path, const std::string& file);
void RestoreSqlite(const std::string& file, const std::string& path);

}  // namespace zo::server
