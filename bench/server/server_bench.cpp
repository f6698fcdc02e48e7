// Bean server against plain SQLite in the same run: Save of one delta with 10,000 new colors
// next to a prepared-statement insert of the same rows in one transaction, and GetList of
// 100,000 colors next to a prepared-statement select that reads every column.
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/contracts/beans.h"
#include "server/admin.h"
#include "server/bean_server.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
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

constexpr int kSaveRows = 10000;
constexpr int kListRows = 100000;

std::string Num(int i) {
    std::string s = std::to_string(i);
    return std::string(6 - s.size(), '0') + s;
}

struct Env {
    std::string path;
    std::unique_ptr<BeanServer> server;
    std::string session;

    explicit Env(const char* name) {
        auto dir = std::filesystem::temp_directory_path() / ("zo_server_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / name).string();
        for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s);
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
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }
    Database& Db() { return server->Db(); }
};

std::string NewColorsDelta() {
    TZoClientDataSet ds;
    ds.AddDecimalField("COLOR_ID", 6, 0);
    ds.AddStringField("COLOR_NUM", 6);
    ds.AddStringField("COLOR_NAME", 20);
    ds.AddDecimalField("RGB_VAL", 10, 0);
    ds.AddIntegerField("ROW_VERSION");
    ds.CreateDataSet();
    for (int i = 0; i < kSaveRows; ++i) {
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString(Num(i));
        ds.FieldByName("COLOR_NAME").SetAsString("颜色" + std::to_string(i));
        ds.FieldByName("RGB_VAL").SetAsInteger(i * 97 % 16777216);
        ds.Post();
    }
    return ZoPack(ds.GetXMLDelta(), poCompress | poEncode);
}

void BM_BeanSave10kColors(benchmark::State& state) {
    Env env("save.db");
    const std::string delta = NewColorsDelta();
    auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("DELETE FROM PROD_COLOR");
        state.ResumeTiming();
        std::string r, e;
        if (!bean->Save(env.session, delta, r, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kSaveRows);
}

void BM_PlainInsert10kColors(benchmark::State& state) {
    Env env("plain_insert.db");
    for (auto _ : state) {
        state.PauseTiming();
        env.Db().Exec("DELETE FROM PROD_COLOR");
        state.ResumeTiming();
        WriteTxn txn(env.Db());
        Stmt st = env.Db().Prepare("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES(?, ?, ?)");
        for (int i = 0; i < kSaveRows; ++i) {
            st.Reset();
            st.Bind(1, Num(i)).Bind(2, "颜色" + std::to_string(i)).Bind(3, std::int64_t(i * 97 % 16777216));
            st.Step();
        }
        txn.Commit();
    }
    state.SetItemsProcessed(state.iterations() * kSaveRows);
}

void Fill(Env& env) {
    WriteTxn txn(env.Db());
    Stmt st = env.Db().Prepare("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES(?, ?, ?)");
    for (int i = 0; i < kListRows; ++i) {
        st.Reset();
        st.Bind(1, Num(i)).Bind(2, "颜色" + std::to_string(i)).Bind(3, std::int64_t(i * 97 % 16777216));
        st.Step();
    }
    txn.Commit();
}

void BM_BeanGetList100kColors(benchmark::State& state) {
    Env env("list.db");
    Fill(env);
    auto bean = ZoCast<IProdColorBean>(env.server->CreateObject(IProdColorBean::ClassName));
    const std::string cond = ZoPack("", poCompress | poEncode);
    for (auto _ : state) {
        std::string d, e;
        if (!bean->GetList(env.session, cond, d, e)) state.SkipWithError(e.c_str());
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * kListRows);
}

void BM_PlainSelect100kColors(benchmark::State& state) {
    Env env("plain_select.db");
    Fill(env);
    for (auto _ : state) {
        Stmt st = env.Db().Prepare(
            "SELECT COLOR_ID, COLOR_NUM, COLOR_NAME, RGB_VAL, ROW_VERSION FROM PROD_COLOR ORDER BY COLOR_NUM, COLOR_ID");
        std::int64_t sum = 0;
        size_t bytes = 0;
        while (st.Step()) {
            sum += st.Int(0) + st.Int(3) + st.Int(4);
            bytes += st.TextView(1).size() + st.TextView(2).size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kListRows);
}

BENCHMARK(BM_BeanSave10kColors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInsert10kColors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeanGetList100kColors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSelect100kColors)->Unit(benchmark::kMillisecond);

// The console report plus the two ratios the server is judged by (goal: at most 3).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // One figure per benchmark: the median when repetitions ran, else the single run.
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !medians_.count(r.run_name.function_name)))
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
            if (median) medians_.insert(r.run_name.function_name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("Save of 10,000 new colors / plain insert", "BM_BeanSave10kColors", "BM_PlainInsert10kColors");
        Ratio("GetList of 100,000 colors / plain select", "BM_BeanGetList100kColors", "BM_PlainSelect100kColors");
    }

private:
    void Ratio(const char* what, const char* a, const char* b) {
        auto ia = times_.find(a), ib = times_.find(b);
        if (ia == times_.end() || ib == times_.end() || ib->second <= 0) return;
        std::printf("%s: %.2f\n", what, ia->second / ib->second);
    }
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
