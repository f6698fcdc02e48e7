// The beans through zo-server against the same calls in process, on SQLite and on PostgreSQL
// (a throwaway cluster this program starts): GetList of 100,000 colors and Save of 10,000 new
// colors, with the ratios remote / in process (goal: at most 1.3) and PostgreSQL / SQLite.
// Then many clients at once (threads of this program, each its own session and connection)
// mixing GetList of 1,000 colors with one-row saves on PostgreSQL through zo-server:
// throughput, the 50th / 99th percentile latency of logins, lists and saves, and refusals;
// the same load while 10,000 idle TCP connections and 1,000 that drip a byte every 10 s are
// kept open against the server (reopened as it closes them), with its memory growth; and the
// load spread over 1, 2 and 4 zo-servers on the one PostgreSQL, with the CPU each side used.
// File-descriptor limits are raised here (setrlimit) for the connections.
//
//   bench_remote [--clients=8,32,128] [--seconds=5] [--idle=10000] [--drip=1000]
//                [--servers=1,2,4] [--spread-clients=128] [--rounds=3] [google benchmark flags]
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
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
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

    Session() = default;  // filled by the caller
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
    ZoIntf<IProdColorBean> Colors() {
        return ZoCast<IProdColorBean>(Factory().CreateObject("TProdColorBean"));
    }
};

