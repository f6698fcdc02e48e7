// Saves that really run at the same time, each client on its own connection and thread: of two
// saves of one row exactly one is stored and the other is refused as a conflict with nothing
// written; new rows saved at once all get ids of their own.
#include "server_fixture.h"

#include "server/schema.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <thread>

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;

// Gives the first column of the first row as an integer. The result of Step is not looked at, so
// it suits queries that always return a row, such as COUNT(*).
std::int64_t Scalar(Client& c, const std::string& sql) {
    Stmt st = c.Server().Db().Prepare(sql);
    st.Step();
    return st.Int(0);
}

TEST_F(ServerTest, OfTwoSimultaneousSavesOfOneRowExactlyOneWins) {
    Client a = Admin(), b = Admin();
    // Which save wins is up to timing, so the race is run eight times. Both clients reload at the
    // start of a round and so hold the same row version, the one left by the last winner.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        TZoClientDataSet da, db;
        a.List<IProdColorBean>(da);
        b.List<IProdColorBean>(db);
        const std::string nameA = "甲" + std::to_string(round),
                          nameB = "乙" + std::to_string(round);
        ASSERT_TRUE(da.Locate("COLOR_NUM", {Value("BK")}));
        da.Edit();
        da.FieldByName("COLOR_NAME").SetAsString(nameA);
        da.Post();
        // b's delta also carries a new row, which must not land when b loses.
        ASSERT_TRUE(db.Locate("COLOR_NUM", {Value("BK")}));
        db.Edit();
        db.FieldByName("COLOR_NAME").SetAsString(nameB);
        db.Post();
        // The number carries the round (R0, R1 and so on), so a row stored when b won earlier
        // neither clashes with this one nor is counted for it.
        db.Append();
        db.FieldByName("COLOR_NUM").SetAsString("R" + std::to_string(round));
        db.FieldByName("COLOR_NAME").SetAsString("新色");
        db.FieldByName("RGB_VAL").SetAsInteger(1);
        db.Post();

        // Neither thread goes on to its save until both have arrived, so the time taken to start a
        // thread doesn't put the saves one after the other.
        std::latch start(2);
        bool okA = false, okB = false;
        std::string eA, eB;
        std::thread ta([&] {
            start.arrive_and_wait();
            okA = a.Save<IProdColorBean>(da, eA);
        });
        std::thread tb([&] {
            start.arrive_and_wait();
            okB = b.Save<IProdColorBean>(db, eB);
        });
        // Both threads are joined before any ASSERT, which returns from the test on failure;
        // destroying a thread that is still joinable would end the process.
        ta.join();
        tb.join();
        // Fails if both saves were stored and also if both were refused. The checks below need a
        // single loser, so the test stops here.
        ASSERT_NE(okA, okB) << eA << " / " << eB;
        const std::string& lost = okA ? eB : eA;
        EXPECT_THAT(lost, HasSubstr("颜色“BK”已被其他用户修改或删除"));
        Stmt st = a.Server().Db().Prepare(
            "SELECT COLOR_NAME, ROW_VERSION FROM PROD_COLOR WHERE COLOR_NUM = 'BK'");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.Text(0), okA ? nameA : nameB);
        // The version grows by one per round, for the winner only: 2 after round 0, 9 after round
        // 7. A losing save that still touched the row would show up here.
        EXPECT_EQ(st.Int(1), round + 2);
        EXPECT_EQ(Scalar(a, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'R" +
                                std::to_string(round) + "'"),
                  okB ? 1 : 0);
    }
}

// Every save appends to one history chain: many saves overlapping all the time still all land,
// none refused as busy after its retries.
struct Overlap {
    const char* Name;
    int Clients, Saves, Rows;
};

class OverlappingSaves : public ServerTest, public ::testing::WithParamInterface<Overlap> {};

