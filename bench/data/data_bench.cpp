// Data packet speed, each figure next to a plain pugixml call on the same text in the same
// process: SetXMLData of 10k, 100k and 1M color rows (and of the same rows as a binary packet)
// next to a parse and attribute walk, GetXMLData next to pugixml saving the parsed document raw
// into memory, GetXMLDelta with 10,000 changes, rows entered one by one. Whole-process time and
// memory of the same work on files: bench_packet_file.
// Run: bench_data --benchmark_repetitions=5   (ratios then use the medians)
#include "bench/common/bench_report.h"
#include "bench/common/color_packet.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kChanges = 10000;
constexpr int kSizes[] = {10000, 100000, 1000000};

const std::string& ColorPacket(int rows) {
    static std::map<int, std::string> made;
    auto it = made.find(rows);
    if (it != made.end()) return it->second;
    return made[rows] = zo::bench::MakeColorPacket(rows);
}

size_t PlainParseAndWalk(const std::string& xml, pugi::xml_document& doc) {
    doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    size_t n = 0;
    for (pugi::xml_node r : doc.child("DATAPACKET").child("ROWDATA").children("ROW"))
        for (pugi::xml_attribute a : r.attributes()) n += a.name()[0] + std::strlen(a.value());
    return n;
}

void BM_PlainPugixmlParseAndWalk(benchmark::State& state) {
    const std::string& xml = ColorPacket(int(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(PlainParseAndWalk(xml, doc));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void BM_SetXMLData(benchmark::State& state) {
    const std::string& xml = ColorPacket(int(state.range(0)));
    for (auto _ : state) {
        zo::TZoClientDataSet ds;
        ds.SetXMLData(xml);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

// The same rows as the binary packet a bean sends when the session asks for it.
void BM_SetXMLDataBinary(benchmark::State& state) {
    const std::string bin = zo::DataPacket::Parse(ColorPacket(int(state.range(0)))).ToBinary();
    for (auto _ : state) {
        zo::TZoClientDataSet ds;
        ds.SetXMLData(bin);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bin.size()));
}

void BM_GetXMLData(benchmark::State& state) {
    zo::TZoClientDataSet ds;
    ds.SetXMLData(ColorPacket(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ds.GetXMLData());
}

// Baseline of GetXMLData: the parsed document saved raw into memory.
void BM_PlainPugixmlSave(benchmark::State& state) {
    const std::string& xml = ColorPacket(int(state.range(0)));
    pugi::xml_document doc;
    doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    struct Out : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    };
    for (auto _ : state) {
        Out out;
        out.text.reserve(xml.size());
        doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        benchmark::DoNotOptimize(out.text.data());
    }
}

void BM_GetXMLDelta10kChanges(benchmark::State& state) {
    zo::TZoClientDataSet ds;
    ds.SetXMLData(ColorPacket(int(state.range(0))));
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

// Rows entered one by one (Append, three fields, Post), as a paste into the grid enters them:
// the time per row should not grow with the rows already there.
void BM_AppendRows(benchmark::State& state) {
    for (auto _ : state) {
        zo::TZoClientDataSet ds;
        ds.AddDecimalField("COLOR_ID", 7, 0);
        ds.AddStringField("COLOR_NUM", 6);
        ds.AddStringField("COLOR_NAME", 20);
        ds.CreateDataSet();
        for (int i = 0; i < state.range(0); ++i) {
            ds.Append();
            ds.FieldByName("COLOR_ID").SetAsInteger(i + 1);
            ds.FieldByName("COLOR_NUM").SetAsString("C" + std::to_string(i % 99999));
            ds.FieldByName("COLOR_NAME").SetAsString("颜色" + std::to_string(i));
            ds.Post();
        }
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlainPugixmlParseAndWalk)->Apply(Sizes);
BENCHMARK(BM_SetXMLData)->Apply(Sizes);
BENCHMARK(BM_SetXMLDataBinary)->Apply(Sizes);
BENCHMARK(BM_AppendRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetXMLData)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPugixmlSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetXMLDelta10kChanges)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zo::bench::RatioReporter rec;
    for (int n : kSizes) {
        std::string s = std::to_string(n);
        rec.Add("SetXMLData / plain pugixml parse and walk, " + s + " rows", "BM_SetXMLData/" + s,
                "BM_PlainPugixmlParseAndWalk/" + s, 1.1);
        rec.Add("SetXMLData of the binary packet / plain pugixml parse of the XML, " + s + " rows",
                "BM_SetXMLDataBinary/" + s, "BM_PlainPugixmlParseAndWalk/" + s);
    }
    for (const char* n : {"100000", "1000000"})
        rec.Add(std::string("GetXMLData / plain pugixml raw save of the parsed document, ") + n +
                    " rows",
                std::string("BM_GetXMLData/") + n, std::string("BM_PlainPugixmlSave/") + n);
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();

    return 0;
}
