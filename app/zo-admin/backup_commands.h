// zo-admin backup and restore (server/backup.h does the work).
#pragma once

#include <string>

namespace zo::admin {

// The lines these commands add to zo-admin --help.
extern const char* const kBackupUsage;

// zo-admin backup --db DB --to FILE
int Backup(const std::string& db, const std::string& to);
// zo-admin restore --from FILE --db DB [--replace]
int Restore(const std::string& from, const std::string& db, bool replace);

}  // namespace zo::admin
