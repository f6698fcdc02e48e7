// zo-admin as a user runs it: each subcommand on a temporary database (a file, or a database of
// the test cluster when the suite runs on PostgreSQL), the query through a real login, the
// copy of a file onto another store, and the failures that must end with status 1 and a message.
#include "app/common/bean_methods.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "server/login_throttle.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using zo::server::test::ListLabels;
using zo::server::test::OnPostgres;

using Outcome = zo::server::test::AdminOutcome;
Outcome Admin(const std::string& args, const std::string& prelude = "") {
    return zo::server::test::RunZoAdmin(args, prelude);
}

class ZoAdmin : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zo_admin_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        db_ = (dir_ / "a.db").string();
        if (OnPostgres()) {
            static int n = 0;
            pgName_ = "admin_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
            zo::test::PgCluster::Get().CreateDatabase(pgName_);
            db_ = zo::test::PgCluster::Get().Uri(pgName_);
        }
        pw_ = (dir_ / "pw").string();
        std::ofstream(pw_) << "a-long-password\n";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        if (!pgName_.empty()) zo::test::PgCluster::Get().DropDatabase(pgName_);
    }
    std::int64_t Scalar(const std::string& db, const std::string& sql) {
        auto d = zo::server::OpenDatabase(db, false);
        zo::server::Stmt st = d->Prepare(sql);
        st.Step();
        return st.Int(0);
    }
    std::string Db() const { return " --db '" + db_ + "'"; }
    std::string Pw() const { return " --password-file '" + pw_ + "'"; }

    std::filesystem::path dir_;
    std::string db_, pw_, pgName_;
};

TEST_F(ZoAdmin, SubcommandsAndQuery) {
    ASSERT_EQ(Admin("init --demo" + Db()).Status, 0);
    if (!OnPostgres()) {
        struct stat st {};
        ASSERT_EQ(::stat(db_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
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
    Outcome bad = Admin("query" + Db() + " --login clerk --password-file '" +
                        (dir_ / "bad").string() + "' TProdColorBean GetList");
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Out.find("用户名或密码错误"), std::string::npos) << bad.Out;
    EXPECT_EQ(bad.Out.find("wrong-password"), std::string::npos) << "a password is never echoed";
    EXPECT_NE(Admin("grant clerk Priv_Nonsense" + Db()).Status, 0);
    for (const char* id : {"x", "7x", "99999999999"}) {
        Outcome o = Admin(q + " TSatBean GetUnitSat --id " + id);
        EXPECT_EQ(o.Status, 2) << id;
        EXPECT_NE(o.Out.find("选项 --id 需要"), std::string::npos) << o.Out;
    }
    EXPECT_EQ(Admin(q + " TSatBean GetNothing").Status, 2);
    // Every query ended its session, the refused ones included.
    EXPECT_EQ(Scalar(db_, "SELECT COUNT(*) FROM SYS_SESSION WHERE ENDED = 0"), 0);
}

// query calls every read of the method table that takes ids or a condition, with nothing kept
// by hand in zo-admin; what it cannot call is a usage error, before anyone logs in.
TEST_F(ZoAdmin, QueryCallsEveryReadOfTheMethodTable) {
    ASSERT_EQ(Admin("init --demo" + Db()).Status, 0);
    ASSERT_EQ(Admin("user add clerk" + Db() + Pw()).Status, 0);
    ASSERT_EQ(Admin("grant clerk --all" + Db()).Status, 0);
    const std::string q = "query" + Db() + " --login clerk" + Pw() + " ";
    int reads = 0;
    for (const auto& m : zo::remote::AllMethods()) {
        if (!m.Method.starts_with("Get") || m.Class == zo::ISysBean::ClassName) continue;
        SCOPED_TRACE(std::string(m.Class) + "." + std::string(m.Method));
        ++reads;
        Outcome o = Admin(q + std::string(m.Class) + " " + std::string(m.Method) + " --id 1");
        EXPECT_EQ(o.Status, 0) << o.Out;
        EXPECT_FALSE(o.Out.empty());
    }
    EXPECT_GE(reads, 14);
    const struct {
        const char* Args;
        const char* Says;
    } refused[] = {
        {"TProdColorBean Save", "bean 类 TProdColorBean 没有 zo-admin 能调用的方法 Save"},
        {"TSysBean GetParameter", "bean 类 TSysBean 没有 zo-admin 能调用的方法 GetParameter"},
        {"TNoSuchBean GetList", "未知的 bean 类 TNoSuchBean"},
    };
    // With a wrong password: the usage is what is refused, so no login was tried.
    std::ofstream((dir_ / "bad").string()) << "wrong-password\n";
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Args);
        Outcome o = Admin("query" + Db() + " --login clerk --password-file '" +
                          (dir_ / "bad").string() + "' " + c.Args);
        EXPECT_EQ(o.Status, 2);
        EXPECT_NE(o.Out.find(c.Says), std::string::npos) << o.Out;
    }
}

