// Data packet speed, each figure next to a plain pugixml parse + attribute walk of the same text:
// SetXMLData of a 100,000-row color packet, GetXMLData of it, GetXMLDelta with 10,000 changes.
// Prints the ratios and the heap held by the loaded dataset after the benchmark table.
// Run: bench_data --benchmark_repetitions=5   (ratios then use the medians)
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int kRows = 100000;
constexpr int kChanges = 10000;

const std::string& ColorPacket() {
    static const std::string xml = [] {
        std::vector<zo::PacketField> f = {{"COLOR_ID", zo::FieldType::Decimal, 0, 6, 0},
                                          {"COLOR_NUM", zo::FieldType::String, 6},
                                          {"COLOR_NAME", zo::FieldType::String, 20},
                                          {"RGB_VAL", zo::FieldType::Decimal, 0, 10, 0}};
        zo::PacketWriter w(f);
        const char* names[] = {"黑色", "白色", "大红", "藏青 & 灰", "Sky \"Blue\"", "米白"};
        for (int i = 0; i < kRows; ++i) {
            zo::Value v[4] = {zo::Value(zo::Decimal(i + 1, 0)), zo::Value("C" + std::to_string(i % 99999)),
                              zo::Value(std::string(names[i % 6]) + std::to_string(i)),
                              i % 7 ? zo::Value(zo::Decimal((i * 2654435761u) % 16777216, 0)) : zo::Value()};
            w.AddRow(v);
        }
        return w.Finish();
    }();
    return xml;
}

void BM_PlainPugixmlParseAndWalk(benchmark::State& state) {
    const std::string& xml = ColorPacket();
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
        size_t n = 0;
        for (pugi::xml_node r : doc.child("DATAPACKET").child("ROWDATA").children("ROW"))
            for (pugi::xml_attribute a : r.attributes()) n += a.name()[0] + std::strlen(a.value());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void BM_SetXMLData(benchmark::State& state) {
    const std::string& xml = ColorPacket();
    for (auto _ : state) {
        zo::TZoClientDataSet ds;
        ds.SetXMLData(xml);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void BM_GetXMLData(benchmark::State& state) {
    zo::TZoClientDataSet ds;
    ds.SetXMLData(ColorPacket());
    for (auto _ : state) benchmark::DoNotOptimize(ds.GetXMLData());
}

void BM_GetXMLDelta10kChanges(benchmark::State& state) {
    zo::TZoClientDataSet ds;
    ds.SetXMLData(ColorPacket());
    auto& name = ds.FieldByName("COLOR_NAME");
    for (int i = 0; i < kChanges; ++i) {
        ds.SetRecNo(1 + (i * 7919) % ds.RecordCount());
        switch (i % 4) {
        case 0:
        case 1:
            ds.Edit();
            name.SetAsString("改" + std::to_string(i));
            ds.Post();
            break;
        case 2: ds.Delete(); break;
        case 3:
            ds.Append();
            ds.FieldByName("COLOR_NUM").SetAsString("N" + std::to_string(i));
            ds.Post();
            break;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(ds.GetXMLDelta());
    state.counters["changes"] = ds.ChangeCount();
}

BENCHMARK(BM_PlainPugixmlParseAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetXMLData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetXMLData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetXMLDelta10kChanges)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's mean real time per iteration for the ratios.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::set<std::string> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median stands for the benchmark (a loaded machine
        // makes single runs noisy); otherwise the one run does.
        for (const auto& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                ms[name] = r.GetAdjustedRealTime();
                medians.insert(name);
            } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !medians.count(name)) {
                ms[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    const double base = rec.ms["BM_PlainPugixmlParseAndWalk"];
    std::printf("\npacket: %d rows, %.1f MiB of XML\n", kRows, ColorPacket().size() / 1048576.0);
    for (const char* n : {"BM_SetXMLData", "BM_GetXMLData", "BM_GetXMLDelta10kChanges"})
        if (base > 0 && rec.ms.count(n)) std::printf("%-26s %8.2f ms  = %.2f x plain parse (%.2f ms)\n", n, rec.ms[n], rec.ms[n] / base, base);
    size_t before = HeapInUse();
    {
        auto* ds = new zo::TZoClientDataSet;
        ds->SetXMLData(ColorPacket());
        size_t after = HeapInUse();
        std::printf("loaded dataset holds %.1f MiB of heap (%.0f bytes per row)\n", (after - before) / 1048576.0,
                    double(after - before) / kRows);
        delete ds;
    }
    return 0;
}
