// zo-admin as a user runs it: each subcommand on a temporary file, the query through a real
// login, and the failures that must end with status 1 and a message.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
    int Status;
    std::string Out;
};

// Runs zo-admin with a shell-quoted argument string, after the shell commands in prelude;
// stdout and stderr together.
Outcome Admin(const std::string& args, const std::string& prelude = "") {
    std::string cmd = prelude + std::string(ZO_BINARY_DIR) + "/bin/zo-admin " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

class ZoAdmin : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("zo_admin_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        db_ = (dir_ / "a.db").string();
        pw_ = (dir_ / "pw").string();
        std::ofstream(pw_) << "a-long-password\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Db() const { return " --db '" + db_ + "'"; }
    std::string Pw() const { return " --password-file '" + pw_ + "'"; }

    std::filesystem::path dir_;
    std::string db_, pw_;
};

TEST_F(ZoAdmin, SubcommandsAndQuery) {
    ASSERT_EQ(Admin("init --demo" + Db()).Status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(db_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(Admin("user add clerk" + Db() + Pw()).Status, 0);
    ASSERT_EQ(Admin("grant clerk Priv_ViewProdColor Priv_ViewSat" + Db()).Status, 0);
    ASSERT_EQ(Admin("param set SysParam_CustomBxiEnabled 1" + Db()).Status, 0);
    ASSERT_EQ(Admin("setting set clerk 'UI Style' 'Hidden Spec Types' W" + Db()).Status, 0);

    const std::string q = "query" + Db() + " --login clerk" + Pw();
    Outcome colors = Admin(q + " TProdColorBean GetList --where COLOR_NAME,S,LK,青");
    ASSERT_EQ(colors.Status, 0) << colors.Out;
    EXPECT_NE(colors.Out.find("COLOR_NUM=\"NV\""), std::string::npos) << colors.Out;
    EXPECT_EQ(colors.Out.find("COLOR_NUM=\"BK\""), std::string::npos);

    Outcome sat = Admin(q + " TSatBean GetUnitSat --id 7");
    ASSERT_EQ(sat.Status, 0) << sat.Out;
    EXPECT_EQ(sat.Out, "2\n");
    Outcome detail = Admin(q + " TSatBean GetDetail --id 1");
    ASSERT_EQ(detail.Status, 0) << detail.Out;
    EXPECT_NE(detail.Out.find("QTY=\"3\""), std::string::npos);

    // Failures: a privilege not granted, an unknown field, a wrong password.
    Outcome denied = Admin(q + " TProdSortBean GetList");
    EXPECT_EQ(denied.Status, 1);
    EXPECT_NE(denied.Out.find("权限"), std::string::npos) << denied.Out;
    Outcome field = Admin(q + " TProdColorBean GetList --where PASSWORD_HASH,S,=,x");
    EXPECT_EQ(field.Status, 1);
    EXPECT_NE(field.Out.find("PASSWORD_HASH"), std::string::npos) << field.Out;
    std::ofstream((dir_ / "bad").string()) << "wrong-password\n";
    Outcome bad = Admin("query" + Db() + " --login clerk --password-file '" + (dir_ / "bad").string() +
                    "' TProdColorBean GetList");
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Out.find("用户名或密码错误"), std::string::npos) << bad.Out;
    EXPECT_EQ(bad.Out.find("wrong-password"), std::string::npos) << "a password is never echoed";
    EXPECT_NE(Admin("grant clerk Priv_Nonsense" + Db()).Status, 0);
    for (const char* id : {"x", "7x", "99999999999"}) {
        Outcome o = Admin(q + " TSatBean GetUnitSat --id " + id);
        EXPECT_EQ(o.Status, 2) << id;
        EXPECT_NE(o.Out.find("--id needs"), std::string::npos) << o.Out;
    }
    EXPECT_EQ(Admin(q + " TSatBean GetNothing").Status, 2);
    // Every query ended its session, the refused ones included.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* open = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM SYS_SESSION WHERE ENDED = 0", -1, &open, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(open), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(open, 0), 0);
    sqlite3_finalize(open);
    sqlite3_close(db);
}

std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Bad input from the outside: each is refused with status 1 and a Chinese message that says what
// is wrong, and the files are left as they were (a failed init leaves none).
TEST_F(ZoAdmin, RefusesBadInputClearlyAndChangesNothing) {
    ASSERT_EQ(Admin("init" + Db()).Status, 0);
    const std::string noise = (dir_ / "noise.db").string(), newer = (dir_ / "newer.db").string();
    {
        std::ofstream f(noise, std::ios::binary);
        for (int i = 0; i < 3000; ++i) f.put(char((i * 7919 + 13) % 251));
    }
    std::filesystem::copy_file(db_, newer);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=999", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    std::ofstream((dir_ / "empty").string());
    std::ofstream((dir_ / "latin1").string(), std::ios::binary) << "caf\xE9-password\n";
    const std::string full = (dir_ / "full.db").string();

    struct Case {
        const char* Name;
        std::string Args;
        const char* Mentions;
    } cases[] = {
        {"init on a full disk", "init --demo --db '" + full + "'", "本次操作未完成"},
        {"a file that is not a database", "query --db '" + noise + "' --login x" + Pw() + " TProdColorBean GetList",
         "不是本程序的数据库"},
        {"a database of a newer schema", "query --db '" + newer + "' --login x" + Pw() + " TProdColorBean GetList",
         "结构版本是 999"},
        {"a folder as password file", "user add clerk --password-file '" + dir_.string() + "'" + Db(), "文件夹"},
        {"an empty password file", "user add clerk --password-file '" + (dir_ / "empty").string() + "'" + Db(), "空"},
        {"a password that is not UTF-8", "user add clerk --password-file '" + (dir_ / "latin1").string() + "'" + Db(),
         "UTF-8"},
        {"a login that is not UTF-8", "user add \"$(printf 'caf\\351')\"" + Pw() + Db(), "登录名不是有效的 UTF-8"},
        {"a parameter value that is not UTF-8", "param set SysParam_X \"$(printf '\\377')\"" + Db(), "参数值"},
    };
    const std::string before = Bytes(db_), noiseBefore = Bytes(noise), newerBefore = Bytes(newer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The full disk is a file size limit; writing beyond it fails instead of killing.
        Outcome o = Admin(c.Args, std::string(c.Name) == "init on a full disk" ? "trap '' XFSZ; ulimit -f 64; " : "");
        EXPECT_EQ(o.Status, 1) << o.Out;
        EXPECT_NE(o.Out.find(c.Mentions), std::string::npos) << o.Out;
        EXPECT_EQ(o.Out.find("exec:"), std::string::npos) << o.Out;
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) EXPECT_FALSE(std::filesystem::exists(full + suffix));
    EXPECT_EQ(Bytes(db_), before);
    EXPECT_EQ(Bytes(noise), noiseBefore);
    EXPECT_EQ(Bytes(newer), newerBefore);
    Outcome usage = Admin("");
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(usage.Out.back(), '\n');
}

}  // namespace