// Every row of a one-machine file arrives with its id and row version; ids go on after the
// highest one; a target that holds anything is refused.
TEST_F(ZoAdmin, CopyMovesEveryRowOntoAnEmptyDatabase) {
    const std::string file = (dir_ / "one.db").string();
    const std::string target = OnPostgres() ? db_ : (dir_ / "target.db").string();
    ASSERT_EQ(Admin("init --demo --db '" + file + "'").Status, 0);
    ASSERT_EQ(Admin("user add clerk --db '" + file + "'" + Pw()).Status, 0);
    ASSERT_EQ(Admin("grant clerk --all --db '" + file + "'").Status, 0);
    {
        auto d = zo::server::OpenDatabase(file, false);
        d->Exec(
            "UPDATE PROD_COLOR SET ROW_VERSION = 7, COLOR_NAME = '藏青 ''深''' WHERE COLOR_NUM = "
            "'NV'");
        d->Exec(
            "DELETE FROM PROD_COLOR WHERE COLOR_ID = 12");  // a gap: the copy keeps ids, not counts
        // More rows than one batch of a store that writes many at once, and texts that mean
        // something in an array literal.
        d->Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4500) "
            "INSERT INTO PROD_COLOR(COLOR_ID, COLOR_NUM, COLOR_NAME, RGB_VAL) SELECT 1000 + i, "
            "'Z' || i, '色' || i, i - 2000 FROM n");
        d->Exec(
            "UPDATE PROD_COLOR SET COLOR_NAME = '引号\"{花,括号}\\反斜杠' WHERE COLOR_NUM = 'Z7'");
        d->Exec("UPDATE PROD_COLOR SET COLOR_NAME = 'NULL' WHERE COLOR_NUM = 'Z8'");
    }
    Outcome copy = Admin("copy --from '" + file + "' --to '" + target + "'");
    ASSERT_EQ(copy.Status, 0) << copy.Out;

    auto from = zo::server::OpenDatabase(file, false);
    auto to = zo::server::OpenDatabase(target, false);
    for (const char* t :
         {"SYS_CODE", "SYS_PARAM", "PROD_COLOR", "PROD_SPEC", "SPEC_SCP", "SAT_DTL", "SYS_UNIT",
          "SYS_PRSNL", "PB_CTRL", "UOM_CT", "SYS_USER", "SYS_USER_PRIV"}) {
        SCOPED_TRACE(t);
        auto dump = [&](zo::server::Database& d) {
            std::vector<std::string> cols = d.Columns(t);
            std::string list;
            for (const auto& c : cols) list += (list.empty() ? "" : ", ") + c;
            zo::server::Stmt st = d.Prepare("SELECT " + list + " FROM " + t + " ORDER BY " + list);
            std::vector<std::string> rows;
            while (st.Step()) {
                std::string r;
                for (size_t i = 0; i < cols.size(); ++i)
                    r += st.IsNull(int(i)) ? "<null>|" : st.Text(int(i)) + "|";
                rows.push_back(r);
            }
            return rows;
        };
        auto a = dump(*from), b = dump(*to);
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, b);
    }
    // The copied login works on the target, and new rows get ids past the copied ones.
    Outcome q = Admin("query --db '" + target + "' --login clerk" + Pw() +
                      " TProdColorBean GetList --where COLOR_NUM,S,=,NV");
    ASSERT_EQ(q.Status, 0) << q.Out;
    EXPECT_NE(q.Out.find("ROW_VERSION=\"7\""), std::string::npos) << q.Out;
    to->Exec("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME) VALUES('ZZ', '新')");
    EXPECT_EQ(Scalar(target, "SELECT COLOR_ID FROM PROD_COLOR WHERE COLOR_NUM = 'ZZ'"), 5501);

    Outcome again = Admin("copy --from '" + file + "' --to '" + target + "'");
    EXPECT_EQ(again.Status, 1);
    EXPECT_NE(again.Out.find("不是空的"), std::string::npos) << again.Out;
    EXPECT_EQ(Scalar(target, "SELECT COUNT(*) FROM PROD_COLOR"),
              Scalar(file, "SELECT COUNT(*) FROM PROD_COLOR") + 1);
}

