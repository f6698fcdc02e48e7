// What a server keeps in the database and nowhere else: sessions bound to the address that opened
// them and ending when idle or too old, the delays that failed logins put on accounts and
// addresses, the answers of saves sent with a request id, and the administration that ends
// sessions. Each "station" is a bean server of its own on the test's database (as one zo-server
// process would be), with the address its calls come from and a clock the test moves.
#include "server_fixture.h"

#include "server/engine.h"
#include "server/login_throttle.h"
#include "server/save_outcomes.h"
#include "server/schema.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* kInvalid = "会话无效或已过期，请重新登录。";
const char* kRefused = "用户名或密码错误。";

// The entities' columns the first schema created, as it shipped (a migration never changes).
constexpr std::pair<std::string_view, std::string_view> kFirstSchemaColumns[] = {
    {"PROD_COLOR", "COLOR_ID COLOR_NUM COLOR_NAME RGB_VAL"},
    {"PROD_SORT", "PROD_SORT_ID PROD_SORT_NUM DESCRIPTION PROD_PROP"},
    {"PROD_MTT", "MTT_TYPE_ID MTT_TYPE_NUM MTT_TYPE_NAME STATUS REMARKS"},
    {"PROD_MTT_DTL", "MTT_ID MTT_TYPE_ID MTT_NUM MTT_NAME STATUS REMARKS"},
    {"PROD_SPEC_TYPE", "SPEC_TYPE_ID SPEC_TYPE_NUM SPEC_TYPE_NAME"},
    {"PROD_SPEC", "SPEC_ID SPEC_TYPE_ID SPEC_NUM SPEC_NAME DESCRIPTION"},
    {"SPEC_SCP", "SPEC_SCP_ID SPEC_SCP_NAME SPEC_TYPE_ID DFLT_SPEC_ID"},
    {"SPEC_SCP_DTL", "SPEC_SCP_DTL_ID SPEC_SCP_ID SPEC_ID"},
    {"SAT", "SAT_ID SAT_NUM SAT_NAME SAT_TYPE TTL_QTY REMARKS"},
    {"SAT_DTL", "SAT_DTL_ID SAT_ID SPEC_ID SPEC_TYPE_ID QTY"},
    {"UOM_CT", "UOM_CT_ID FROM_UOM TO_UOM CV_RATE"},
    {"SYS_UNIT", "UNIT_ID UNIT_NUM UNIT_NAME UNIT_TYPE PARENT_UNIT_ID SAT_ID"},
    {"SYS_PRSNL", "PRSNL_ID PRSNL_NUM FULL_NAME PRSNL_TYPE UNIT_ID"},
    {"UB_CTRL", "UB_CTRL_ID UNIT_ID BRAND"},
    {"PB_CTRL", "PB_CTRL_ID PRSNL_ID BRAND"},
};

struct FakeClock {
    std::int64_t Now = std::int64_t(std::time(nullptr));
};

class Station {
public:
    Station(const std::string& path, const std::string& address, FakeClock& clock,
            std::vector<std::string>* log = nullptr)
        : server_(BeanServer::Open(path)) {
        server_->SetCallContext({address, ""});
        server_->SetClock([&clock] { return clock.Now; });
        if (log) server_->SetAuthLog([log](std::string_view l) { log->emplace_back(l); });
    }
    BeanServer& Server() { return *server_; }
    Database& Db() { return server_->Db(); }
    void SetRequestId(const std::string& address, const std::string& id) {
        server_->SetCallContext({address, id});
    }

    // The session id, or "" with the error in *error.
    std::string Login(const std::string& login, const std::string& password,
                      std::string* error = nullptr) {
        std::string s, e;
        std::int32_t unit = 0;
        if (!Sys()->Login(login, password, s, unit, e)) s.clear();
        if (error) *error = e;
        return s;
    }
    // Whether the session serves a call here.
    bool Serves(const std::string& session, std::string* error = nullptr) {
        bool granted = false;
        std::string e;
        const bool ok = Sys()->Authorized(session, "Priv_ViewSat", granted, e);
        if (error) *error = e;
        return ok;
    }
    ZoIntf<ISysBean> Sys() { return ZoCast<ISysBean>(server_->CreateObject(ISysBean::ClassName)); }
    template <class I>
    ZoIntf<I> Bean() {
        return ZoCast<I>(server_->CreateObject(I::ClassName));
    }

private:
    std::unique_ptr<BeanServer> server_;
};

std::int64_t Scalar(Database& db, const std::string& sql) {
    Stmt st = db.Prepare(sql);
    st.Step();
    return st.Int(0);
}

class StateTest : public ServerTest {
protected:
    void SetUp() override {
        if (OnRemote()) GTEST_SKIP() << "the server library in process; the PostgreSQL run has it";
        ServerTest::SetUp();
    }
    FakeClock clock_;
};

