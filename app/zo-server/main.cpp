// zo-server: the beans as a server of their own, for many users on one company database.
//
//   zo-server --db (FILE.db | postgresql://...) --listen HOST:PORT --tls-cert FILE --tls-key FILE
//             [--threads N] [--connections N]
//
// Serves every bean method over HTTPS (HTTP/1.1, TLS through cpp-httplib and OpenSSL): one POST
// per call, answered by a pool of --threads workers that share --connections database
// connections. PORT 0 takes a free port; the address actually served is printed on the first
// line of standard output. SIGTERM or SIGINT stops it after the calls under way.
#include "app/common/bean_wire.h"
#include "app/zo-server/bean_service.h"
#include "app/zo-server/server_config.h"
#include "app/zo-server/service_notify.h"
#include "server/storage.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace {

const char* kUsage =
    "用法：zo-server --db (FILE.db | postgresql://...) --listen HOST:PORT --tls-cert FILE "
    "--tls-key FILE\n"
    "                [--threads N] [--connections N] [--config FILE]\n"
    "       zo-server --version\n"
    "通过 HTTPS 为多个用户提供这个数据库上的全部 bean。\n"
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

    std::unique_ptr<zo::serverapp::BeanService> service;
    try {
        service = std::make_unique<zo::serverapp::BeanService>(opt["--db"], connections);
    } catch (const std::exception& e) {
        return Fail("无法打开数据库：" + zo::server::FailureMessage(e));
    }

    if (auto why = zo::serverapp::KeyFileProblem(opt["--tls-key"]); !why.empty()) return Fail(why);
    httplib::SSLServer svr(opt["--tls-cert"].c_str(), opt["--tls-key"].c_str());
    if (!svr.is_valid()) return Fail("无法使用 TLS 证书和私钥");
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    svr.set_payload_max_length(zo::remote::kMaxRequestBytes);
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_max_count(100000);
    svr.set_keep_alive_timeout(10);
    svr.set_read_timeout(60, 0);
    svr.set_write_timeout(600, 0);
    auto log = [](const httplib::Request& req, const std::string& what) {
        std::fprintf(stderr, "zo-server: 来自 %s 的请求：%s\n", req.remote_addr.c_str(),
                     what.c_str());
    };
    svr.Post(zo::remote::kPath, [&](const httplib::Request& req, httplib::Response& res) {
        zo::serverapp::Answer a = service->Handle(req.body, req.remote_addr);
        if (!a.Log.empty()) log(req, a.Log);
        res.status = a.Status;
        // Moved, not copied: a list of 100,000 rows is some ten megabytes.
        res.body = std::move(a.Body);
        res.set_header("Content-Type",
                       a.Status == 200 ? "application/octet-stream" : "text/plain; charset=utf-8");
    });
    svr.set_error_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 413) {
            log(req, "超过大小上限");
            res.set_content(
                "请求过大（上限 " + std::to_string(zo::remote::kMaxRequestBytes >> 20) + " MB）。",
                "text/plain; charset=utf-8");
        } else if (res.status == 404) {
            res.set_content("服务器没有这个地址。", "text/plain; charset=utf-8");
        }
    });

    int bound = port == 0 ? svr.bind_to_any_port(host.c_str())
                          : (svr.bind_to_port(host.c_str(), port) ? port : -1);
    if (bound <= 0) return Fail("无法在 " + listen + " 上监听");
    // Programs that start zo-server read the address from this line: it stays one word.
    std::cout << "zo-server: 在 https://"
              << (host.find(':') != std::string::npos ? "[" + host + "]" : host) << ":" << bound
              << " 上提供 " << zo::server::RedactedUri(opt["--db"]) << " 的服务，" << threads
              << " 个线程，" << connections << " 个数据库连接" << std::endl;
    zo::serverapp::NotifyReady(listen);

    // A stop that comes before the accept loop has started would be lost (stop() only acts on a
    // running server): keep stopping until listening has ended.
    std::atomic<bool> listening{true};
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        zo::serverapp::NotifyStopping();
        while (listening) {
            svr.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    bool ok = svr.listen_after_bind();
    listening = false;
    // A stop without a signal (listen failed): wake the stopper.
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return ok ? 0 : 1;
}
