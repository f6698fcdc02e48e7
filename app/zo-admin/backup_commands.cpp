/*
 * Runs the backup and restore commands by handing them to the server library, then reports on
 * stderr. Failures are not caught here, so 0 means the call returned. The messages print the
 * database through RedactedUri, never the raw argument.
 */
#include "app/zo-admin/backup_commands.h"

#include "server/backup.h"
#include "server/storage.h"

#include <iostream>

namespace zo::admin {

const char* const kBackupUsage =
    "  zo-admin backup --db DB --to FILE\n"
    "      在其他用户工作的同时备份数据库（SQLite：在线备份；PostgreSQL：pg_dump 的自定义格式），\n"
    "      完成后才替换 FILE\n"
    "  zo-admin restore --from FILE --db DB [--replace]\n"
    "      把备份 FILE 恢复到数据库 DB；DB 不是空的时拒绝，除非给出 --replace\n";

int Backup(const std::string& db, const std::string& to) {
    zo::server::BackupDatabase(db, to);
    std::cerr << "已把 " << zo::server::RedactedUri(db) << " 备份到 " << to << "\n";
    return 0;
}

int Restore(const std::string& from, const std::string& db, bool replace) {
    zo::server::RestoreDatabase(from, db, replace);
    std::cerr << "已把 " << from << " 恢复到 " << zo::server::RedactedUri(db) << "\n";
    return 0;
}

}  // namespace zo::admin
