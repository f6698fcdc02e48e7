// Opening the color list on 100,000 rows until its first paint, next to loading the same packet
// into a bare dataset. The bean hands out a packet built once, so the figures are the window's
// own cost (unpack, load, grid model, layout, the painted rows) and not the server's.
#include "attributes/prod_color_browse_form.h"
#include "host/data/dataset.h"
#include "host/data/misc.h"
#include "host/forms/module_app.h"
#include "host/session/beans.h"
#include "host/session/sysinfo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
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
        std::snprintf(num, sizeof num, "%06d", i - 1);      // six characters, as the field allows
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
    bool GetUnitList(const zo::BStr&, std::int32_t, std::int32_t, const zo::BStr&,
                     const zo::BStr&, zo::BStr&, zo::BStr& E) override {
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
};

class BenchFactory : public zo::IBeanFactory {
public:
    zo::ZoIntf<zo::IZoUnknown> CreateObject(const std::string& name) override {
        zo::IZoUnknown* p = nullptr;
        if (name == zo::IProdColorBean::ClassName)
            p = static_cast<zo::IProdColorBean*>(new BenchColorBean);
        else if (name == zo::ISysBean::ClassName)
            p = static_cast<zo::ISysBean*>(new BenchSysBean);
        return zo::ZoIntf<zo::IZoUnknown>::Adopt(p);
    }
};

void PreparePacket(int rows) {
    static int made = -1;
    if (made == rows) return;
    PackedPacket() = zo::ZoPack(ColorPacket(rows), zo::poCompress | zo::poEncode);
    made = rows;
}

// The window: privileges, registered query fields, the bean call, unpack, load, grid, and one
// full paint of the window as it first shows.
void BM_OpenColorWindowToFirstPaint(benchmark::State& state) {
    PreparePacket(int(state.range(0)));
    for (auto _ : state) {
        auto* form = new prodbase::TProdColorBrowseForm(nullptr);
        form->Open();
        form->show();
        QPixmap first = form->grab();
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        delete form;
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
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

BENCHMARK(BM_OpenColorWindowToFirstPaint)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSamePacketAlone)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    BenchFactory factory;
    zo::TSysInfo session;
    session.SetBeanFactory(&factory);
    std::string error;
    session.Login("bench", "bench", error);
    zo::SysInfoObj = &session;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zo::TZoModuleApplication::Instance().DeleteWindows();
    zo::SysInfoObj = nullptr;
    return 0;
}
