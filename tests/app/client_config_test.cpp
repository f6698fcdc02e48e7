// client.conf as administrators and zo-host write it: the system's file and the user's, read in
// that order; what zo-host remembers changes only its own lines of the user's file.
#include "app/zo-host/client_config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using zo::host::ClientConfig;
using zo::host::LoadClientConfig;

// Gives the tests a folder under the system's temporary directory. The process id in its name
// keeps test processes running side by side apart, and removing it after each test lets the next
// one start without leftover files.
class ClientConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zo_client_conf_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        std::string p = (dir_ / name).string();
        // Replaces a file of the same name, which the loop over bad.conf relies on. The unnamed
        // stream closes at the end of this statement, so the text is written before the path is
        // handed out.
        std::ofstream(p) << text;
        return p;
    }
    std::string Read(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(ClientConfigFiles, SystemThenUser) {
    const std::string sys = Write("sys.conf",
                                  "# 公司的服务器\n"
                                  "server = 总部 https://hq.example:8443\n"
                                  "server = https://b.example:8443\n"
                                  "ca-file = /etc/prodbase/ca.pem\n"
                                  "login = nobody\n");
    const std::string user = Write("user.conf",
                                   "server = 本地测试 https://127.0.0.1:9443\n"
                                   "server = 总部（新） https://hq.example:8443\n"
                                   "login = li\n"
                                   "last = https://127.0.0.1:9443\n");
    // missing.conf is never written: a file that does not exist must be passed over without adding
    // to Problems.
    ClientConfig c = LoadClientConfig({sys, user, (dir_ / "missing.conf").string()});
    // Four server lines name three addresses, since the user's file repeats the first one of the
    // system's file.
    ASSERT_EQ(c.Servers.size(), 3u);
    // A server named again keeps its place and takes the later name.
    EXPECT_EQ(c.Servers[0].Url, "https://hq.example:8443");
    EXPECT_EQ(c.Servers[0].Name, "总部（新）");
    // A server line without a name shows its address as the name.
    EXPECT_EQ(c.Servers[1].Name, "https://b.example:8443");
    EXPECT_EQ(c.Servers[2].Name, "本地测试");
    // Only the system's file sets ca-file, so it survives the second file; login stands in both,
    // and the later one wins.
    EXPECT_EQ(c.CaFile, "/etc/prodbase/ca.pem");
    EXPECT_EQ(c.Login, "li");
    EXPECT_EQ(c.Last, "https://127.0.0.1:9443");
    EXPECT_TRUE(c.Problems.empty());
}

TEST_F(ClientConfigFiles, ProblemsNameTheLineAndTheRestIsRead) {
    struct Case {
        const char* Line;
        // Searched for as a part of the message, so other text may surround it.
        const char* Says;
    } cases[] = {
        {"no equals sign here", "第 1 行：应为“名称 = 值”"},
        {"colour = red", "第 1 行：未知的设置“colour”"},
        {"server = 总部 http://plain.example", "第 1 行：服务器的地址应以 https:// 开头"},
    };
    for (const auto& c : cases) {
        // The bad line comes first, hence 第 1 行 in each expected text, and the login after it
        // shows that reading goes on.
        const std::string p = Write("bad.conf", std::string(c.Line) + "\nlogin = wang\n");
        ClientConfig cfg = LoadClientConfig({p});
        ASSERT_EQ(cfg.Problems.size(), 1u) << c.Line;
        EXPECT_NE(cfg.Problems[0].find(c.Says), std::string::npos) << cfg.Problems[0];
        EXPECT_EQ(cfg.Login, "wang") << c.Line;
        EXPECT_TRUE(cfg.Servers.empty()) << c.Line;
    }
}

TEST_F(ClientConfigFiles, RememberKeepsEverythingElse) {
    const std::string user = (dir_ / "new" / "prodbase" / "client.conf").string();
    std::string error;
    // The first time the folder does not exist yet.
    ASSERT_TRUE(zo::host::RememberChoice(user, "/data/a.db", true, "li", error)) << error;
    ClientConfig c = LoadClientConfig({user});
    // Passing true stores the choice as Database and as Last; the call with false further down
    // changes Last alone.
    EXPECT_EQ(c.Database, "/data/a.db");
    EXPECT_EQ(c.Last, "/data/a.db");
    EXPECT_EQ(c.Login, "li");

    // Stands for a person's own edit between two starts; the next RememberChoice has to keep both
    // the remark and the server.
    std::ofstream(user, std::ios::app) << "# 我的服务器\nserver = 家里 https://home.example:8443\n";
    ASSERT_TRUE(zo::host::RememberChoice(user, "https://home.example:8443", false, "wang", error));
    const std::string text = Read(user);
    c = LoadClientConfig({user});
    EXPECT_EQ(c.Last, "https://home.example:8443");
    EXPECT_EQ(c.Login, "wang");
    EXPECT_EQ(c.Database, "/data/a.db") << "choosing a server keeps the remembered file";
    ASSERT_EQ(c.Servers.size(), 1u);
    EXPECT_NE(text.find("# 我的服务器"), std::string::npos);
    // Each remembered setting once.
    EXPECT_EQ(text.find("login ="), text.rfind("login ="));
    // The first and the last match fall on the same position when the text occurs no more than
    // once.
    EXPECT_EQ(text.find("last ="), text.rfind("last ="));
}

}  // namespace
