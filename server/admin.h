// Administration of a database file: creation, demo data, users, privileges, parameters and
// the server-kept settings. Used by zo-admin and by tests; raises std::runtime_error (SqlError
// or UserError) with a message on failure.
#pragma once

#include "server/auth.h"
#include "server/storage.h"

#include <cstdint>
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

// What one user may keep in the server-kept settings: one setting (section, key and value
// together) and all of them, in bytes. Beyond either, a write is refused and nothing changes.
inline constexpr std::int64_t kMaxSettingBytes = std::int64_t(1) << 20;
inline constexpr std::int64_t kMaxUserSettingsBytes = std::int64_t(16) << 20;
// Writes one setting of a user within those caps (the settings bean and SetUserSetting).
void WriteUserSetting(Database& db, std::int64_t userId, const std::string& section,
                      const std::string& key, const std::string& value);

// Users for administrators. Disabling a user, taking a right away and setting a password end
// that user's sessions at once, in the same transaction; each returns the sessions ended.
struct UserSummary {
    std::string Login;
    bool Enabled = true;
    std::string UnitNum;           // "" when the user belongs to no organization
    int Privileges = 0;            // rights granted
    int Sessions = 0;              // live sessions
    std::int64_t WaitSeconds = 0;  // how long the account's logins are still delayed
};
std::vector<UserSummary> ListUsers(Database& db, std::int64_t now);
int SetUserEnabled(Database& db, const std::string& login, bool enabled);
int SetPassword(Database& db, const std::string& login, const std::string& password);
// Privilege names must be known ones; ones the user does not hold are no error.
int Revoke(Database& db, const std::string& login, const std::vector<std::string>& privileges);
std::vector<LiveSession> UserSessions(Database& db, const std::string& login, std::int64_t now);
int EndUserSessions(Database& db, const std::string& login);
// Lifts the delay that failed logins put on the account.
void UnlockUser(Database& db, const std::string& login);
// Lifts the delay that failed logins put on a client address (as zo-server logs it); false
// when the address had no failures counted.
bool UnlockAddress(Database& db, const std::string& address);

}  // namespace zo::server
