// 历史记录 of a color saved 10,000 times, on the bean server over SQLite: from the request (the
// window's actHistory) to the history view's first paint, next to the color window's own first
// paint on the same database; and the server's answer alone (the bean call and its packet).
#include "attributes/prod_color_browse_form.h"
#include "bench/common/bench_colors.h"
#include "bench/common/bench_report.h"
#include "bench/forms/color_window.h"
#include "host/contracts/beans.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/forms/history_view.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/bean_util.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/bean_server.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kEntries = 10000;
using zo::bench::kWindowSize;

// Every modal run: shown and painted once, then closed (the time of its first paint).
class PaintOnceSeam : public zo::TUiSeam {
public:
    int ExecModal(QDialog& dialog) override {
        dialog.show();
        QPixmap first = dialog.grab();
        benchmark::DoNotOptimize(first);
        ++Runs;
        dialog.hide();
        return QDialog::Rejected;
    }
    int Runs = 0;
};

zo::TSysInfo* g_session = nullptr;

// The color window: privileges, the list read, the grid and one full paint as it first shows.
void BM_ColorWindowFirstPaint(benchmark::State& state) {
    zo::SysInfoObj = g_session;
    zo::bench::OpenColorWindowToFirstPaint(state);
}

// 历史记录 on the color saved 10,000 times: the bean call, the packet into the view's dataset,
// the grid and the view's first paint.
void BM_HistoryViewFirstPaint(benchmark::State& state) {
    zo::SysInfoObj = g_session;
    PaintOnceSeam seam;
    zo::TZoModuleApplication::Instance().SetSeam(&seam);
    auto form = std::make_unique<prodbase::TProdColorBrowseForm>(nullptr);
    form->resize(kWindowSize);
    form->Open();
    form->show();
    if (!form->cdsMain.Locate("COLOR_NUM", {zo::Value("HIST")})) {
        state.SkipWithError("no color HIST");
        return;
    }
    QAction* history = form->FindAction("actHistory");
    for (auto _ : state) history->trigger();
    if (seam.Runs != int(state.iterations())) state.SkipWithError("the view did not open");
    form.reset();
    zo::TZoModuleApplication::Instance().SetSeam(nullptr);
    state.counters["entries"] = kEntries;
}

// The server's part alone: TSysBean.GetRecordHistory and the answer unpacked into a dataset.
void BM_RecordHistoryCallAlone(benchmark::State& state, std::int32_t id) {
    zo::SysInfoObj = g_session;
    for (auto _ : state) {
        std::string d, e;
        auto sys = zo::CreateBean<zo::ISysBean>(*g_session);
        if (!sys->GetRecordHistory(zo::SessionId(*g_session), zo::IProdColorBean::ClassName, id,
                                   d, e)) {
            state.SkipWithError(e.c_str());
            return;
        }
        zo::TZoClientDataSet ds;
        ds.SetXMLData(zo::ZoUnpack(d));
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}

// One color renamed kEntries times through the bean, as a clerk's saves would: one history
// entry per save. Returns its id.
std::int32_t SaveManyTimes(zo::TSysInfo& session) {
    auto bean = zo::CreateBean<zo::IProdColorBean>(session);
    const std::string sid = zo::SessionId(session);
    zo::TZoClientDataSet ds;
    std::string d, e;
    if (!bean->GetList(sid, zo::ZoPack("", 0), d, e)) return 0;
    ds.SetXMLData(zo::ZoUnpack(d));
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("HIST");
    ds.FieldByName("COLOR_NAME").SetAsString("历史");
    ds.FieldByName("RGB_VAL").SetAsInteger(0);
    ds.Post();
    for (int i = 0; i <= kEntries; ++i) {
        if (i > 0) {
            ds.Edit();
            ds.FieldByName("COLOR_NAME").SetAsString("历史" + std::to_string(i));
            ds.Post();
        }
        std::string r;
        if (!bean->Save(sid, zo::ZoPack(ds.GetXMLDelta(), 0), r, e)) {
            std::fprintf(stderr, "bench_history: %s\n", e.c_str());
            return 0;
        }
        if (const std::string x = zo::ZoUnpack(r); !x.empty()) {
            zo::TZoUpdateDataSet u;
            u.SetXMLDelta(x);
            u.BackfillDataSet(ds);
        }
        ds.MergeChangeLog();
    }
    return std::int32_t(ds.FieldByName("COLOR_ID").AsInteger());
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "prodbase-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    auto db = zo::server::InitDatabase(dir + "/history.db", false);
    zo::bench::InsertColors(*db, 100, "C%04d");
    zo::bench::AddBenchUser(*db);
    auto server = std::make_unique<zo::server::BeanServer>(db);
    zo::TSysInfo session;
    session.SetBeanFactory(server.get());
    session.SetPackOptions(zo::poBinary);  // as zo-host sets its session
    std::string error;
    if (!session.Login("bench", "bench-password", error)) {
        std::fprintf(stderr, "bench_history: %s\n", error.c_str());
        return 1;
    }
    g_session = &session;
    zo::SysInfoObj = &session;
    const std::int32_t id = SaveManyTimes(session);
    if (id == 0) return 1;

    BENCHMARK(BM_ColorWindowFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
    BENCHMARK(BM_HistoryViewFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_RecordHistoryCallAlone", BM_RecordHistoryCallAlone, id)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zo::bench::RatioReporter reporter;
    reporter.Add("history view of 10,000 entries, request to first paint / the color window's own "
                 "first paint",
                 "BM_HistoryViewFirstPaint", "BM_ColorWindowFirstPaint");
    reporter.Add("the same, less the server's answer alone (the window's part)",
                 "BM_HistoryViewFirstPaint", "BM_ColorWindowFirstPaint", 0,
                 "BM_RecordHistoryCallAlone");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goal: the view is up within a tenth of a second of the time the window takes.
    const double view = reporter.Get("BM_HistoryViewFirstPaint");
    const double window = reporter.Get("BM_ColorWindowFirstPaint");
    if (view > 0 && window > 0)
        std::printf("\nhistory view first paint %.1f ms, window first paint %.1f ms: %.1f ms later "
                    "(goal: under 100 ms)%s\n",
                    view, window, view - window, view - window > 100 ? "  (above goal)" : "");
    benchmark::Shutdown();
    zo::TZoModuleApplication::Instance().DeleteWindows();
    zo::SysInfoObj = nullptr;
    session.Logout();
    server.reset();
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
