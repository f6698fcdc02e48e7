// zo-lookup end to end: a demo database made with zo-admin, the module loaded with dlopen, the
// services' answers as printed, bean calls counted across repeats, failures on stderr.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZO_LOOKUP_EXE
#error "ZO_LOOKUP_EXE must name the built program"
#endif

namespace {

namespace fs = std::filesystem;

// Runs the zo-lookup program through the shell against one demo database and checks the exit code,
// printed lines and error text that Outcome carries back. The suite makes the database and two
// accounts once. A Lookup call is a process of its own, so session caching shows only within one
// call, through --repeat. Settings in the database and files in the folder outlast a call, so
// tests that change them put them back before they end.
struct Outcome {
    int code = -1;
    std::vector<std::string> out;
    std::string err;
};

// Quotes for the shell with single quotes, so the text itself must hold none.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ZoLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("zo_lookup_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        db = (dir / "demo.db").string();
        std::ofstream(dir / "pw") << "lookup-pass-1\n";
        std::ofstream(dir / "pw2") << "other-pass-2\n";
        const std::string admin = Quoted(ZO_ADMIN_EXE);
        const std::string dbArg = " --db " + Quoted(db);
        // Order matters: the accounts need the database, and the grant needs its account. looker
        // gets all privileges; nobody is granted none here, which the refusal case uses.
        for (const std::string& cmd :
             {admin + " init" + dbArg + " --demo",
              admin + " user add looker --password-file " + Quoted((dir / "pw").string()) + dbArg,
              admin + " grant looker --all" + dbArg,
              admin + " user add nobody --password-file " + Quoted((dir / "pw2").string()) + dbArg})
            ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // settings: the local settings file to name; empty: none named, so zo-lookup takes the
    // default file under the config folder given as XDG_CONFIG_HOME.
    static Outcome Lookup(const std::string& args, const std::string& login = "looker",
                          const std::string& pw = "pw",
                          const std::string& settings = (dir / "local.ini").string()) {
        // The next call overwrites these two files, so both are read into the Outcome before this
        // one returns.
        const fs::path out = dir / "out", err = dir / "err";
        // args goes in unquoted, so the shell splits "--repeat 3 GetSatList" into three words; an
        // argument with blanks needs quotes of its own.
        std::string cmd = "XDG_CONFIG_HOME=" + Quoted((dir / "config").string()) + " " +
                          Quoted(ZO_LOOKUP_EXE) + " --db " + Quoted(db) + " --login " + login +
                          " --password-file " + Quoted((dir / pw).string()) +
                          (settings.empty() ? "" : " --settings " + Quoted(settings)) +
                          " --module " + Quoted(ZO_PRODBASE_SO) + " " + args + " >" +
                          Quoted(out.string()) + " 2>" + Quoted(err.string());
        Outcome r;
        int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream lines(ReadAll(out));
        for (std::string line; std::getline(lines, line);) r.out.push_back(line);
        r.err = ReadAll(err);
        return r;
    }
    static void Admin(const std::string& args) {
        std::string cmd =
            Quoted(ZO_ADMIN_EXE) + " " + args + " --db " + Quoted(db) + " >/dev/null 2>&1";
        // A failed assertion ends this helper only; the calling test carries on.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    static inline fs::path dir;
    static inline std::string db;
};

TEST_F(ZoLookupTest, DataSetsPrintAHeaderAndOneTabSeparatedLinePerRow) {
    Outcome r = Lookup("GetColorList");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_GT(r.out.size(), 1u);
    EXPECT_EQ(r.out[0].rfind("COLOR_ID\tCOLOR_NUM\tCOLOR_NAME", 0), 0u) << r.out[0];
    const auto columns = std::count(r.out[0].begin(), r.out[0].end(), '\t');
    for (const auto& line : r.out)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), columns) << line;
}

TEST_F(ZoLookupTest, LayoutPrintsOneEntryPerLineFollowingTheSettings) {
    // Multi-line titles (the default): line feeds inside an entry are written \n.
    Outcome multi = Lookup("GetProductSpecLayout");
    ASSERT_EQ(multi.code, 0) << multi.err;
    ASSERT_FALSE(multi.out.empty());
    for (const auto& line : multi.out) {
        EXPECT_NE(line.find('='), std::string::npos) << line;
        // Looks for a backslash followed by n. With two or more types visible a title has a
        // separator even where a type lacks the number.
        EXPECT_NE(line.find("\\n"), std::string::npos) << line;
    }
    // Single-line titles from the local file, every spec type hidden through the server store.
    std::ofstream(dir / "local.ini") << "[UI Style]\nSpec Title Multi-Line=0\n";
    Outcome single = Lookup("GetProductSpecLayout");
    ASSERT_EQ(single.code, 0) << single.err;
    // The setting changes the titles, not which numbers exist, so both runs have equally many
    // lines.
    ASSERT_EQ(single.out.size(), multi.out.size());
    for (const auto& line : single.out) {
        auto eq = line.find('=');
        EXPECT_EQ(line.substr(0, eq), line.substr(eq + 1)) << line;
    }
    Admin("setting set looker 'UI Style' 'Hidden Spec Types' 'A,B,C,D,E,F,G,H,W'");
    // With no type visible no number is left: an empty layout is a success that prints nothing.
    Outcome none = Lookup("GetProductSpecLayout");
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_TRUE(none.out.empty());
    // The database and local.ini are shared with the other tests, so both go back to the defaults.
    Admin("setting set looker 'UI Style' 'Hidden Spec Types' ''");
    fs::remove(dir / "local.ini");
}

