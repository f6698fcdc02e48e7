// zo-server from the outside: two clients (each through a server process of its own) saving the
// same color, requests made by hand that a hostile client could send, failed logins from one
// address, and the server killed in the middle of a save. Each test starts its own servers over
// the test's database (a file, or PostgreSQL).
#include "server_fixture.h"

#include "app/common/answer_parts.h"
#include "app/common/bean_methods.h"
#include "app/common/bean_wire.grpc.pb.h"
#include "app/common/bean_wire.h"
#include "tests/common/raw_h2.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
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
    grpc::StatusCode Code = grpc::StatusCode::UNKNOWN;
    std::string Message;            // the status's text
    bool Ok = false;                // the method's result
    std::vector<std::string> Outs;  // of an answer
    std::string E;
};

grpc::ChannelArguments Args() {
    grpc::ChannelArguments a;
    a.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    a.SetMaxSendMessageSize(-1);
    a.SetMaxReceiveMessageSize(-1);
    return a;
}

std::shared_ptr<grpc::Channel> Open(const ZoServerProcess& s, grpc::ChannelArguments a = Args()) {
    grpc::SslCredentialsOptions tls;
    std::ifstream f(ZoServerProcess::CertFile());
    tls.pem_root_certs.assign(std::istreambuf_iterator<char>(f), {});
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(s.Port()),
                                     grpc::SslCredentials(tls), a);
}

// One call exactly as given (class, method, inputs), on a channel of its own.
Reply Call(const ZoServerProcess& s, std::vector<std::string> frames,
           const std::vector<std::pair<std::string, std::string>>& metadata = {}) {
    auto stub = wire::Beans::NewStub(Open(s));
    wire::BeanCall call;
    if (!frames.empty()) call.set_bean(frames[0]);
    if (frames.size() > 1) call.set_method(frames[1]);
    for (size_t i = 2; i < frames.size(); ++i) call.add_ins(frames[i]);
    grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
    for (const auto& [k, v] : metadata) ctx.AddMetadata(k, v);
    // The answer's parts joined: the first with the result, each with more of the outputs.
    Reply r;
    auto reader = stub->Call(&ctx, call);
    wire::BeanAnswer part;
    for (bool first = true; reader->Read(&part); first = false) {
        if (first) {
            r.Ok = part.ok();
            r.E = part.error();
        }
        if (!part.tail().empty()) {
            EXPECT_FALSE(r.Outs.empty()) << "a part continues no output";
            if (!r.Outs.empty()) r.Outs.back() += part.tail();
        }
        r.Outs.insert(r.Outs.end(), part.outs().begin(), part.outs().end());
    }
    grpc::Status st = reader->Finish();
    r.Code = st.error_code();
    r.Message = st.error_message();
    return r;
}

// Bytes that claim to be a call, sent as they are.
grpc::Status SendBytes(const ZoServerProcess& s, const std::string& bytes) {
    grpc::GenericStub stub(Open(s));
    grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
    grpc::Slice slice(bytes);
    grpc::ByteBuffer request(&slice, 1), response;
    grpc::CompletionQueue cq;
    grpc::Status st;
    auto call = stub.PrepareUnaryCall(&ctx, "/zo.wire.Beans/Call", request, &cq);
    call->StartCall();
    call->Finish(&response, &st, reinterpret_cast<void*>(1));
    void* tag = nullptr;
    bool ok = false;
    cq.Next(&tag, &ok);
    return st;
}

std::string LoginBy(const ZoServerProcess& s, const std::string& login,
                    const std::string& password) {
    Reply r = Call(s, {"TSysBean", "Login", login, password});
    EXPECT_EQ(r.Code, grpc::StatusCode::OK) << r.Message;
    EXPECT_EQ(r.Outs.size(), 2u);
    if (!r.Ok || r.Outs.size() != 2) return {};
    return r.Outs[0];
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A process's memory: the resident set now and at its highest, in MiB.
std::pair<long, long> MemoryMiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long rss = 0, hwm = 0;
    while (std::getline(f, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6) / 1024;
    }
    return {rss, hwm};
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
        ASSERT_EQ(r.Code, grpc::StatusCode::OK) << r.Message;
        EXPECT_FALSE(r.Ok);
        EXPECT_THAT(r.E, HasSubstr("您没有修改商品颜色的权限"));
    }
    // Every save of every bean, with whatever body.
    for (const auto& m : remote::AllMethods()) {
        if (m.Method != "Save") continue;
        SCOPED_TRACE(m.Class);
        std::vector<std::string> frames{std::string(m.Class), std::string(m.Method), viewer};
        for (int i = 1; i < m.Ins; ++i) frames.push_back(Pack(delta));
        Reply r = Call(s, frames);
        ASSERT_EQ(r.Code, grpc::StatusCode::OK) << r.Message;
        EXPECT_FALSE(r.Ok);
        EXPECT_THAT(r.E, HasSubstr("权限"));
    }
    EXPECT_EQ(Colors(direct.Server().Db()), before);
    EXPECT_EQ(Scalar(direct.Server().Db(), "SELECT COUNT(*) FROM PROD_SORT"), sorts);
}

