// zo-server: the beans as a server of their own, for many users on one company database.
//
//   zo-server --db (FILE.db | postgresql://...) --listen HOST:PORT --tls-cert FILE --tls-key FILE
//             [--threads N] [--connections N]
//
// Serves every bean method over gRPC with TLS (HTTP/2): connections are held by gRPC's event
// loop, so an idle or slow one costs a descriptor and a little memory, never a worker; a call,
// once whole, is taken by one of --threads workers, which share --connections database
// connections. Limits hold before a message is taken: its size, its headers, the handshake's
// time, pings, a connection's idle time and age. PORT 0 takes a free port; the address actually
// served is printed on the first line of standard output. SIGTERM or SIGINT stops it after the
// calls under way.
#include "app/common/answer_parts.h"
#include "app/common/bean_methods.h"
#include "app/common/bean_wire.grpc.pb.h"
#include "app/common/bean_wire.h"
#include "app/zo-server/bean_service.h"
#include "app/zo-server/server_config.h"
#include "app/zo-server/service_notify.h"
#include "server/storage.h"

#include <grpc/support/log.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/resource_quota.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

const char* kUsage =
    "用法：zo-server --db (FILE.db | postgresql://...) --listen HOST:PORT --tls-cert FILE "
    "--tls-key FILE\n"
    "                [--threads N] [--connections N] [--config FILE]\n"
    "       zo-server --version\n"
    "通过 gRPC（TLS）为多个用户提供这个数据库上的全部 bean。\n"
    "  --db                数据库文件或 postgresql:// URI\n"
    "  --listen HOST:PORT  监听的地址和端口（PORT 为 0 时任选一个空闲端口）\n"
    "  --tls-cert FILE     服务器的证书（PEM）\n"
    "  --tls-key FILE      证书的私钥（PEM）\n"
    "  --threads N         处理请求的线程数（默认 64）\n"
    "  --connections N     数据库连接数（默认 16）\n"
    "  --config FILE       读取这个配置文件（默认：存在时读取 /etc/prodbase/zo-server.conf），\n"
    "                      每行“名称 = 值”，名称同上面的选项（不带 --）；命令行上的选项优先\n"
    "收到 SIGTERM 或 SIGINT 时，处理完进行中的请求后退出。\n";

int Fail(const std::string& m, int code = 1) {
    std::cerr << "zo-server: " << m << (m.ends_with('\n') ? "" : "\n");
    return code;
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    text = s.str();
    return bool(f) && !text.empty();
}

// "ipv4:127.0.0.1:5000", "ipv6:[::1]:5000" (brackets also percent-encoded): the address alone.
std::string PeerAddress(const std::string& peer) {
    std::string p = peer;
    for (auto [from, to] : {std::pair{"%5B", "["}, std::pair{"%5D", "]"}})
        for (size_t at; (at = p.find(from)) != std::string::npos;) p.replace(at, 3, to);
    size_t colon = p.find(':');
    if (colon == std::string::npos) return p;
    p = p.substr(colon + 1);
    if (p.rfind('[', 0) == 0) return p.substr(1, p.find(']') - 1);
    return p.substr(0, p.rfind(':'));
}

grpc::Status StatusOf(const zo::serverapp::Outcome& o) {
    using zo::serverapp::Refusal;
    switch (o.Refused) {
    case Refusal::None: return grpc::Status::OK;
    case Refusal::BadRequest: return {grpc::StatusCode::INVALID_ARGUMENT, o.Message};
    case Refusal::NoSuchMethod: return {grpc::StatusCode::UNIMPLEMENTED, o.Message};
    }
    return {grpc::StatusCode::INTERNAL, o.Message};
}

// The service with its answers written as parts (answer_parts.h) instead of messages.
class BeansService : public zo::wire::Beans::AsyncService {
public:
    void RequestParts(grpc::ServerContext* ctx, zo::wire::BeanCall* call,
                      grpc::ServerAsyncWriter<zo::remote::OutPart>* writer,
                      grpc::ServerCompletionQueue* cq, void* tag) {
        RequestAsyncServerStreaming(0, ctx, call, writer, cq, cq, tag);
    }
};

// One call from the moment it is asked for until the last part of its answer is sent; then the
// next is asked for.
class CallData {
public:
    CallData(BeansService& svc, grpc::ServerCompletionQueue& cq, zo::serverapp::BeanService& beans)
        : svc_(svc), cq_(cq), beans_(beans), writer_(&ctx_) {
        svc_.RequestParts(&ctx_, &call_, &writer_, &cq_, this);
    }
    static bool LoseSaveAnswers() {
        static const bool lose = std::getenv("ZO_SERVER_TEST_LOSE_SAVE_ANSWERS") != nullptr;
        return lose;
    }
    // Calls taken whose answer has not been sent yet.
    static int UnderWay() { return underWay_.load(); }

