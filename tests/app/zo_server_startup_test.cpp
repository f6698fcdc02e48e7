// zo-server's start as its systemd unit makes it: the configuration file under the command line,
// the refusal of a private key others can read, and the readiness told to the service manager
// through NOTIFY_SOCKET once the port is open (and the stop when it ends); a desktop whose
// launcher names only the server takes the CA from its client.conf.
#include "app/zo-server/server_config.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ZoServerStart : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zo_server_start_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text, int mode = 0600) {
        std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        ::chmod(p.c_str(), mode);
        return p;
    }
    // The arguments ApplyConfigFile leaves, without the program name; the exit code if done.
    std::optional<int> Apply(std::vector<std::string> args, std::vector<std::string>& out) {
        args.insert(args.begin(), "zo-server");
        std::vector<char*> ptrs;
        for (auto& a : args) ptrs.push_back(a.data());
        ptrs.push_back(nullptr);
        int argc = int(args.size());
        char** argv = ptrs.data();
        auto done = zo::serverapp::ApplyConfigFile(argc, argv);
        out.assign(argv + 1, argv + argc);
        return done;
    }
    fs::path dir_;
};

TEST_F(ZoServerStart, ConfigFileComesBeforeTheCommandLine) {
    const std::string conf = Write("a.conf",
                                   "# 注释\n"
                                   "db = /var/lib/prodbase/prodbase.db\n"
                                   "  listen =   0.0.0.0:8443  \n"
                                   "\n"
                                   "threads = 8\n");
    std::vector<std::string> args;
    ASSERT_FALSE(Apply({"--config", conf, "--listen", "127.0.0.1:0"}, args));
    // The later value wins in zo-server's parser: the command line's.
    const std::vector<std::string> want = {"--db",      "/var/lib/prodbase/prodbase.db",
                                           "--listen",  "0.0.0.0:8443",
                                           "--threads", "8",
                                           "--listen",  "127.0.0.1:0"};
    EXPECT_EQ(args, want);
}

TEST_F(ZoServerStart, BadConfigFilesAreRefused) {
    struct Case {
        const char* Name;
        std::string Text;
        int Mode;
    } cases[] = {
        {"unknown setting", "db = a.db\ncolour = red\n", 0600},
        {"no equals sign", "listen 127.0.0.1:8443\n", 0600},
        {"empty value", "db =\n", 0600},
        // A database password in a file anyone may read.
        {"password readable by all", "db = postgresql://zo:secret@db.example/prodbase\n", 0644},
        {"password parameter readable by all",
         "db = postgresql:///prodbase?host=/run/postgresql&password=secret\n", 0604},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        auto done = Apply({"--config", Write("bad.conf", c.Text, c.Mode)}, args);
        ASSERT_TRUE(done.has_value()) << c.Name;
        EXPECT_EQ(*done, 2) << c.Name;
    }
    // The same URI in a file only its owner reads is fine, as is one without a password.
    std::vector<std::string> args;
    EXPECT_FALSE(Apply({"--config", Write("ok.conf", cases[3].Text, 0640)}, args));
    EXPECT_FALSE(
        Apply({"--config", Write("ok2.conf", "db = postgresql://zo@/prodbase\n", 0644)}, args));
    std::vector<std::string> none;
    auto missing = Apply({"--config", (dir_ / "none.conf").string()}, none);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, 2);
}

TEST_F(ZoServerStart, KeyFileModes) {
    struct Case {
        int Mode;
        bool Refused;
    } cases[] = {{0600, false}, {0400, false}, {0640, false}, {0644, true}, {0602, true}};
    for (const auto& c : cases) {
        const std::string key = Write("key.pem", "not a key", c.Mode);
        const std::string why = zo::serverapp::KeyFileProblem(key);
        EXPECT_EQ(!why.empty(), c.Refused) << std::oct << c.Mode << ": " << why;
        if (c.Refused) {
            EXPECT_NE(why.find("chmod 600"), std::string::npos) << why;
        }
    }
}

// The program itself: a datagram socket stands in for systemd.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~NotifySocket() { ::close(fd_); }
    // What the next message says, "" after timeoutMs.
    std::string Next(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        std::array<char, 4096> buf{};
        ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
        return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
    }

private:
    std::string path_;
    int fd_ = -1;
};

pid_t Spawn(const std::vector<std::string>& args, const std::string& notify, int errFd) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("NOTIFY_SOCKET", notify.c_str(), 1);
        ::dup2(errFd, 2);
        ::dup2(errFd, 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

TEST_F(ZoServerStart, TellsTheServiceManagerAndRefusesAnOpenKey) {
    const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" +
        key + "' -out '" + cert +
        "' -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ::chmod(key.c_str(), 0640);
    const std::string db = (dir_ / "a.db").string();
    const std::string admin = "'" + std::string(ZO_BINARY_DIR) + "/bin/zo-admin' ";
    const std::string pw = Write("pw", "a-long-password\n");
    ASSERT_EQ(std::system((admin + "init --demo --db '" + db + "' >/dev/null 2>&1 && " + admin +
                           "user add li --password-file '" + pw + "' --db '" + db + "' && " +
                           admin + "grant li --all --db '" + db + "'")
                              .c_str()),
              0);
    const std::string conf =
        Write("zo-server.conf", "db = " + db + "\nlisten = 127.0.0.1:0\ntls-cert = " + cert +
                                    "\ntls-key = " + key + "\n");
    const std::string notify = (dir_ / "notify").string();
    NotifySocket sock(notify);
    const std::string bin = std::string(ZO_BINARY_DIR) + "/bin/zo-server";
    const std::string log = (dir_ / "server.log").string();
    int errFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    pid_t pid = Spawn({bin, "--config", conf, "--connections", "1"}, notify, errFd);
    const std::string ready = sock.Next(20000);
    EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
    // Ready means listening: a desktop connects at once, trusting the CA its client.conf names.
    std::string url;
    {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        size_t at = text.find("https://127.0.0.1:");
        if (at != std::string::npos) url = text.substr(at, text.find_first_of(" \n", at) - at);
    }
    ASSERT_FALSE(url.empty());
    fs::create_directories(dir_ / "config" / "prodbase");
    std::ofstream(dir_ / "config" / "prodbase" / "client.conf") << "ca-file = " << cert << "\n";
    const std::string shot = (dir_ / "main.png").string();
    const std::string host = "XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                             "' QT_QPA_PLATFORM=offscreen '" + ZO_BINARY_DIR +
                             "/bin/zo-host' --server " + url + " --login li --password-file '" +
                             pw + "' --settings '" + (dir_ / "host.ini").string() +
                             "' --screenshot '" + shot + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(host.c_str()), 0);
    EXPECT_TRUE(fs::exists(shot));
    ::kill(pid, SIGTERM);
    EXPECT_NE(sock.Next(10000).find("STOPPING=1"), std::string::npos);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

    // The same start with a key anyone can read: refused before listening, nothing told.
    ::chmod(key.c_str(), 0644);
    pid = Spawn({bin, "--config", conf}, notify, errFd);
    ::waitpid(pid, &st, 0);
    ::close(errFd);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    EXPECT_EQ(sock.Next(100), "");
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("拒绝使用"), std::string::npos) << text;
}

}  // namespace
