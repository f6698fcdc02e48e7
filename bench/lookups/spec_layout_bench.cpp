// Spec layout: how composition time grows with the spec rows (30 spec types), the export's
// cache hit next to copying the same number of strings, and a cached spec list's hit.
#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/session/sysinfo.h"
#include "lookups/lookup_services.h"
#include "tests/session/fake_beans.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

constexpr int kSpecTypes = 30;

// rows specs spread over 30 spec types; each type has rows/30 spec numbers, shared across
// types, so the layout has rows/30 entries of 30 title lines.
std::string SpecXml(int rows) {
    zo::PacketWriter w({{"SPEC_ID", zo::FieldType::Integer},
                        {"SPEC_TYPE_ID", zo::FieldType::Integer},
                        {"SPEC_TYPE_NUM", zo::FieldType::String, 10},
                        {"SPEC_NUM", zo::FieldType::String, 10},
                        {"SPEC_NAME", zo::FieldType::String, 20}});
    char num[16], type[16], name[32];
    for (int i = 0; i < rows; ++i) {
        int t = i % kSpecTypes + 1, n = i / kSpecTypes;
        std::snprintf(num, sizeof num, "%05d", n);
        std::snprintf(type, sizeof type, "T%02d", t);
        std::snprintf(name, sizeof name, "%d/%dA", 150 + n % 50, t);
        zo::Value v[] = {zo::Value(i + 1), zo::Value(t), zo::Value(type), zo::Value(num),
                         zo::Value(name)};
        w.AddRow(v);
    }
    return w.Finish();
}

const std::string& CachedXml(int rows) {
    static std::map<int, std::string> xml;
    auto& x = xml[rows];
    if (x.empty()) x = SpecXml(rows);
    return x;
}

// A bound session over the fake server answering the spec list.
struct Session {
    explicit Session(int rows) {
        factory.State.Pack = zo::poCompress;
        factory.State.Lists["Spec.GetSpecList"] = zo::testing::Answer::Rows(CachedXml(rows));
        session.SetBeanFactory(&factory);
        std::string error;
        session.Login("admin", "secret", error);
        zo::SysInfoObj = &session;
    }
    ~Session() { zo::SysInfoObj = nullptr; }
    zo::testing::FakeFactory factory;
    zo::TSysInfo session;
};

void Rows(benchmark::internal::Benchmark* b) {
    for (int rows : {10000, 50000, 100000}) b->Arg(rows);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// The composition alone, over the parsed spec rows.
void BM_ComposeSpecLayout(benchmark::State& state) {
    const int rows = int(state.range(0));
    const zo::DataPacket packet = zo::DataPacket::Parse(CachedXml(rows));
    size_t entries = 0;
    for (auto _ : state) {
        auto layout = prodbase::ComposeSpecLayout(packet, "", true);
        entries = layout.size();
        benchmark::DoNotOptimize(layout);
    }
    state.SetComplexityN(rows);
    state.counters["entries"] = double(entries);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ComposeSpecLayout)->Apply(Rows);

// The export on a layout miss with the spec list already kept: loading the kept list into a
// dataset, reading its rows and composing.
void BM_SpecLayoutMiss(benchmark::State& state) {
    const int rows = int(state.range(0));
    Session s(rows);
    zo::TZoClientDataSet warm;
    std::string error;
    prodbase::GetProductSpecList(warm, error);
    for (auto _ : state) {
        state.PauseTiming();
        if (int i = s.session.Cache.IndexOf(prodbase::kCacheSpecLayout); i >= 0)
            s.session.Cache.Delete(i);
        zo::TZoStringList layout;
        state.ResumeTiming();
        prodbase::GetProductSpecLayout(layout, error);
        benchmark::DoNotOptimize(layout.Count());
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_SpecLayoutMiss)->Apply(Rows);

// A layout hit: the kept entries copied into the caller's list.
void BM_SpecLayoutHit(benchmark::State& state) {
    const int rows = int(state.range(0));
    Session s(rows);
    zo::TZoStringList layout;
    std::string error;
    prodbase::GetProductSpecLayout(layout, error);
    for (auto _ : state) {
        prodbase::GetProductSpecLayout(layout, error);
        benchmark::DoNotOptimize(layout.Count());
    }
    state.counters["entries"] = double(layout.Count());
    state.SetComplexityN(rows);
}
BENCHMARK(BM_SpecLayoutHit)->Apply(Rows);

// Baseline for the hit: copying the same strings into a string list.
void BM_CopySameStrings(benchmark::State& state) {
    const int rows = int(state.range(0));
    const auto entries =
        prodbase::ComposeSpecLayout(zo::DataPacket::Parse(CachedXml(rows)), "", true);
    zo::TZoStringList layout;
    for (auto _ : state) {
        layout.Clear();
        for (const auto& e : entries) layout.Add(e);
        benchmark::DoNotOptimize(layout.Count());
    }
    state.counters["entries"] = double(entries.size());
    state.SetComplexityN(rows);
}
BENCHMARK(BM_CopySameStrings)->Apply(Rows);

// A spec list hit: the kept XML loaded into the caller's dataset.
void BM_SpecListHit(benchmark::State& state) {
    const int rows = int(state.range(0));
    Session s(rows);
    std::string error;
    for (auto _ : state) {
        zo::TZoClientDataSet ds;
        prodbase::GetProductSpecList(ds, error);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_SpecListHit)->Apply(Rows);

}  // namespace

BENCHMARK_MAIN();