// A database of the schema before sessions had addresses: the upgrade keeps its sessions (they
// were opened in process, so they stay valid there) and counts its settings toward the cap.
TEST_F(StateTest, AnUpgradedDatabaseKeepsItsSessionsAndSettings) {
    std::string s;
    {
        Station old(path_, "", clock_);
        s = old.Login("viewer", kViewerPassword);
        ASSERT_FALSE(s.empty());
        std::string e;
        ASSERT_TRUE(old.Sys()->WriteSetting(s, "UI Style", "Hidden Spec Types", "ABC", e)) << e;
        // Back to what the first schema had.
        Database& db = old.Db();
        db.Exec("DROP TABLE SYS_HISTORY");
        db.Exec("DROP TABLE SYS_HISTORY_HEAD");
        db.Exec("DROP TABLE SYS_HISTORY_PURGE");
        db.Exec("DROP TABLE SYS_LOGIN_FAILURE");
        db.Exec("DROP TABLE SYS_SAVE_OUTCOME");
        db.Exec("DROP INDEX SYS_SESSION_USER");
        db.Exec("ALTER TABLE SYS_SESSION DROP COLUMN CLIENT_ADDR");
        db.Exec("ALTER TABLE SYS_SESSION DROP COLUMN LAST_SEEN");
        db.Exec("ALTER TABLE SYS_USER_SETTING DROP COLUMN BYTES");
        // And the entities' tables as the first schema made them: a field added later to a
        // field table (and by a migration) goes, a table added later goes.
        for (const Fields::Table& t : Fields::kAll) {
            const auto first =
                std::find_if(std::begin(kFirstSchemaColumns), std::end(kFirstSchemaColumns),
                             [&](const auto& c) { return c.first == t.Name; });
            if (first == std::end(kFirstSchemaColumns)) {
                db.Exec("DROP TABLE IF EXISTS " + std::string(t.Name));
                continue;
            }
            for (const Fields::Field& f : t.Fields)
                if (!f.Is(Fields::Lookup) &&
                    (" " + std::string(first->second) + " ")
                            .find(" " + std::string(f.Name) + " ") == std::string::npos)
                    db.Exec("ALTER TABLE " + std::string(t.Name) + " DROP COLUMN " +
                            std::string(f.Name));
        }
        db.SetSchemaVersion(1);
    }
    clock_.Now += 60;
    Station upgraded(path_, "", clock_);
    EXPECT_EQ(upgraded.Db().SchemaVersion(), LatestSchemaVersion());
    EXPECT_EQ(Scalar(upgraded.Db(),
                     "SELECT COUNT(*) FROM SYS_SESSION WHERE LAST_SEEN = CREATED_AT "
                     "AND CLIENT_ADDR = ''"),
              1);
    std::string e;
    EXPECT_TRUE(upgraded.Serves(s, &e)) << e;
    EXPECT_EQ(Scalar(upgraded.Db(), "SELECT SUM(BYTES) FROM SYS_USER_SETTING"),
              std::int64_t(std::string("UI StyleHidden Spec TypesABC").size()));
    Station elsewhere(path_, "10.0.0.1", clock_);
    EXPECT_FALSE(elsewhere.Serves(s)) << "an old session belongs to the process that opened it";
    EXPECT_FALSE(elsewhere.Login("viewer", kViewerPassword).empty());
}

TEST(SessionPolicy, ParametersThatAreNoPositiveNumberOfSecondsMeanTheDefault) {
    const struct {
        const char *Idle, *Lifetime;
        std::int64_t WantIdle, WantLifetime;
    } cases[] = {
        {"", "", 8 * 3600, 7 * 24 * 3600},          {"600", "3600", 600, 3600},
        {"0", "-5", 8 * 3600, 7 * 24 * 3600},       {"10m", " 60", 8 * 3600, 7 * 24 * 3600},
        {"99999999999999999999", "1", 8 * 3600, 1},
    };
    for (const auto& c : cases) {
        SessionPolicy p = SessionPolicy::FromTexts(c.Idle, c.Lifetime);
        EXPECT_EQ(p.IdleSeconds, c.WantIdle) << c.Idle;
        EXPECT_EQ(p.LifetimeSeconds, c.WantLifetime) << c.Lifetime;
    }
}

// A session serves any server on the database, also after a restart, but only calls from the
// address that opened it.
TEST_F(StateTest, ASessionServesEveryServerButOnlyItsOwnAddress) {
    std::vector<std::string> log;
    auto first = std::make_unique<Station>(path_, "127.0.0.1", clock_, &log);
    const std::string s = first->Login("viewer", kViewerPassword);
    ASSERT_FALSE(s.empty());
    Station second(path_, "127.0.0.1", clock_);
    EXPECT_TRUE(second.Serves(s)) << "a second server on the database";
    first = std::make_unique<Station>(path_, "127.0.0.1", clock_, &log);
    EXPECT_TRUE(first->Serves(s)) << "the server restarted";

    for (const char* other : {"127.0.0.2", "", "::1"}) {
        Station elsewhere(path_, other, clock_, &log);
        std::string e;
        EXPECT_FALSE(elsewhere.Serves(s, &e)) << other;
        EXPECT_EQ(e, kInvalid);
        EXPECT_FALSE(elsewhere.Sys()->Logout(s, e)) << "nor can another address end it";
    }
    EXPECT_TRUE(second.Serves(s)) << "refusals elsewhere leave it as it was";
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.back(), HasSubstr("会话不属于这个地址"));
    for (const auto& l : log) EXPECT_THAT(l, Not(HasSubstr(s))) << "a log holds no session id";
}

