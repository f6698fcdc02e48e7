// What a failed storage call means to a person. A store's own texts ("database or disk is full",
// "could not connect to server") are for logs: people read what happened and what to do, in
// Chinese, whichever store it was.
#include "server/storage.h"

namespace zo::server {

std::string StorageMessage(const SqlError& e) {
    if (!e.PersonText().empty()) return e.PersonText();
    switch (e.Kind()) {
    case StoreError::Busy:
    case StoreError::Conflict: return "数据库正忙：其他用户正在保存，请稍后重试。";
    case StoreError::DiskFull:
        return "磁盘已满，数据库无法写入，本次操作未保存。请释放磁盘空间后重试。";
    case StoreError::NotADatabase:
        return "这个文件不是本程序的数据库，或已被其他数据覆盖。请检查数据库文件的路径。";
    case StoreError::Damaged: return "数据库已损坏。请停止使用这个数据库，并从备份恢复。";
    case StoreError::Unavailable:
        return "无法连接数据库服务器，或连接已中断，本次操作未完成。请检查数据库服务器是否在运行，"
               "然后重试。";
    case StoreError::Unknown:
        return "与数据库的连接在保存时中断，未能确认是否已保存，请刷新后查看。";
    case StoreError::ReadOnly:
        return "数据库是只读的，无法保存。请检查数据库文件及其所在文件夹的写入权限。";
    case StoreError::CannotOpen:
        return "无法打开数据库文件。请检查文件路径，以及文件和所在文件夹的权限。";
    case StoreError::Permission: return "没有访问数据库的权限。";
    case StoreError::IoError: return "读写数据库文件时出错，本次操作未完成。请检查磁盘后重试。";
    case StoreError::NoMemory: return "内存不足，数据库操作未完成。";
    case StoreError::TooBig: return "数据过大，数据库无法处理。";
    case StoreError::ForeignKey: return "引用的记录不存在，或记录仍被其他数据使用。";
    case StoreError::NotNull: return "必填的值为空，本次操作未保存。";
    case StoreError::Unique: return "记录重复，本次操作未保存。";
    case StoreError::Constraint: return "数据不符合数据库的约束，本次操作未保存。";
    case StoreError::Failed: break;
    }
    return "数据库操作失败（错误码 " +
           (e.StoreCode().empty() ? std::string("未知") : e.StoreCode()) + "），本次操作未完成。";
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