Env& ListEnv(bool pg) {
    static std::map<bool, std::unique_ptr<Env>> envs;
    auto& e = envs[pg];
    if (!e) e = std::make_unique<Env>(pg, "list", "L", kListRows);
    return *e;
}
Env& SaveEnv(bool pg) {
    static std::map<bool, std::unique_ptr<Env>> envs;
    auto& e = envs[pg];
    if (!e) e = std::make_unique<Env>(pg, "save", "L", 0);
    return *e;
}
Env& SmallEnv(bool pg) {
    static std::map<bool, std::unique_ptr<Env>> envs;
    auto& e = envs[pg];
    if (!e) e = std::make_unique<Env>(pg, "small", "L", kSmallList, 64, 16);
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

// requestId: in process with a request id as zo-server passes each save, so that the save
// also stores its answer for a repeat (what a save through zo-server does on top).
void Save10k(benchmark::State& state, bool pg, bool remote, bool requestId) {
    Session s(SaveEnv(pg), remote);
    auto bean = s.Colors();
    const std::string delta = NewColorsDelta(kSaveRows, "N");
    static int n = 0;  // ids unique over every run of the benchmark
    for (auto _ : state) {
        state.PauseTiming();
        s.direct->Db().Exec("DELETE FROM PROD_COLOR");
        if (requestId)
            s.direct->SetCallContext(
                {"", "bench-" + std::to_string(::getpid()) + "-" + std::to_string(++n)});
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

// The smallest call there is (a system parameter): what a round trip itself costs.
void SmallestCall(benchmark::State& state, bool pg, bool remote) {
    Session s(SmallEnv(pg), remote);
    auto sys = ZoCast<ISysBean>(s.Factory().CreateObject("TSysBean"));
    for (auto _ : state) {
        std::string v, e;
        if (!sys->GetParameter(s.S, "SysParam_DefaultSpecNumber", v, e))
            state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(v);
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
    double seconds = 0;
    std::vector<double> login, list, save;  // latencies in ms
    int errors = 0;                         // calls refused or failed
    int refused = 0;                        // logins that failed
    std::map<std::string, int> refusals;    // their messages
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Users client0 ... clientN-1 of the load's database, made once (a password hash takes a while,
// so in parallel): every client logs in as a person of its own.
void EnsureClients(const Env& env, int n) {
    static int made = 0;
    if (n <= made) return;
    std::vector<std::thread> t;
    std::atomic<int> next{made};
    for (int k = 0; k < 8; ++k)
        t.emplace_back([&] {
            auto db = BeanServer::Open(env.db);
            for (int i; (i = next++) < n;) {
                AddUser(db->Db(), "client" + std::to_string(i), kPassword);
                Grant(db->Db(), "client" + std::to_string(i),
                      {"Priv_ViewProdColor", "Priv_ModifyProdColor"});
            }
        });
    for (auto& x : t) x.join();
    made = n;
}

// A session of user client<i> through the given servers ("https://A:P,https://B:P"), or nullptr
// with the refusal in *error.
std::unique_ptr<Session> RemoteSession(const Env& env, const std::string& servers, int i,
                                       std::string* error) {
    auto s = std::make_unique<Session>();
    s->factory = std::make_unique<remote::RemoteBeanFactory>(servers, ZoServerProcess::CertFile());
    auto sys = ZoCast<ISysBean>(s->factory->CreateObject("TSysBean"));
    std::int32_t unit = 0;
    if (!sys->Login("client" + std::to_string(i), kPassword, s->S, unit, *error)) return nullptr;
    return s;
}

LoadResult Load(int clients, double seconds, std::string servers = "") {
    Env& env = SmallEnv(true);
    if (servers.empty()) servers = env.server->Url();
    EnsureClients(env, clients);
    LoadResult out;
    std::vector<std::unique_ptr<Session>> sessions(static_cast<size_t>(clients));
    std::vector<std::unique_ptr<OwnRow>> rows(static_cast<size_t>(clients));
    std::mutex m;
    {
        // Everyone logs in at once, as at the start of a working day.
        std::vector<std::thread> t;
        static std::atomic<int> rowNo{0};
        for (int i = 0; i < clients; ++i)
            t.emplace_back([&, i] {
                auto t0 = std::chrono::steady_clock::now();
                std::string e;
                auto s = RemoteSession(env, servers, i, &e);
                double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
                std::lock_guard<std::mutex> lock(m);
                if (!s) {
                    ++out.refused;
                    ++out.refusals[e];
                    return;
                }
                out.login.push_back(ms);
                sessions[size_t(i)] = std::move(s);
            });
        for (auto& x : t) x.join();
        for (int i = 0; i < clients; ++i)
            if (sessions[size_t(i)])
                rows[size_t(i)] =
                    std::make_unique<OwnRow>(*sessions[size_t(i)], Num("C", 20000 + ++rowNo));
    }
    std::latch start(clients + 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const std::string cond = Cond("COLOR_NUM", "LL", "L");
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            if (!sessions[size_t(i)]) return;
            Session& s = *sessions[size_t(i)];
            auto bean = s.Colors();
            std::vector<double> list, save;
            int errors = 0;
            for (int op = i; !stop; ++op) {
                auto t0 = std::chrono::steady_clock::now();
                std::string d, e;
                // Four lists to one save, as people mostly look things up.
                bool isSave = op % 5 == 4;
                bool ok = isSave ? rows[size_t(i)]->Change(s, e) : bean->GetList(s.S, cond, d, e);
                double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
                if (!ok) ++errors;
                (isSave ? save : list).push_back(ms);
            }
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
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

// --- connections that do nothing, or drip -----------------------------------------------------

int ConnectTcp(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0) ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // in progress
    return fd;
}

// Keeps idle connections that send nothing and drip connections that send one byte of a TLS
// record every 10 s open against a port; whatever the server closes is opened again.
class Pest {
public:
    Pest(int port, int idle, int drip) : port_(port) {
        for (int i = 0; i < idle + drip; ++i) fds_.push_back({ConnectTcp(port), i >= idle});
        thread_ = std::thread([this] { Run(); });
    }
    ~Pest() {
        stop_ = true;
        thread_.join();
        for (auto& c : fds_) ::close(c.Fd);
    }
    int Reopened() const { return reopened_; }

private:
    struct Conn {
        int Fd;
        bool Drip;
        int Sent = 0;
    };
    void Run() {
        auto nextDrip = std::chrono::steady_clock::now();
        std::vector<pollfd> p(fds_.size());
        while (!stop_) {
            for (size_t i = 0; i < fds_.size(); ++i) p[i] = {fds_[i].Fd, POLLIN, 0};
            ::poll(p.data(), p.size(), 100);
            for (size_t i = 0; i < fds_.size(); ++i) {
                char buf[512];
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                    ::recv(fds_[i].Fd, buf, sizeof buf, 0) <= 0) {
                    ::close(fds_[i].Fd);
                    fds_[i] = {ConnectTcp(port_), fds_[i].Drip};
                    ++reopened_;
                }
            }
            if (std::chrono::steady_clock::now() >= nextDrip) {
                nextDrip += std::chrono::seconds(10);
                for (auto& c : fds_)
                    if (c.Drip) {
                        // A TLS record header announcing 512 bytes, then one byte each time.
                        static const char hello[] = "\x16\x03\x01\x02\x00";
                        char b = c.Sent < 5 ? hello[c.Sent] : 0;
                        if (::send(c.Fd, &b, 1, MSG_NOSIGNAL) == 1) ++c.Sent;
                    }
            }
        }
    }
    int port_;
    std::vector<Conn> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

long RssMiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    return 0;
}

// CPU seconds (user + system) of a process.
double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), {});
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::stringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Every process of the throwaway PostgreSQL cluster: its postmaster and the postmaster's
// children (the backends), CPU seconds of all of them (ended backends are not counted: the
// clients keep theirs for the whole load).
double PostgresCpuSeconds() {
    std::ifstream pidFile(PgCluster::Get().Dir() / "data" / "postmaster.pid");
    pid_t master = 0;
    pidFile >> master;
    double total = CpuSeconds(master);
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        pid_t pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        std::ifstream f(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(f)), {});
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::stringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == master) total += CpuSeconds(pid);
    }
    return total;
}