// Idle and absolute ends, with the parameters small and the clock moved: a session in use ends
// when its lifetime is over, an unused one after its idle time, a shortened lifetime at once.
TEST_F(StateTest, ASessionEndsWhenIdleOrAtTheEndOfItsLifetime) {
    struct Step {
        std::int64_t Advance;
        bool Serves;
    };
    const struct {
        const char* Name;
        std::vector<Step> Steps;
        const char* ShortenLifetimeTo = nullptr;  // set after login
    } cases[] = {
        {"unused for the idle time", {{599, true}, {599, true}, {600, false}}},
        {"in use every 500 s, to the end of its lifetime",
         {{500, true},
          {500, true},
          {500, true},
          {500, true},
          {500, true},
          {500, true},
          {500, true},
          {99, true},
          {1, false}}},
        {"lifetime shortened after login", {{100, false}}, "100"},
    };
    Station admin(path_, "127.0.0.1", clock_);
    SetParameter(admin.Db(), kSessionIdleParam, "600");
    SetParameter(admin.Db(), kSessionLifetimeParam, "3600");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetParameter(admin.Db(), kSessionLifetimeParam, "3600");
        const std::string s = admin.Login("viewer", kViewerPassword);
        ASSERT_FALSE(s.empty());
        if (c.ShortenLifetimeTo)
            SetParameter(admin.Db(), kSessionLifetimeParam, c.ShortenLifetimeTo);
        std::int64_t t = 0;
        for (const Step& step : c.Steps) {
            clock_.Now += step.Advance;
            t += step.Advance;
            std::string e;
            EXPECT_EQ(admin.Serves(s, &e), step.Serves) << "at " << t << " s: " << e;
            if (!step.Serves) {
                EXPECT_EQ(e, kInvalid);
            }
        }
    }
    EXPECT_THROW(SetParameter(admin.Db(), kSessionIdleParam, "8h"), UserError);
}

