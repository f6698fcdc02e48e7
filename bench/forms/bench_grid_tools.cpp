// Sort and find over 100,000 and 1,000,000 loaded colors in a grid, export and paste over
// 100,000, each next to a plain baseline in the same process: a std::sort of the same ICU
// collation keys (already made), a case-free substring scan of the same cells' texts (already
// QStrings), the same cells written with fwrite and no quoting.
// Run: bench_grid_tools --benchmark_repetitions=5
#include "bench/common/bench_report.h"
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
#include <map>
#include <memory>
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
    explicit Fixture(int rows) {
        ds.AddDecimalField("COLOR_ID", 7, 0).DisplayLabel = "颜色ID";
        ds.AddStringField("COLOR_NUM", 7).DisplayLabel = "颜色编号";
        ds.AddStringField("COLOR_NAME", 20).DisplayLabel = "颜色名称";
        ds.AddDecimalField("RGB_VAL", 10, 0).DisplayLabel = "颜色值";
        ds.CreateDataSet();
        for (int i = 0; i < rows; ++i) {
            char num[16];
            std::snprintf(num, sizeof num, "%07d", int((i * 7919LL) % rows));
            ds.Append();
            ds.Field(0).SetAsInteger(i + 1);
            ds.Field(1).SetAsString(num);
            // Names as a real list has them: mostly different.
            ds.Field(2).SetAsString(std::string(kNames[i % 18]) + std::to_string(i / 18));
            ds.Field(3).SetAsInteger((i * 2654435761u) & 0xFFFFFF);
            ds.Post();
        }
        ds.MergeChangeLog();
        ds.First();
        grid.SetDataSource(&src);
        grid.SetColumns({{"COLOR_NUM", "", 80}, {"COLOR_NAME", "", 120}, {"RGB_VAL", "", 80}});
    }
    // As a reload makes it: one refresh, every kept key and find text dropped.
    void Refresh() {
        ds.DisableControls();
        ds.EnableControls();
    }
};

Fixture& F(int rows = kRows) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[rows];
    if (!f) f = std::make_unique<Fixture>(rows);
    return *f;
}