struct Median {
    std::vector<double> v;
    void Add(double x) { v.push_back(x); }
    std::string Text(const char* fmt) const {
        if (v.empty()) return "-";
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        char buf[128];
        std::string f = std::string(fmt) + " (" + fmt + "-" + fmt + ")";
        std::snprintf(buf, sizeof buf, f.c_str(), s[s.size() / 2], s.front(), s.back());
        return buf;
    }
};

// The console report plus the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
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
            for (const char* call :
                 {"GetList100k", "Save10k", "GetList1k", "SaveOneRow", "SmallestCall"})
                Ratio(std::string(call) + " through zo-server / in process, " + store,
                      std::string(call) + "/Remote/" + store,
                      std::string(call) + "/InProcess/" + store);
        }
        for (const char* store : {"SQLite", "PostgreSQL"})
            Ratio(std::string("Save10k through zo-server / in process with a request id, ") + store,
                  std::string("Save10k/Remote/") + store,
                  std::string("Save10k/InProcessWithRequestId/") + store);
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
    std::vector<int> serverCounts = {1, 2, 4};
    double seconds = 5;
    int idle = 10000, drip = 1000, rounds = 3, spreadClients = 128;
    auto list = [](const std::string& text) {
        std::vector<int> v;
        for (size_t p = 0; p < text.size();) {
            size_t q = text.find(',', p);
            if (q == std::string::npos) q = text.size();
            if (q > p) v.push_back(std::stoi(text.substr(p, q - p)));
            p = q + 1;
        }
        return v;
    };
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--clients=", 0) == 0) {
            clients = list(a.substr(10));
        } else if (a.rfind("--servers=", 0) == 0) {
            serverCounts = list(a.substr(10));
        } else if (a.rfind("--idle=", 0) == 0) {
            idle = std::stoi(a.substr(7));
        } else if (a.rfind("--drip=", 0) == 0) {
            drip = std::stoi(a.substr(7));
        } else if (a.rfind("--rounds=", 0) == 0) {
            rounds = std::stoi(a.substr(9));
        } else if (a.rfind("--spread-clients=", 0) == 0) {
            spreadClients = std::stoi(a.substr(17));
        } else if (a.rfind("--seconds=", 0) == 0) {
            seconds = std::stod(a.substr(10));
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Connections of the clients, the pests and the servers' own (the servers inherit it).
    rlimit fdLimit{};
    ::getrlimit(RLIMIT_NOFILE, &fdLimit);
    fdLimit.rlim_cur = fdLimit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &fdLimit);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
    for (bool pg : {false, true}) {
        const std::string store = pg ? "PostgreSQL" : "SQLite";
        for (bool remote : {false, true}) {
            const std::string where = remote ? "/Remote/" : "/InProcess/";
            benchmark::RegisterBenchmark(("GetList100k" + where + store).c_str(), GetList100k, pg,
                                         remote)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Save10k" + where + store).c_str(), Save10k, pg, remote,
                                         false)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            if (!remote)
                benchmark::RegisterBenchmark(("Save10k/InProcessWithRequestId/" + store).c_str(),
                                             Save10k, pg, false, true)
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
            benchmark::RegisterBenchmark(("SmallestCall" + where + store).c_str(), SmallestCall,
                                         pg, remote)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (!clients.empty()) {
        std::printf(
            "\nMany clients through zo-server on PostgreSQL (64 threads, 16 connections), %.0f s "
            "each, medians of %d interleaved rounds (min-max):\n"
            "GetList of %d colors four times to one one-row save per client; all clients log in "
            "at once first\n",
            seconds, rounds, kSmallList);
        // Without pests and with them, interleaved.
        struct Row {
            Median calls, login99, list50, list99, save50, save99, refused, errors, grown;
        };
        std::map<std::pair<int, bool>, Row> table;
        const std::vector<bool> pestModes =
            idle + drip > 0 ? std::vector<bool>{false, true} : std::vector<bool>{false};
        for (int round = 0; round < rounds; ++round)
            for (int c : clients)
                for (bool pests : pestModes) {
                    Env& env = SmallEnv(true);
                    long before = RssMiB(env.server->Pid());
                    std::unique_ptr<Pest> pest;
                    if (pests) {
                        pest = std::make_unique<Pest>(env.server->Port(), idle, drip);
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                    }
                    LoadResult r = Load(c, seconds);
                    long grown = RssMiB(env.server->Pid()) - before;
                    pest.reset();
                    Row& row = table[{c, pests}];
                    row.calls.Add(double(r.list.size() + r.save.size()) / r.seconds);
                    row.login99.Add(Percentile(r.login, 0.99));
                    row.list50.Add(Percentile(r.list, 0.5));
                    row.list99.Add(Percentile(r.list, 0.99));
                    row.save50.Add(Percentile(r.save, 0.5));
                    row.save99.Add(Percentile(r.save, 0.99));
                    row.refused.Add(r.refused);
                    row.errors.Add(r.errors);
                    row.grown.Add(double(grown));
                    for (const auto& [text, count] : r.refusals)
                        std::printf("round %d, %d clients%s: %d logins refused: %s\n", round + 1, c,
                                    pests ? " (hostile)" : "", count, text.c_str());
                }
        for (const auto& [key, row] : table) {
            std::printf("%d clients%s:\n", key.first,
                        key.second ? (" with " + std::to_string(idle) + " idle and " +
                                      std::to_string(drip) + " dripping connections")
                                         .c_str()
                                   : "");
            std::printf(
                "  calls/s %s, login p99 %s ms, list p50 %s p99 %s ms, save p50 %s p99 %s "
                "ms,\n  logins refused %s, calls failed %s, server memory +%s MiB\n",
                row.calls.Text("%.0f").c_str(), row.login99.Text("%.1f").c_str(),
                row.list50.Text("%.1f").c_str(), row.list99.Text("%.1f").c_str(),
                row.save50.Text("%.1f").c_str(), row.save99.Text("%.1f").c_str(),
                row.refused.Text("%.0f").c_str(), row.errors.Text("%.0f").c_str(),
                row.grown.Text("%.0f").c_str());
        }
        std::fflush(stdout);
    }
    if (!serverCounts.empty()) {
        std::printf(
            "\n%d clients spread over N zo-servers (64 threads, 16 connections each) on one "
            "PostgreSQL, %.0f s, medians of %d interleaved rounds (min-max); CPU as cores "
            "used during the load:\n",
            spreadClients, seconds, rounds);
        Env& env = SmallEnv(true);
        std::map<int, std::array<Median, 4>> spread;
        for (int round = 0; round < rounds; ++round)
            for (int k : serverCounts) {
                std::vector<std::unique_ptr<ZoServerProcess>> servers;
                std::string urls;
                for (int i = 0; i < k; ++i) {
                    servers.push_back(std::make_unique<ZoServerProcess>(env.db, 64, 16));
                    urls += (urls.empty() ? "" : ",") + servers.back()->Url();
                }
                auto cpu = [&] {
                    double z = 0;
                    for (auto& sp : servers) z += CpuSeconds(sp->Pid());
                    return std::pair{z, PostgresCpuSeconds()};
                };
                auto c0 = cpu();
                LoadResult r = Load(spreadClients, seconds, urls);
                auto c1 = cpu();
                auto& m = spread[k];
                m[0].Add(double(r.list.size() + r.save.size()) / r.seconds);
                m[1].Add((c1.first - c0.first) / r.seconds);
                m[2].Add((c1.second - c0.second) / r.seconds);
                m[3].Add(r.errors + r.refused);
            }
        for (const auto& [k, m] : spread)
            std::printf(
                "  %d server(s): calls/s %s, zo-server CPU %s cores, PostgreSQL CPU %s "
                "cores, failed %s\n",
                k, m[0].Text("%.0f").c_str(), m[1].Text("%.2f").c_str(), m[2].Text("%.2f").c_str(),
                m[3].Text("%.0f").c_str());
    }
    return 0;
}
