// The beans through zo-server against the same calls in process, on SQLite and on PostgreSQL
// (a throwaway cluster this program starts): GetList of 100,000 colors and Save of 10,000 new
// colors, with the ratios remote / in process (goal: at most 1.3) and PostgreSQL / SQLite.
// Then many clients at once (threads of this program, each its own session and connection)
// mixing GetList of 1,000 colors with one-row saves on PostgreSQL through zo-server:
// throughput and the 50th / 99th percentile latency.
//
//   bench_remote [--clients=8,32,128] [--seconds=5] [google benchmark flags]
#include "app/common/remote_factory.h"
#include "host/contracts/beans.h"
#include "host/data/code_table.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/zo_server_process.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace zo;
using namespace zo::server;
using zo::test::PgCluster;
using zo::test::ZoServerProcess;

// Measures the same color bean calls in process and through a server process, first one call at a
// time and then under load. An Env is a filled database plus its zo-server, made on first use and
// kept for the whole run; a Session is one login on it, and its factory decides which way the
// calls travel. The registered benchmarks run first, and RatioReporter pairs their times by name.
// Load then starts its own threads against the small PostgreSQL Env, and main prints one line per
// client count.
constexpr int kSaveRows = 10000;
constexpr int kListRows = 100000;
constexpr int kSmallList = 1000;
const char* kPassword = "bench-password";

// Pads to five digits, so Num("L", 42) is "L00042" and a one-letter prefix fills the six
// characters of COLOR_NUM. i must stay within 0 to 99999: with a sixth digit the unsigned padding
// count would wrap around. The last of the 100,000 list rows, 99999, just fits.
std::string Num(const char* prefix, int i) {
    std::string s = std::to_string(i);
    return prefix + std::string(5 - s.size(), '0') + s;
}

// A condition tree with a single leaf, packed the way the bean calls here take it. The value is
// set before the move, since n is null once the tree owns the node.
std::string Cond(const std::string& field, const std::string& op, const std::string& value) {
    TZoConditionTree t;
    auto n = std::make_unique<TZoConditionLeafNode>(field, "S", op);
    n->SetAsString(1, value);
    t.AddChild(t.GetRoot(), std::move(n));
    return ZoPack(t.GetXML(), poCompress | poEncode);
}

// A database with the bench user and rows colors numbered prefix000000..., with a zo-server.
struct Env {
    // A PostgreSQL URI or an SQLite file path; both the server process and the direct BeanServer
    // open it.
    std::string db;
    std::unique_ptr<ZoServerProcess> server;

    // The steps build on each other: create the store, add the user and its rights, commit the
    // rows, and only then start zo-server, which so finds the data complete. threads and
    // connections go to that server process.
    Env(bool pg, const std::string& name, const char* prefix, int rows, int threads = 16,
        int connections = 8) {
        if (pg) {
            PgCluster::Get().CreateDatabase(name);
            db = PgCluster::Get().Uri(name);
        } else {
            // Made once and shared by the SQLite databases of this run; the process id keeps two
            // runs at the same time apart.
            static const auto dir = [] {
                auto d = std::filesystem::temp_directory_path() /
                         ("zo_remote_bench_" + std::to_string(::getpid()));
                std::filesystem::create_directories(d);
                // A static inside the lambda, so the directory lives until the program exits and
                // is deleted by this destructor.
                static struct Remove {
                    std::filesystem::path d;
                    ~Remove() {
                        std::error_code ec;
                        std::filesystem::remove_all(d, ec);
                    }
                } remove{d};
                return d;
            }();
            db = (dir / (name + ".db")).string();
        }
        auto d = InitDatabase(db, false);
        AddUser(*d, "bench", kPassword);
        Grant(*d, "bench", {"Priv_ViewProdColor", "Priv_ModifyProdColor"});
        // One transaction for all rows, which spares a commit per row.
        WriteTxn txn(*d);
        Stmt st =
            d->Prepare("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES(?, ?, ?)");
        for (int i = 0; i < rows; ++i) {
            // The one prepared statement serves all rows, and a stepped statement must be reset
            // before it takes new values.
            st.Reset();
            st.Bind(1, Num(prefix, i))
                .Bind(2, "颜色" + std::to_string(i))
                .Bind(3, std::int64_t(i * 97 % 16777216));
            st.Step();
        }
        txn.Commit();
        server = std::make_unique<ZoServerProcess>(db, threads, connections);
    }
};

// One session, in process or through zo-server.
struct Session {
    // Null for an in-process session; Factory() tells the two kinds apart by this.
    std::unique_ptr<IBeanFactory> factory;
    std::unique_ptr<BeanServer> direct;  // in process: the factory; remote: for clean-ups
    std::string S;

