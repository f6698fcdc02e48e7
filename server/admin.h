// Administration of a database file: creation, demo data, users, privileges, parameters and
// the server-kept settings. Used by zo-admin and by tests; raises std::runtime_error (SqlError
// or UserError) with a message on failure.
#pragma once

#include "server/storage.h"

#include <string>
#include <vector>

namespace zo::server {

// Creates (or migrates) the file and fills the system code classes, unit types and the
// parameters every database needs; with demo, the demo master data as well.
std::shared_ptr<Database> InitDatabase(const std::string& path, bool demo);
void LoadDemoData(Database& db);

// unitNum "" puts the user in the root organization (if there is one).
void AddUser(Database& db, const std::string& login, const std::string& password,
             const std::string& unitNum = "");
// Privilege names must be known ones (Privileges::All).
void Grant(Database& db, const std::string& login, const std::vector<std::string>& privileges);
void SetParameter(Database& db, const std::string& name, const std::string& value);
// Copies every row of every table from one database to another whose tables are all empty
// (else UserError, nothing written), ids and row versions as they are, in one transaction.
// Both must have the current schema. Returns the number of rows copied.
std::int64_t CopyDatabase(Database& from, Database& to);
void SetUserSetting(Database& db, const std::string& login, const std::string& section,
                    const std::string& key, const std::string& value);

}  // namespace zo::server