// The login throttle, as scripts of attempts from stations at addresses, with restarts, unlocks
// and a disabled account between them.
TEST_F(StateTest, FailedLoginsDelayTheirAccountAndAddress) {
    enum Act { Try, Restart, Unlock, Disable };
    struct Attempt {
        Act What;
        const char* Address = "10.0.0.1";
        const char* Login = "admin";
        bool Right = false;        // the account's own password
        std::int64_t Advance = 0;  // seconds on the clock before it
        const char* Expect = "";   // "" logged in; else the exact refusal
    };
    const std::string wait1 = "登录失败次数过多，请 1 秒后再试。";
    auto fails = [](int n, const char* login = "admin", const char* address = "10.0.0.1") {
        return std::vector<Attempt>(size_t(n), Attempt{Try, address, login, false, 0, kRefused});
    };
    auto join = [](std::vector<std::vector<Attempt>> parts) {
        std::vector<Attempt> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Each further failure after its delay doubles it, up to fifteen minutes.
    std::vector<Attempt> doubling = fails(5);
    for (std::int64_t delay = 1, i = 0; i < 12; ++i) {
        const std::int64_t next = std::min<std::int64_t>(delay * 2, 900);
        doubling.push_back({Try, "10.0.0.1", "admin", true, delay - 1,
                            nullptr});  // still waiting: checked below by its prefix
        doubling.push_back({Try, "10.0.0.1", "admin", false, 1, kRefused});
        delay = next;
    }
    doubling.push_back({Try, "10.0.0.1", "admin", true, 0, "登录失败次数过多，请 15 分钟后再试。"});

    std::vector<Attempt> manyAddresses;
    for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"})
        manyAddresses.push_back({Try, a, "admin", false, 0, kRefused});
    manyAddresses.push_back({Try, "10.0.0.6", "admin", true, 0, wait1.c_str()});

    std::vector<Attempt> sprayed;
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 0; i < LoginThrottle::kAddressFreeFailures; ++i)
            n.push_back("user" + std::to_string(i));
        return n;
    }();
    for (const auto& n : names) sprayed.push_back({Try, "10.0.0.9", n.c_str(), false, 0, kRefused});
    sprayed.push_back({Try, "10.0.0.9", "viewer", true, 0, wait1.c_str()});
    sprayed.push_back({Try, "10.0.0.10", "viewer", true, 0, ""});

    const struct {
        const char* Name;
        std::vector<Attempt> Script;
    } cases[] = {
        {"five failures delay the account, its right password too, for one second",
         join({fails(5),
               {{Try, "10.0.0.1", "admin", true, 0, wait1.c_str()},
                {Try, "10.0.0.1", "admin", true, 1, ""}}})},
        {"a success clears the account's own failures",
         join({fails(4),
               {{Try, "10.0.0.1", "admin", true, 0, ""}},
               fails(4),
               {{Try, "10.0.0.1", "admin", true, 0, ""}}})},
        {"another account's success from the address clears nothing",
         join({fails(5),
               {{Try, "10.0.0.1", "viewer", true, 0, ""},
                {Try, "10.0.0.1", "admin", true, 0, wait1.c_str()}}})},
        {"one account from many addresses", manyAddresses},
        {"an unknown login is delayed like a real one",
         join({fails(5, "ghost"), {{Try, "10.0.0.1", "ghost", false, 0, wait1.c_str()}}})},
        {"many accounts from one address delay the address, not the accounts", sprayed},
        {"the delay doubles up to fifteen minutes", doubling},
        {"a restart forgets nothing",
         join({fails(5), {{Restart}, {Try, "10.0.0.1", "admin", true, 0, wait1.c_str()}}})},
        {"an administrator lifts the delay",
         join({fails(5), {{Unlock}, {Try, "10.0.0.1", "admin", true, 0, ""}}})},
        {"a disabled account reads like a wrong password",
         {{Disable}, {Try, "10.0.0.1", "admin", true, 0, kRefused}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        std::vector<std::string> log;
        std::map<std::string, std::unique_ptr<Station>> stations;
        auto at = [&](const std::string& a) -> Station& {
            auto& s = stations[a];
            if (!s) s = std::make_unique<Station>(path_, a, clock_, &log);
            return *s;
        };
        int tries = 0;
        for (size_t i = 0; i < c.Script.size(); ++i) {
            const Attempt& step = c.Script[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            clock_.Now += step.Advance;
            if (step.What == Restart) {
                stations.clear();
                continue;
            }
            if (step.What == Unlock) {
                UnlockUser(at("10.0.0.1").Db(), "admin");
                continue;
            }
            if (step.What == Disable) {
                SetUserEnabled(at("10.0.0.1").Db(), "admin", false);
                continue;
            }
            const std::string login = step.Login;
            const std::string password = !step.Right         ? "wrong-password"
                                         : login == "viewer" ? kViewerPassword
                                                             : kAdminPassword;
            std::string e;
            const std::string s = at(step.Address).Login(login, password, &e);
            ++tries;
            if (!step.Expect) {
                EXPECT_THAT(e, HasSubstr("登录失败次数过多")) << "refused while delayed";
            } else if (*step.Expect) {
                EXPECT_TRUE(s.empty());
                EXPECT_EQ(e, step.Expect);
            } else {
                EXPECT_FALSE(s.empty()) << e;
            }
        }
        // One line per attempt, each one line, naming the login and never a password.
        ASSERT_EQ(log.size(), size_t(tries));
        for (const auto& l : log) {
            EXPECT_EQ(l.find('\n'), std::string::npos);
            EXPECT_THAT(l, HasSubstr("地址=\""));
            EXPECT_THAT(l, Not(HasSubstr("password")));
        }
    }
}

// Logins of one account at the same moment: the right ones all pass and leave no failure;
// guesses are checked only a few at a time, and one at a time once the account is past its
// free failures. Each attempt from a station of its own, as from zo-servers at once.
TEST_F(StateTest, AttemptsAtTheSameMomentAreBoundedAndOnlyFailuresCount) {
    const int free = LoginThrottle::kAccountFreeFailures;
    const struct {
        const char* Name;
        int FailuresBefore;    // wrong passwords first, one after another
        std::int64_t Advance;  // seconds on the clock after them
        int Attempts;
        bool Right;
        int MinChecked, MaxChecked;  // logged in, or refused as wrong; the others told to wait
    } cases[] = {
        {"six clerks sharing an account", 0, 0, 6, true, 6, 6},
        {"one clerk's programs after a mistyped password", free - 1, 0, 6, true, 6, 6},
        // However the checks interleave: the attempts under way with the failures counted.
        {"guesses at once", 0, 0, 20, false, 1, free - 1 + LoginThrottle::kConcurrentAttempts},
        {"guesses at once at an account past its free failures", free, 1, 10, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        Station first(path_, "10.0.0.1", clock_);
        for (int i = 0; i < c.FailuresBefore; ++i) {
            std::string e;
            first.Login("viewer", "wrong-password", &e);
            ASSERT_EQ(e, kRefused);
        }
        clock_.Now += c.Advance;
        std::vector<std::unique_ptr<Station>> stations;
        for (int i = 0; i < c.Attempts; ++i)
            stations.push_back(
                std::make_unique<Station>(path_, "10.0.1." + std::to_string(i), clock_));
        std::vector<std::string> sessions(stations.size()), errors(stations.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < stations.size(); ++i)
            threads.emplace_back([&, i] {
                sessions[i] = stations[i]->Login(
                    "viewer", c.Right ? kViewerPassword : "wrong-password", &errors[i]);
            });
        for (auto& t : threads) t.join();
        int checked = 0;
        for (size_t i = 0; i < stations.size(); ++i) {
            if (c.Right ? !sessions[i].empty() : errors[i] == kRefused) ++checked;
            else EXPECT_THAT(errors[i], HasSubstr("登录失败次数过多")) << i;
        }
        EXPECT_GE(checked, c.MinChecked);
        EXPECT_LE(checked, c.MaxChecked);
        EXPECT_EQ(Scalar(first.Db(),
                         "SELECT COALESCE(SUM(FAILURES), 0) FROM SYS_LOGIN_FAILURE WHERE KIND = 'P'"),
                  0)
            << "no attempt left under way";
        if (c.Right) {
            EXPECT_EQ(Scalar(first.Db(), "SELECT COUNT(*) FROM SYS_LOGIN_FAILURE WHERE KIND = 'L'"),
                      0);
            EXPECT_FALSE(first.Login("viewer", kViewerPassword).empty());
        }
    }
}

// A user at the cap of live sessions logs in; the session used least lately ends, on every
// server, and is logged; other users' sessions stay.
TEST_F(StateTest, ALoginAtTheSessionCapEndsTheLeastRecentlyUsedSession) {
    std::vector<std::string> log;
    Station admin(path_, "10.0.0.9", clock_, &log);
    SetParameter(admin.Db(), kSessionsPerUserParam, "3");
    for (const char* bad : {"0", "-1", "many", ""})
        EXPECT_THROW(SetParameter(admin.Db(), kSessionsPerUserParam, bad), UserError) << bad;
    const std::string other = admin.Login("admin", kAdminPassword);
    std::vector<std::unique_ptr<Station>> at;
    std::vector<std::string> s;
    for (int i = 0; i < 4; ++i)
        at.push_back(std::make_unique<Station>(path_, "10.0.0." + std::to_string(i + 1), clock_,
                                               &log));
    for (int i = 0; i < 3; ++i) {
        s.push_back(at[size_t(i)]->Login("viewer", kViewerPassword));
        ASSERT_FALSE(s.back().empty());
        clock_.Now += 1;
    }
    // The first is used again after the others began: the second is the one used least lately.
    clock_.Now += 61;
    ASSERT_TRUE(at[0]->Serves(s[0]));
    log.clear();
    s.push_back(at[3]->Login("viewer", kViewerPassword));
    ASSERT_FALSE(s.back().empty());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at[size_t(i)]->Serves(s[size_t(i)]), i != 1) << i;
    EXPECT_TRUE(admin.Serves(other));
    EXPECT_EQ(UserSessions(admin.Db(), "viewer", clock_.Now).size(), 3u);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "<5>会话被结束 用户=\"viewer\" 地址=\"10.0.0.2\" "
                         "原因=\"超过每个用户的会话上限\""),
              1)
        << ::testing::PrintToString(log);
}