// The password of a database URI never appears in what zo-admin prints.
TEST_F(ZoAdmin, ThePasswordOfADatabaseUriIsNeverPrinted) {
    Outcome o = Admin("init --db 'postgresql://zo:s3cret-pw@127.0.0.1:1/none?connect_timeout=2'");
    EXPECT_EQ(o.Status, 1);
    EXPECT_NE(o.Out.find("postgresql://zo:***@127.0.0.1:1/none"), std::string::npos) << o.Out;
    EXPECT_EQ(o.Out.find("s3cret-pw"), std::string::npos) << o.Out;
}

// The list of a bean class written as a spreadsheet: the conditions narrow it, the labels title
// it, codes stay texts; the usage is checked before anyone logs in.
TEST_F(ZoAdmin, ExportWritesTheNarrowedListTitledByLabels) {
    ASSERT_EQ(Admin("init --demo" + Db()).Status, 0);
    ASSERT_EQ(Admin("user add clerk" + Db() + Pw()).Status, 0);
    ASSERT_EQ(Admin("grant clerk Priv_ViewProdColor" + Db()).Status, 0);
    const std::string e = "export" + Db() + " --login clerk" + Pw() + " TProdColorBean";
    const std::string csv = (dir_ / "colors.csv").string(), xlsx = (dir_ / "colors.xlsx").string();
    Outcome o = Admin(e + " --csv '" + csv + "' --where COLOR_NAME,S,LK,青");
    ASSERT_EQ(o.Status, 0) << o.Out;
    std::ifstream f(csv, std::ios::binary);
    std::string header, row;
    std::getline(f, header);
    // The grid's columns titled by their labels: no ids, numbers as numbers.
    std::string titles = "\xEF\xBB\xBF";
    for (const std::string& l : ListLabels(zo::Fields::ProdColor, "prod_color_browse"))
        titles += (titles.size() > 3 ? "," : "") + l;
    EXPECT_EQ(header, titles + "\r");
    EXPECT_EQ(header.rfind("\xEF\xBB\xBF颜色编号,颜色名称,颜色值", 0), 0u) << header;
    int rows = 0;
    while (std::getline(f, row)) {
        ++rows;
        EXPECT_EQ(row.rfind("NV,", 0), 0u) << row;
    }
    EXPECT_EQ(rows, 1);
    o = Admin(e + " --xlsx '" + xlsx + "'");
    ASSERT_EQ(o.Status, 0) << o.Out;
    std::ifstream x(xlsx, std::ios::binary);
    char magic[2] = {};
    x.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK");
    EXPECT_EQ(Admin(e).Status, 2) << "one of --xlsx / --csv";
    EXPECT_EQ(Admin(e + " --csv a --xlsx b").Status, 2);
    EXPECT_EQ(Admin("export" + Db() + " --login clerk" + Pw() + " TNoBean --csv x").Status, 2);
    EXPECT_EQ(
        Admin("export" + Db() + " --login clerk" + Pw() + " TProdSortBean --csv '" + csv + "'")
            .Status,
        1)
        << "a privilege not granted";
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
    // Damaged and newer files are SQLite files, whichever store the suite runs on.
    const std::string file = (dir_ / "a.db").string();
    if (file != db_) {
        ASSERT_EQ(Admin("init --db '" + file + "'").Status, 0);
    }
    const std::string noise = (dir_ / "noise.db").string(), newer = (dir_ / "newer.db").string();
    {
        std::ofstream f(noise, std::ios::binary);
        for (int i = 0; i < 3000; ++i) f.put(char((i * 7919 + 13) % 251));
    }
    std::filesystem::copy_file(file, newer);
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
        {"a file that is not a database",
         "query --db '" + noise + "' --login x" + Pw() + " TProdColorBean GetList",
         "不是本程序的数据库"},
        {"a database of a newer schema",
         "query --db '" + newer + "' --login x" + Pw() + " TProdColorBean GetList",
         "结构版本是 999"},
        {"a folder as password file",
         "user add clerk --password-file '" + dir_.string() + "'" + Db(), "文件夹"},
        {"an empty password file",
         "user add clerk --password-file '" + (dir_ / "empty").string() + "'" + Db(), "空"},
        {"a password that is not UTF-8",
         "user add clerk --password-file '" + (dir_ / "latin1").string() + "'" + Db(), "UTF-8"},
        {"a login that is not UTF-8", "user add \"$(printf 'caf\\351')\"" + Pw() + Db(),
         "登录名不是有效的 UTF-8"},
        {"a parameter value that is not UTF-8", "param set SysParam_X \"$(printf '\\377')\"" + Db(),
         "参数值"},
    };
    const std::string before = Bytes(file), noiseBefore = Bytes(noise), newerBefore = Bytes(newer);
    const std::int64_t usersBefore = Scalar(db_, "SELECT COUNT(*) FROM SYS_USER");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The full disk is a file size limit; writing beyond it fails instead of killing.
        Outcome o = Admin(c.Args, std::string(c.Name) == "init on a full disk"
                                      ? "trap '' XFSZ; ulimit -f 64; "
                                      : "");
        EXPECT_EQ(o.Status, 1) << o.Out;
        EXPECT_NE(o.Out.find(c.Mentions), std::string::npos) << o.Out;
        EXPECT_EQ(o.Out.find("exec:"), std::string::npos) << o.Out;
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(full + suffix));
    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(Scalar(db_, "SELECT COUNT(*) FROM SYS_USER"), usersBefore);
    EXPECT_EQ(Bytes(noise), noiseBefore);
    EXPECT_EQ(Bytes(newer), newerBefore);
    Outcome usage = Admin("");
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(usage.Out.back(), '\n');
}

