// zo-server from the outside: two clients (each through a server process of its own) saving the
// same color, requests made by hand that a hostile client could send, failed logins from one
// address, and the server killed in the middle of a save. Each test starts its own servers over
// the test's database (a file, or PostgreSQL).
#include "server_fixture.h"

#include "app/common/bean_wire.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;
using zo::test::ZoServerProcess;

std::int64_t Scalar(Database& db, const std::string& sql) {
    Stmt st = db.Prepare(sql);
    st.Step();
    return st.Int(0);
}

// Every color as one text per row, in id order.
std::vector<std::string> Colors(Database& db) {
    Stmt st = db.Prepare(
        "SELECT COLOR_ID, COLOR_NUM, COLOR_NAME, RGB_VAL, ROW_VERSION FROM PROD_COLOR ORDER BY "
        "COLOR_ID");
    std::vector<std::string> rows;
    while (st.Step())
        rows.push_back(st.Text(0) + "|" + st.Text(1) + "|" + st.Text(2) + "|" + st.Text(3) + "|" +
                       st.Text(4));
    return rows;
}

struct Reply {
    int Status = 0;
    std::string Body;
    std::vector<std::string> Frames;  // of a 200 answer
};

// One request exactly as given, on a connection of its own.
Reply Send(const ZoServerProcess& s, const std::string& body,
           const std::string& path = remote::kPath) {
    httplib::Client c(s.Url());
    c.set_ca_cert_path(ZoServerProcess::CertFile().c_str());
    c.enable_server_certificate_verification(true);
    c.set_read_timeout(60, 0);
    auto res = c.Post(path.c_str(), body, "application/octet-stream");
    Reply r;
    if (!res) return r;
    r.Status = res->status;
    r.Body = res->body;
    if (r.Status == 200) remote::DecodeFrames(r.Body, r.Frames);
    return r;
}

Reply Call(const ZoServerProcess& s, std::vector<std::string> frames) {
    return Send(s, remote::EncodeFrames(frames));
}

std::string LoginBy(const ZoServerProcess& s, const std::string& login,
                    const std::string& password) {
    Reply r = Call(s, {"TSysBean", "Login", login, password});
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Frames.size(), 4u);
    if (r.Frames.size() != 4 || r.Frames[0] != "1") return {};
    return r.Frames[1];
}

// A client of one server: the module's own way of calling, through the remote bean factory.
struct RemoteClient {
    RemoteClient(const ZoServerProcess& s, const std::string& login, const std::string& password)
        : factory(s.Url(), ZoServerProcess::CertFile()) {
        auto sys = ZoCast<ISysBean>(factory.CreateObject("TSysBean"));
        std::int32_t unit = 0;
        std::string e;
        EXPECT_TRUE(sys->Login(login, password, S, unit, e)) << e;
    }
    ZoIntf<IProdColorBean> Colors() {
        return ZoCast<IProdColorBean>(factory.CreateObject("TProdColorBean"));
    }
    void List(TZoClientDataSet& ds) {
        std::string d, e;
        ASSERT_TRUE(Colors()->GetList(S, Pack(""), d, e)) << e;
        ds.SetXMLData(ZoUnpack(d));
    }
    bool Save(TZoClientDataSet& ds, std::string& e) {
        std::string r;
        if (!Colors()->Save(S, Pack(ds.GetXMLDelta()), r, e)) return false;
        Client::Backfill(ds, r);
        return true;
    }
    remote::RemoteBeanFactory factory;
    std::string S;
};

