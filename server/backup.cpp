// zo-admin backup and restore: which engine a database is on, the temporary file a backup is
// written into, pg_dump and pg_restore run without a shell and without a password on their
// command line, and the refusal of a target that is not empty.
#include "server/backup.h"

#include "server/engine.h"
#include "server/storage.h"

#include <libpq-fe.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

// Backs up and restores a database on either engine, choosing the path by whether the target is a
// PostgreSQL URI. A backup goes through a TempBeside object: the engine's half fills the temporary
// path, and Commit then gives it the final name. A restore first recognises the backup by its
// leading bytes, checks that it fits the target's engine and looks for existing tables, and only
// then starts changing data. On the PostgreSQL side, SplitPassword feeds RunTool, which starts the
// client program and turns a failed exit into an exception.
extern char** environ;

namespace zo::server {

namespace {

enum class Kind { Sqlite, PgDump, Unknown };

// The buffer starts zeroed, so a file shorter than a signature compares unequal and ends as
// Unknown instead of matching stray bytes. The SQLite comparison covers 16 bytes: the 15 visible
// characters and the terminating zero that belongs to the file header.
Kind BackupKind(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UserError("无法读取备份文件 " + file);
    char head[16] = {};
    in.read(head, sizeof head);
    if (std::memcmp(head, "SQLite format 3", 16) == 0) return Kind::Sqlite;
    if (std::memcmp(head, "PGDMP", 5) == 0) return Kind::PgDump;
    return Kind::Unknown;
}

// The URI as libpq keywords without its password, which goes to the tools in PGPASSWORD, so
// that no process list shows it.
struct PgTarget {
    std::string conninfo, password;
};

// Empty options are left out so that libpq's own defaults still apply. Values are quoted, with a
// backslash before each quote or backslash: a dbname of o'x becomes dbname='o\'x', which keeps
// spaces and quotes from starting another keyword.
PgTarget SplitPassword(const std::string& uri) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &err);
    if (!opts) {
        // The parser's message is copied before PQfreemem releases it; err may be null.
        std::string m = err ? err : "";
        PQfreemem(err);
        throw UserError("无法解析数据库地址 " + RedactedUri(uri) + "（" + m + "）");
    }
    PgTarget t;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        if (std::strcmp(o->keyword, "password") == 0) {
            t.password = o->val;
            continue;
        }
        std::string v;
        for (const char* c = o->val; *c; ++c) {
            if (*c == '\'' || *c == '\\') v += '\\';
            v += *c;
        }
        t.conninfo += std::string(t.conninfo.empty() ? "" : " ") + o->keyword + "='" + v + "'";
    }
    PQconninfoFree(opts);
    return t;
}

// Runs a PostgreSQL tool; its own words (English) are kept as the detail of a failure.
void RunTool(const std::string& tool, std::vector<std::string> args, const PgTarget& target) {
    // Standard error goes to an unlinked file that lives only through its descriptor, so no exit
    // path has a name to remove. Unlike a pipe, it lets the tool write freely while the parent
    // just waits.
    char errName[] = "/tmp/zo_pgtool_XXXXXX";
    int errFd = ::mkstemp(errName);
    if (errFd < 0) throw std::runtime_error("无法创建临时文件");
    ::unlink(errName);
    std::vector<std::string> env;
    // An inherited PGPASSWORD is dropped, so the tool sees only the password taken from the URI.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PGPASSWORD=", 11) != 0) env.push_back(*e);
    // This entry must stay last: the wipe after the spawn finds it through env.back().
    if (!target.password.empty()) env.push_back("PGPASSWORD=" + target.password);
    // These arrays hold bare pointers into tool, args and env, so none of those may be altered
    // before the spawn returns.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())}, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, tool.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (!target.password.empty()) std::fill(env.back().begin(), env.back().end(), '\0');
    // posix_spawnp returns its error number directly; pid is meaningful only when it is 0.
    if (rc != 0) {
        ::close(errFd);
        throw std::runtime_error("无法运行 " + tool + "（请安装 postgresql-client）");
    }
    int status = 0;
    // A signal arriving in this process can interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // The child wrote through a duplicate of errFd, which shares its file offset, so reading has
    // to seek back to the start first.
    std::string detail;
    ::lseek(errFd, 0, SEEK_SET);
    char buf[4096];
    // The limit is tested before a chunk is appended, so detail can pass 16384 by almost one
    // buffer: 16383 bytes plus 4096 gives 20479.
    for (ssize_t n; (n = ::read(errFd, buf, sizeof buf)) > 0 && detail.size() < 16384;)
        detail.append(buf, size_t(n));
    ::close(errFd);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    throw std::runtime_error(tool + " 失败" +
                             (WIFEXITED(status)
                                  ? "（退出码 " + std::to_string(WEXITSTATUS(status)) + "）"
                                  : std::string("（被信号终止）")) +
                             (detail.empty() ? "" : "：" + detail));
}

