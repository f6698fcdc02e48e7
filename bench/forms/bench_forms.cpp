// Opening the color list on 100,000 rows until its first paint. The anchor is plain Qt: a
// QTableView over a QSqlQueryModel that fetched every row of the same SQLite table. The color
// window opens on the real bean server with those rows; then, with a bean that hands out a packet
// built once, the window's own cost (unpack, load, grid model, layout, the painted rows) next to
// loading the same packet into a bare dataset. The allocator is on equal terms for all.
#include "attributes/prod_color_browse_form.h"
#include "bench/common/bench_colors.h"
#include "bench/common/bench_report.h"
#include "bench/forms/color_window.h"
#include "host/contracts/beans.h"
#include "host/contracts/privileges.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/forms/module_app.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/bean_server.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string ColorPacket(int rows) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"COLOR_ID\" fieldtype=\"fixedFMT\" width=\"0\" PRECISION=\"6\"/>"
        "<FIELD attrname=\"COLOR_NUM\" fieldtype=\"string.uni\" width=\"6\"/>"
        "<FIELD attrname=\"COLOR_NAME\" fieldtype=\"string.uni\" width=\"20\"/>"
        "<FIELD attrname=\"RGB_VAL\" fieldtype=\"fixedFMT\" width=\"0\" PRECISION=\"10\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    xml.reserve(xml.size() + size_t(rows) * 90);
    for (int i = 1; i <= rows; ++i) {
        char num[16];
        std::snprintf(num, sizeof num, "%06d", i - 1);  // six characters, as the field allows
        xml += "<ROW COLOR_ID=\"" + std::to_string(i) + "\" COLOR_NUM=\"" + num +
               "\" COLOR_NAME=\"颜色" + std::to_string(i) + "\" RGB_VAL=\"" +
               std::to_string((i * 2654435761u) & 0xFFFFFF) + "\"/>";
    }
    xml += "</ROWDATA></DATAPACKET>";
    return xml;
}

std::string& PackedPacket() {
    static std::string packed;
    return packed;
}

class BenchColorBean : public zo::ZoObjectImpl<zo::IProdColorBean> {
public:
    bool GetList(const zo::BStr&, const zo::BStr&, zo::BStr& D, zo::BStr&) override {
        D = PackedPacket();
        return true;
    }
    bool Save(const zo::BStr&, const zo::BStr&, zo::BStr& R, zo::BStr&) override {
        R.clear();
        return true;
    }
};

// Grants everything, so the window opens as an editor would see it.
class BenchSysBean : public zo::ZoObjectImpl<zo::ISysBean> {
public:
    bool Login(const zo::BStr&, const zo::BStr&, zo::BStr& s, std::int32_t& u, zo::BStr&) override {
        s = "bench";
        u = 1;
        return true;
    }
    bool Logout(const zo::BStr&, zo::BStr&) override { return true; }
    bool Authorized(const zo::BStr&, const zo::BStr&, bool& granted, zo::BStr&) override {
        granted = true;
        return true;
    }
    bool GetCodeList(const zo::BStr&, const zo::BStr&, zo::BStr&, zo::BStr& E) override {
        E = "none";
        return false;
    }
    bool GetParameter(const zo::BStr&, const zo::BStr&, zo::BStr&, zo::BStr& E) override {
        E = "none";
        return false;
    }
    bool GetUnitList(const zo::BStr&, std::int32_t, std::int32_t, const zo::BStr&, const zo::BStr&,
                     zo::BStr&, zo::BStr& E) override {
        E = "none";
        return false;
    }
    bool GetPersonnelList(const zo::BStr&, std::int32_t, std::int32_t, const zo::BStr&,
                          const zo::BStr&, zo::BStr&, zo::BStr& E) override {
        E = "none";
        return false;
    }
    bool ReadSetting(const zo::BStr&, const zo::BStr&, const zo::BStr&, zo::BStr&, bool& found,
                     zo::BStr&) override {
        found = false;
        return true;
    }
    bool WriteSetting(const zo::BStr&, const zo::BStr&, const zo::BStr&, const zo::BStr&,
                      zo::BStr&) override {
        return true;
    }
    bool GetRecordHistory(const zo::BStr&, const zo::BStr&, std::int32_t, zo::BStr&,
                          zo::BStr& E) override {
        E = "none";
        return false;
    }
    bool GetDeletedRecords(const zo::BStr&, const zo::BStr&, zo::BStr&, zo::BStr& E) override {
        E = "none";
        return false;
    }
    bool RestoreDeleted(const zo::BStr&, const zo::BStr&, std::int32_t, std::int32_t,
                        std::int32_t&, zo::BStr& E) override {
        E = "none";
        return false;
    }
};

class BenchFactory : public zo::IBeanFactory {
public:
    zo::ZoIntf<zo::IZoUnknown> CreateObject(const std::string& name) override {
        zo::IZoUnknown* p = nullptr;
        if (name == zo::IProdColorBean::ClassName)
            p = static_cast<zo::IProdColorBean*>(new BenchColorBean);
        else if (name == zo::ISysBean::ClassName) p = static_cast<zo::ISysBean*>(new BenchSysBean);
        return zo::ZoIntf<zo::IZoUnknown>::Adopt(p);
    }
};

constexpr int kRows = 100000;
using zo::bench::kWindowSize;

zo::TSysInfo* g_fakeSession = nullptr;
QString g_dbPath;
zo::TSysInfo* g_serverSession = nullptr;     // binary packets, as zo-host
zo::TSysInfo* g_serverSessionXml = nullptr;  // the session's default: XML packets