TEST_F(ServerTest, TwoClientsThroughZoServerSaveOneColor) {
    // Each client on a server process of its own, both over the one database.
    ZoServerProcess one(path_), two(path_);
    RemoteClient a(one, "admin", kAdminPassword), b(two, "admin", kAdminPassword);
    TZoClientDataSet da, db;
    a.List(da);
    b.List(db);
    Client direct = Admin();
    const std::vector<std::string> before = Colors(direct.Server().Db());

    ASSERT_TRUE(da.Locate("COLOR_NUM", {Value("NV")}));
    da.Edit();
    da.FieldByName("COLOR_NAME").SetAsString("海军蓝");
    da.Post();
    std::string e;
    ASSERT_TRUE(a.Save(da, e)) << e;

    ASSERT_TRUE(db.Locate("COLOR_NUM", {Value("NV")}));
    db.Edit();
    db.FieldByName("COLOR_NAME").SetAsString("宝蓝");
    db.Post();
    db.Append();
    db.FieldByName("COLOR_NUM").SetAsString("NEW");
    db.FieldByName("COLOR_NAME").SetAsString("新色");
    db.FieldByName("RGB_VAL").SetAsInteger(5);
    db.Post();
    EXPECT_FALSE(b.Save(db, e));
    EXPECT_THAT(e, HasSubstr("颜色“NV”已被其他用户修改或删除"));

    // The first save's value is stored and nothing else changed.
    std::vector<std::string> after = Colors(direct.Server().Db()), expected = before;
    for (auto& row : expected)
        if (row.find("|NV|") != std::string::npos)
            row = row.substr(0, row.find("|NV|")) + "|NV|海军蓝|4467231|2";
    EXPECT_EQ(after, expected);
}

TEST_F(ServerTest, WithoutTheModifyPrivilegeNoRequestSaves) {
    ZoServerProcess s(path_);
    const std::string viewer = LoginBy(s, "viewer", kViewerPassword);
    ASSERT_FALSE(viewer.empty());
    Client direct = Admin();
    const std::vector<std::string> before = Colors(direct.Server().Db());
    const std::int64_t sorts = Scalar(direct.Server().Db(), "SELECT COUNT(*) FROM PROD_SORT");

    // A delta made by hand: a new color and a change of an existing one.
    TZoClientDataSet ds;
    {
        std::string d, e;
        ASSERT_TRUE(direct.Bean<IProdColorBean>()->GetList(direct.S, Pack(""), d, e)) << e;
        ds.SetXMLData(ZoUnpack(d));
    }
    ASSERT_TRUE(ds.Locate("COLOR_NUM", {Value("BK")}));
    ds.Edit();
    ds.FieldByName("COLOR_NAME").SetAsString("改");
    ds.Post();
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("X1");
    ds.FieldByName("COLOR_NAME").SetAsString("新");
    ds.Post();
    const std::string delta = ds.GetXMLDelta();
    for (const std::string& packed : {Pack(delta), delta, ZoPack(delta, 0)}) {
        Reply r = Call(s, {"TProdColorBean", "Save", viewer, packed});
        ASSERT_EQ(r.Status, 200);
        ASSERT_EQ(r.Frames.size(), 3u);
        EXPECT_EQ(r.Frames[0], "0");
        EXPECT_THAT(r.Frames[2], HasSubstr("您没有修改商品颜色的权限"));
    }
    // Every save of every bean, with whatever body.
    for (const auto& m : remote::AllMethods()) {
        if (std::string(m.Method) != "Save") continue;
        SCOPED_TRACE(m.Class);
        std::vector<std::string> frames{m.Class, m.Method, viewer};
        for (int i = 1; i < m.Ins; ++i) frames.push_back(Pack(delta));
        Reply r = Call(s, frames);
        ASSERT_EQ(r.Status, 200);
        ASSERT_FALSE(r.Frames.empty());
        EXPECT_EQ(r.Frames[0], "0");
        EXPECT_THAT(r.Frames.back(), HasSubstr("权限"));
    }
    EXPECT_EQ(Colors(direct.Server().Db()), before);
    EXPECT_EQ(Scalar(direct.Server().Db(), "SELECT COUNT(*) FROM PROD_SORT"), sorts);
}

