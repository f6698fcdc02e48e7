// What a failed storage call means to a person. SQLite's own texts ("database or disk is full",
// "file is not a database") are for logs: people read what happened and what to do, in Chinese.
#include "server/storage.h"

#include <sqlite3.h>

namespace zo::server {

// A text the error already carries for people wins over the table below. Otherwise the low byte of
// the code picks the message, and the full code is consulted only where one family needs several
// texts.
std::string StorageMessage(const SqlError& e) {
    if (!e.PersonText().empty()) return e.PersonText();
    const int code = e.Code();
    // Extended codes keep the primary code in their low byte: SQLITE_CONSTRAINT_UNIQUE is 2067,
    // and 2067 & 0xff is 19, SQLITE_CONSTRAINT. A plain 19 reaches the same case but matches none
    // of its subcodes, so it gets the general constraint text.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "数据库正忙：其他用户正在保存，请稍后重试。";
    case SQLITE_FULL: return "磁盘已满，数据库无法写入，本次操作未保存。请释放磁盘空间后重试。";
    case SQLITE_NOTADB:
        return "这个文件不是本程序的数据库，或已被其他数据覆盖。请检查数据库文件的路径。";
    case SQLITE_CORRUPT: return "数据库文件已损坏。请停止使用这个文件，并从备份恢复。";
    case SQLITE_READONLY:
        return "数据库是只读的，无法保存。请检查数据库文件及其所在文件夹的写入权限。";
    case SQLITE_CANTOPEN: return "无法打开数据库文件。请检查文件路径，以及文件和所在文件夹的权限。";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "没有访问数据库文件的权限。";
    case SQLITE_IOERR:
        // This extended I/O code means memory ran out, so it gets the SQLITE_NOMEM text instead of
        // advice to check the disk.
        if (code == SQLITE_IOERR_NOMEM) return "内存不足，数据库操作未完成。";
        return "读写数据库文件时出错，本次操作未完成。请检查磁盘后重试。";
    case SQLITE_NOMEM: return "内存不足，数据库操作未完成。";
    case SQLITE_TOOBIG: return "数据过大，数据库无法处理。";
    case SQLITE_PROTOCOL: return "数据库文件的锁定出错，请稍后重试。";
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_FOREIGNKEY)
            return "引用的记录不存在，或记录仍被其他数据使用。";
        if (code == SQLITE_CONSTRAINT_NOTNULL) return "必填的值为空，本次操作未保存。";
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
            return "记录重复，本次操作未保存。";
        return "数据不符合数据库的约束，本次操作未保存。";
    // Prints the unmasked code, so the extended part stays available for diagnosis.
    default: return "数据库操作失败（错误码 " + std::to_string(code) + "），本次操作未完成。";
    }
}

// The pointer form of dynamic_cast yields null for other exception types, which then show their
// own what() text; SchemaTooNew takes that path.
std::string FailureMessage(const std::exception& e) {
    if (auto* sql = dynamic_cast<const SqlError*>(&e)) return StorageMessage(*sql);
    return e.what();
}

SchemaTooNew::SchemaTooNew(int fileVersion, int programVersion)
    : std::runtime_error("数据库文件的结构版本是 " + std::to_string(fileVersion) +
                         "，本程序只支持到版本 " + std::to_string(programVersion) +
                         "。请使用更新版本的程序打开它；文件未被改动。") {}

}  // namespace zo::server
