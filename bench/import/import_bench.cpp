// Import of 100,000 colors from .xlsx and from .csv, file to saved rows, next to what it cannot
// do without: the library's own read of the same file (minizip and pugixml walking every cell of
// the workbook; the bytes of the CSV read into memory) plus the bean's Save of the same rows,
// its delta ready; and next to the same with the Save as a list window makes it (the delta
// taken from the dataset and packed), which an import through the dataset also does.
#include "bench/common/bench_report.h"
#include "host/contracts/beans.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/export/export_table.h"
#include "host/export/import_rows.h"
#include "server/admin.h"
#include "server/bean_server.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <unistd.h>
#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace zo;
using namespace zo::server;

constexpr int kRows = 100000;
constexpr PackOptions kPack = poBinary;  // as zo-host and zo-admin pack for beans in process

std::string Num(int i) {
    std::string s = std::to_string(i);
    return std::string(6 - s.size(), '0') + s;
}

class Colors : public ExportSource {
public:
    const std::vector<ExportColumn>& Columns() const override { return cols_; }
    int RowCount() const override { return kRows; }
    void Row(int r, std::vector<ExportCell>& cells) const override {
        cells = {{zo::CellKind::Text, Num(r)},
                 {zo::CellKind::Text, "颜色" + std::to_string(r)},
                 {zo::CellKind::Number, std::to_string(r * 97 % 16777216)}};
    }

private:
    std::vector<ExportColumn> cols_{{"颜色编号", 8}, {"颜色名称", 20}, {"颜色值", 10, true, 0}};
};

struct Env {
    std::filesystem::path dir;
    std::unique_ptr<BeanServer> server;
    std::string session, xlsx, csv, delta;
    TZoClientDataSet pending;  // the same rows typed into a list, not saved yet