    // Opens the database directly even for a remote session, because Save10k empties the table
    // that way. A failed login throws, so no benchmark goes on with a session that isn't logged
    // in.
    Session(const Env& env, bool remote) {
        direct = BeanServer::Open(env.db);
        if (remote)
            factory = std::make_unique<remote::RemoteBeanFactory>(env.server->Url(),
                                                                  ZoServerProcess::CertFile());
        IBeanFactory& f = remote ? *factory : static_cast<IBeanFactory&>(*direct);
        auto sys = ZoCast<ISysBean>(f.CreateObject("TSysBean"));
        std::int32_t unit = 0;
        std::string e;
        if (!sys->Login("bench", kPassword, S, unit, e)) throw std::runtime_error(e);
    }
    IBeanFactory& Factory() { return factory ? *factory : static_cast<IBeanFactory&>(*direct); }
    // Asks the factory at each call. The list benchmarks do this once before their loop, while
    // OwnRow::Save does it every time, so that cost is part of its figures.
    ZoIntf<IProdColorBean> Colors() {
        return ZoCast<IProdColorBean>(Factory().CreateObject("TProdColorBean"));
    }
};

// One Env per store, built at the first call and reused when the library runs the benchmark again
// to settle its iteration count. The map has no lock: calls come from the main thread, before any
// client thread starts.
Env& ListEnv(bool pg) {
    static std::map<bool, std::unique_ptr<Env>> envs;
    auto& e = envs[pg];
    if (!e) e = std::make_unique<Env>(pg, "list", "L", kListRows);
    return *e;
}
// Starts empty and is kept apart from the list database, because Save10k deletes every color in
// it.
Env& SaveEnv(bool pg) {
    static std::map<bool, std::unique_ptr<Env>> envs;
    auto& e = envs[pg];
    if (!e) e = std::make_unique<Env>(pg, "save", "L", 0);
    return *e;
}
// Shared by GetList1k, SaveOneRow and Load. The 200 threads and 32 connections are repeated in the
// heading main prints, so change both together.
Env& SmallEnv(bool pg) {
    static std::map<bool, std::unique_ptr<Env>> envs;
    auto& e = envs[pg];
    if (!e) e = std::make_unique<Env>(pg, "small", "L", kSmallList, 200, 32);
    return *e;
}

// Each posted row goes into the dataset's change log as an insert, and the delta carries that log.
// COLOR_ID and ROW_VERSION are declared but left unset for the new rows.
std::string NewColorsDelta(int rows, const char* prefix) {
    TZoClientDataSet ds;
    ds.AddDecimalField("COLOR_ID", 6, 0);
    ds.AddStringField("COLOR_NUM", 6);
    ds.AddStringField("COLOR_NAME", 20);
    ds.AddDecimalField("RGB_VAL", 10, 0);
    ds.AddIntegerField("ROW_VERSION");
    ds.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString(Num(prefix, i));
        ds.FieldByName("COLOR_NAME").SetAsString("颜色" + std::to_string(i));
        ds.FieldByName("RGB_VAL").SetAsInteger(i * 97 % 16777216);
        ds.Post();
    }
    return ZoPack(ds.GetXMLDelta(), poCompress | poEncode);
}