    void Proceed(bool ok) {
        switch (state_) {
        case State::Asked:
            if (!ok) break;
            ++underWay_;
            new CallData(svc_, cq_, beans_);
            Handle();
            return;
        case State::Sending:
            // A part the client did not take (it went away, or its deadline passed): the call
            // ends without the rest.
            if (!ok) {
                state_ = State::Finishing;
                writer_.Finish(grpc::Status(grpc::StatusCode::CANCELLED, ""), this);
            } else SendNext();
            return;
        case State::Finishing:
            --underWay_;
            break;
        }
        delete this;
    }

private:
    enum class State { Asked, Sending, Finishing };

    void Handle() {
        const std::string peer = PeerAddress(ctx_.peer());
        zo::serverapp::Answer answer;
        zo::serverapp::Outcome o = beans_.Handle(call_, peer, answer);
        // Tests lose a save's answer this way: the save is committed, the process dies before
        // it answers.
        if (LoseSaveAnswers() && call_.method() == "Save" && answer.Ok) std::raise(SIGKILL);
        if (!o.Log.empty())
            std::fprintf(stderr, "<5>请求被拒绝 地址=\"%s\" 原因=\"%s\"\n", peer.c_str(),
                         o.Log.c_str());
        if (o.Refused != zo::serverapp::Refusal::None) {
            state_ = State::Finishing;
            writer_.Finish(StatusOf(o), this);
            return;
        }
        parts_.emplace(answer.Ok, std::move(answer.Outs), std::move(answer.Error));
        // The client would refuse it after taking it whole.
        if (parts_->Bytes() > zo::remote::kMaxMessageBytes) {
            state_ = State::Finishing;
            writer_.Finish(grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                        "服务器的应答过大（上限 " +
                                            std::to_string(zo::remote::kMaxMessageBytes >> 20) +
                                            " MB），请缩小查询范围后重试。"),
                           this);
            return;
        }
        state_ = State::Sending;
        SendNext();
    }

    // The next part of the answer; the last one with the call's end.
    void SendNext() {
        parts_->Next(part_);
        if (parts_->Last()) {
            state_ = State::Finishing;
            writer_.WriteAndFinish(part_, grpc::WriteOptions(), grpc::Status::OK, this);
        } else writer_.Write(part_, this);
    }

    BeansService& svc_;
    grpc::ServerCompletionQueue& cq_;
    zo::serverapp::BeanService& beans_;
    grpc::ServerContext ctx_;
    zo::wire::BeanCall call_;
    grpc::ServerAsyncWriter<zo::remote::OutPart> writer_;
    State state_ = State::Asked;
    std::optional<zo::remote::AnswerParts> parts_;
    zo::remote::OutPart part_;
    static inline std::atomic<int> underWay_{0};
};

// gRPC's own lines, as journald takes them: its errors as warnings, the rest dropped. A failed
// handshake is what every port scan and hostile connection causes: it is not logged.
void GrpcLog(gpr_log_func_args* a) {
    if (a->severity != GPR_LOG_SEVERITY_ERROR) return;
    const std::string_view m = a->message;
    if (m.find("andshake") != std::string_view::npos) return;
    std::fprintf(stderr, "<4>gRPC: %s\n", a->message);
}