TEST_F(StateTest, TheLogQuotesWhatALoginNameHolds) {
    std::vector<std::string> log;
    Station s(path_, "10.0.0.1", clock_, &log);
    s.Login("evil\n<3>登录成功 用户=\"admin\"", "x");
    s.Login(std::string("bad\xff\0name", 9), "x");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "<5>登录失败 用户=\"evil\\x0a<3>登录成功 用户=\\\"admin\\\"\" 地址=\"10.0.0.1\" "
              "原因=\"没有这个用户\"");
    EXPECT_EQ(log[1],
              "<5>登录失败 用户=\"bad\\xff\\x00name\" 地址=\"10.0.0.1\" 原因=\"没有这个用户\"");
    EXPECT_FALSE(s.Login("viewer", kViewerPassword).empty());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "<6>登录成功 用户=\"viewer\" 地址=\"10.0.0.1\"");
    for (int i = 0; i < LoginThrottle::kAccountFreeFailures; ++i) s.Login("admin", "x");
    s.Login("admin", kAdminPassword);
    EXPECT_EQ(
        log.back(),
        "<5>登录被拒绝 用户=\"admin\" 地址=\"10.0.0.1\" 原因=\"登录失败次数过多\" 等待=\"1 秒\"");
}

// Disabling a user, taking a right away, a new password and ending sessions end every session
// of that user at once, on every server; other users' sessions go on.
TEST_F(StateTest, AdministrationEndsTheUsersSessions) {
    const struct {
        const char* Name;
        std::function<int(Database&)> Act;
        bool OldPasswordLogsIn;
    } cases[] = {
        {"disable", [](Database& db) { return SetUserEnabled(db, "viewer", false); }, false},
        {"revoke",
         [](Database& db) {
             return Revoke(db, "viewer", {"Priv_ViewSat", "Priv_ModifySat"});
         },
         true},
        {"passwd", [](Database& db) { return SetPassword(db, "viewer", "a-new-password"); }, false},
        {"user add over the login",
         [](Database& db) {
             AddUser(db, "viewer", "a-new-password", "SH001");
             return 2;  // it reports no count; the sessions below tell
         },
         false},
        {"end-sessions", [](Database& db) { return EndUserSessions(db, "viewer"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        Station one(path_, "10.0.0.1", clock_), two(path_, "10.0.0.2", clock_);
        const std::string a = one.Login("viewer", kViewerPassword),
                          b = two.Login("viewer", kViewerPassword),
                          other = one.Login("admin", kAdminPassword);
        ASSERT_FALSE(a.empty() || b.empty() || other.empty());
        ASSERT_EQ(UserSessions(one.Db(), "viewer", clock_.Now).size(), 2u);
        EXPECT_EQ(c.Act(one.Db()), 2) << "sessions ended";
        EXPECT_FALSE(one.Serves(a));
        EXPECT_FALSE(two.Serves(b));
        EXPECT_TRUE(one.Serves(other));
        EXPECT_TRUE(UserSessions(one.Db(), "viewer", clock_.Now).empty());
        EXPECT_EQ(!two.Login("viewer", kViewerPassword).empty(), c.OldPasswordLogsIn);
    }
    Station s(path_, "10.0.0.1", clock_);
    EXPECT_TRUE(s.Login("viewer", "a-new-password").empty()) << "the last case ended no password";
    EXPECT_FALSE(s.Login("viewer", kViewerPassword).empty());
    // Disabled, enabled again: a login works, nothing else changed.
    SetUserEnabled(s.Db(), "viewer", false);
    EXPECT_TRUE(s.Login("viewer", kViewerPassword).empty());
    EXPECT_EQ(SetUserEnabled(s.Db(), "viewer", true), 0);
    EXPECT_FALSE(s.Login("viewer", kViewerPassword).empty());
    EXPECT_THROW(Revoke(s.Db(), "viewer", {"Priv_Nonsense"}), UserError);
    EXPECT_THROW(SetPassword(s.Db(), "viewer", "short"), UserError);
    EXPECT_THROW(SetUserEnabled(s.Db(), "ghost", false), UserError);
}

void AddColor(TZoClientDataSet& ds, const std::string& num, const std::string& name) {
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString(num);
    ds.FieldByName("COLOR_NAME").SetAsString(name);
    ds.FieldByName("RGB_VAL").SetAsInteger(0);
    ds.Post();
}

// A save sent again under its request id (its answer lost) is answered from the database, on
// another server and after a restart, and stored once.
TEST_F(StateTest, ASaveRepeatedUnderItsRequestIdIsStoredOnce) {
    Station a(path_, "10.0.0.1", clock_), b(path_, "10.0.0.1", clock_);
    const std::string admin = a.Login("admin", kAdminPassword);
    ASSERT_FALSE(admin.empty());
    std::string d, e;
    ASSERT_TRUE(a.Bean<IProdColorBean>()->GetList(admin, Pack(""), d, e)) << e;
    TZoClientDataSet colors;
    colors.SetXMLData(ZoUnpack(d));
    AddColor(colors, "RQ", "请求");
    const std::string delta = Pack(colors.GetXMLDelta());

    auto save = [&](Station& s, const std::string& id, const std::string& dl, std::string& r) {
        s.SetRequestId("10.0.0.1", id);
        std::string err;
        const bool ok = s.Bean<IProdColorBean>()->Save(admin, dl, r, err);
        s.SetRequestId("10.0.0.1", "");
        e = err;
        return ok;
    };
    std::string r1, r2, r3;
    ASSERT_TRUE(save(a, "req-1", delta, r1)) << e;
    ASSERT_TRUE(save(b, "req-1", delta, r2)) << e;
    Station restarted(path_, "10.0.0.1", clock_);
    ASSERT_TRUE(save(restarted, "req-1", delta, r3)) << e;
    EXPECT_EQ(r2, r1);
    EXPECT_EQ(r3, r1);
    EXPECT_FALSE(ZoUnpack(r1).empty()) << "the answer carries the new id";
    EXPECT_EQ(Scalar(a.Db(), "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'RQ'"), 1);

    // The same id for another save is refused, not answered with the first one's outcome.
    TZoClientDataSet more;
    more.SetXMLData(ZoUnpack(d));
    AddColor(more, "RR", "另一次");
    std::string r;
    EXPECT_FALSE(save(a, "req-1", Pack(more.GetXMLDelta()), r));
    EXPECT_THAT(e, HasSubstr("编号已用于另一次保存"));
    EXPECT_EQ(Scalar(a.Db(), "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'RR'"), 0);
    for (const std::string& bad :
         {std::string(129, 'x'), std::string("a b"), std::string("编号")}) {
        EXPECT_FALSE(save(a, bad, Pack(more.GetXMLDelta()), r)) << bad;
        EXPECT_THAT(e, HasSubstr("编号无效"));
    }

    // A master-detail save: master and lines once.
    ASSERT_TRUE(a.Bean<IProdSpecBean>()->GetList(admin, Pack(""), d, e)) << e;
    TZoClientDataSet types, specs;
    types.SetXMLData(ZoUnpack(d));
    ASSERT_TRUE(a.Bean<IProdSpecBean>()->GetDetail(admin, -1, d, e)) << e;
    specs.SetXMLData(ZoUnpack(d));
    types.Append();
    types.FieldByName("SPEC_TYPE_NUM").SetAsString("RQ");
    types.FieldByName("SPEC_TYPE_NAME").SetAsString("请求");
    types.Post();
    for (const char* n : {"S", "M"}) {
        specs.Append();
        specs.FieldByName("SPEC_NUM").SetAsString(n);
        specs.FieldByName("SPEC_NAME").SetAsString(n);
        specs.Post();
    }
    const std::string dm = Pack(types.GetXMLDelta()), dd = Pack(specs.GetXMLDelta());
    std::string first[2], again[2];
    for (auto* out : {&first, &again}) {
        Station& s = out == &first ? a : b;
        s.SetRequestId("10.0.0.1", "req-md");
        ASSERT_TRUE(s.Bean<IProdSpecBean>()->Save(admin, dm, dd, (*out)[0], (*out)[1], e)) << e;
    }
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[1], first[1]);
    EXPECT_EQ(Scalar(a.Db(),
                     "SELECT COUNT(*) FROM PROD_SPEC s JOIN PROD_SPEC_TYPE t ON "
                     "t.SPEC_TYPE_ID = s.SPEC_TYPE_ID WHERE t.SPEC_TYPE_NUM = 'RQ'"),
              2);

    // Answers are kept a day: a save a day later drops the old ones.
    const std::int64_t kept = Scalar(a.Db(), "SELECT COUNT(*) FROM SYS_SAVE_OUTCOME");
    EXPECT_EQ(kept, 2);
    clock_.Now += kOutcomeKeepSeconds + 1;
    const std::string later = a.Login("admin", kAdminPassword);
    ASSERT_TRUE(a.Bean<IProdColorBean>()->GetList(later, Pack(""), d, e)) << e;
    TZoClientDataSet next;
    next.SetXMLData(ZoUnpack(d));
    AddColor(next, "RS", "一天后");
    a.SetRequestId("10.0.0.1", "req-2");
    ASSERT_TRUE(a.Bean<IProdColorBean>()->Save(later, Pack(next.GetXMLDelta()), r, e)) << e;
    EXPECT_EQ(Scalar(a.Db(), "SELECT COUNT(*) FROM SYS_SAVE_OUTCOME"), 1);
}

// A repeat that runs alongside the first save (the client gave up waiting and sent it to another
// server) and stores first: the first save's own writes then fail, and it answers what the repeat
// stored instead of an error.
TEST_F(StateTest, ASaveOvertakenByItsRepeatAnswersTheRepeatsOutcome) {
    Station a(path_, "10.0.0.1", clock_), b(path_, "10.0.0.1", clock_);
    const std::string admin = a.Login("admin", kAdminPassword);
    std::string d, e;
    ASSERT_TRUE(a.Bean<IProdColorBean>()->GetList(admin, Pack(""), d, e)) << e;
    TZoClientDataSet colors;
    colors.SetXMLData(ZoUnpack(d));
    AddColor(colors, "RA", "并行");
    const std::string delta = Pack(colors.GetXMLDelta());
    std::string ra, rb, eb;
    bool fired = false, repeated = false;
    // The repeat runs on the other server just as the first save begins its transaction (on
    // PostgreSQL: as it asks for its turn to write, since the repeat could not write during it).
    a.Db().Trace([&](const std::string& sql) {
        if (fired || (sql.rfind("BEGIN", 0) != 0 && sql.rfind("SELECT pg_advisory_lock", 0) != 0))
            return;
        fired = true;
        b.SetRequestId("10.0.0.1", "req-x");
        repeated = b.Bean<IProdColorBean>()->Save(admin, delta, rb, eb);
    });
    a.SetRequestId("10.0.0.1", "req-x");
    const bool ok = a.Bean<IProdColorBean>()->Save(admin, delta, ra, e);
    a.Db().Trace(nullptr);
    ASSERT_TRUE(fired);
    ASSERT_TRUE(repeated) << eb;
    ASSERT_TRUE(ok) << e;
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(Scalar(a.Db(), "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'RA'"), 1);
}

// The answer of a save of thousands of rows, in either packet form, is what a repeat gets back
// byte for byte, on another server and after a restart; so is an answer stored as older servers
// stored it (the answer as it was sent).
TEST_F(StateTest, ALargeAnswerComesBackWholeThroughARepeat) {
    Station a(path_, "10.0.0.1", clock_), b(path_, "10.0.0.1", clock_);
    const std::string admin = a.Login("admin", kAdminPassword);
    ASSERT_FALSE(admin.empty());
    std::string d, e;
    ASSERT_TRUE(a.Bean<IProdColorBean>()->GetList(admin, Pack(""), d, e)) << e;
    auto save = [&](Station& s, const std::string& id, const std::string& dl, std::string& r) {
        s.SetRequestId("10.0.0.1", id);
        const bool ok = s.Bean<IProdColorBean>()->Save(admin, dl, r, e);
        s.SetRequestId("10.0.0.1", "");
        return ok;
    };
    constexpr int kRows = 3000;
    const struct {
        const char* Id;
        char Prefix;
        PackOptions Form;
    } cases[] = {{"big-xml", 'X', kPack}, {"big-binary", 'B', kPack | poBinary}};
    std::string xmlAnswer, xmlDelta;
    std::int64_t xmlRows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        TZoClientDataSet colors;
        colors.SetXMLData(ZoUnpack(d));
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            AddColor(colors, c.Prefix + std::string(5 - n.size(), '0') + n, "颜色" + n);
        }
        const std::string delta = ZoPack(colors.GetXMLDelta(), c.Form);
        const std::string count =
            std::string("SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM LIKE '") + c.Prefix + "%'";
        const std::int64_t before = Scalar(a.Db(), count);
        std::string first, again, restartedAnswer;
        ASSERT_TRUE(save(a, c.Id, delta, first)) << e;
        ASSERT_TRUE(save(b, c.Id, delta, again)) << e;
        Station restarted(path_, "10.0.0.1", clock_);
        ASSERT_TRUE(save(restarted, c.Id, delta, restartedAnswer)) << e;
        EXPECT_EQ(again.size(), first.size());
        EXPECT_TRUE(again == first) << "a repeat answers the first answer byte for byte";
        EXPECT_TRUE(restartedAnswer == first);
        // The answer back-fills every new row's id: it is the save's own, not a shortened one.
        TZoUpdateDataSet u;
        u.SetXMLDelta(ZoUnpack(again));
        EXPECT_EQ(u.RowCount(), kRows);
        EXPECT_EQ(Scalar(a.Db(), count), before + kRows) << "stored once";
        if (c.Form == kPack) {
            xmlAnswer = first;
            xmlDelta = delta;
            xmlRows = before + kRows;
        }
    }

    // Stored as the answer itself, under another id of the same save: answered as stored.
    {
        Stmt st = a.Db().Prepare(
            "INSERT INTO SYS_SAVE_OUTCOME(USER_ID, REQUEST_ID, BEAN, REQUEST_HASH, CREATED_AT, "
            "RESULT1, RESULT2) SELECT USER_ID, 'old-form', BEAN, REQUEST_HASH, CREATED_AT, ?, '' "
            "FROM SYS_SAVE_OUTCOME WHERE REQUEST_ID = 'big-xml'");
        st.Bind(1, xmlAnswer);
        st.Step();
    }
    std::string old;
    ASSERT_TRUE(save(b, "old-form", xmlDelta, old)) << e;
    EXPECT_TRUE(old == xmlAnswer);
    EXPECT_EQ(Scalar(a.Db(), "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM LIKE 'X%'"), xmlRows);
}

