// Bean server against plain SQLite in the same run, the allocator on equal terms: Save of one
// delta with 10k or 100k new colors next to prepared-statement inserts of the same rows in one
// transaction, and GetList of 10k, 100k and 999,999 colors (the most six-digit ids allow) next to
// a prepared-statement select that reads every column. On PostgreSQL (a throwaway cluster of the
// program's own, started when those benchmarks run): Save of 10k and 100k new colors next to one
// INSERT ... SELECT FROM unnest(...) RETURNING of the same rows.
#include "bench/common/bench_report.h"
#include "host/contracts/beans.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/data/packet.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "tests/common/pg_cluster.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace zo;
using namespace zo::server;

// Times the color bean's Save and GetList in process against hand-written SQL on the same table
// layout. Each benchmark function builds its own Env, a new database with a logged-in session, and
// the bean and plain variants both work through that Env's server. Rows are generated by the same
// formulas on both sides, so the two write and read equal data. main pairs the results by name and
// size, which is why the size lists here drive both the registration and the ratios.
constexpr int kSaveSizes[] = {10000, 100000};
constexpr int kListSizes[] = {10000, 100000, 999999};

// Six digits with leading zeros: Num(42) is "000042". i must stay below 1,000,000, or the unsigned
// padding count wraps around; the largest list ends at 999998.
std::string Num(int i) {
    std::string s = std::to_string(i);
    return std::string(6 - s.size(), '0') + s;
}

struct Env {
    std::string path;
    std::unique_ptr<BeanServer> server;
    std::string session;

    std::string pgName;

    // name: a file of SQLite; with postgres, a database of the program's PostgreSQL cluster.
    explicit Env(const char* name, bool postgres = false) {
        auto dir = std::filesystem::temp_directory_path() /
                   ("zo_server_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / name).string();
        for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s);
        if (postgres) {
            pgName = std::string("b_") + name;
            for (char& c : pgName)
                if (c == '.') c = '_';
            zo::test::PgCluster::Get().DropDatabase(pgName);
            zo::test::PgCluster::Get().CreateDatabase(pgName);
            path = zo::test::PgCluster::Get().Uri(pgName);
        }
        {
            auto db = InitDatabase(path, false);
            AddUser(*db, "bench", "bench-password");
            Grant(*db, "bench", {"Priv_ViewProdColor", "Priv_ModifyProdColor"});
        }
        server = BeanServer::Open(path);
        auto sys = ZoCast<ISysBean>(server->CreateObject(ISysBean::ClassName));
        std::int32_t unit = 0;
        std::string e;
        if (!sys->Login("bench", "bench-password", session, unit, e)) throw std::runtime_error(e);
    }
    ~Env() {
        server.reset();
        if (!pgName.empty()) zo::test::PgCluster::Get().DropDatabase(pgName);
        else std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }
    Database& Db() { return server->Db(); }
};

// Made once per size: appending 100,000 rows to a dataset takes long, and every repetition of a
// benchmark would otherwise make it again.
std::string MakeNewColorsDelta(int rows);
void Fill(Env& env, int rows);
const std::string& NewColorsDelta(int rows) {
    static std::map<int, std::string> made;
    auto it = made.find(rows);
    return it != made.end() ? it->second : made[rows] = MakeNewColorsDelta(rows);
}

// Packed with the session's default options (compressed, text-safe) or as zo-host packs for its
// in-process beans (nothing to compress).
std::string PackedDelta(int rows, PackOptions options) {
    // Only the unpacked delta is kept; packing is done at each call, and the callers do it before
    // their timed loop.
    return ZoPack(NewColorsDelta(rows), options);
}

// COLOR_ID and ROW_VERSION are declared but not set, as the rows are new. Each Post adds an insert
// to the change log that GetXMLDelta writes out.
std::string MakeNewColorsDelta(int rows) {
    TZoClientDataSet ds;
    ds.AddDecimalField("COLOR_ID", 6, 0);
    ds.AddStringField("COLOR_NUM", 6);
    ds.AddStringField("COLOR_NAME", 20);
    ds.AddDecimalField("RGB_VAL", 10, 0);
    ds.AddIntegerField("ROW_VERSION");
    ds.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString(Num(i));
        ds.FieldByName("COLOR_NAME").SetAsString("颜色" + std::to_string(i));
        // The remainder keeps the value within 0 to 16777215. It first matters at i = 172961,
        // where the product is 16777217 and the value 1.
        ds.FieldByName("RGB_VAL").SetAsInteger(i * 97 % 16777216);
        ds.Post();
    }
    return ds.GetXMLDelta();
}

