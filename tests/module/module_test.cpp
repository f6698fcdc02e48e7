// libprodbase.so loaded the way the host loads it (dlopen, exports by name), bound to a real
// session on a temporary database: Initialize, the guard before it, and the launch patterns.
#include "host/data/dataset.h"
#include "host/forms/forms.h"
#include "host/forms/module_app.h"
#include "host/contracts/constants.h"
#include "host/session/cshare.h"
#include "module/exports.h"
#include "host/forms/window_def.h"
#include "resources/strings.h"
#include "resources/window_catalogue.h"
#include "resources/window_definitions.h"
#include "tests/attributes/server_env.h"
#include "tests/common/fake_seam.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <dlfcn.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace prodbase::testing {
namespace {

// The library stays loaded for the whole program, as in the host.
void* Library() {
    static void* handle = [] {
        void* h = dlopen(PRODBASE_SO, RTLD_NOW | RTLD_LOCAL);
        if (!h) ADD_FAILURE() << dlerror();
        return h;
    }();
    return handle;
}

template <class Fn>
Fn Export(const char* name) {
    void* p = Library() ? dlsym(Library(), name) : nullptr;
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Library(), nullptr);
        initialize = Export<InitializeFn>("Initialize");
        initialize(nullptr);                         // every test starts unbound
    }
    void TearDown() override {
        zo::TZoModuleApplication::Instance().DeleteWindows();
        initialize(nullptr);
    }
    // The module's windows, as the application object holds them.
    static int WindowCount() { return int(zo::TZoModuleApplication::Instance().Windows().size()); }

    InitializeFn initialize = nullptr;
    zo::test::TFakeSeamScope seam;
};

TEST_F(ModuleTest, ExportsRefuseClearlyBeforeInitialize) {
    ServerEnv env;                                   // a session exists, but is not bound
    initialize(nullptr);
    struct Call {
        const char* name;
        std::function<void()> run;
    };
    zo::TZoClientDataSet ds;
    const Call windows[] = {
        {"ProdColorMan", [] { Export<WindowFn>("ProdColorMan")(); }},
        {"ProdSpecMan", [] { Export<WindowFn>("ProdSpecMan")(); }},
        {"ShowProdColorList", [] { Export<ShowListFn>("ShowProdColorList")(nullptr, false); }},
        {"SelectProdColor", [&] { Export<SelectFn>("SelectProdColor")(false, &ds); }},
        {"ShowProdMtt", [] { Export<ShowByIdFn>("ShowProdMtt")(0); }},
        {"UomCtMan", [] { Export<WindowFn>("UomCtMan")(); }},
    };
    for (const auto& c : windows) {
        try {
            c.run();
            ADD_FAILURE() << c.name << " ran without a session";
        } catch (const zo::TUserException& e) {
            EXPECT_STREQ(e.what(), resources::kNotInitializedText) << c.name;
        }
    }
    EXPECT_EQ(WindowCount(), 0);

    std::string error;
    EXPECT_FALSE(Export<ListServiceFn>("GetColorList")(&ds, error));
    EXPECT_EQ(error, resources::kNotInitializedText);
}

TEST_F(ModuleTest, InitializeBindsTheLatestSessionAndCouplesTheApplications) {
    ServerEnv first, second;
    int hostA = 0, hostB = 0;
    first.session.HostApplication = &hostA;
    second.session.HostApplication = &hostB;
    initialize(&first.session);
    EXPECT_EQ(zo::SysInfoObj, &first.session);
    initialize(&second.session);
    EXPECT_EQ(zo::SysInfoObj, &second.session);
    EXPECT_EQ(zo::Cshare::HostApp(), &hostB);
    EXPECT_EQ(zo::Cshare::ModuleApp(), &zo::TZoModuleApplication::Instance());

    // Bound, a data service answers from the session's server.
    zo::TZoClientDataSet ds;
    std::string error;
    EXPECT_TRUE(Export<ListServiceFn>("GetColorList")(&ds, error)) << error;
}

TEST_F(ModuleTest, EachMaintenanceCallOpensAnIndependentModelessWindow) {
    ServerEnv env;
    initialize(&env.session);
    auto colorMan = Export<WindowFn>("ProdColorMan");
    colorMan();
    colorMan();
    auto windows = zo::TZoModuleApplication::Instance().Windows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_NE(windows[0], windows[1]);
    for (QWidget* w : windows) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isModal());
        EXPECT_EQ(w->windowTitle().toStdString(), "商品颜色管理");
    }
}