TEST_F(ServerTest, ZoServerRefusesWhatAHostileClientSends) {
    ZoServerProcess s(path_);
    const std::string admin = LoginBy(s, "admin", kAdminPassword);
    ASSERT_FALSE(admin.empty());
    auto frame = [](const std::string& f) { return remote::EncodeFrames({f}); };
    std::string cut = remote::EncodeFrames({"TProdColorBean", "GetList", admin, Pack("")});
    cut.pop_back();
    std::string lying = frame("TProdColorBean");
    lying += std::string("\xff\xff\xff\x7f", 4) + "GetList";
    struct Case {
        const char* Name;
        std::string Body;
        int Status;
    };
    const std::vector<Case> cases = {
        {"empty body", "", 400},
        {"frame cut short", cut, 400},
        {"length beyond the body", lying, 400},
        {"class alone", frame("TProdColorBean"), 400},
        {"unknown bean", remote::EncodeFrames({"TNoSuchBean", "GetList", admin, ""}), 404},
        {"unknown method", remote::EncodeFrames({"TProdColorBean", "DropAll", admin, ""}), 404},
        {"method of another bean",
         remote::EncodeFrames({"TProdColorBean", "GetUnitSat", admin, "1"}), 404},
        {"too few arguments", remote::EncodeFrames({"TProdColorBean", "GetList", admin}), 400},
        {"too many arguments", remote::EncodeFrames({"TProdColorBean", "GetList", admin, "", ""}),
         400},
        {"id that is not a number",
         remote::EncodeFrames({"TSatBean", "GetDetail", admin, "1 OR 1=1"}), 400},
        {"id beyond 32 bits", remote::EncodeFrames({"TSatBean", "GetDetail", admin, "4294967297"}),
         400},
        {"more frames than any method", remote::EncodeFrames(std::vector<std::string>(40, "x")),
         400},
        {"over the size limit", std::string(remote::kMaxRequestBytes + 1, 'x'), 413},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        Reply r = Send(s, tc.Body);
        EXPECT_EQ(r.Status, tc.Status);
        EXPECT_FALSE(r.Body.empty());
    }
    EXPECT_EQ(Send(s, frame("x"), "/other").Status, 404);

    // A session the server did not open (here: one opened in process on the same database), a
    // forged one and one that was logged out are all refused, before any bean runs.
    Client direct = Admin();
    Reply r = Call(s, {"TProdColorBean", "GetList", direct.S, Pack("")});
    ASSERT_EQ(r.Frames.size(), 3u);
    EXPECT_EQ(r.Frames[0], "0");
    EXPECT_THAT(r.Frames[2], HasSubstr("会话无效"));
    r = Call(s, {"TProdColorBean", "GetList", std::string(32, 'a'), Pack("")});
    ASSERT_EQ(r.Frames.size(), 3u);
    EXPECT_EQ(r.Frames[0], "0");
    r = Call(s, {"TSysBean", "Logout", admin});
    ASSERT_EQ(r.Frames.size(), 2u);
    EXPECT_EQ(r.Frames[0], "1");
    r = Call(s, {"TProdColorBean", "GetList", admin, Pack("")});
    ASSERT_EQ(r.Frames.size(), 3u);
    EXPECT_EQ(r.Frames[0], "0");
    // The server still serves after all of it.
    EXPECT_FALSE(LoginBy(s, "admin", kAdminPassword).empty());
}

TEST_F(ServerTest, FailedLoginsFromOneAddressSlowItDown) {
    ZoServerProcess s(path_);
    for (int i = 0; i < 5; ++i) {
        Reply r = Call(s, {"TSysBean", "Login", "admin", "wrong-password"});
        ASSERT_EQ(r.Status, 200);
        ASSERT_EQ(r.Frames.size(), 4u);
        EXPECT_EQ(r.Frames[0], "0");
        EXPECT_THAT(r.Frames[3], HasSubstr("用户名或密码错误"));
    }
    // Now even the right password waits, and the message says so.
    Reply r = Call(s, {"TSysBean", "Login", "admin", kAdminPassword});
    EXPECT_EQ(r.Status, 429);
    EXPECT_THAT(r.Body, HasSubstr("登录失败次数过多"));
    // Through the module's own way of logging in, the user reads the same.
    remote::RemoteBeanFactory f(s.Url(), ZoServerProcess::CertFile());
    std::string sid, e;
    std::int32_t unit = 0;
    EXPECT_FALSE(
        ZoCast<ISysBean>(f.CreateObject("TSysBean"))->Login("admin", kAdminPassword, sid, unit, e));
    EXPECT_THAT(e, HasSubstr("登录失败次数过多"));
    // After the wait (one second after the fifth failure) the right password works again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(LoginBy(s, "admin", kAdminPassword).empty());
}