// Two servers on one database: a session opened through one serves through the other and after
// either restarts; a client given both goes on through the survivor when one is killed, with
// no new login.
TEST_F(ServerTest, ServersOnOneDatabaseServeOneSessionAndOutliveEachOther) {
    ZoServerProcess a(path_), b(path_);
    const std::string& ca = ZoServerProcess::CertFile();
    auto list = [&](remote::RemoteBeanFactory& f, const std::string& S, std::string& e) {
        std::string d;
        return ZoCast<IProdColorBean>(f.CreateObject("TProdColorBean"))->GetList(S, Pack(""), d, e);
    };
    std::string S, e;
    std::int32_t unit = 0;
    {
        remote::RemoteBeanFactory viaA(a.Url(), ca), viaB(b.Url(), ca);
        ASSERT_TRUE(ZoCast<ISysBean>(viaA.CreateObject("TSysBean"))
                        ->Login("admin", kAdminPassword, S, unit, e))
            << e;
        EXPECT_TRUE(list(viaB, S, e)) << e;
        b.Restart();
        a.Restart();
        EXPECT_TRUE(list(viaB, S, e)) << e;
        EXPECT_TRUE(list(viaA, S, e)) << e;
    }
    remote::RemoteBeanFactory both(a.Url() + "," + b.Url(), ca);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(list(both, S, e)) << e;
    ASSERT_TRUE(a.Stop(SIGKILL));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(list(both, S, e)) << i << ": " << e;
    TZoClientDataSet ds;
    {
        std::string d;
        ASSERT_TRUE(ZoCast<IProdColorBean>(both.CreateObject("TProdColorBean"))
                        ->GetList(S, Cond({{"COLOR_NUM", "S", "=", "-"}}), d, e));
        ds.SetXMLData(ZoUnpack(d));
    }
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("TWO");
    ds.FieldByName("COLOR_NAME").SetAsString("二");
    ds.FieldByName("RGB_VAL").SetAsInteger(2);
    ds.Post();
    std::string r;
    EXPECT_TRUE(ZoCast<IProdColorBean>(both.CreateObject("TProdColorBean"))
                    ->Save(S, Pack(ds.GetXMLDelta()), r, e))
        << e;
    // With every server gone, a call says so in a few seconds instead of waiting.
    ASSERT_TRUE(b.Stop(SIGKILL));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(list(both, S, e));
    EXPECT_THAT(e, HasSubstr("无法连接服务器"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

// A save whose server died between its commit and its answer: the client sends it again with
// the same request id, the restarted server answers the stored outcome and nothing is saved
// twice.
TEST_F(ServerTest, ASaveWhoseAnswerWasLostIsSentAgainAndStoredOnce) {
    ZoServerProcess s(path_, 8, 2, {"ZO_SERVER_TEST_LOSE_SAVE_ANSWERS=1"});
    RemoteClient c(s, "admin", kAdminPassword);
    TZoClientDataSet ds;
    c.List(ds);
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("ONCE");
    ds.FieldByName("COLOR_NAME").SetAsString("一次");
    ds.FieldByName("RGB_VAL").SetAsInteger(1);
    ds.Post();
    bool ok = false;
    std::string e;
    std::thread save([&] { ok = c.Save(ds, e); });
    const bool died = s.Ended(30000);
    if (died) s.Restart();
    save.join();
    ASSERT_TRUE(died) << "the server did not lose the answer";
    ASSERT_TRUE(ok) << e;
    Client direct = Admin();
    Database& db = direct.Server().Db();
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'ONCE'"), 1);
    ASSERT_TRUE(ds.Locate("COLOR_NUM", {Value("ONCE")}));
    EXPECT_EQ(
        ds.FieldByName("COLOR_ID").AsString(),
        std::to_string(Scalar(db, "SELECT COLOR_ID FROM PROD_COLOR WHERE COLOR_NUM = 'ONCE'")));
}

// The transport hands the beans the address a call came from: a session opened from one
// workstation (127.0.0.1) is refused from another (127.0.0.2, the same machine's second
// loopback address), and works from its own.
TEST_F(ServerTest, ASessionServesOnlyTheAddressThatOpenedIt) {
    ZoServerProcess s(path_);
    const std::string S = LoginBy(s, "admin", kAdminPassword);
    ASSERT_FALSE(S.empty());
    wire::BeanCall call;
    call.set_bean("TProdColorBean");
    call.set_method("GetList");
    call.add_ins(S);
    call.add_ins(Pack(""));
    const std::string message = call.SerializeAsString();
    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(from);
        zo::test::RawH2 c(s.Port(), from);
        c.CallHeaders(1);
        c.Data(1, zo::test::RawH2::MessagePrefix(std::uint32_t(message.size())) + message, true);
        c.Drain(500);
        std::string data = c.DataOf(1);
        ASSERT_GT(data.size(), 5u);
        // The answer's first part (its only one here) carries the result.
        const std::uint32_t n = std::uint32_t(std::uint8_t(data[1])) << 24 |
                                std::uint32_t(std::uint8_t(data[2])) << 16 |
                                std::uint32_t(std::uint8_t(data[3])) << 8 | std::uint8_t(data[4]);
        wire::BeanAnswer answer;
        ASSERT_TRUE(answer.ParseFromString(data.substr(5, n)));
        EXPECT_EQ(answer.ok(), std::string(from) == "127.0.0.1") << answer.error();
        if (!answer.ok()) {
            EXPECT_THAT(answer.error(), HasSubstr("会话无效"));
        }
    }
}

// Calls that no bean method fits are refused before any bean runs, each with its text.
TEST_F(ServerTest, ZoServerRefusesCallsThatFitNoMethod) {
    ZoServerProcess s(path_);
    const std::string admin = LoginBy(s, "admin", kAdminPassword);
    ASSERT_FALSE(admin.empty());
    using C = grpc::StatusCode;
    struct Case {
        const char* Name;
        std::vector<std::string> Frames;
        C Code;
        const char* Text;
    };
    const char* kBad = "请求格式错误。";
    const char* kNone = "服务器没有这个对象或方法。";
    const std::vector<Case> cases = {
        {"nothing at all", {}, C::UNIMPLEMENTED, kNone},
        {"class alone", {"TProdColorBean"}, C::UNIMPLEMENTED, kNone},
        {"unknown bean", {"TNoSuchBean", "GetList", admin, ""}, C::UNIMPLEMENTED, kNone},
        {"unknown method", {"TProdColorBean", "DropAll", admin, ""}, C::UNIMPLEMENTED, kNone},
        {"method of another bean",
         {"TProdColorBean", "GetUnitSat", admin, "1"},
         C::UNIMPLEMENTED,
         kNone},
        {"too few arguments", {"TProdColorBean", "GetList", admin}, C::INVALID_ARGUMENT, kBad},
        {"too many arguments",
         {"TProdColorBean", "GetList", admin, "", ""},
         C::INVALID_ARGUMENT,
         kBad},
        {"id that is not a number",
         {"TSatBean", "GetDetail", admin, "1 OR 1=1"},
         C::INVALID_ARGUMENT,
         kBad},
        {"id beyond 32 bits",
         {"TSatBean", "GetDetail", admin, "4294967297"},
         C::INVALID_ARGUMENT,
         kBad},
        {"more arguments than any method", std::vector<std::string>(40, "x"), C::UNIMPLEMENTED,
         kNone},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        Reply r = Call(s, tc.Frames);
        EXPECT_EQ(r.Code, tc.Code) << r.Message;
        EXPECT_EQ(r.Message, tc.Text);
    }
    // Through the module's own way of calling, an unknown class reads the same text.
    remote::RemoteBeanFactory f(s.Url(), ZoServerProcess::CertFile());
    std::vector<std::string> outs;
    std::string e;
    EXPECT_FALSE(f.Call("TNoSuchBean", "GetList", {admin, ""}, outs, e));
    EXPECT_EQ(e, kNone);

    // A session opened in process on the same database (bound to no address), a forged one and
    // one that was logged out are all refused.
    std::string local;
    {
        auto server = BeanServer::Open(path_);
        std::int32_t unit = 0;
        ASSERT_TRUE(ZoCast<ISysBean>(server->CreateObject("TSysBean"))
                        ->Login("admin", kAdminPassword, local, unit, e))
            << e;
    }
    Reply r = Call(s, {"TProdColorBean", "GetList", local, Pack("")});
    EXPECT_FALSE(r.Ok);
    EXPECT_THAT(r.E, HasSubstr("会话无效"));
    r = Call(s, {"TProdColorBean", "GetList", std::string(32, 'a'), Pack("")});
    EXPECT_EQ(r.Code, C::OK);
    EXPECT_FALSE(r.Ok);
    r = Call(s, {"TSysBean", "Logout", admin});
    EXPECT_TRUE(r.Ok) << r.E;
    r = Call(s, {"TProdColorBean", "GetList", admin, Pack("")});
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(LoginBy(s, "admin", kAdminPassword).empty());
}

// What an attacker can do to zo-server with connections and bytes: each shape is started
// (and kept up) against a throwaway server, and meanwhile a real client must log in and read
// as usual, the server's memory must stay bounded and the attack's own call must be refused.
TEST_F(ServerTest, HostileConnectionsCostNoWorkerAndLittleMemory) {
    using C = grpc::StatusCode;
    struct Attack {
        const char* Name;
        // Starts the attack; what it holds (connections) lives in the returned object.
        std::function<std::shared_ptr<void>(const ZoServerProcess&)> Start;
        long MaxGrowthMiB;
    };
    auto holdFds = [](std::vector<int> fds) {
        return std::shared_ptr<void>(new std::vector<int>(std::move(fds)), [](void* p) {
            auto* v = static_cast<std::vector<int>*>(p);
            for (int fd : *v) ::close(fd);
            delete v;
        });
    };
    const std::vector<Attack> attacks = {
        {"idle TCP connections, more than the server has workers",
         [&](const ZoServerProcess& s) {
             std::vector<int> fds;
             for (int i = 0; i < 300; ++i) fds.push_back(zo::test::ConnectTcp(s.Port()));
             return holdFds(fds);
         },
         64},
        {"connections that drip a byte of their handshake",
         [&](const ZoServerProcess& s) {
             std::vector<int> fds;
             for (int i = 0; i < 100; ++i) {
                 int fd = zo::test::ConnectTcp(s.Port());
                 ::send(fd, "\x16\x03", 2, MSG_NOSIGNAL);
                 fds.push_back(fd);
             }
             return holdFds(fds);
         },
         64},
        {"calls whose message never ends (a 60 MiB prefix, a few bytes sent)",
         [&](const ZoServerProcess& s) {
             auto conns = std::make_shared<std::vector<std::unique_ptr<zo::test::RawH2>>>();
             for (int i = 0; i < 20; ++i) {
                 auto c = std::make_unique<zo::test::RawH2>(s.Port());
                 for (std::uint32_t st = 1; st < 32; st += 2) {
                     c->CallHeaders(st);
                     c->Data(st, zo::test::RawH2::MessagePrefix(60u << 20) + "abc", false);
                 }
                 conns->push_back(std::move(c));
             }
             return std::shared_ptr<void>(conns);
         },
         64},
        {"a length prefix beyond the limit (4 GiB)",
         [&](const ZoServerProcess& s) {
             auto c = std::make_shared<zo::test::RawH2>(s.Port());
             c->CallHeaders(1);
             c->Data(1, zo::test::RawH2::MessagePrefix(0xffffffffu) + std::string(1 << 20, 'x'),
                     false);
             return std::shared_ptr<void>(c);
         },
         64},
        {"headers without end (CONTINUATION flood)",
         [&](const ZoServerProcess& s) {
             auto c = std::make_shared<zo::test::RawH2>(s.Port());
             c->CallHeaders(1, false);
             const std::string more = zo::test::RawH2::Header("x-pad", std::string(8000, 'p'));
             for (int i = 0; i < 2000 && c->Frame(9, 0, 1, more); ++i) {}
             return std::shared_ptr<void>(c);
         },
         64},
        {"huge messages without a session, four at once",
         [&](const ZoServerProcess& s) {
             std::vector<std::thread> t;
             std::atomic<int> refused{0};
             for (int i = 0; i < 4; ++i)
                 t.emplace_back([&] {
                     wire::BeanCall call;
                     call.set_bean("TProdColorBean");
                     call.set_method("Save");
                     call.add_ins("no-session");
                     call.add_ins(std::string(remote::kMaxMessageBytes + 1024, 'x'));
                     grpc::Status st = SendBytes(s, call.SerializeAsString());
                     if (st.error_code() == C::RESOURCE_EXHAUSTED) ++refused;
                 });
             for (auto& x : t) x.join();
             EXPECT_EQ(refused, 4);
             return std::shared_ptr<void>();
         },
         // gRPC takes a message's frames as they come and refuses it at the limit, so each
         // costs up to 64 MiB while it lasts (at most 4 per connection, all within the
         // server's memory quota).
         4 * 64 + 64},
        {"metadata beyond the limit",
         [&](const ZoServerProcess& s) {
             std::vector<std::pair<std::string, std::string>> md;
             for (int i = 0; i < 200; ++i)
                 md.push_back({"x-flood-" + std::to_string(i), std::string(1000, 'm')});
             Reply r = Call(s, {"TSysBean", "Login", "admin", kAdminPassword}, md);
             EXPECT_NE(r.Code, C::OK);
             EXPECT_FALSE(r.Ok);
             return std::shared_ptr<void>();
         },
         64},
        {"pings without end",
         [&](const ZoServerProcess& s) {
             auto c = std::make_shared<zo::test::RawH2>(s.Port());
             for (int i = 0; i < 200 && c->Frame(6, 0, 0, std::string(8, char(i))); ++i) {}
             c->Drain(1000);
             auto types = c->FrameTypes();
             EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end())
                 << "a client that pings beyond the policy is sent away (GOAWAY)";
             return std::shared_ptr<void>(c);
         },
         64},
        {"bytes that are not a call, in a call and instead of HTTP/2",
         [&](const ZoServerProcess& s) {
             EXPECT_NE(SendBytes(s, "\xff\xff\xff\xff\x0f").error_code(), C::OK);
             int fd = zo::test::ConnectTcp(s.Port());
             const char junk[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
             ::send(fd, junk, sizeof junk - 1, MSG_NOSIGNAL);
             EXPECT_TRUE(zo::test::PeerClosed(fd, 20000));
             ::close(fd);
             auto c = std::make_shared<zo::test::RawH2>(s.Port());
             c->Frame(0x77, 0xff, 3, std::string(100, 'z'));  // an unknown frame type: ignored
             c->Frame(1, 4, 1, "\xff\xff\xff\xff");           // headers HPACK cannot read
             c->Drain(2000);
             auto types = c->FrameTypes();
             EXPECT_TRUE(std::find(types.begin(), types.end(), 7) != types.end() ||
                         std::find(types.begin(), types.end(), 3) != types.end())
                 << "headers that cannot be read end the stream or the connection";
             return std::shared_ptr<void>();
         },
         64},
    };
    for (const auto& a : attacks) {
        SCOPED_TRACE(a.Name);
        ZoServerProcess s(path_, 4, 2);
        RemoteClient warm(s, "admin", kAdminPassword);  // the server's pool and caches in place
        TZoClientDataSet ds0;
        warm.List(ds0);
        const auto before = MemoryMiB(s.Pid());
        std::shared_ptr<void> held = a.Start(s);
        // A real client, meanwhile: logs in and reads at once.
        auto t0 = std::chrono::steady_clock::now();
        RemoteClient c(s, "admin", kAdminPassword);
        ASSERT_FALSE(c.S.empty());
        TZoClientDataSet ds;
        c.List(ds);
        EXPECT_GT(ds.RecordCount(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        const auto after = MemoryMiB(s.Pid());
        // The resident set now, and its peak beyond the peak of the server's start.
        const long grown = std::max(after.first - before.first, after.second - before.second);
        // Under the address sanitizer freed memory is held back and every block padded: the
        // figures say nothing about the server's own use.
        if (!kSanitized) {
            EXPECT_LT(grown, a.MaxGrowthMiB) << "grew by " << grown << " MiB";
        }
        held.reset();
        EXPECT_TRUE(s.Stop(SIGTERM));
    }
}

// zo-server closes a connection that has not finished its TLS handshake in time.
TEST_F(ServerTest, ZoServerClosesAConnectionThatNeverShakesHands) {
    ZoServerProcess s(path_);
    int idle = zo::test::ConnectTcp(s.Port());
    int drip = zo::test::ConnectTcp(s.Port());
    auto t0 = std::chrono::steady_clock::now();
    // The start of a TLS record of 512 bytes, then one byte a second of it.
    ::send(drip, "\x16\x03\x01\x02\x00\x01", 6, MSG_NOSIGNAL);
    bool closed = false;
    for (int i = 0; i < 30 && !closed; ++i) {
        ::send(drip, "", 1, MSG_NOSIGNAL);
        closed = zo::test::PeerClosed(drip, 1000);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(zo::test::PeerClosed(idle, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    ::close(idle);
    ::close(drip);
}

// zo-server sends a connection that sits idle away after the idle limit, and every connection
// after its age and grace, also one holding a call that never ends; a client goes on across
// both without a word. The limits are made short here (300 ms idle, 1.5 s age, 0.5 s grace).
TEST_F(ServerTest, ZoServerEndsIdleAndAgedConnectionsAndClientsGoOn) {
    ZoServerProcess s(path_, 8, 2, {"ZO_SERVER_TEST_CONNECTION_MS=300,1500,500"});
    RemoteClient c(s, "admin", kAdminPassword);
    ASSERT_FALSE(c.S.empty());
    zo::test::RawH2 idle(s.Port()), busy(s.Port());
    ASSERT_TRUE(busy.CallHeaders(1));
    ASSERT_TRUE(busy.Data(1, zo::test::RawH2::MessagePrefix(1000) + "abc", false));
    auto goaway = [](const zo::test::RawH2& h) {
        auto t = h.FrameTypes();
        return std::find(t.begin(), t.end(), 7) != t.end();
    };
    // Every 100 ms a call through the client, while the idle connection is sent away first
    // and the busy one, at its age, then closed after its grace.
    bool idleFirst = false, idleClosed = false, busyClosed = false;
    int calls = 0;
    for (int i = 0; i < 100 && !(idleClosed && busyClosed); ++i) {
        idleClosed = idleClosed || !idle.Drain(50);
        busyClosed = busyClosed || !busy.Drain(50);
        if (goaway(idle) && !goaway(busy)) idleFirst = true;
        TZoClientDataSet ds;
        c.List(ds);
        EXPECT_GT(ds.RecordCount(), 0);
        ++calls;
    }
    EXPECT_TRUE(idleFirst) << "the idle connection goes before the busy one's age";
    EXPECT_TRUE(idleClosed);
    EXPECT_TRUE(goaway(busy));
    EXPECT_TRUE(busyClosed) << "a call that never ends does not keep its connection";
    EXPECT_GT(calls, 10);
    // After a quiet spell beyond every limit, the next call goes through as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    TZoClientDataSet ds;
    c.List(ds);
    EXPECT_GT(ds.RecordCount(), 0);
}

// A server that stops answering while its connections stay open (SIGSTOP) costs a client of
// two servers the call it had sent there: that call ends by the client's deadline, with the
// text that says so, and the next one goes to the other server.
TEST_F(ServerTest, AStoppedServerCostsOneCallEndedByItsDeadline) {
    ZoServerProcess a(path_), b(path_);
    const auto deadline = std::chrono::milliseconds(1500);
    remote::RemoteBeanFactory f(a.Url() + "," + b.Url(), ZoServerProcess::CertFile(), deadline);
    auto sys = ZoCast<ISysBean>(f.CreateObject("TSysBean"));
    std::string S, v, e;
    std::int32_t unit = 0;
    ASSERT_TRUE(sys->Login("admin", kAdminPassword, S, unit, e)) << e;
    // Both connections in use before one server stops.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(sys->GetParameter(S, "SysParam_DefaultSpecNumber", v, e)) << e;
    ::kill(a.Pid(), SIGSTOP);
    struct Resume {
        pid_t Pid;
        ~Resume() { ::kill(Pid, SIGCONT); }
    } resume{a.Pid()};
    int failed = 0;
    bool before = false;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = sys->GetParameter(S, "SysParam_DefaultSpecNumber", v, e);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, deadline + std::chrono::seconds(3));
        if (!ok) {
            EXPECT_THAT(e, HasSubstr("在规定时间内没有应答"));
            EXPECT_FALSE(before) << "the call after one that ended by its deadline goes elsewhere";
            ++failed;
        }
        before = !ok;
    }
    EXPECT_GE(failed, 1);
    EXPECT_LE(failed, 3);
}

// What --server and --ca-file a client refuses before it makes any connection, and what it takes.
TEST(RemoteClientLimits, ServerAddressesAreCheckedWhenTheFactoryIsMade) {
    const std::string ca = ZoServerProcess::CertFile();
    struct Case {
        const char* Servers;
        const char* CaFile;
        const char* Refusal;  // nullptr: taken
    };
    const std::vector<Case> cases = {
        {"https://127.0.0.1:8443", nullptr, nullptr},
        {"https://127.0.0.1:8443,https://127.0.0.1:8444", nullptr, nullptr},
        {"https://[::1]:8443", nullptr, nullptr},
        {"http://127.0.0.1:8443", nullptr, "https://"},
        {"https://127.0.0.1:8443,http://127.0.0.1:8444", nullptr, "https://"},
        {"https://", nullptr, "无法识别"},
        {"https://127.0.0.1:0", nullptr, "无法识别"},
        {"https://127.0.0.1:70000", nullptr, "无法识别"},
        {"https://user@127.0.0.1:8443", nullptr, "无法识别"},
        {"https://no-such-host.invalid:8443,https://127.0.0.1:8443", nullptr, "无法解析"},
        {"https://127.0.0.1:8443", "/nonexistent/ca.pem", "--ca-file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Servers);
        try {
            remote::RemoteBeanFactory f(c.Servers, c.CaFile ? c.CaFile : ca);
            EXPECT_EQ(c.Refusal, nullptr);
        } catch (const std::invalid_argument& e) {
            ASSERT_NE(c.Refusal, nullptr) << e.what();
            EXPECT_THAT(e.what(), HasSubstr(c.Refusal));
        }
    }
}

// Answers cut into parts and joined again: every output back whole, whatever the cuts.
TEST(AnswerParts, OutputsComeBackWholeAcrossTheirParts) {
    const std::size_t P = remote::kAnswerPartBytes;
    auto text = [](std::size_t n, char seed) {
        std::string t(n, 0);
        for (std::size_t i = 0; i < n; ++i) t[i] = char(seed + i % 251);
        return t;
    };
    struct Case {
        const char* Name;
        std::vector<std::string> Outs;
        std::size_t Parts;
    };
    const std::vector<Case> cases = {
        {"no outputs", {}, 1},
        {"one empty output", {""}, 1},
        {"small outputs", {"a", "", "bc"}, 1},
        {"one part exactly", {text(P, 'a')}, 1},
        {"one byte more", {text(P + 1, 'b')}, 2},
        {"a long one between short ones", {"x", text(2 * P + P / 2, 'c'), ""}, 3},
        {"two that fill a part each", {text(P, 'd'), text(P, 'e')}, 2},
        {"a cut within the second", {text(P - 10, 'f'), text(50, 'g'), "h"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        remote::AnswerParts parts(true, std::vector<std::string>(c.Outs), std::string("错误"));
        remote::AnswerJoin join;
        remote::OutPart part;
        std::size_t n = 0;
        while (parts.Next(part)) {
            ++n;
            grpc::ByteBuffer b;
            bool own = false;
            ASSERT_TRUE((grpc::SerializationTraits<remote::OutPart>::Serialize(part, &b, &own).ok()));
            // What the wire carries is a BeanAnswer as protobuf reads it.
            grpc::Slice flat;
            ASSERT_TRUE(b.DumpToSingleSlice(&flat).ok());
            wire::BeanAnswer msg;
            ASSERT_TRUE(msg.ParseFromArray(flat.begin(), int(flat.size())));
            EXPECT_EQ(msg.ok(), n == 1);
            ASSERT_EQ(join.Add(b), remote::AnswerJoin::Fault::None);
        }
        EXPECT_EQ(n, c.Parts);
        EXPECT_TRUE(parts.Last());
        EXPECT_TRUE(join.Whole());
        EXPECT_TRUE(join.Ok());
        EXPECT_EQ(join.Error(), "错误");
        EXPECT_TRUE(join.Outs() == c.Outs);
    }
}

// A server that answers more than a client takes, or parts that do not add up: the client
// refuses the answer, with a text, and its outputs stay as they were.
TEST(RemoteClientLimits, AnswersBeyondTheLimitOrThatDoNotAddUpAreRefused) {
    using Parts = std::vector<wire::BeanAnswer>;
    auto part = [](std::vector<std::uint64_t> sizes, std::vector<std::string> outs,
                   std::string tail = "") {
        wire::BeanAnswer a;
        if (!sizes.empty()) a.set_ok(true);
        for (auto n : sizes) a.add_sizes(n);
        for (auto& o : outs) a.add_outs(o);
        a.set_tail(tail);
        return a;
    };
    const std::uint64_t kMax = remote::kMaxMessageBytes;
    struct Case {
        const char* Name;
        Parts Answer;
        const char* Text;  // nullptr: taken
    };
    const std::vector<Case> cases = {
        {"whole, over three parts", {part({7}, {"abc"}), part({}, {}, "de"), part({}, {}, "fg")},
         nullptr},
        {"one message beyond the limit", {part({kMax + 1024}, {std::string(kMax + 1024, 'x')})},
         "上限"},
        {"an output announced beyond the limit", {part({kMax + 1}, {"x"})}, "上限"},
        {"outputs announced beyond the limit together", {part({kMax / 2, kMax / 2 + 1}, {"x"})},
         "上限"},
        {"more than announced", {part({2}, {"a"}), part({}, {}, "bc")}, "无法识别"},
        {"fewer than announced", {part({4}, {"ab"})}, "无法识别"},
        {"a continuation of nothing", {part({2}, {}), part({}, {}, "ab")}, "无法识别"},
        {"a later part with a result", {part({2}, {"a"}), part({0}, {}, "b")}, "无法识别"},
        {"no part at all", {}, "无法识别"},
    };
    struct Scripted final : wire::Beans::Service {
        const Parts* Answer = nullptr;
        grpc::Status Call(grpc::ServerContext*, const wire::BeanCall*,
                          grpc::ServerWriter<wire::BeanAnswer>* w) override {
            for (const auto& p : *Answer)
                if (!w->Write(p)) break;
            return grpc::Status::OK;
        }
    } server;
    grpc::SslServerCredentialsOptions tls;
    std::ifstream c(ZoServerProcess::CertFile()), k(ZoServerProcess::KeyFile());
    tls.pem_key_cert_pairs.push_back({std::string(std::istreambuf_iterator<char>(k), {}),
                                      std::string(std::istreambuf_iterator<char>(c), {})});
    grpc::ServerBuilder b;
    int port = 0;
    b.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &port);
    b.SetMaxSendMessageSize(-1);
    b.RegisterService(&server);
    auto running = b.BuildAndStart();
    ASSERT_GT(port, 0);
    remote::RemoteBeanFactory f("https://127.0.0.1:" + std::to_string(port),
                                ZoServerProcess::CertFile());
    auto colors = ZoCast<IProdColorBean>(f.CreateObject("TProdColorBean"));
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        server.Answer = &t.Answer;
        std::string d = "before", e;
        const bool ok = colors->GetList("s", "", d, e);
        if (!t.Text) {
            EXPECT_TRUE(ok) << e;
            EXPECT_EQ(d, "abcdefg");
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_THAT(e, HasSubstr(t.Text));
        EXPECT_EQ(d, "before");
    }
    running->Shutdown();
}

TEST_F(ServerTest, FailedLoginsFromOneAddressSlowItDown) {
    ZoServerProcess s(path_);
    for (int i = 0; i < 5; ++i) {
        Reply r = Call(s, {"TSysBean", "Login", "admin", "wrong-password"});
        ASSERT_EQ(r.Code, grpc::StatusCode::OK) << r.Message;
        EXPECT_FALSE(r.Ok);
        EXPECT_THAT(r.E, HasSubstr("用户名或密码错误"));
    }
    // The first delay is a second, which a slow machine (a sanitizer build under load) can spend
    // on the password check alone: make it a long one, so that what follows sees it in force.
    auto db = OpenDatabase(path_, false);
    db->Exec("UPDATE SYS_LOGIN_FAILURE SET BLOCKED_UNTIL = BLOCKED_UNTIL + 600 WHERE SUBJECT = "
             "'admin'");
    // Now even the right password waits, and the message says so.
    Reply r = Call(s, {"TSysBean", "Login", "admin", kAdminPassword});
    EXPECT_FALSE(r.Ok);
    EXPECT_THAT(r.Message + r.E, HasSubstr("登录失败次数过多"));
    // Through the module's own way of logging in, the user reads the same.
    remote::RemoteBeanFactory f(s.Url(), ZoServerProcess::CertFile());
    std::string sid, e;
    std::int32_t unit = 0;
    EXPECT_FALSE(
        ZoCast<ISysBean>(f.CreateObject("TSysBean"))->Login("admin", kAdminPassword, sid, unit, e));
    EXPECT_THAT(e, HasSubstr("登录失败次数过多"));
    // Once an administrator lifts the delay the right password works again.
    UnlockUser(*db, "admin");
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
    // With no server to send it again to, the client cannot know; it says so.
    EXPECT_EQ(e, "未能确认是否已保存，请刷新后查看。");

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

// A client that goes away in the middle of a save: before its message was whole nothing is
// saved; once it was, the save completes without anyone waiting for the answer.
TEST_F(ServerTest, AClientGoneMidSaveLeavesTheSaveWholeOrNotAtAll) {
    ZoServerProcess s(path_);
    const std::string admin = LoginBy(s, "admin", kAdminPassword);
    ASSERT_FALSE(admin.empty());
    Client direct = Admin();
    Database& db = direct.Server().Db();
    const std::int64_t before = Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR");
    // Rows enough for a save of some milliseconds, in one HTTP/2 window (64 KiB).
    constexpr int kRows = 4000;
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
    wire::BeanCall call;
    call.set_bean("TProdColorBean");
    call.set_method("Save");
    call.add_ins(admin);
    call.add_ins(Pack(ds.GetXMLDelta()));
    const std::string message = call.SerializeAsString();
    ASSERT_LT(message.size(), 65535u);
    {
        // Half the message, then the connection ends.
        zo::test::RawH2 c(s.Port());
        c.CallHeaders(1);
        c.Data(1,
               zo::test::RawH2::MessagePrefix(std::uint32_t(message.size())) +
                   message.substr(0, message.size() / 2),
               false);
        c.Drain(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR"), before);
    {
        // The whole message, then the connection ends before the answer.
        zo::test::RawH2 c(s.Port());
        c.CallHeaders(1);
        c.Data(1, zo::test::RawH2::MessagePrefix(std::uint32_t(message.size())) + message, true);
        c.Drain(50);  // what the server sent is read, so that the close is not a reset
    }
    std::int64_t after = before;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((after = Scalar(db, "SELECT COUNT(*) FROM PROD_COLOR")) == before &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(after, before + kRows);
}

// The method table: every method's inputs and outputs travel in order, an answer that does not
// fit its method writes nothing, and a call that does not fit is refused before the bean runs.
TEST(BeanMethods, ArgumentsTravelAsTheSignatureSays) {
    std::vector<std::string> ins;
    std::string none;
    std::int32_t unit = 0;
    remote::Encode<&ISysBean::GetUnitList>([&](const std::string& t) { ins.push_back(t); }, "S", -7,
                                           2147483647, "N1", "T", none, none);
    EXPECT_EQ(ins, (std::vector<std::string>{"S", "-7", "2147483647", "N1", "T"}));

    std::string sid = "kept", e;
    struct Answer {
        const char* Name;
        std::vector<std::string> Outs;
        bool Taken;
    };
    for (const auto& a :
         std::vector<Answer>{{"both", {"abc", "42"}, true},
                             {"too few", {"abc"}, false},
                             {"too many", {"abc", "42", "x"}, false},
                             {"unit not a number", {"abc", "4x"}, false},
                             {"unit beyond 32 bits", {"abc", "2147483648"}, false}}) {
        SCOPED_TRACE(a.Name);
        std::string login = "l", password = "p";
        sid = "kept";
        unit = 0;
        EXPECT_EQ(remote::Decode<&ISysBean::Login>(std::vector<std::string>(a.Outs), login,
                                                   password, sid, unit, e),
                  a.Taken);
        EXPECT_EQ(sid, a.Taken ? "abc" : "kept");
        EXPECT_EQ(unit, a.Taken ? 42 : 0);
    }
    bool granted = true;
    std::string s = "S", p = "P";
    EXPECT_FALSE(remote::Decode<&ISysBean::Authorized>({"yes"}, s, p, granted, e));
    EXPECT_TRUE(remote::Decode<&ISysBean::Authorized>({"0"}, s, p, granted, e));
    EXPECT_FALSE(granted);

    // Every method of every bean is in the table once, with the shape of its signature.
    std::set<std::string> seen;
    for (const auto& m : remote::AllMethods())
        EXPECT_TRUE(seen.insert(std::string(m.Class) + "." + std::string(m.Method)).second);
    EXPECT_EQ(seen.count("TProdMttBean.GetByID"), 1u);
    EXPECT_EQ(seen.count("TSatBean.GetUnitSat"), 1u);
    EXPECT_EQ(seen.count("TProdColorBean.GetDetail"), 0u);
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