struct SelectCase {
    const char* name;
    bool flag;
    bool confirm;                                    // the person confirms the current row
    bool loadFails;                                  // no view privilege: Select raises
    bool expected;
};
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class ModuleSelect : public ModuleTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(ModuleSelect, HandsTheFlagOnAndFreesTheFormHoweverSelectEnds) {
    const SelectCase& c = GetParam();
    ServerEnv env;
    env.AddColor("BK", "黑色", 0);
    if (c.loadFails) env.Revoke(zo::Constants::Priv_ViewProdColor);
    initialize(&env.session);

    QPointer<zo::TBrowseForm> seen;
    bool ran = false, multi = !c.flag, conditioned = true;
    seam->Modals.push_back([&](QDialog& d) {
        auto* list = dynamic_cast<zo::TBrowseForm*>(&d);
        ASSERT_NE(list, nullptr);
        seen = list;
        ran = true;
        multi = list->MultiSelect;
        conditioned = !list->FixedConditions.IsEmpty();
        if (c.confirm) list->ConfirmSelection();
    });
    zo::TZoClientDataSet chosen;
    auto select = Export<SelectFn>("SelectProdColor");
    if (c.loadFails) {
        EXPECT_THROW(select(c.flag, &chosen), zo::TUserException);
    } else {
        EXPECT_EQ(select(c.flag, &chosen), c.expected);
        ASSERT_TRUE(ran) << "the list never ran";
        EXPECT_EQ(multi, c.flag);
        EXPECT_FALSE(conditioned) << "Select gets no condition tree";
        if (c.expected) {
            EXPECT_EQ(chosen.FieldByName("COLOR_NUM").AsString(), "BK");
        }
    }
    EXPECT_TRUE(seen.isNull()) << "the form outlived the call";
    EXPECT_EQ(WindowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ModuleSelect,
    ::testing::Values(SelectCase{"ConfirmedSingle", false, true, false, true},
                      SelectCase{"ConfirmedMulti", true, true, false, true},
                      SelectCase{"Closed", false, false, false, false},
                      SelectCase{"OpeningRefused", true, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, ConditionedListRunsUnderTheCallersConditionsAndIsFreed) {
    ServerEnv env;
    env.AddColor("BK", "黑色", 0);
    env.AddColor("WH", "白色", 0xFFFFFF);
    initialize(&env.session);

    zo::TZoConditionTree conditions;
    auto leaf = std::make_unique<zo::TZoConditionLeafNode>("COLOR_NUM", "S", "=");
    leaf->SetAsString(1, "WH");
    conditions.AddChild(conditions.GetRoot(), std::move(leaf));
    const std::string sent = conditions.GetXML();

    QPointer<zo::TBrowseForm> seen;
    int rows = -1;
    bool readOnly = false;
    seam->Modals.push_back([&](QDialog& d) {
        if (auto* list = dynamic_cast<zo::TBrowseForm*>(&d)) {
            seen = list;
            rows = list->cdsMain.RecordCount();
            readOnly = list->ReadOnlyMode;
        }
    });
    Export<ShowListFn>("ShowProdColorList")(&conditions, true);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(conditions.GetXML(), sent) << "the caller's tree is the caller's";

    // Raising while it runs still frees the form.
    seam->Modals.push_back([&](QDialog& d) {
        seen = dynamic_cast<zo::TBrowseForm*>(&d);
        throw zo::TUserException("中断", "测试");
    });
    EXPECT_THROW(Export<ShowListFn>("ShowProdColorList")(nullptr, false), zo::TUserException);
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(WindowCount(), 0);
}

// The catalogue and the exports agree: a built window opens, one still to come (and the
// selection or record exports that belong to it) refuses with the caption of its definition.
TEST_F(ModuleTest, WindowCatalogueSaysWhichWindowsOpen) {
    ServerEnv env;
    initialize(&env.session);
    zo::TZoClientDataSet ds;
    struct Call {
        const char* name;
        const char* maintenance;   // the catalogue entry it follows
        const char* definition;    // "" -> that entry's
        std::function<void()> run;
    };
    std::vector<Call> calls;
    for (const auto& w : resources::kWindowCatalogue)
        calls.push_back({w.ExportName, w.ExportName, "", [name = w.ExportName] { Export<WindowFn>(name)(); }});
    calls.push_back({"SelectProdSort", "ProdSortMan", "", [&] { Export<SelectFn>("SelectProdSort")(false, &ds); }});
    calls.push_back({"ShowProdMtt", "ProdMttMan", "prod_mtt_detail", [] { Export<ShowByIdFn>("ShowProdMtt")(0); }});
    for (const auto& c : calls) {
        const auto* w = resources::FindCatalogueWindow(c.maintenance);
        ASSERT_NE(w, nullptr) << c.name;
        const std::string caption =
            zo::ParseWindowDef(resources::WindowDefinition(*c.definition ? c.definition : w->Definition)).Caption;
        EXPECT_FALSE(caption.empty()) << c.name;
        if (w->Built) {
            const int before = WindowCount();
            EXPECT_NO_THROW(c.run()) << c.name;
            EXPECT_EQ(WindowCount(), before + 1) << c.name;
            continue;
        }
        try {
            c.run();
            ADD_FAILURE() << c.name;
        } catch (const zo::TUserException& e) {
            EXPECT_STREQ(e.what(), resources::kNotAvailableText) << c.name;
            EXPECT_EQ(e.Caption(), caption) << c.name;
        }
    }
}

}  // namespace
}  // namespace prodbase::testing
