// What only tools that work on SQLite files themselves need of the SQLite store (the fuzz target
// copies its template database with SQLite's backup). The beans never use it.
#pragma once

#include "server/storage.h"

#include <string>

struct sqlite3;

namespace zo::server {

// The SQLite connection of db, or nullptr when db is another store.
sqlite3* SqliteConnection(Database& db);
// A SQLite result code (extended) and its text as a failure of the seam.
SqlError SqliteError(int code, const std::string& message);

}  // namespace zo::server