void Save(benchmark::State& state, PackOptions options) {
    const int rows = int(state.range(0));
    Env env("save.db");
    const std::string delta = PackedDelta(rows, options);
    auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass saves the same color numbers, so the rows of the last pass are removed while
        // the clock stands still.
        env.Db().Exec("DELETE FROM PROD_COLOR");
        state.ResumeTiming();
        std::string r, e;
        if (!bean->Save(env.session, delta, r, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_BeanSaveColors(benchmark::State& state) { Save(state, poCompress | poEncode); }

// On PostgreSQL each repetition starts from an empty table whose ids start again at 1, on both
// sides: ids past the six digits would send Save on its search for free ids.
void BM_PgBeanSaveColors(benchmark::State& state) {
    const int rows = int(state.range(0));
    Env env("pg_save", true);
    const std::string delta = PackedDelta(rows, poCompress | poEncode);
    auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("TRUNCATE PROD_COLOR RESTART IDENTITY");
        state.ResumeTiming();
        std::string r, e;
        if (!bean->Save(env.session, delta, r, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Every row of a list of 10k or 100k colors renamed, in one delta; each repetition starts from
// the rows as they were read (names and row versions put back, not timed).
void BM_PgBeanSaveChangedColors(benchmark::State& state) {
    const int rows = int(state.range(0));
    Env env("pg_change", true);
    Fill(env, rows);
    TZoClientDataSet ds;
    {
        auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
        std::string d, e;
        if (!bean->GetList(env.session, ZoPack("", 0), d, e)) state.SkipWithError(e.c_str());
        ds.SetXMLData(ZoUnpack(d));
    }
    for (int r = 1; r <= ds.RecordCount(); ++r) {
        ds.SetRecNo(r);
        ds.Edit();
        ds.FieldByName("COLOR_NAME").SetAsString(ds.FieldByName("COLOR_NAME").AsString() + "改");
        ds.Post();
    }
    const std::string delta = ZoPack(ds.GetXMLDelta(), poCompress | poEncode);
    auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("UPDATE PROD_COLOR SET ROW_VERSION = 1");
        state.ResumeTiming();
        std::string r, e;
        if (!bean->Save(env.session, delta, r, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The same change as one UPDATE ... FROM unnest of ids, versions and names, the ids read back.
void BM_PgUnnestUpdateColors(benchmark::State& state) {
    const int rows = int(state.range(0));
    Env env("pg_unnest_change", true);
    Fill(env, rows);
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("UPDATE PROD_COLOR SET ROW_VERSION = 1");
        state.ResumeTiming();
        std::string ids = "{", versions = "{", names = "{";
        for (int i = 0; i < rows; ++i) {
            if (i) ids += ',', versions += ',', names += ',';
            ids += std::to_string(i + 1);
            versions += '1';
            names += "\"颜色" + std::to_string(i) + "改\"";
        }
        ids += '}', versions += '}', names += '}';
        WriteTxn txn(env.Db());
        Stmt st = env.Db().Prepare(
            "UPDATE PROD_COLOR AS t SET COLOR_NAME = u.n, ROW_VERSION = t.ROW_VERSION + 1 FROM "
            "unnest(?::bigint[], ?::bigint[], ?::text[]) AS u(i, v, n) WHERE t.COLOR_ID = u.i AND "
            "t.ROW_VERSION = u.v RETURNING t.COLOR_ID");
        st.Bind(1, ids).Bind(2, versions).Bind(3, names);
        std::vector<std::int64_t> changed;
        changed.reserve(size_t(rows));
        while (st.Step()) changed.push_back(st.Int(0));
        txn.Commit();
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The same rows as three arrays in one statement, in a transaction of the same isolation, the
// ids read back.
void BM_PgUnnestInsertColors(benchmark::State& state) {
    const int rows = int(state.range(0));
    Env env("pg_unnest", true);
    auto quoted = [](std::string& a, const std::string& v) {
        a += '"';
        for (char c : v) {
            if (c == '"' || c == '\\') a += '\\';
            a += c;
        }
        a += '"';
    };
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("TRUNCATE PROD_COLOR RESTART IDENTITY");
        state.ResumeTiming();
        std::string nums = "{", names = "{", rgbs = "{";
        for (int i = 0; i < rows; ++i) {
            if (i) nums += ',', names += ',', rgbs += ',';
            quoted(nums, Num(i));
            quoted(names, "颜色" + std::to_string(i));
            rgbs += std::to_string(i * 97 % 16777216);
        }
        nums += '}', names += '}', rgbs += '}';
        WriteTxn txn(env.Db());
        Stmt st = env.Db().Prepare(
            "INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) SELECT * FROM "
            "unnest(?::text[], ?::text[], ?::bigint[]) RETURNING COLOR_ID");
        st.Bind(1, nums).Bind(2, names).Bind(3, rgbs);
        std::vector<std::int64_t> ids;
        ids.reserve(size_t(rows));
        while (st.Step()) ids.push_back(st.Int(0));
        txn.Commit();
        benchmark::DoNotOptimize(ids);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
void BM_BeanSaveColorsInProcess(benchmark::State& state) { Save(state, poBinary); }

// The part of a Save that reads the delta: unpacking it and parsing its changes, nothing
// written. It tells how much of a Save's ratio is the packet's reading.
void ReadDelta(benchmark::State& state, PackOptions options) {
    const int rows = int(state.range(0));
    const std::string delta = PackedDelta(rows, options);
    for (auto _ : state) {
        // Unpacks and parses anew in each pass; nothing is kept from one to the next.
        Delta d = Delta::Parse(ZoUnpack(delta));
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
void BM_ReadColorsDelta(benchmark::State& state) { ReadDelta(state, poCompress | poEncode); }
void BM_ReadColorsDeltaInProcess(benchmark::State& state) { ReadDelta(state, poBinary); }

// The same save sent with a request id, as a client that may retry sends it: its answer is
// stored in the save's own transaction.
void BM_BeanSaveColorsWithRequestId(benchmark::State& state) {
    const int rows = int(state.range(0));
    Env env("save_request.db");
    const std::string delta = PackedDelta(rows, poCompress | poEncode);
    auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
    int request = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("DELETE FROM PROD_COLOR; DELETE FROM SYS_SAVE_OUTCOME");
        env.server->SetCallContext({"", "bench-" + std::to_string(++request)});
        state.ResumeTiming();
        std::string r, e;
        if (!bean->Save(env.session, delta, r, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_PlainInsertColors(benchmark::State& state) {
    const int rows = int(state.range(0));
    Env env("plain_insert.db");
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("DELETE FROM PROD_COLOR");
        state.ResumeTiming();
        // Opening the transaction, preparing the statement and committing are all inside the timed
        // part, so the baseline pays for a whole unit of work as a Save does.
        WriteTxn txn(env.Db());
        Stmt st = env.Db().Prepare(
            "INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES(?, ?, ?)");
        for (int i = 0; i < rows; ++i) {
            st.Reset();
            st.Bind(1, Num(i))
                .Bind(2, "颜色" + std::to_string(i))
                .Bind(3, std::int64_t(i * 97 % 16777216));
            st.Step();
        }
        txn.Commit();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Runs before the timed loops of the list benchmarks, in one transaction so that 999,999 rows
// don't mean as many commits.
void Fill(Env& env, int rows) {
    WriteTxn txn(env.Db());
    Stmt st =
        env.Db().Prepare("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES(?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        st.Reset();
        st.Bind(1, Num(i))
            .Bind(2, "颜色" + std::to_string(i))
            .Bind(3, std::int64_t(i * 97 % 16777216));
        st.Step();
    }
    txn.Commit();
}

// The answer in the packet form the request asks for: XML, or binary with poBinary.
void GetList(benchmark::State& state, PackOptions request) {
    const int rows = int(state.range(0));
    Env env("list.db");
    Fill(env, rows);
    auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
    // Packed once outside the loop, so packing the request is not part of the time.
    const std::string cond = ZoPack("", request);
    for (auto _ : state) {
        std::string d, e;
        if (!bean->GetList(env.session, cond, d, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_BeanGetListColors(benchmark::State& state) { GetList(state, poCompress | poEncode); }
void BM_BeanGetListColorsBinary(benchmark::State& state) {
    GetList(state, poCompress | poEncode | poBinary);
}

void BM_PlainSelectColors(benchmark::State& state) {
    const int rows = int(state.range(0));
    Env env("plain_select.db");
    Fill(env, rows);
    for (auto _ : state) {
        // Prepared anew in each pass, so its cost counts, as does delivering the rows in order.
        Stmt st = env.Db().Prepare(
            "SELECT COLOR_ID, COLOR_NUM, COLOR_NAME, RGB_VAL, ROW_VERSION FROM PROD_COLOR ORDER BY "
            "COLOR_NUM, COLOR_ID");
        std::int64_t sum = 0;
        size_t bytes = 0;
        while (st.Step()) {
            // Every column goes into one of the two totals, and DoNotOptimize keeps those alive,
            // so no read can be dropped as unused.
            sum += st.Int(0) + st.Int(3) + st.Int(4);
            bytes += st.TextView(1).size() + st.TextView(2).size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void SaveSizes(benchmark::internal::Benchmark* b) {
    // The size becomes part of the benchmark's name, as in "BM_BeanSaveColors/10000"; main builds
    // the same names for its ratios.
    for (int n : kSaveSizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}
void ListSizes(benchmark::internal::Benchmark* b) {
    for (int n : kListSizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BeanSaveColors)->Apply(SaveSizes);
BENCHMARK(BM_BeanSaveColorsInProcess)->Apply(SaveSizes);
BENCHMARK(BM_PlainInsertColors)->Apply(SaveSizes);
BENCHMARK(BM_PgBeanSaveColors)->Apply(SaveSizes);
BENCHMARK(BM_PgUnnestInsertColors)->Apply(SaveSizes);
BENCHMARK(BM_PgBeanSaveChangedColors)->Apply(SaveSizes);
BENCHMARK(BM_PgUnnestUpdateColors)->Apply(SaveSizes);
BENCHMARK(BM_ReadColorsDelta)->Apply(SaveSizes);
BENCHMARK(BM_ReadColorsDeltaInProcess)->Apply(SaveSizes);
BENCHMARK(BM_BeanSaveColorsWithRequestId)->Apply(SaveSizes);
BENCHMARK(BM_BeanGetListColors)->Apply(ListSizes);
BENCHMARK(BM_BeanGetListColorsBinary)->Apply(ListSizes);
BENCHMARK(BM_PlainSelectColors)->Apply(ListSizes);

}  // namespace

int main(int argc, char** argv) {
    zo::bench::EqualAllocatorTerms();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zo::bench::RatioReporter reporter;
    for (int n : kListSizes) {
        std::string s = std::to_string(n);
        reporter.Add("GetList of " + s + " colors / plain prepared select",
                     "BM_BeanGetListColors/" + s, "BM_PlainSelectColors/" + s, 1.5);
        reporter.Add("GetList of " + s + " colors, binary packet / plain prepared select",
                     "BM_BeanGetListColorsBinary/" + s, "BM_PlainSelectColors/" + s, 1.5);
    }
    for (int n : kSaveSizes) {
        std::string s = std::to_string(n);
        reporter.Add("Save of " + s + " new colors / plain prepared inserts",
                     "BM_BeanSaveColors/" + s, "BM_PlainInsertColors/" + s, 1.5);
        reporter.Add(
            "Save of " + s + " new colors, packed as zo-host does / plain prepared inserts",
            "BM_BeanSaveColorsInProcess/" + s, "BM_PlainInsertColors/" + s, 1.5);
        reporter.Add("  of it reading the delta (unpack and parse), compressed and encoded",
                     "BM_ReadColorsDelta/" + s, "BM_PlainInsertColors/" + s);
        reporter.Add("  of it reading the delta (unpack and parse), packed as zo-host does",
                     "BM_ReadColorsDeltaInProcess/" + s, "BM_PlainInsertColors/" + s);
        reporter.Add("Save of " + s + " new colors on PostgreSQL / one INSERT ... unnest RETURNING",
                     "BM_PgBeanSaveColors/" + s, "BM_PgUnnestInsertColors/" + s, 1.5);
        reporter.Add("Save of " + s + " changed colors on PostgreSQL / one UPDATE ... unnest",
                     "BM_PgBeanSaveChangedColors/" + s, "BM_PgUnnestUpdateColors/" + s);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
