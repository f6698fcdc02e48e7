// zo-host from start to the PNG of the color window (`--open ProdColorMan --screenshot`) on a
// demo database, next to a plain Qt Widgets program that shows one window and writes the same
// kind of picture. The login's password check (argon2id, deliberately slow) is measured apart and
// left out of the ratio.
// Run: bench_host --benchmark_repetitions=5
#include "bench/common/bench_report.h"
#include "host/contracts/beans.h"
#include "host/contracts/privileges.h"
#include "server/admin.h"
#include "server/bean_server.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times child programs as whole processes, and a login inside this one. main builds a temporary
// directory with the database, its user and the password file before any benchmark runs, and the
// benchmarks find everything through these two strings, so both must be set first. The screenshot
// benchmarks hand a command line to Run, while the login benchmark opens the same database
// directly. The reporter then pairs the results by benchmark name.
std::string g_bin, g_dir;

// True only for a normal exit with code 0; a signal, a nonzero code or a failed exec all give
// false. It blocks until the child ends, so the caller's time spans start-up to exit.
bool Run(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so this process keeps its own environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", g_dir.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or print twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ZoHostScreenshot(benchmark::State& state) {
    for (auto _ : state)
        if (!Run({g_bin + "/zo-host", "--db", g_dir + "/demo.db", "--login", "bench",
                  "--password-file", g_dir + "/password", "--settings", g_dir + "/zo-host.ini",
                  "--open", "ProdColorMan", "--screenshot", g_dir + "/host.png"}))
            state.SkipWithError("zo-host failed");
}

void BM_PlainQtScreenshot(benchmark::State& state) {
    for (auto _ : state)
        if (!Run({g_bin + "/plain_qt_shot", g_dir + "/anchor.png"}))
            state.SkipWithError("anchor failed");
}

// The password check a login makes, on the same database.
void BM_LoginPasswordCheck(benchmark::State& state) {
    // Opened outside the loop, so only Login and Logout are timed.
    auto server = zo::server::BeanServer::Open(g_dir + "/demo.db");
    auto sys = zo::ZoCast<zo::ISysBean>(server->CreateObject(zo::ISysBean::ClassName));
    for (auto _ : state) {
        std::string session, e;
        std::int32_t unit = 0;
        if (!sys->Login("bench", "bench-password", session, unit, e))
            state.SkipWithError(e.c_str());
        sys->Logout(session, e);
    }
}

// Wall time, because a child's CPU time is not counted as this process's.
BENCHMARK(BM_ZoHostScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainQtScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LoginPasswordCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    g_bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    std::string dir =
        (std::filesystem::temp_directory_path() / "prodbase-host-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so g_dir is copied only afterwards.
    if (!mkdtemp(dir.data())) return 1;
    g_dir = dir;
    {
        auto db = zo::server::InitDatabase(g_dir + "/demo.db", true);
        zo::server::AddUser(*db, "bench", "bench-password");
        zo::server::Grant(*db, "bench", {zo::Privileges::All.begin(), zo::Privileges::All.end()});
    }
    // The temporary stream closes at the end of this statement, so the password is on disk before
    // the permissions are narrowed.
    std::ofstream(g_dir + "/password") << "bench-password\n";
    std::filesystem::permissions(g_dir + "/password", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zo::bench::RatioReporter reporter;
    reporter.Add("zo-host --open ProdColorMan --screenshot, less the password check / plain Qt",
                 "BM_ZoHostScreenshot", "BM_PlainQtScreenshot", 2.0, "BM_LoginPasswordCheck");
    reporter.Add("zo-host --open ProdColorMan --screenshot, wall / plain Qt", "BM_ZoHostScreenshot",
                 "BM_PlainQtScreenshot");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code form keeps a failed clean-up from throwing.
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