// Settings a user writes are capped per setting and per user; what is refused changes nothing.
TEST_F(ServerTest, SettingsAreCappedPerSettingAndPerUser) {
    Client c = Viewer();
    ASSERT_TRUE(c.LoggedIn()) << c.LoginError();
    auto sys = c.Sys();
    std::string e;
    const std::string mib(size_t(kMaxSettingBytes) - 2, 'x');  // with section and key: 1 MiB
    auto total = [&] {
        return Scalar(c.Server().Db(),
                      "SELECT COALESCE(SUM(LENGTH(SECTION) + LENGTH(KEY_NAME) + LENGTH(VALUE)), 0) "
                      "FROM SYS_USER_SETTING WHERE USER_ID = (SELECT USER_ID FROM SYS_USER WHERE "
                      "LOGIN = 'viewer')");
    };
    EXPECT_FALSE(sys->WriteSetting(c.S, "S", "K", mib + "x", e));
    EXPECT_EQ(e, "设置过大：一项设置（节名、键名和值）最多 1 MB，未保存。");
    EXPECT_EQ(total(), 0);
    const int fit = int(kMaxUserSettingsBytes / kMaxSettingBytes);
    for (int i = 0; i < fit; ++i)
        ASSERT_TRUE(sys->WriteSetting(c.S, "S", std::string(1, char('a' + i)), mib, e)) << i << e;
    EXPECT_EQ(total(), kMaxUserSettingsBytes);
    EXPECT_FALSE(sys->WriteSetting(c.S, "S", "z", "1", e));
    EXPECT_EQ(e, "设置总量已达上限：每个用户的设置最多 16 MB，未保存。");
    // Writing over a setting counts its new size in place of the old.
    EXPECT_TRUE(sys->WriteSetting(c.S, "S", "a", "small", e)) << e;
    EXPECT_TRUE(sys->WriteSetting(c.S, "S", "z", "1", e)) << e;
    EXPECT_EQ(total(), kMaxUserSettingsBytes - std::int64_t(mib.size()) + 5 + 3);
    // Another user's settings are their own.
    Client admin = Admin();
    EXPECT_TRUE(admin.Sys()->WriteSetting(admin.S, "S", "a", mib, e)) << e;
}

}  // namespace
}  // namespace zo::server::test