bool Count(const std::string& t, int& v) {
    std::int32_t n = 0;
    if (!zo::remote::ParseInt32(t, n) || n < 1 || n > 4096) return false;
    v = n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto done = zo::serverapp::ApplyConfigFile(argc, argv)) return *done;
    std::map<std::string, std::string> opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a != "--db" && a != "--listen" && a != "--tls-cert" && a != "--tls-key" &&
            a != "--threads" && a != "--connections")
            return Fail("未知的选项 " + a + "\n" + kUsage, 2);
        if (i + 1 >= argc) return Fail("选项 " + a + " 需要一个值", 2);
        opt[a] = argv[++i];
    }
    for (const char* need : {"--db", "--listen", "--tls-cert", "--tls-key"})
        if (!opt.count(need)) return Fail(std::string("缺少选项 ") + need + "\n" + kUsage, 2);
    int threads = 64, connections = 16;
    if (opt.count("--threads") && !Count(opt["--threads"], threads))
        return Fail("选项 --threads 需要 1 到 4096 之间的整数", 2);
    if (opt.count("--connections") && !Count(opt["--connections"], connections))
        return Fail("选项 --connections 需要 1 到 4096 之间的整数", 2);
    const std::string listen = opt["--listen"];
    size_t colon = listen.rfind(':');
    std::int32_t port = -1;
    if (colon == std::string::npos || !zo::remote::ParseInt32(listen.substr(colon + 1), port) ||
        port < 0 || port > 65535)
        return Fail("选项 --listen 需要 HOST:PORT（PORT 为 0 到 65535），而不是“" + listen + "”",
                    2);
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);

    // Signals are taken by one thread, started before any other, so that the workers never see
    // them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    gpr_set_log_function(GrpcLog);

    std::unique_ptr<zo::serverapp::BeanService> service;
    try {
        // One line per login and per refusal, each with its syslog priority, as journald takes
        // them from stderr.
        service = std::make_unique<zo::serverapp::BeanService>(
            opt["--db"], connections, [](std::string_view line) {
                std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
            });
    } catch (const std::exception& e) {
        return Fail("无法打开数据库：" + zo::server::FailureMessage(e));
    }

    if (auto why = zo::serverapp::KeyFileProblem(opt["--tls-key"]); !why.empty()) return Fail(why);
    std::string cert, key;
    if (!ReadFile(opt["--tls-cert"], cert))
        return Fail("无法读取 TLS 证书文件 " + opt["--tls-cert"]);
    if (!ReadFile(opt["--tls-key"], key)) return Fail("无法读取 TLS 私钥文件 " + opt["--tls-key"]);
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({key, cert});

    BeansService svc;
    grpc::ServerBuilder builder;
    int bound = 0;
    builder.AddListeningPort((host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                                 std::to_string(port),
                             grpc::SslServerCredentials(tls), &bound);
    builder.RegisterService(&svc);
    builder.SetMaxReceiveMessageSize(int(zo::remote::kMaxMessageBytes));
    builder.SetMaxSendMessageSize(int(zo::remote::kMaxMessageBytes));
    builder.AddChannelArgument(GRPC_ARG_MAX_METADATA_SIZE, int(zo::remote::kMaxMetadataBytes));
    builder.AddChannelArgument(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES,
                               int(zo::remote::kStreamWindowBytes));
    // A connection that has not finished its TLS handshake within 10 s is closed.
    builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS, 10000);
    // Calls one connection may have open at once (a workstation makes one at a time): a
    // message is taken as it comes and refused at 64 MiB, so this bounds what one connection
    // makes the server hold.
    builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, 4);
    // Idle connections go after 5 minutes; every connection is renewed after an hour (a call
    // under way gets 10 more minutes to finish).
    int idleMs = 5 * 60 * 1000, ageMs = 60 * 60 * 1000, graceMs = 10 * 60 * 1000;
    // Tests make them short ("IDLE,AGE,GRACE" in milliseconds).
    if (const char* t = std::getenv("ZO_SERVER_TEST_CONNECTION_MS"))
        std::sscanf(t, "%d,%d,%d", &idleMs, &ageMs, &graceMs);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, idleMs);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_MS, ageMs);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_GRACE_MS, graceMs);
    // Pings: the server asks a quiet client every minute whether it is still there, and takes
    // a client's pings no more often than every 10 s (more, twice, and it is dropped).
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 60 * 1000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20 * 1000);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 10 * 1000);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 2);
    // All the memory gRPC may hold for connections and messages under way; beyond it, it
    // reads more slowly instead of growing.
    grpc::ResourceQuota quota("zo-server");
    quota.Resize(std::size_t(1) << 30);
    builder.SetResourceQuota(quota);
    // A completion queue for every few workers: many threads waiting on one queue cost each
    // call a wake-up of more than one of them.
    std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> cqs;
    const int kWorkersPerQueue = 4;
    for (int i = 0; i < (threads + kWorkersPerQueue - 1) / kWorkersPerQueue; ++i)
        cqs.push_back(builder.AddCompletionQueue());
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || bound <= 0)
        return Fail("无法在 " + listen + " 上监听（或 TLS 证书和私钥不可用）");

    // Programs that start zo-server read the address from this line: it stays one word.
    std::cout << "zo-server: 在 https://"
              << (host.find(':') != std::string::npos ? "[" + host + "]" : host) << ":" << bound
              << " 上提供 " << zo::server::RedactedUri(opt["--db"]) << " 的服务，" << threads
              << " 个线程，" << connections << " 个数据库连接" << std::endl;
    zo::serverapp::NotifyReady(listen);

    // As many calls asked for as there are workers, each on its worker's queue; each call
    // taken asks for the next.
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        grpc::ServerCompletionQueue* cq = cqs[size_t(i / kWorkersPerQueue)].get();
        new CallData(svc, *cq, *service);
        workers.emplace_back([cq] {
            void* tag = nullptr;
            bool ok = false;
            while (cq->Next(&tag, &ok)) static_cast<CallData*>(tag)->Proceed(ok);
        });
    }

    int sig = 0;
    sigwait(&stopSignals, &sig);
    zo::serverapp::NotifyStopping();
    // New calls are refused from here on (clients go to another server); calls under way get
    // 30 s to finish. gRPC's own shutdown also waits for connections still shaking hands,
    // which an attacker could hold: the process ends once no call is under way instead.
    std::thread drain([&] {
        server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(30));
        for (auto& cq : cqs) cq->Shutdown();
    });
    drain.detach();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CallData::UnderWay() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The last answers leave the socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