TEST_F(ZoLookupTest, WithoutSettingsOptionReadsTheFileZoHostKeeps) {
    // zo-host keeps its local settings in its application config folder.
    const fs::path hostFolder = dir / "config" / "prodbase" / "zo-host";
    fs::create_directories(hostFolder);
    std::ofstream(hostFolder / "zo-host.ini") << "[UI Style]\nSpec Title Multi-Line=0\n";
    Outcome r = Lookup("GetProductSpecLayout", "looker", "pw", "");
    // Removed before the assertions, since a failed one leaves the test at once and the folder
    // would stay for later tests.
    fs::remove_all(dir / "config");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    for (const auto& line : r.out) {
        auto eq = line.find('=');
        EXPECT_EQ(line.substr(0, eq), line.substr(eq + 1)) << line;
    }
}

TEST_F(ZoLookupTest, RepeatServesFromTheSessionCache) {
    struct Case {
        const char* args;
        int answerLines;
        const char* calls;
    };
    for (const auto& c : {Case{"--repeat 3 GetProductSpecDefault", 1, "bean 调用次数：1"},
                          Case{"--repeat 2 GetUnitSatID 1", 1, "bean 调用次数：1"}}) {
        Outcome r = Lookup(c.args);
        ASSERT_EQ(r.code, 0) << c.args << ": " << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), c.calls) << c.args;
    }
    Outcome list = Lookup("--repeat 3 GetSatList");
    ASSERT_EQ(list.code, 0) << list.err;
    // Three identical answers, then one list fetch and one parameter read.
    ASSERT_EQ((list.out.size() - 1) % 3, 0u);
    // One count line follows the three answers. With answers of 5 lines there are 16 lines in all,
    // each is 5, and line i is compared with line i + 10, the same line of the third answer.
    const size_t each = (list.out.size() - 1) / 3;
    for (size_t i = 0; i < each; ++i) EXPECT_EQ(list.out[i], list.out[i + 2 * each]);
    EXPECT_EQ(list.out.back(), "bean 调用次数：2");
}

TEST_F(ZoLookupTest, ReservedSatRowFollowsTheParameter) {
    // The tab makes sure that the whole first field is 0 and not just its first digit.
    auto hasReserved = [](const Outcome& r) {
        return std::any_of(r.out.begin(), r.out.end(),
                           [](const std::string& l) { return l.rfind("0\t", 0) == 0; });
    };
    Admin("param set SysParam_CustomBxiEnabled 0");
    Outcome off = Lookup("GetSatList");
    ASSERT_EQ(off.code, 0) << off.err;
    EXPECT_FALSE(hasReserved(off));
    Admin("param set SysParam_CustomBxiEnabled 1");
    Outcome on = Lookup("GetSatList");
    ASSERT_EQ(on.code, 0) << on.err;
    EXPECT_TRUE(hasReserved(on));
    EXPECT_EQ(on.out.size(), off.out.size() + 1);
    Admin("param set SysParam_CustomBxiEnabled 0");
}

TEST_F(ZoLookupTest, FailuresGoToStderrWithTheirExitCode) {
    struct Case {
        const char* args;
        const char* login;
        const char* pw;
        int code;
    };
    // Code 1 marks a refused login or privilege, code 2 a call that cannot be carried out as
    // written. pw2 holds a valid password, but that of nobody, not looker.
    for (const auto& c : {Case{"GetColorList", "nobody", "pw2", 1},  // no privilege
                          Case{"GetColorList", "looker", "pw2", 1},  // wrong password
                          Case{"GetSatDetail x", "looker", "pw", 2},
                          Case{"ProdColorMan", "looker", "pw", 2},  // not a data service
                          Case{"NoSuchExport", "looker", "pw", 2}}) {
        Outcome r = Lookup(c.args, c.login, c.pw);
        EXPECT_EQ(r.code, c.code) << c.args << " as " << c.login;
        EXPECT_FALSE(r.err.empty()) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    // A settings file of random bytes is refused, not read as no settings, and left as it was.
    const fs::path noise = dir / "noise.ini";
    {
        // The enclosing block closes the file, so its bytes are written out before zo-lookup opens
        // it.
        std::ofstream f(noise, std::ios::binary);
        // A fixed sequence, the same in each run. It starts with 13 and 151, and 151 (0x97) is a
        // UTF-8 continuation byte with no lead byte before it, so the text is invalid from its
        // second byte.
        for (int i = 0; i < 512; ++i) f.put(char((i * 7919 + 13) % 251));
    }
    const std::string before = ReadAll(noise);
    Outcome r = Lookup("GetProductSpecLayout", "looker", "pw", noise.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("不是 UTF-8 文本"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(ReadAll(noise), before);
}

}  // namespace