// The user commands on sessions opened as zo-server would open them (each from an address):
// listed one line each, ended by disable, revoke and passwd, and the delay of failed logins
// shown and lifted.
TEST_F(ZoAdmin, UserCommandsShowAndEndSessions) {
    ASSERT_EQ(Admin("init --demo" + Db()).Status, 0);
    for (const char* u : {"clerk", "boss"}) {
        ASSERT_EQ(Admin(std::string("user add ") + u + Db() + Pw()).Status, 0);
        ASSERT_EQ(Admin(std::string("grant ") + u + " --all" + Db()).Status, 0);
    }
    // Failed logins are stamped ten minutes ahead, so that the delay they leave is still there
    // when zo-admin looks, however slow the machine.
    const std::int64_t ahead = std::int64_t(std::time(nullptr)) + 600;
    auto login = [&](const std::string& user, const std::string& password,
                     const std::string& address, bool future = false) {
        auto server = zo::server::BeanServer::Open(db_);
        server->SetCallContext({address, ""});
        if (future) server->SetClock([ahead] { return ahead; });
        auto sys = zo::ZoCast<zo::ISysBean>(server->CreateObject(zo::ISysBean::ClassName));
        std::string s, e;
        std::int32_t unit = 0;
        return sys->Login(user, password, s, unit, e) ? s : std::string();
    };
    ASSERT_FALSE(login("clerk", "a-long-password", "10.0.0.7").empty());
    ASSERT_FALSE(login("clerk", "a-long-password", "10.0.0.8").empty());
    ASSERT_FALSE(login("boss", "a-long-password", "10.0.0.9").empty());

    Outcome sessions = Admin("user sessions clerk" + Db());
    ASSERT_EQ(sessions.Status, 0) << sessions.Out;
    EXPECT_EQ(std::count(sessions.Out.begin(), sessions.Out.end(), '\n'), 2) << sessions.Out;
    EXPECT_NE(sessions.Out.find("10.0.0.7\t开始 "), std::string::npos) << sessions.Out;
    EXPECT_NE(sessions.Out.find("10.0.0.8\t开始 "), std::string::npos) << sessions.Out;
    for (int i = 0; i < 5; ++i) login("boss", "wrong-password", "10.0.0.9", true);
    EXPECT_TRUE(login("boss", "a-long-password", "10.0.0.9", true).empty()) << "delayed";
    Outcome list = Admin("user list" + Db());
    ASSERT_EQ(list.Status, 0) << list.Out;
    EXPECT_NE(list.Out.find("clerk\t启用\tHQ\t18\t2\t无\n"), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find("boss\t启用\tHQ\t18\t1\t等待 10 分"), std::string::npos) << list.Out;
    Outcome unlock = Admin("user unlock boss" + Db());
    ASSERT_EQ(unlock.Status, 0) << unlock.Out;
    EXPECT_FALSE(login("boss", "a-long-password", "10.0.0.9", true).empty()) << "lifted";
    // Guesses at many accounts from one address delay the address; its lift is the address's.
    for (int i = 0; i < zo::server::LoginThrottle::kAddressFreeFailures; ++i)
        login("ghost" + std::to_string(i), "wrong-password", "10.0.0.5", true);
    EXPECT_TRUE(login("boss", "a-long-password", "10.0.0.5", true).empty()) << "delayed";
    const struct {
        const char* Args;
        const char* Says;
    } lifts[] = {
        {"user unlock --address 10.0.0.5", "已解除地址“10.0.0.5”的登录等待。\n"},
        {"user unlock --address 10.0.0.5", "地址“10.0.0.5”没有登录失败的记录。\n"},
    };
    for (const auto& c : lifts) {
        Outcome o = Admin(c.Args + Db());
        ASSERT_EQ(o.Status, 0) << o.Out;
        EXPECT_EQ(o.Out, c.Says);
    }
    {
        const std::string s = login("boss", "a-long-password", "10.0.0.5", true);
        EXPECT_FALSE(s.empty()) << "lifted";
        // Its session goes again, so that the counts below are the ones at 10.0.0.9.
        auto server = zo::server::BeanServer::Open(db_);
        server->SetCallContext({"10.0.0.5", ""});
        server->SetClock([ahead] { return ahead; });
        std::string e;
        zo::ZoCast<zo::ISysBean>(server->CreateObject(zo::ISysBean::ClassName))->Logout(s, e);
    }

    const struct {
        const char* Args;
        const char* Says;
        const char* User;
    } ends[] = {
        {"user disable clerk", "已停用用户“clerk”，结束了 2 个会话。\n", "clerk"},
        {"revoke boss Priv_ViewSat Priv_ModifySat", "已收回用户“boss”的权限，结束了 2 个会话。\n",
         "boss"},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.Args);
        Outcome o = Admin(c.Args + Db());
        ASSERT_EQ(o.Status, 0) << o.Out;
        EXPECT_EQ(o.Out, c.Says);
        EXPECT_EQ(Admin(std::string("user sessions ") + c.User + Db()).Out, "");
    }
    EXPECT_TRUE(login("clerk", "a-long-password", "10.0.0.7").empty()) << "disabled";
    ASSERT_EQ(Admin("user enable clerk" + Db()).Status, 0);
    ASSERT_FALSE(login("clerk", "a-long-password", "10.0.0.7").empty());
    std::ofstream((dir_ / "new").string()) << "another-long-password\n";
    Outcome passwd =
        Admin("user passwd clerk --password-file '" + (dir_ / "new").string() + "'" + Db());
    ASSERT_EQ(passwd.Status, 0) << passwd.Out;
    EXPECT_EQ(passwd.Out, "已更改用户“clerk”的密码，结束了 1 个会话。\n");
    EXPECT_TRUE(login("clerk", "a-long-password", "10.0.0.7").empty());
    EXPECT_FALSE(login("clerk", "another-long-password", "10.0.0.7").empty());
    Outcome end = Admin("user end-sessions clerk" + Db());
    EXPECT_EQ(end.Out, "已结束用户“clerk”的 1 个会话。\n");
    EXPECT_EQ(Scalar(db_, "SELECT COUNT(*) FROM SYS_USER_PRIV WHERE PRIV_NAME = 'Priv_ViewSat'"),
              1);

    const struct {
        const char* Args;
        int Status;
        const char* Says;
    } bad[] = {
        {"user frob clerk", 2, "命令应为 user (add"},
        {"user sessions", 2, "命令应为 user sessions LOGIN"},
        {"user disable clerk boss", 2, "命令应为 user (disable | enable) LOGIN"},
        {"user passwd clerk", 2, "缺少选项 --password-file"},
        {"revoke clerk", 2, "revoke 需要权限 PRIV 或 --all"},
        {"revoke clerk Priv_Nonsense", 1, "未知的权限“Priv_Nonsense”"},
        {"user unlock ghost", 1, "用户“ghost”不存在"},
        {"user unlock", 2, "命令应为 user unlock LOGIN"},
        {"user unlock clerk --address 10.0.0.5", 2, "命令应为 user unlock --address ADDR"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Args);
        Outcome o = Admin(c.Args + Db());
        EXPECT_EQ(o.Status, c.Status) << o.Out;
        EXPECT_NE(o.Out.find(c.Says), std::string::npos) << o.Out;
    }
}

}  // namespace
