// zo-host from start to the PNG of the color list (`--open ProdColorMan --screenshot`), next to
// plain_qt_shot: a plain Qt program that opens the same SQLite database, shows the same list in
// a QTableView over a QSqlQueryModel and writes the same kind of picture, with every row
// fetched (as zo-host loads them all) and fetched as the view scrolls. Whole processes,
// alternating: wall time and peak resident memory. The login's password check (argon2id,
// deliberately slow; the plain program has no login) is measured apart and left out of the
// first time ratio. On the demo database (12 colors) and on one holding 100,000 colors more.
// Run: bench_host [--benchmark_repetitions=N]
#include "bench/common/bench_colors.h"
#include "bench/common/process_pairs.h"
#include "host/contracts/beans.h"
#include "host/contracts/privileges.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "server/storage.h"

#include <chrono>
#include <cstdio>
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

void MakeDatabase(const std::string& path, int extraColors) {
    auto db = zo::server::InitDatabase(path, true);
    if (extraColors > 0) zo::bench::InsertColors(*db, extraColors, "X%05d");
    zo::bench::AddBenchUser(*db);
}

// The password check a login makes, on the same database: median of a few, in milliseconds.
double LoginCheckMs(const std::string& db, int reps) {
    auto server = zo::server::BeanServer::Open(db);
    auto sys = zo::ZoCast<zo::ISysBean>(server->CreateObject(zo::ISysBean::ClassName));
    std::vector<double> ms;
    for (int i = 0; i < reps; ++i) {
        std::string session, e;
        std::int32_t unit = 0;
        const auto t = std::chrono::steady_clock::now();
        if (!sys->Login("bench", "bench-password", session, unit, e)) return 0;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t)
                         .count());
        sys->Logout(session, e);
    }
    return zo::bench::SpreadOf(ms).Median;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int reps = zo::bench::Repetitions(argc, argv, 5);
    g_bin = fs::canonical("/proc/self/exe").parent_path().string();
    std::string dir = (fs::temp_directory_path() / "prodbase-host-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    g_dir = dir;
    std::ofstream(g_dir + "/password") << "bench-password\n";
    fs::permissions(g_dir + "/password", fs::perms::owner_read | fs::perms::owner_write);
    const zo::bench::Env env = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", g_dir}};

    using zo::bench::PrintSpread;
    using zo::bench::Side;
    using zo::bench::SpreadOf;
    int rc = 0;
    std::printf("%d interleaved repetitions: median [min-max]\n", reps);
    for (int extra : {0, 100000}) {
        const std::string db = g_dir + "/demo" + std::to_string(extra) + ".db";
        MakeDatabase(db, extra);
        const double login = LoginCheckMs(db, 5);
        const Side host{"zo-host",
                        {g_bin + "/zo-host", "--db", db, "--login", "bench", "--password-file",
                         g_dir + "/password", "--settings", g_dir + "/zo-host.ini", "--open",
                         "ProdColorMan", "--screenshot", g_dir + "/host.png"},
                        env};
        const Side whole{"plain Qt, every row fetched",
                         {g_bin + "/plain_qt_shot", "--db", db, "--fetch-all", g_dir + "/a.png"},
                         env};
        const Side lazy{"plain Qt, rows fetched as shown",
                        {g_bin + "/plain_qt_shot", "--db", db, g_dir + "/b.png"},
                        env};
        std::printf("-- %s colors; the login's password check %.1f ms\n",
                    extra ? "100,012" : "12 (demo)", login);
        for (const Side* plain : {&whole, &lazy}) {
            const auto p = zo::bench::RunPairs(host, *plain, reps);
            if (!p.Ok) {
                std::fprintf(stderr, "%s or zo-host failed\n", plain->Name.c_str());
                rc = 1;
                continue;
            }
            std::vector<double> less;
            for (size_t i = 0; i < p.MsA.size(); ++i) less.push_back((p.MsA[i] - login) / p.MsB[i]);
            PrintSpread("zo-host, ms", SpreadOf(p.MsA), "");
            PrintSpread((plain->Name + ", ms").c_str(), SpreadOf(p.MsB), "");
            PrintSpread(("time, less the password check: zo-host / " + plain->Name).c_str(),
                        SpreadOf(less), "", plain == &whole ? 2.0 : 0);
            PrintSpread(("time, wall: zo-host / " + plain->Name).c_str(), SpreadOf(p.TimeRatio),
                        "");
            PrintSpread(("peak memory: zo-host / " + plain->Name).c_str(), SpreadOf(p.MemRatio),
                        "");
            PrintSpread("zo-host, peak MiB", SpreadOf(p.MiBA), "");
            PrintSpread((plain->Name + ", peak MiB").c_str(), SpreadOf(p.MiBB), "");
        }
    }
    std::error_code ec;
    if (!std::getenv("ZO_BENCH_KEEP")) fs::remove_all(g_dir, ec);
    return rc;
}
