// zo-server as tests run it: its own process on a free loopback port, over a database the test
// names, with a throwaway certificate made once per test program (openssl), stopped (SIGTERM) or
// killed (SIGKILL) by the test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zo::test {

class ZoServerProcess {
public:
    // env: "NAME=VALUE" entries added to the server's environment.
    explicit ZoServerProcess(const std::string& db, int threads = 8, int connections = 2,
                             std::vector<std::string> env = {})
        : db_(db), env_(std::move(env)) {
        Start(threads, connections);
    }
    ~ZoServerProcess() { Stop(SIGTERM); }
    ZoServerProcess(const ZoServerProcess&) = delete;
    ZoServerProcess& operator=(const ZoServerProcess&) = delete;

    const std::string& Url() const { return url_; }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Ends the process with sig and waits for it; true when it ended by that signal or exited 0.
    bool Stop(int sig) {
        if (pid_ <= 0) return true;
        ::kill(pid_, sig);
        int st = 0;
        // A server that does not stop within its grace fails the test instead of hanging it.
        bool ended = false;
        for (int i = 0; i < 2000 && !ended; ++i) {
            ended = ::waitpid(pid_, &st, WNOHANG) == pid_;
            if (!ended) ::usleep(5000);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &st, 0);
            pid_ = -1;
            return false;
        }
        pid_ = -1;
        return (WIFSIGNALED(st) && WTERMSIG(st) == sig) || (WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // Started again on the same port (with env in place of the first start's).
    void Restart(int threads = 8, int connections = 2, std::vector<std::string> env = {}) {
        Stop(SIGTERM);
        env_ = std::move(env);
        Start(threads, connections);
    }
    // Waits at most ms milliseconds for the process to end on its own; true when it has.
    bool Ended(int ms) {
        for (int i = 0; i <= ms / 5; ++i) {
            int st = 0;
            if (pid_ <= 0 || ::waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            ::usleep(5000);
        }
        return false;
    }

    // The certificate the server presents (also the file a client trusts) and its key.
    static const std::string& CertFile() { return Certs().first; }
    static const std::string& KeyFile() { return Certs().second; }

private:
    static const std::pair<std::string, std::string>& Certs() {
        static const std::pair<std::string, std::string> files = [] {
            auto dir =
                std::filesystem::temp_directory_path() / ("zo_tls_" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
            std::string cmd =
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
                "'" +
                key + "' -out '" + cert +
                "' -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                ">/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0)
                throw std::runtime_error("openssl could not make a test certificate");
            static struct Remove {
                std::filesystem::path d;
                ~Remove() {
                    std::error_code ec;
                    std::filesystem::remove_all(d, ec);
                }
            } remove{dir};
            return std::pair{cert, key};
        }();
        return files;
    }

    void Start(int threads, int connections) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::string bin = std::string(ZO_BINARY_DIR) + "/bin/zo-server";
        std::string t = std::to_string(threads), c = std::to_string(connections);
        const std::string listen = port_ > 0 ? "127.0.0.1:" + std::to_string(port_) : "127.0.0.1:0";
        std::vector<std::string> args = {bin,       "--db",       db_,        "--listen",
                                         listen,    "--tls-cert", CertFile(), "--tls-key",
                                         KeyFile(), "--threads",  t,          "--connections",
                                         c};
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test program that dies (or is killed by a timeout) takes its servers with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            int null = ::open("/dev/null", O_WRONLY);
            if (!std::getenv("ZO_TEST_SERVER_LOG")) ::dup2(null, 2);
            for (auto& e : env_) ::putenv(e.data());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(bin.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line names the port; wait for it at most 20 seconds.
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, size_t(n));
        }
        ::close(out[0]);
        size_t at = line.find("https://127.0.0.1:");
        if (at == std::string::npos) {
            Stop(SIGKILL);
            throw std::runtime_error("zo-server did not start: " + line);
        }
        port_ = std::atoi(line.c_str() + at + 18);
        url_ = "https://127.0.0.1:" + std::to_string(port_);
    }

    std::string db_, url_;
    std::vector<std::string> env_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace zo::test