// A click on the name column's header with its collation keys already made (the second click
// on it, or a sort after a find).
void BM_SortByPinyin(benchmark::State& state) {
    auto& m = *F(int(state.range(0))).grid.Model();
    m.SetSort(1, Qt::AscendingOrder);
    m.SetSort(-1, Qt::AscendingOrder);
    for (auto _ : state) {
        m.SetSort(1, Qt::AscendingOrder);
        state.PauseTiming();
        m.SetSort(-1, Qt::AscendingOrder);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

// The first click after the rows were loaded: the keys are made, then sorted.
void BM_SortByPinyinFirstClick(benchmark::State& state) {
    auto& f = F(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        f.grid.Model()->SetSort(-1, Qt::AscendingOrder);
        f.Refresh();
        state.ResumeTiming();
        f.grid.Model()->SetSort(1, Qt::AscendingOrder);
    }
    f.grid.Model()->SetSort(-1, Qt::AscendingOrder);
}

void BM_SortByNumber(benchmark::State& state) {
    auto& m = *F(int(state.range(0))).grid.Model();
    m.SetSort(2, Qt::DescendingOrder);
    m.SetSort(-1, Qt::AscendingOrder);
    for (auto _ : state) {
        m.SetSort(2, Qt::DescendingOrder);
        state.PauseTiming();
        m.SetSort(-1, Qt::AscendingOrder);
        state.ResumeTiming();
    }
}

// Baseline: std::sort of the same names' ICU collation keys, already made and copied out.
void BM_BaselineKeySort(benchmark::State& state) {
    auto& f = F(int(state.range(0)));
    std::vector<std::string> keys;
    for (int r = 0; r < f.ds.RecordCount(); ++r)
        keys.push_back(zo::PinyinSortKey(f.ds.ValueAt(r, 2).AsString()));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> k = keys;
        state.ResumeTiming();
        std::sort(k.begin(), k.end());
        benchmark::DoNotOptimize(k.data());
        state.PauseTiming();
        k = {};
        state.ResumeTiming();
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

// The first keystroke ("h") once the find field has been open for a moment: the texts were made
// while the event loop was idle (PrepareFind), the keystroke scans them.
void BM_FindFirstKeystroke(benchmark::State& state) {
    auto& f = F(int(state.range(0)));
    auto& m = *f.grid.Model();
    for (auto _ : state) {
        state.PauseTiming();
        f.Refresh();
        m.PrepareFind();
        state.ResumeTiming();
        m.SetFind(QStringLiteral("h"));
        state.PauseTiming();
        m.SetFind(QString());
        state.ResumeTiming();
    }
}

// The same keystroke at once after the rows changed: the texts are made in the keystroke.
void BM_FindFirstKeystrokeCold(benchmark::State& state) {
    auto& f = F(int(state.range(0)));
    auto& m = *f.grid.Model();
    for (auto _ : state) {
        state.PauseTiming();
        f.Refresh();
        state.ResumeTiming();
        m.SetFind(QStringLiteral("h"));
        state.PauseTiming();
        m.SetFind(QString());
        state.ResumeTiming();
    }
}

// The second keystroke ("h" then "hs"): only the rows "h" found are compared.
void BM_FindNextKeystroke(benchmark::State& state) {
    auto& m = *F(int(state.range(0))).grid.Model();
    for (auto _ : state) {
        state.PauseTiming();
        m.SetFind(QStringLiteral("h"));
        state.ResumeTiming();
        m.SetFind(QStringLiteral("hs"));
        state.PauseTiming();
        m.SetFind(QString());
        state.ResumeTiming();
    }
}

// Baseline: a case-free substring scan for "h" of the same cells' texts, already converted.
void BM_BaselineSubstringScan(benchmark::State& state) {
    auto& f = F(int(state.range(0)));
    std::vector<QString> cells;
    for (int r = 0; r < f.ds.RecordCount(); ++r)
        for (int c : {1, 2, 3})
            cells.push_back(QString::fromStdString(f.ds.ValueAt(r, c).AsString()));
    for (auto _ : state) {
        int hits = 0;
        for (const QString& s : cells) hits += s.contains(QLatin1Char('h'), Qt::CaseInsensitive);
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

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(kRows)->Arg(10 * kRows)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SortByPinyin)->Apply(Sizes);
BENCHMARK(BM_SortByPinyinFirstClick)->Apply(Sizes);
BENCHMARK(BM_SortByNumber)->Apply(Sizes);
BENCHMARK(BM_BaselineKeySort)->Apply(Sizes);
BENCHMARK(BM_FindAsYouType)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindFirstKeystroke)->Apply(Sizes);
BENCHMARK(BM_FindFirstKeystrokeCold)->Apply(Sizes);
BENCHMARK(BM_FindNextKeystroke)->Apply(Sizes);
BENCHMARK(BM_BaselineSubstringScan)->Apply(Sizes);
BENCHMARK(BM_PasteIntoSorted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BaselineRawWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zo::bench::RatioReporter rec;
    const std::string small = "/" + std::to_string(kRows), big = "/" + std::to_string(10 * kRows);
    for (const std::string& n : {small, big}) {
        const std::string rows = n == small ? "100k" : "1M";
        rec.Add("sort by pinyin, keys kept / std::sort of the keys, " + rows + " rows",
                "BM_SortByPinyin" + n, "BM_BaselineKeySort" + n, 1.3);
        rec.Add(
            "sort by pinyin, first click (keys made) / std::sort of the keys, " + rows + " rows",
            "BM_SortByPinyinFirstClick" + n, "BM_BaselineKeySort" + n);
        rec.Add("find, first keystroke (texts made while idle) / plain scan, " + rows + " rows",
                "BM_FindFirstKeystroke" + n, "BM_BaselineSubstringScan" + n, 3.0);
        rec.Add("find, first keystroke at once after a reload / plain scan, " + rows + " rows",
                "BM_FindFirstKeystrokeCold" + n, "BM_BaselineSubstringScan" + n);
        rec.Add("find, second keystroke / plain scan, " + rows + " rows",
                "BM_FindNextKeystroke" + n, "BM_BaselineSubstringScan" + n);
    }
    // n log n grows 12-fold from 100k to 1M rows.
    rec.Add("growth 100k -> 1M rows: sort by pinyin, keys kept (n log n: 12)",
            "BM_SortByPinyin" + big, "BM_SortByPinyin" + small, 12);
    rec.Add("growth 100k -> 1M rows: sort by pinyin, first click",
            "BM_SortByPinyinFirstClick" + big, "BM_SortByPinyinFirstClick" + small, 12);
    rec.Add("growth 100k -> 1M rows: std::sort of the keys", "BM_BaselineKeySort" + big,
            "BM_BaselineKeySort" + small);
    rec.Add("growth 100k -> 1M rows: find, first keystroke", "BM_FindFirstKeystroke" + big,
            "BM_FindFirstKeystroke" + small);
    rec.Add("growth 100k -> 1M rows: plain scan", "BM_BaselineSubstringScan" + big,
            "BM_BaselineSubstringScan" + small);
    benchmark::RunSpecifiedBenchmarks(&rec);
    benchmark::Shutdown();
    return 0;
}