    Env() {
        dir = std::filesystem::temp_directory_path() /
              ("zo_import_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "import.db").string();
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
        xlsx = (dir / "colors.xlsx").string();
        csv = (dir / "colors.csv").string();
        Colors colors;
        WriteXlsx(xlsx, colors, {}, "商品颜色管理");
        WriteCsv(csv, colors);
        // The same rows as a delta, as a dataset of the list makes it.
        TZoClientDataSet& ds = pending;
        ds.SetXMLData(List());
        for (int i = 0; i < kRows; ++i) {
            ds.Append();
            ds.FieldByName("COLOR_NUM").SetAsString(Num(i));
            ds.FieldByName("COLOR_NAME").SetAsString("颜色" + std::to_string(i));
            ds.FieldByName("RGB_VAL").SetAsInteger(i * 97 % 16777216);
            ds.Post();
        }
        delta = ZoPack(ds.GetXMLDelta(), kPack);
    }
    ~Env() {
        server.reset();
        std::filesystem::remove_all(dir);
    }
    ZoIntf<IProdColorBean> Bean() {
        return ZoCast<IProdColorBean>(server->CreateObject(IProdColorBean::ClassName));
    }
    std::string List() {
        std::string d, e;
        if (!Bean()->GetList(session, ZoPack("", kPack), d, e)) throw std::runtime_error(e);
        return ZoUnpack(d);
    }
    void Empty() { server->Db().Exec("DELETE FROM PROD_COLOR"); }
};

Env& TheEnv() {
    static Env env;
    return env;
}

void Import(benchmark::State& state, bool xlsx) {
    Env& env = TheEnv();
    auto bean = env.Bean();
    for (auto _ : state) {
        state.PauseTiming();
        env.Empty();
        state.ResumeTiming();
        const SheetRows sheet = xlsx ? ReadXlsx(env.xlsx) : ReadCsv(env.csv);
        TZoClientDataSet ds;
        ds.SetXMLData(env.List());
        ImportTarget t;
        t.Data = &ds;
        t.NumberField = "COLOR_NUM";
        t.Fields = {{"COLOR_NUM", "颜色编号", true, true},
                    {"COLOR_NAME", "颜色名称", true},
                    {"RGB_VAL", "颜色值"}};
        t.Save = [&](TZoClientDataSet& rows, std::string& error) {
            std::string r;
            return bean->Save(env.session, ZoPack(rows.GetXMLDelta(), kPack), r, error);
        };
        const ImportReport report = ImportRows(sheet, t);
        if (!report.Saved || report.Inserted != kRows) state.SkipWithError("import refused rows");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// minizip reading the workbook's sheet and strings, pugixml parsing them and visiting every
// cell's value: what any reader of the file has to do.
std::size_t LibraryReadXlsx(const std::string& path) {
    unzFile z = unzOpen64(path.c_str());
    std::size_t seen = 0;
    for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        if (unzLocateFile(z, part, 0) != UNZ_OK) continue;
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        std::string text(size_t(info.uncompressed_size), '\0');
        unzOpenCurrentFile(z);
        unzReadCurrentFile(z, text.data(), unsigned(text.size()));
        unzCloseCurrentFile(z);
        pugi::xml_document doc;
        doc.load_buffer_inplace(text.data(), text.size());
        for (pugi::xml_node si : doc.child("sst").children("si"))
            seen += std::strlen(si.child_value("t"));
        for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c"))
                seen +=
                    std::strlen(c.child_value("v")) + std::strlen(c.child("is").child_value("t"));
    }
    unzClose(z);
    return seen;
}

std::size_t LibraryReadCsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str().size();
}

// fromDataSet: the Save as a list window makes it, the delta taken from its dataset and packed.
void ReadAndSave(benchmark::State& state, bool xlsx, bool fromDataSet) {
    Env& env = TheEnv();
    auto bean = env.Bean();
    for (auto _ : state) {
        state.PauseTiming();
        env.Empty();
        state.ResumeTiming();
        benchmark::DoNotOptimize(xlsx ? LibraryReadXlsx(env.xlsx) : LibraryReadCsv(env.csv));
        std::string r, e;
        const std::string delta =
            fromDataSet ? ZoPack(env.pending.GetXMLDelta(), kPack) : std::string();
        if (!bean->Save(env.session, fromDataSet ? delta : env.delta, r, e))
            state.SkipWithError(e.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ImportColorsXlsx(benchmark::State& s) { Import(s, true); }
void BM_ImportColorsCsv(benchmark::State& s) { Import(s, false); }
void BM_LibraryReadXlsxAndSave(benchmark::State& s) { ReadAndSave(s, true, false); }
void BM_LibraryReadCsvAndSave(benchmark::State& s) { ReadAndSave(s, false, false); }
void BM_LibraryReadXlsxAndWindowSave(benchmark::State& s) { ReadAndSave(s, true, true); }
void BM_LibraryReadCsvAndWindowSave(benchmark::State& s) { ReadAndSave(s, false, true); }

BENCHMARK(BM_ImportColorsXlsx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportColorsCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryReadXlsxAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryReadCsvAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryReadXlsxAndWindowSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryReadCsvAndWindowSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    zo::bench::EqualAllocatorTerms();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zo::bench::RatioReporter reporter;
    reporter.Add("import of 100,000 colors from .xlsx / library read of the file + Save",
                 "BM_ImportColorsXlsx", "BM_LibraryReadXlsxAndSave", 1.5);
    reporter.Add("import of 100,000 colors from .csv / reading the file + Save",
                 "BM_ImportColorsCsv", "BM_LibraryReadCsvAndSave", 1.5);
    reporter.Add("the same from .xlsx / library read + Save as a list window makes it",
                 "BM_ImportColorsXlsx", "BM_LibraryReadXlsxAndWindowSave");
    reporter.Add("the same from .csv / reading the file + Save as a list window makes it",
                 "BM_ImportColorsCsv", "BM_LibraryReadCsvAndWindowSave");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
