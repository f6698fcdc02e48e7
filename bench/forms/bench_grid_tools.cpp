// Sort, find and export over 100,000 loaded colors in a grid, each next to a plain baseline:
// a bytewise std::stable_sort of the same names, a substring scan of the same texts, and the
// same cells written with fwrite and no quoting; and a paste of 100 rows into the sorted colors.
#include "host/export/export_table.h"
#include "host/forms/db_grid.h"
#include "host/forms/grid_clipboard.h"
#include "host/forms/grid_export.h"
#include "host/forms/grid_sort_find.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>

namespace {

constexpr int kRows = 100000;
const char* const kNames[] = {"黑色",   "白色", "红色", "藏青", "米白", "灰色",
                              "深蓝",   "浅绿", "咖啡", "卡其", "姜黄", "粉红",
                              "紫罗兰", "橄榄", "酒红", "银灰", "天蓝", "墨绿"};

struct Fixture {
    zo::TZoClientDataSet ds;
    zo::TZoDataSource src{&ds};
    zo::TZoDBGrid grid;
    Fixture() {
        ds.AddDecimalField("COLOR_ID", 6, 0).DisplayLabel = "颜色ID";
        ds.AddStringField("COLOR_NUM", 6).DisplayLabel = "颜色编号";
        ds.AddStringField("COLOR_NAME", 20).DisplayLabel = "颜色名称";
        ds.AddDecimalField("RGB_VAL", 10, 0).DisplayLabel = "颜色值";
        ds.CreateDataSet();
        for (int i = 0; i < kRows; ++i) {
            char num[8];
            std::snprintf(num, sizeof num, "%06d", (i * 7919) % kRows);
            ds.Append();
            ds.Field(0).SetAsInteger(i + 1);
            ds.Field(1).SetAsString(num);
            ds.Field(2).SetAsString(std::string(kNames[i % 18]) + std::to_string(i % 977));
            ds.Field(3).SetAsInteger((i * 2654435761u) & 0xFFFFFF);
            ds.Post();
        }
        ds.MergeChangeLog();
        ds.First();
        grid.SetDataSource(&src);
        grid.SetColumns({{"COLOR_NUM", "", 80}, {"COLOR_NAME", "", 120}, {"RGB_VAL", "", 80}});
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void BM_SortByPinyin(benchmark::State& state) {
    auto& m = *F().grid.Model();
    for (auto _ : state) {
        m.SetSort(1, Qt::AscendingOrder);
        state.PauseTiming();
        m.SetSort(-1, Qt::AscendingOrder);
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}

void BM_SortByNumber(benchmark::State& state) {
    auto& m = *F().grid.Model();
    for (auto _ : state) {
        m.SetSort(2, Qt::DescendingOrder);
        state.PauseTiming();
        m.SetSort(-1, Qt::AscendingOrder);
        state.ResumeTiming();
    }
}

// Baseline: the same names sorted by their bytes, already copied out.
void BM_BaselineBytewiseSort(benchmark::State& state) {
    std::vector<std::string> names;
    for (int r = 0; r < kRows; ++r) names.push_back(F().ds.ValueAt(r, 2).AsString());
    for (auto _ : state) {
        std::vector<int> order(kRows);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return names[a] < names[b]; });
        benchmark::DoNotOptimize(order.data());
    }
}

// One keystroke of the find: the text typed so far against every visible column.
void BM_FindAsYouType(benchmark::State& state) {
    const char* needles[] = {"h", "hs", "黑", "0042"};
    const QString needle = QString::fromUtf8(needles[state.range(0)]);
    auto& m = *F().grid.Model();
    for (auto _ : state) {
        m.SetFind(needle);
        state.PauseTiming();
        state.counters["shown"] = m.rowCount();
        m.SetFind(QString());
        state.ResumeTiming();
    }
    state.SetLabel(needles[state.range(0)]);
}

// The first keystroke after the rows changed: the texts and their pinyin are made once.
void BM_FindFirstKeystroke(benchmark::State& state) {
    auto& m = *F().grid.Model();
    for (auto _ : state) {
        state.PauseTiming();
        F().ds.DisableControls();  // one refresh, as a reload makes
        F().ds.EnableControls();
        state.ResumeTiming();
        m.SetFind(QStringLiteral("h"));
        state.PauseTiming();
        m.SetFind(QString());
        state.ResumeTiming();
    }
}

// Baseline: a case-free substring scan of the same cells' texts, already converted.
void BM_BaselineSubstringScan(benchmark::State& state) {
    std::vector<QString> cells;
    for (int r = 0; r < kRows; ++r)
        for (int c : {1, 2, 3})
            cells.push_back(QString::fromStdString(F().ds.ValueAt(r, c).AsString()));
    for (auto _ : state) {
        int hits = 0;
        for (const QString& s : cells)
            hits += s.contains(QStringLiteral("hs"), Qt::CaseInsensitive);
        benchmark::DoNotOptimize(hits);
    }
}

// Ctrl+V of 100 rows at the last row of the colors sorted by name: one written over, 99
// appended, each through the typing write and posted.
void BM_PasteIntoSorted(benchmark::State& state) {
    auto& f = F();
    auto& m = *f.grid.Model();
    std::vector<std::vector<QString>> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                        QString::fromUtf8(kNames[i % 18]) + QString::number(i),
                        QString::number(i * 31)});
    for (auto _ : state) {
        state.PauseTiming();
        m.SetSort(1, Qt::AscendingOrder);
        f.grid.setCurrentIndex(m.index(m.rowCount() - 1, 0));
        state.ResumeTiming();
        benchmark::DoNotOptimize(zo::PasteRows(f.grid, rows));
        state.PauseTiming();
        f.ds.CancelUpdates();
        m.SetSort(-1, Qt::AscendingOrder);
        f.ds.First();
        state.ResumeTiming();
    }
    state.counters["pasted"] = double(rows.size());
}

std::string TempFile(const char* ext) {
    return (std::filesystem::temp_directory_path() /
            ("prodbase-bench-" + std::to_string(::getpid()) + ext))
        .string();
}

void BM_ExportXlsx(benchmark::State& state) {
    const std::string file = TempFile(".xlsx");
    for (auto _ : state) zo::WriteGridFile(F().grid, QString::fromStdString(file));
    state.counters["bytes"] = double(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

void BM_ExportCsv(benchmark::State& state) {
    const std::string file = TempFile(".csv");
    for (auto _ : state) zo::WriteGridFile(F().grid, QString::fromStdString(file));
    state.counters["bytes"] = double(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

// Baseline: the same cells' texts written with fwrite, no quoting, guard or BOM.
void BM_BaselineRawWrite(benchmark::State& state) {
    const std::string file = TempFile(".txt");
    for (auto _ : state) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        for (int r = 0; r < kRows; ++r) {
            for (int c : {1, 2, 3}) {
                const std::string s = F().ds.ValueAt(r, c).AsString();
                std::fwrite(s.data(), 1, s.size(), f);
                std::fputc(c == 3 ? '\n' : ',', f);
            }
        }
        std::fclose(f);
    }
    std::filesystem::remove(file);
}

}  // namespace

BENCHMARK(BM_SortByPinyin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByNumber)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineBytewiseSort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindAsYouType)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindFirstKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineSubstringScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteIntoSorted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BaselineRawWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    F();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