void PreparePacket(int rows) {
    static int made = -1;
    if (made == rows) return;
    PackedPacket() = zo::ZoPack(ColorPacket(rows), zo::poCompress | zo::poEncode);
    made = rows;
}

// The window: privileges, registered query fields, the bean call, unpack, load, grid, and one
// full paint of the window as it first shows.
void OpenToFirstPaint(benchmark::State& state) {
    zo::bench::OpenColorWindowToFirstPaint(state);
    state.counters["rows"] = double(state.range(0));
}

void BM_OpenColorWindowToFirstPaint(benchmark::State& state) {
    PreparePacket(int(state.range(0)));
    zo::SysInfoObj = g_fakeSession;
    OpenToFirstPaint(state);
}

// The whole road: condition, SQL over the stored rows, packet, pack, and the window as above.
void BM_OpenColorWindowOnServer(benchmark::State& state) {
    zo::SysInfoObj = g_serverSession;
    OpenToFirstPaint(state);
}

void BM_OpenColorWindowOnServerXml(benchmark::State& state) {
    zo::SysInfoObj = g_serverSessionXml;
    OpenToFirstPaint(state);
}

// The same packet, unpacked and loaded into a dataset with the window's fields, nothing else.
void BM_LoadSamePacketAlone(benchmark::State& state) {
    PreparePacket(int(state.range(0)));
    for (auto _ : state) {
        zo::TZoClientDataSet ds;
        ds.AddDecimalField("COLOR_ID", 6, 0);
        ds.AddStringField("COLOR_NUM", 6);
        ds.AddStringField("COLOR_NAME", 20);
        ds.AddDecimalField("RGB_VAL", 10, 0);
        ds.SetXMLData(zo::ZoUnpack(PackedPacket()));
        benchmark::DoNotOptimize(ds.RecordCount());
        state.PauseTiming();
        ds.Close();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

// Plain Qt over the same table: the list query, every row fetched, the view shown and painted.
void BM_QtSqlTableViewFirstPaint(benchmark::State& state) {
    const QString name = QStringLiteral("anchor");
    QSqlDatabase db = QSqlDatabase::contains(name)
                          ? QSqlDatabase::database(name)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(g_dbPath);
    if (!db.open()) {
        state.SkipWithError("cannot open the database with Qt SQL");
        return;
    }
    for (auto _ : state) {
        auto* model = new QSqlQueryModel;
        model->setQuery(
            QSqlQuery(QStringLiteral("SELECT COLOR_ID, COLOR_NUM, COLOR_NAME, RGB_VAL, ROW_VERSION "
                                     "FROM PROD_COLOR ORDER BY COLOR_NUM, COLOR_ID"),
                      db));
        while (model->canFetchMore()) model->fetchMore();
        auto* view = new QTableView;
        view->setModel(model);
        view->resize(kWindowSize);
        view->show();
        QPixmap first = view->grab();
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        delete view;
        delete model;
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

// The window on the server first: the figure the anchor is compared with comes from a process
// in which no other window ran yet.
BENCHMARK(BM_QtSqlTableViewFirstPaint)->Arg(kRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenColorWindowOnServer)->Arg(kRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenColorWindowOnServerXml)->Arg(kRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenColorWindowToFirstPaint)->Arg(kRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSamePacketAlone)->Arg(kRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// A temporary database holding `rows` colors and a user who may see them.
std::unique_ptr<zo::server::BeanServer> ServerWithColors(const std::string& path, int rows) {
    auto db = zo::server::InitDatabase(path, false);
    zo::bench::InsertColors(*db, rows, "%06d");
    zo::bench::AddBenchUser(*db);
    return std::make_unique<zo::server::BeanServer>(db);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    BenchFactory factory;
    zo::TSysInfo session;
    session.SetBeanFactory(&factory);
    std::string error;
    session.Login("bench", "bench", error);
    g_fakeSession = &session;

    std::string dir = (std::filesystem::temp_directory_path() / "prodbase-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    auto server = ServerWithColors(dir + "/bench.db", kRows);
    g_dbPath = QString::fromStdString(dir + "/bench.db");
    zo::TSysInfo serverSession;
    serverSession.SetBeanFactory(server.get());
    // As zo-host sets its session: the beans answer with binary packets.
    serverSession.SetPackOptions(zo::poBinary);
    if (!serverSession.Login("bench", "bench-password", error)) {
        std::fprintf(stderr, "bench_forms: %s\n", error.c_str());
        return 1;
    }
    g_serverSession = &serverSession;
    zo::TSysInfo serverSessionXml;
    serverSessionXml.SetBeanFactory(server.get());
    if (!serverSessionXml.Login("bench", "bench-password", error)) return 1;
    g_serverSessionXml = &serverSessionXml;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zo::bench::RatioReporter reporter;
    const std::string n = "/" + std::to_string(kRows);
    reporter.Add("color window first paint, 100k rows on the server / Qt SQL table view",
                 "BM_OpenColorWindowOnServer" + n, "BM_QtSqlTableViewFirstPaint" + n, 1.0);
    reporter.Add(
        "color window first paint, 100k rows on the server, XML packets / Qt SQL table view",
        "BM_OpenColorWindowOnServerXml" + n, "BM_QtSqlTableViewFirstPaint" + n);
    reporter.Add("color window first paint, packet handed out / Qt SQL table view",
                 "BM_OpenColorWindowToFirstPaint" + n, "BM_QtSqlTableViewFirstPaint" + n);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    QSqlDatabase::removeDatabase(QStringLiteral("anchor"));
    zo::TZoModuleApplication::Instance().DeleteWindows();
    zo::SysInfoObj = nullptr;
    serverSession.Logout();
    serverSessionXml.Logout();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