// Building the Env, logging in and getting the bean happen before the loop and are not timed. The
// result strings are made anew in each pass, so filling them from nothing is part of the time.
void GetList100k(benchmark::State& state, bool pg, bool remote) {
    Session s(ListEnv(pg), remote);
    auto bean = s.Colors();
    const std::string cond = ZoPack("", poCompress | poEncode);
    for (auto _ : state) {
        std::string d, e;
        if (!bean->GetList(s.S, cond, d, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * kListRows);
}

void Save10k(benchmark::State& state, bool pg, bool remote) {
    Session s(SaveEnv(pg), remote);
    auto bean = s.Colors();
    const std::string delta = NewColorsDelta(kSaveRows, "N");
    for (auto _ : state) {
        state.PauseTiming();
        // The same delta is saved in every pass, so its numbers N00000 to N09999 must be gone
        // first. The delete runs with the clock stopped and goes straight to the database, also
        // when the saves are remote.
        s.direct->Db().Exec("DELETE FROM PROD_COLOR");
        state.ResumeTiming();
        std::string r, e;
        if (!bean->Save(s.S, delta, r, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kSaveRows);
}

void GetList1k(benchmark::State& state, bool pg, bool remote) {
    Session s(SmallEnv(pg), remote);
    auto bean = s.Colors();
    // The seeded rows start with L. OwnRow adds rows starting with B or C to the same table, and
    // the condition names L to keep the list at the seeded colors.
    const std::string cond = Cond("COLOR_NUM", "LL", "L");
    for (auto _ : state) {
        std::string d, e;
        if (!bean->GetList(s.S, cond, d, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(d);
    }
}

// A client's own row, changed once per save (its row version back-filled each time).
struct OwnRow {
    TZoClientDataSet ds;
    // Counts the changes. The row is inserted with RGB_VAL 0 and then gets 1, 2, 3 and so on, so
    // each save carries a value unlike the last.
    int n = 0;
    // Inserts the row through a throwaway dataset and reads it back into ds, which so starts from
    // the stored row, with its COLOR_ID and ROW_VERSION, and with no insert waiting in its change
    // log.
    OwnRow(Session& s, const std::string& num) {
        TZoClientDataSet fresh;
        fresh.AddDecimalField("COLOR_ID", 6, 0);
        fresh.AddStringField("COLOR_NUM", 6);
        fresh.AddStringField("COLOR_NAME", 20);
        fresh.AddDecimalField("RGB_VAL", 10, 0);
        fresh.AddIntegerField("ROW_VERSION");
        fresh.CreateDataSet();
        fresh.Append();
        fresh.FieldByName("COLOR_NUM").SetAsString(num);
        fresh.FieldByName("COLOR_NAME").SetAsString("客户端");
        fresh.FieldByName("RGB_VAL").SetAsInteger(0);
        fresh.Post();
        std::string e;
        if (!Save(s, fresh, e)) throw std::runtime_error(e);
        std::string d;
        if (!s.Colors()->GetList(s.S, Cond("COLOR_NUM", "=", num), d, e))
            throw std::runtime_error(e);
        ds.SetXMLData(ZoUnpack(d));
    }
    // Sends the pending changes and takes over what the server returns; an empty reply means there
    // is nothing to back-fill. On failure ds keeps its change log. On success the log is merged
    // last, since otherwise the next delta would carry this edit again.
    static bool Save(Session& s, TZoClientDataSet& ds, std::string& e) {
        std::string r;
        if (!s.Colors()->Save(s.S, ZoPack(ds.GetXMLDelta(), poCompress | poEncode), r, e))
            return false;
        std::string xml = r.empty() ? r : ZoUnpack(r);
        if (!xml.empty()) {
            TZoUpdateDataSet u;
            u.SetXMLDelta(xml);
            u.BackfillDataSet(ds);
        }
        ds.MergeChangeLog();
        return true;
    }
    bool Change(Session& s, std::string& e) {
        ds.First();
        ds.Edit();
        ds.FieldByName("RGB_VAL").SetAsInteger(++n);
        ds.Post();
        return Save(s, ds, e);
    }
};

void SaveOneRow(benchmark::State& state, bool pg, bool remote) {
    Session s(SmallEnv(pg), remote);
    // Static, because the library calls this function several times and each call inserts a row of
    // its own: B00001, B00002 and so on, counted across both stores and both ways.
    static std::atomic<int> next{0};
    OwnRow row(s, Num("B", ++next));
    for (auto _ : state) {
        std::string e;
        if (!row.Change(s, e)) state.SkipWithError(e.c_str());
    }
}

// --- many clients at once
// -------------------------------------------------------------------------

struct LoadResult {
    // From the common start until the last client has finished, so a little more than the time
    // asked for.
    double seconds = 0;
    std::vector<double> list, save;  // latencies in ms
    // Failed calls are counted here and their latencies stay in the lists as well.
    int errors = 0;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Logins and first inserts are done one after another before any thread exists, so they stay out
// of the measurement, and an exception from them leaves no thread running.
LoadResult Load(int clients, double seconds) {
    Env& env = SmallEnv(true);
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<std::unique_ptr<OwnRow>> rows;
    for (int i = 0; i < clients; ++i) {
        sessions.push_back(std::make_unique<Session>(env, true));
        // The factor keeps the numbers of successive loads apart: 8 clients use C01600 to C01607,
        // 32 clients C06400 to C06431. With the default counts the highest is C25727, within Num's
        // five digits.
        rows.push_back(std::make_unique<OwnRow>(*sessions.back(), Num("C", clients * 200 + i)));
    }
    LoadResult out;
    std::mutex m;
    // One more than the clients: this thread waits too, so the clock starts only when every client
    // is ready.
    std::latch start(clients + 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const std::string cond = Cond("COLOR_NUM", "LL", "L");
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            Session& s = *sessions[size_t(i)];
            auto bean = s.Colors();
            std::vector<double> list, save;
            int errors = 0;
            start.arrive_and_wait();
            // Starting at i staggers the saves. Client 0 saves on its fifth call and client 4 on
            // its first, so they don't all write in step.
            for (int op = i; !stop; ++op) {
                auto t0 = std::chrono::steady_clock::now();
                std::string d, e;
                // Four lists to one save, as people mostly look things up.
                bool isSave = op % 5 == 4;
                bool ok = isSave ? rows[size_t(i)]->Change(s, e) : bean->GetList(s.S, cond, d, e);
                // For a save this includes packing the delta and back-filling the row, not just
                // the call.
                double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
                if (!ok) ++errors;
                (isSave ? save : list).push_back(ms);
            }
            // Each client collects in its own vectors and takes the lock once, after its last
            // call, so the clients don't wait for each other while measured.
            std::lock_guard<std::mutex> lock(m);
            out.list.insert(out.list.end(), list.begin(), list.end());
            out.save.insert(out.save.end(), save.begin(), save.end());
            out.errors += errors;
        });
    start.arrive_and_wait();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    // Taken after the joins, because calls still under way at the stop are counted and their time
    // must be too.
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

// The console report plus the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    // Keeps one time per benchmark name. Without repetitions that is the plain run; with them the
    // median replaces it, and medians_ stops later single runs from overwriting it. Failed runs
    // are left out.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            std::string name = r.run_name.function_name;
            if (median || (r.run_type == Run::RT_Iteration && !medians_.count(name)))
                times_[name] = r.GetAdjustedRealTime();
            if (median) medians_.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* store : {"SQLite", "PostgreSQL"}) {
            for (const char* call : {"GetList100k", "Save10k", "GetList1k", "SaveOneRow"})
                Ratio(std::string(call) + " through zo-server / in process, " + store,
                      std::string(call) + "/Remote/" + store,
                      std::string(call) + "/InProcess/" + store);
        }
        for (const char* call : {"GetList100k", "Save10k", "GetList1k", "SaveOneRow"})
            Ratio(std::string(call) + " in process, PostgreSQL / SQLite",
                  std::string(call) + "/InProcess/PostgreSQL",
                  std::string(call) + "/InProcess/SQLite");
    }

private:
    // Prints nothing if either side has no time, as when a filter left it out or it failed, or if
    // the divisor is not positive.
    void Ratio(const std::string& what, const std::string& a, const std::string& b) {
        auto ia = times_.find(a), ib = times_.find(b);
        if (ia == times_.end() || ib == times_.end() || ib->second <= 0) return;
        std::printf("%s: %.2f\n", what.c_str(), ia->second / ib->second);
    }
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> clients = {8, 32, 128};
    double seconds = 5;
    // Arguments not handled here, the program name included, are passed on to the benchmark
    // library.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--clients=", 0) == 0) {
            clients.clear();
            std::string list = a.substr(10);
            // Empty items are skipped, so "8,,32" gives 8 and 32. An empty list leaves no clients,
            // and the load part is then left out.
            for (size_t p = 0; p < list.size();) {
                size_t q = list.find(',', p);
                if (q == std::string::npos) q = list.size();
                if (q > p) clients.push_back(std::stoi(list.substr(p, q - p)));
                p = q + 1;
            }
        } else if (a.rfind("--seconds=", 0) == 0) {
            seconds = std::stod(a.substr(10));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
    for (bool pg : {false, true}) {
        const std::string store = pg ? "PostgreSQL" : "SQLite";
        for (bool remote : {false, true}) {
            const std::string where = remote ? "/Remote/" : "/InProcess/";
            // The names must match those RatioReporter::Finalize puts together, or the ratio is
            // silently missing. Real time is used because zo-server works in another process,
            // whose CPU time would not show here.
            benchmark::RegisterBenchmark(("GetList100k" + where + store).c_str(), GetList100k, pg,
                                         remote)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Save10k" + where + store).c_str(), Save10k, pg, remote)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("GetList1k" + where + store).c_str(), GetList1k, pg,
                                         remote)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("SaveOneRow" + where + store).c_str(), SaveOneRow, pg,
                                         remote)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (!clients.empty()) {
        std::printf(
            "\nMany clients through zo-server on PostgreSQL (200 threads, 32 connections), %.0f s "
            "each:\n"
            "GetList of %d colors four times to one one-row save per client\n",
            seconds, kSmallList);
        std::printf("%8s %10s %10s %10s %10s %10s %8s\n", "clients", "calls/s", "list p50",
                    "list p99", "save p50", "save p99", "errors");
        for (int c : clients) {
            LoadResult r = Load(c, seconds);
            double calls = double(r.list.size() + r.save.size());
            std::printf("%8d %10.0f %8.1fms %8.1fms %8.1fms %8.1fms %8d\n", c, calls / r.seconds,
                        Percentile(r.list, 0.5), Percentile(r.list, 0.99), Percentile(r.save, 0.5),
                        Percentile(r.save, 0.99), r.errors);
            // The next load takes seconds, so each line is pushed out at once even when the output
            // is a pipe or a file.
            std::fflush(stdout);
        }
    }
    return 0;
}