TEST_F(ServerTest, ZoServerKilledDuringASaveLeavesAllOrNothing) {
    if (!OnPostgres())
        GTEST_SKIP() << "watches the save's transaction in PostgreSQL's activity view";
    ZoServerProcess s(path_);
    RemoteClient c(s, "admin", kAdminPassword);
    Client direct = Admin();
    Database& db = direct.Server().Db();
    const std::int64_t before = Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR");
    constexpr int kRows = 20000;
    TZoClientDataSet ds;
    c.List(ds);
    for (int i = 0; i < kRows; ++i) {
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString("K" + std::to_string(i));
        ds.FieldByName("COLOR_NAME").SetAsString("断电");
        ds.FieldByName("RGB_VAL").SetAsInteger(i);
        ds.Post();
    }
    bool ok = true;
    std::string e;
    std::thread save([&] { ok = c.Save(ds, e); });
    // Kill the server once the save's transaction has written rows (at most 60 s of waiting).
    const std::string busy =
        "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
        "pg_backend_pid() "
        "AND xact_start IS NOT NULL AND query LIKE 'INSERT INTO PROD_COLOR%'";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Scalar(db, busy) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(Scalar(db, busy), 0) << "the save never started";
    // The rows go in one statement: while it runs they are written and not yet committed.
    ASSERT_TRUE(s.Stop(SIGKILL));
    save.join();
    EXPECT_FALSE(ok) << "a save cut off by the server's death must not look stored";
    EXPECT_FALSE(e.empty());

    // PostgreSQL rolls the orphaned transaction back once it sees the connection gone.
    const std::string left =
        "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid() AND xact_start IS NOT NULL";
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Scalar(db, left) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t after = Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR");
    EXPECT_TRUE(after == before || after == before + kRows) << after;
    EXPECT_EQ(after, before) << "killed before its commit, the save left nothing";

    // Started again, the server serves the same database; the client logs in again.
    s.Restart();
    RemoteClient again(s, "admin", kAdminPassword);
    TZoClientDataSet fresh;
    again.List(fresh);
    EXPECT_EQ(fresh.RecordCount(), int(after));
    fresh.Append();
    fresh.FieldByName("COLOR_NUM").SetAsString("K0");
    fresh.FieldByName("COLOR_NAME").SetAsString("重来");
    fresh.FieldByName("RGB_VAL").SetAsInteger(1);
    fresh.Post();
    EXPECT_TRUE(again.Save(fresh, e)) << e;
}

