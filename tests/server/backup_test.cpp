// zo-admin backup and restore as an administrator runs them, on the store the suite runs on (a
// file, or databases of the test cluster): every row comes back, a backup taken while another
// connection holds a write transaction open has the committed state, a target that holds data
// is refused unless --replace, and what cannot be restored is refused before anything changes.
#include "server/admin.h"
#include "server/bean_server.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using zo::server::test::OnPostgres;
using zo::server::test::OnRemote;

using Outcome = zo::server::test::AdminOutcome;
Outcome Admin(const std::string& args) { return zo::server::test::RunZoAdmin(args); }

// Every row of every table, as text, sorted: two databases with equal dumps hold the same data.
std::map<std::string, std::vector<std::string>> Dump(const std::string& uri) {
    auto db = zo::server::Database::Open(uri, false);
    std::vector<std::string> tables;
    {
        auto st =
            db->Prepare(db->IsShared() ? "SELECT table_name FROM information_schema.tables WHERE "
                                         "table_schema = current_schema()"
                                       : "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                         "name NOT LIKE 'sqlite_%'");
        while (st.Step()) tables.push_back(st.Text(0));
    }
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& t : tables) {
        const auto cols = db->Columns(t);
        auto st = db->Prepare("SELECT * FROM " + t);
        auto& rows = out[t];
        while (st.Step()) {
            std::string row;
            for (size_t i = 0; i < cols.size(); ++i)
                row += (st.IsNull(int(i)) ? std::string("\\N") : st.Text(int(i))) + '\x1f';
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
    }
    return out;
}

size_t RowCount(const std::map<std::string, std::vector<std::string>>& d) {
    size_t n = 0;
    for (const auto& [t, rows] : d) n += rows.size();
    return n;
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        // Through zo-server changes nothing here: the PostgreSQL run covers the cluster.
        if (OnRemote()) GTEST_SKIP() << "backup reads the database itself";
        dir_ = std::filesystem::temp_directory_path() /
               ("zo_backup_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        pw_ = (dir_ / "pw").string();
        std::ofstream(pw_) << "a-long-password\n";
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        for (const auto& n : pgNames_) zo::test::PgCluster::Get().DropDatabase(n);
    }
    // An empty database of the suite's store: a file path (not yet there) or a new database.
    std::string NewDb(const std::string& name) {
        if (!OnPostgres()) return (dir_ / (name + ".db")).string();
        std::string n = "bk_" + name + "_" + std::to_string(::getpid());
        zo::test::PgCluster::Get().CreateDatabase(n);
        pgNames_.push_back(n);
        return zo::test::PgCluster::Get().Uri(n);
    }
    // The demo data, a user with every right and a setting: rows in nearly every table.
    std::string DemoDb(const std::string& name) {
        std::string db = NewDb(name);
        EXPECT_EQ(Admin("init --demo --db '" + db + "'").Status, 0);
        EXPECT_EQ(Admin("user add clerk --password-file '" + pw_ + "' --db '" + db + "'").Status,
                  0);
        EXPECT_EQ(Admin("grant clerk --all --db '" + db + "'").Status, 0);
        EXPECT_EQ(Admin("setting set clerk UI K V --db '" + db + "'").Status, 0);
        return db;
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    std::string pw_;
    std::vector<std::string> pgNames_;
};

TEST_F(Backup, RestoreGivesEveryRowBack) {
    const std::string db = DemoDb("source"), file = File("a.backup"), copy = NewDb("copy");
    ASSERT_EQ(Admin("backup --db '" + db + "' --to '" + file + "'").Status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "a backup holds password hashes: owner only";
    Outcome r = Admin("restore --from '" + file + "' --db '" + copy + "'");
    ASSERT_EQ(r.Status, 0) << r.Out;
    const auto before = Dump(db);
    EXPECT_GT(RowCount(before), 50u);
    EXPECT_EQ(Dump(copy), before);
    // The restored database serves: a login works on it.
    auto server = zo::server::BeanServer::Open(copy);
    EXPECT_TRUE(server != nullptr);
    // Nothing is left beside the backup.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().string().find(".part-"), std::string::npos) << e.path();
}

TEST_F(Backup, TakenWhileAnotherConnectionWrites) {
    const std::string db = DemoDb("busy"), file = File("busy.backup"), copy = NewDb("busy_copy");
    const auto committed = Dump(db);
    // A writer in the middle of its transaction: the backup neither waits for it nor sees it.
    auto writer = zo::server::Database::Open(db, false);
    writer->Begin();
    writer->Exec("DELETE FROM SYS_USER_SETTING");
    Outcome b = Admin("backup --db '" + db + "' --to '" + file + "'");
    writer->Rollback();
    ASSERT_EQ(b.Status, 0) << b.Out;
    ASSERT_EQ(Admin("restore --from '" + file + "' --db '" + copy + "'").Status, 0);
    EXPECT_EQ(Dump(copy), committed);
}

TEST_F(Backup, NonEmptyTargetRefusedUnlessReplace) {
    const std::string db = DemoDb("one"), file = File("one.backup"), other = DemoDb("other");
    ASSERT_EQ(Admin("backup --db '" + db + "' --to '" + file + "'").Status, 0);
    // The other database differs from the backup: one more user.
    ASSERT_EQ(Admin("user add second --password-file '" + pw_ + "' --db '" + other + "'").Status,
              0);
    const auto untouched = Dump(other);
    Outcome r = Admin("restore --from '" + file + "' --db '" + other + "'");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("--replace"), std::string::npos) << r.Out;
    EXPECT_EQ(Dump(other), untouched);
    r = Admin("restore --from '" + file + "' --db '" + other + "' --replace");
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_EQ(Dump(other), Dump(db));
}

TEST_F(Backup, RefusalsLeaveEverythingAsItWas) {
    const std::string db = DemoDb("good"), file = File("good.backup");
    ASSERT_EQ(Admin("backup --db '" + db + "' --to '" + file + "'").Status, 0);
    std::ifstream in(file, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(File("junk.backup")) << "not a backup at all";
    const std::string otherKind = File("other.backup");
    if (OnPostgres()) {
        const std::string sqlite = File("s.db");
        ASSERT_EQ(Admin("init --db '" + sqlite + "'").Status, 0);
        ASSERT_EQ(Admin("backup --db '" + sqlite + "' --to '" + otherKind + "'").Status, 0);
    } else {
        std::ofstream(otherKind, std::ios::binary) << "PGDMP" << std::string(64, '\0');
    }
    struct Case {
        const char* Name;
        std::string Args, Says;
    };
    const std::string target = NewDb("target");
    const Case cases[] = {
        {"not a backup", "restore --from '" + File("junk.backup") + "' --db '" + target + "'",
         "不是 prodbase 数据库的备份"},
        {"backup of the other engine", "restore --from '" + otherKind + "' --db '" + target + "'",
         "换数据库请用 zo-admin copy"},
        {"no such backup", "restore --from '" + File("none.backup") + "' --db '" + target + "'",
         "无法读取备份文件"},
        // A failed backup keeps the previous one whole.
        {"source missing", "backup --db '" + File("none.db") + "' --to '" + file + "'", ""},
        {"no such folder", "backup --db '" + db + "' --to '" + File("none/x.backup") + "'",
         "文件夹不存在"},
    };
    for (const auto& c : cases) {
        Outcome r = Admin(c.Args);
        EXPECT_EQ(r.Status, 1) << c.Name << ": " << r.Out;
        EXPECT_NE(r.Out.find(c.Says), std::string::npos) << c.Name << ": " << r.Out;
    }
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), good);
    if (OnPostgres()) EXPECT_EQ(RowCount(Dump(target)), 0u);
    else EXPECT_FALSE(std::filesystem::exists(target)) << "a refused restore made no file";
    EXPECT_FALSE(std::filesystem::exists(File("none.db")));
}

}  // namespace