TEST_P(OverlappingSaves, NewRowsSavedAtOnceGetIdsOfTheirOwn) {
    const int kClients = GetParam().Clients, kSaves = GetParam().Saves, kRows = GetParam().Rows;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<Client>(path_, "admin", kAdminPassword));
    const std::int64_t before = Scalar(*clients[0], "SELECT COUNT(*) FROM PROD_COLOR");
    std::latch start(kClients);
    std::vector<std::string> errors(kClients);
    std::vector<std::set<std::int64_t>> ids(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            Client& c = *clients[size_t(i)];
            start.arrive_and_wait();
            for (int s = 0; s < kSaves && errors[size_t(i)].empty(); ++s) {
                TZoClientDataSet ds;
                std::string d, e;
                if (!c.Bean<IProdColorBean>()->GetList(c.S, Cond({{"COLOR_NUM", "S", "=", "-"}}), d,
                                                       e)) {
                    errors[size_t(i)] = e;
                    return;
                }
                ds.SetXMLData(ZoUnpack(d));
                for (int r = 0; r < kRows; ++r) {
                    ds.Append();
                    // Six characters at most: C, then client, save and row.
                    ds.FieldByName("COLOR_NUM")
                        .SetAsString("C" + std::to_string(i * 1000 + s * 10 + r));
                    ds.FieldByName("COLOR_NAME").SetAsString("并发");
                    ds.FieldByName("RGB_VAL").SetAsInteger(r);
                    ds.Post();
                }
                if (!c.Save<IProdColorBean>(ds, e)) {
                    errors[size_t(i)] = e;
                    return;
                }
                int f = ds.FieldByName("COLOR_ID").Index();
                for (int r = 0; r < ds.RecordCount(); ++r)
                    ids[size_t(i)].insert(ds.ValueAt(r, f).AsInteger());
            }
        });
    for (auto& t : threads) t.join();
    std::set<std::int64_t> all;
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(errors[size_t(i)], "");
        EXPECT_EQ(ids[size_t(i)].size(), size_t(kSaves * kRows));
        all.insert(ids[size_t(i)].begin(), ids[size_t(i)].end());
    }
    EXPECT_EQ(all.size(), size_t(kClients * kSaves * kRows));
    EXPECT_EQ(Scalar(*clients[0], "SELECT COUNT(*) FROM PROD_COLOR"),
              before + kClients * kSaves * kRows);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OverlappingSaves,
                         ::testing::Values(Overlap{"FewSavesOfFiveRows", 4, 10, 5},
                                           Overlap{"ManyClientsOneRowEach", 16, 20, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A connection the database server dropped (a restart, an administrator) is made again by the
// next call that is not inside a transaction.
// A save that starts while another is under way waits for it instead of running beside it and
// being run again: both append to the one history chain, so overlapping saves would always
// conflict on PostgreSQL (and fail as busy under load once their retries ran out).
TEST_F(ServerTest, ASaveStartedDuringAnotherWaitsItsTurnAndRunsOnce) {
    if (!OnPostgres() || OnRemote()) GTEST_SKIP() << "PostgreSQL in process";
    Client a(path_, "admin", kAdminPassword), b(path_, "admin", kAdminPassword);
    auto oneColor = [](Client& c, const std::string& num, std::string& e) {
        TZoClientDataSet ds;
        std::string d;
        if (!c.Bean<IProdColorBean>()->GetList(c.S, Cond({{"COLOR_NUM", "S", "=", "-"}}), d, e))
            return false;
        ds.SetXMLData(ZoUnpack(d));
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString(num);
        ds.FieldByName("COLOR_NAME").SetAsString("轮流");
        ds.FieldByName("RGB_VAL").SetAsInteger(0);
        ds.Post();
        return c.Save<IProdColorBean>(ds, e);
    };
    int aBegins = 0;
    bool started = false;
    std::thread tb;
    std::atomic<bool> bDone{false};
    std::string eb;
    bool okB = false;
    a.Server().Db().Trace([&](const std::string& sql) {
        if (sql.rfind("BEGIN", 0) == 0) ++aBegins;
        if (started || sql.find("SYS_HISTORY_HEAD") == std::string::npos) return;
        started = true;
        // b saves while a is inside its transaction; a goes on once b is done or after a while.
        tb = std::thread([&] {
            okB = oneColor(b, "TB", eb);
            bDone = true;
        });
        for (int i = 0; i < 100 && !bDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    std::string ea;
    const bool okA = oneColor(a, "TA", ea);
    a.Server().Db().Trace(nullptr);
    if (tb.joinable()) tb.join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(okA) << ea;
    EXPECT_TRUE(okB) << eb;
    EXPECT_EQ(aBegins, 1) << "the first save was run again";
    EXPECT_EQ(Scalar(a, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM IN ('TA', 'TB')"), 2);
}

// A connection the database server dropped (a restart, an administrator) is made again by the
// next call that is not inside a transaction.
TEST_F(ServerTest, ADroppedConnectionIsMadeAgain) {
    // The backend functions used below exist only in PostgreSQL.
    if (!OnPostgres()) GTEST_SKIP() << "a PostgreSQL connection";
    // The second client is there to end the first one's connection from outside.
    Client c = Admin(), other = Admin();
    TZoClientDataSet ds;
    c.List<IProdColorBean>(ds);
    const std::int64_t pid = Scalar(c, "SELECT pg_backend_pid()");
    Stmt kill = other.Server().Db().Prepare("SELECT pg_terminate_backend(?)");
    kill.Bind(1, pid);
    ASSERT_TRUE(kill.Step());
    // pg_terminate_backend only sends the signal and may return before the process is gone; the
    // pause lets the connection really drop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TZoClientDataSet again;
    c.List<IProdColorBean>(again);
    EXPECT_EQ(again.RecordCount(), ds.RecordCount());
    // A different backend process proves that the list came over a new connection and not over the
    // old one having survived.
    EXPECT_NE(Scalar(c, "SELECT pg_backend_pid()"), pid);
}

}  // namespace
}  // namespace zo::server::test

namespace zo::server::test {
namespace {

// Servers started at the same moment on a database no one has set up: the first migrates, the
// others wait for it and then start on the schema it made.
TEST_F(ServerTest, FirstMigrationsAtOnceRunOneAfterTheOther) {
    if (OnRemote()) GTEST_SKIP() << "opens the database in process";
    std::string target;
    std::string pgName;
    if (OnPostgres()) {
        pgName = pgName_ + "_new";
        zo::test::PgCluster::Get().CreateDatabase(pgName);
        target = zo::test::PgCluster::Get().Uri(pgName);
    } else {
        target = path_ + ".new";
        std::filesystem::remove(target);
        // Made empty, as zo-admin would before migrating.
        Database::Open(target, true);
    }
    constexpr int kServers = 4;
    std::latch start(kServers);
    std::vector<std::string> failures(kServers);
    std::vector<std::thread> servers;
    for (int i = 0; i < kServers; ++i)
        servers.emplace_back([&, i] {
            try {
                auto db = Database::Open(target, false);
                start.arrive_and_wait();
                MigrateSchema(*db);
            } catch (const std::exception& e) {
                failures[size_t(i)] = FailureMessage(e);
            }
        });
    for (auto& t : servers) t.join();
    for (int i = 0; i < kServers; ++i) EXPECT_EQ(failures[size_t(i)], "") << i;
    EXPECT_EQ(Database::Open(target, false)->SchemaVersion(), LatestSchemaVersion());
    if (!pgName.empty()) zo::test::PgCluster::Get().DropDatabase(pgName);
    else
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(target + suffix);
}

}  // namespace
}  // namespace zo::server::test