// A client that goes away in the middle of a save: before its request was whole nothing is
// saved; once it was, the save completes without anyone waiting for the answer.
TEST_F(ServerTest, AClientGoneMidSaveLeavesTheSaveWholeOrNotAtAll) {
    ZoServerProcess s(path_);
    const std::string admin = LoginBy(s, "admin", kAdminPassword);
    ASSERT_FALSE(admin.empty());
    Client direct = Admin();
    Database& db = direct.Server().Db();
    const std::int64_t before = Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR");
    constexpr int kRows = 5000;
    TZoClientDataSet ds;
    {
        std::string d, e;
        ASSERT_TRUE(direct.Bean<IProdColorBean>()->GetList(
            direct.S, Cond({{"COLOR_NUM", "S", "=", "-"}}), d, e))
            << e;
        ds.SetXMLData(ZoUnpack(d));
    }
    for (int i = 0; i < kRows; ++i) {
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString("G" + std::to_string(i));
        ds.FieldByName("COLOR_NAME").SetAsString("中途");
        ds.FieldByName("RGB_VAL").SetAsInteger(i);
        ds.Post();
    }
    const std::string body =
        remote::EncodeFrames({"TProdColorBean", "Save", admin, Pack(ds.GetXMLDelta())});

    auto client = [&] {
        auto c = std::make_unique<httplib::Client>(s.Url());
        c->set_ca_cert_path(ZoServerProcess::CertFile().c_str());
        c->enable_server_certificate_verification(true);
        return c;
    };
    {
        // Half the body, then the connection ends.
        auto c = client();
        auto res = c->Post(
            remote::kPath, body.size(),
            [&](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= body.size() / 2) return false;
                return sink.write(body.data(), body.size() / 2);
            },
            "application/octet-stream");
        EXPECT_FALSE(res);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR"), before);
    {
        // The whole body, then no patience for the answer: the save of these rows takes the
        // server several milliseconds. A first call makes the connection, so that the short
        // timeout meets the save's answer and not the handshake of a busy machine.
        auto c = client();
        c->set_keep_alive(true);
        ASSERT_TRUE(c->Post(remote::kPath,
                            remote::EncodeFrames({"TProdColorBean", "GetList", admin,
                                                  Cond({{"COLOR_NUM", "S", "=", "-"}})}),
                            "application/octet-stream"));
        c->set_read_timeout(0, 1000);
        auto res = c->Post(remote::kPath, body, "application/octet-stream");
        EXPECT_FALSE(res);
    }
    std::int64_t after = before;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((after = Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR")) == before &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(after, before + kRows);
}

// Both ways of reading frames agree: the same frames from a good body, the same refusals.
TEST(BeanWire, FramesReadTheSameByCopyAndInPlace) {
    const std::vector<std::vector<std::string>> good = {
        {},
        {""},
        {"TSysBean", "Login", "a", std::string("b\0c", 3)},
        {"x", std::string(100000, 'y'), "", "z"}};
    for (const auto& frames : good) {
        std::string body = remote::EncodeFrames(frames);
        std::vector<std::string> a, b;
        ASSERT_TRUE(remote::DecodeFrames(std::string_view(body), a));
        ASSERT_TRUE(remote::DecodeFrames(std::string(body), b));
        EXPECT_EQ(a, frames);
        EXPECT_EQ(b, frames);
    }
    std::string cut = remote::EncodeFrames({"abc", "def"});
    cut.pop_back();
    for (const std::string& bad :
         {std::string("\x01\x00\x00"), cut, std::string("\xff\xff\xff\xff", 4),
          remote::EncodeFrames(std::vector<std::string>(17, "f"))}) {
        std::vector<std::string> a, b;
        EXPECT_FALSE(remote::DecodeFrames(std::string_view(bad), a));
        EXPECT_FALSE(remote::DecodeFrames(std::string(bad), b));
    }
}

// Shell-quoted program run; stdout and stderr together.
std::pair<int, std::string> RunShell(const std::string& cmd) {
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// zo-admin query, zo-lookup and zo-host take --server in place of --db and answer the same.
TEST_F(ServerTest, ProgramsTakeServerInPlaceOfDb) {
    ZoServerProcess s(path_);
    const std::string dir = Dir().string();
    const std::string pw = dir + "/admin.pw";
    { std::ofstream(pw) << kAdminPassword << "\n"; }
    const std::string bin = std::string(ZO_BINARY_DIR) + "/bin/";
    const std::string remote =
        " --server " + s.Url() + " --ca-file '" + ZoServerProcess::CertFile() + "'";
    const std::string local = " --db '" + path_ + "'";
    const std::string who = " --login admin --password-file '" + pw + "'";

    auto q = RunShell(bin + "zo-admin query" + remote + who +
                      " TProdColorBean GetList --where COLOR_NUM,S,=,BK");
    ASSERT_EQ(q.first, 0) << q.second;
    EXPECT_NE(q.second.find("COLOR_NAME=\"黑色\""), std::string::npos) << q.second;

    const std::string lookup = bin + "zo-lookup" + who + " --settings '" + dir +
                               "/lookup.ini' --module '" + ZO_BINARY_DIR + "/lib/libprodbase.so' ";
    for (const char* service : {"GetColorList", "GetSatDetail 1", "GetProductSpecLayout"}) {
        SCOPED_TRACE(service);
        auto viaServer = RunShell(lookup + remote + " " + service);
        auto inProcess = RunShell(lookup + local + " " + service);
        ASSERT_EQ(viaServer.first, 0) << viaServer.second;
        EXPECT_EQ(viaServer.second, inProcess.second);
    }
    // zo-host opens a window whose list came through the server.
    const std::string shot = dir + "/colors.png";
    std::filesystem::remove(shot);
    auto host = RunShell("QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + dir + "/config' " + bin +
                         "zo-host" + remote + who + " --settings '" + dir +
                         "/host.ini' --open ProdColorMan --screenshot '" + shot + "'");
    EXPECT_EQ(host.first, 0) << host.second;
    EXPECT_TRUE(std::filesystem::exists(shot));

    // Only TLS, and only a certificate the client trusts.
    auto plain =
        RunShell(bin + "zo-admin query --server http://127.0.0.1:" + std::to_string(s.Port()) +
                 who + " TProdColorBean GetList");
    EXPECT_NE(plain.first, 0);
    EXPECT_NE(plain.second.find("https://"), std::string::npos) << plain.second;
    auto untrusted =
        RunShell(bin + "zo-admin query --server " + s.Url() + who + " TProdColorBean GetList");
    EXPECT_NE(untrusted.first, 0);
    EXPECT_NE(untrusted.second.find("证书"), std::string::npos) << untrusted.second;
}

}  // namespace
}  // namespace zo::server::test