// Tables the target already holds: a restore onto them would mix two databases.
std::int64_t TableCount(Database& db) {
    Stmt st = db.Prepare(db.IsShared() ? "SELECT COUNT(*) FROM information_schema.tables "
                                         "WHERE table_schema = current_schema()"
                                       : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
    st.Step();
    return st.Int(0);
}

// Why a file could not be written, in words a person reads.
std::string Reason(int err) {
    switch (err) {
    case ENOENT: return "文件夹不存在";
    case EACCES:
    case EPERM: return "没有写入权限";
    case ENOSPC: return "磁盘已满";
    case EROFS: return "文件系统只读";
    default: return "错误码 " + std::to_string(err);
    }
}

// A temporary file beside target, readable by its owner only; renamed over target by Commit.
class TempBeside {
public:
    // mkstemp overwrites the X characters in place, hence the writable, zero-terminated copy.
    // Staying in the target's folder keeps the later rename within one file system.
    explicit TempBeside(const std::string& target) : target_(target) {
        std::string t = target + ".part-XXXXXX";
        std::vector<char> name(t.begin(), t.end());
        name.push_back('\0');
        int fd = ::mkstemp(name.data());
        if (fd < 0)
            throw UserError("无法在 " + std::filesystem::path(target).parent_path().string() +
                            " 中写入备份文件（" + Reason(errno) + "）");
        ::close(fd);
        path_ = name.data();
    }
    ~TempBeside() {
        // An empty path_ means Commit has succeeded; otherwise the partial file is removed, also
        // when an exception unwinds.
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    void Commit() {
        // The flush comes before the rename, since the other order could let a crash leave the
        // target's name on incomplete data.
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            throw UserError("无法写入备份文件 " + target_ + "（" + Reason(errno) + "）");
        path_.clear();
    }

private:
    std::string target_, path_;
};

}  // namespace

void BackupDatabase(const std::string& db, const std::string& file) {
    // Created first, so an unwritable folder is reported before any dump begins.
    TempBeside tmp(file);
    if (IsPostgresUri(db)) {
        const PgTarget t = SplitPassword(db);
        RunTool("pg_dump", {"--format=custom", "--file=" + tmp.Path(), "--dbname=" + t.conninfo},
                t);
    } else {
        std::error_code ec;
        if (!std::filesystem::exists(db, ec)) throw UserError("数据库文件 " + db + " 不存在");
        BackupSqlite(db, tmp.Path());
    }
    tmp.Commit();
}

void RestoreDatabase(const std::string& file, const std::string& db, bool replace) {
    const Kind kind = BackupKind(file);
    const bool pg = IsPostgresUri(db);
    if (kind == Kind::Unknown) throw UserError(file + " 不是 prodbase 数据库的备份");
    // Both sides are true for a dump onto PostgreSQL and both false for a SQLite file onto a
    // SQLite path; any difference is a mismatch.
    if ((kind == Kind::PgDump) != pg)
        throw UserError(kind == Kind::PgDump
                            ? "这个备份来自 PostgreSQL 数据库，只能恢复到 PostgreSQL 数据库"
                              "（换数据库请用 zo-admin copy）"
                            : "这个备份来自 SQLite 数据库文件，只能恢复到 SQLite 数据库文件"
                              "（换数据库请用 zo-admin copy）");
    std::error_code ec;
    // A SQLite path that does not exist yet counts as empty and skips the check. The connection is
    // scoped to this block, so it is gone before the restore starts.
    if (pg || std::filesystem::exists(db, ec)) {
        auto target = Database::Open(db, false);
        if (!replace && TableCount(*target) > 0)
            throw UserError("目标数据库不是空的，未恢复任何数据（要覆盖它，请加上 --replace）");
    }
    if (pg) {
        const PgTarget t = SplitPassword(db);
        // One transaction: a failed restore leaves the target as it was.
        std::vector<std::string> args{"--no-owner", "--single-transaction", "--exit-on-error",
                                      "--dbname=" + t.conninfo};
        // Existing objects are dropped before being recreated. Without --if-exists, dropping one
        // the target lacks would be an error, and --exit-on-error would end the restore.
        if (replace) args.insert(args.begin(), {"--clean", "--if-exists"});
        args.push_back(file);
        RunTool("pg_restore", args, t);
    } else {
        // RestoreSqlite is not told about replace, so the table check above is what enforces it
        // here.
        RestoreSqlite(file, db);
    }
}

}  // namespace zo::server
