// A host may unload the module (dlclose) and end its session afterwards: whatever the data
// services left in the session cache must then still be destroyed without the module's code.
// Its own program, since the other module tests keep the library loaded for the whole run;
// each service runs alone in a child process, where a crash cannot take the others with it.
#include "host/data/dataset.h"
#include "host/data/string_list.h"
#include "module/exports.h"
#include "tests/common/real_server.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#ifndef PRODBASE_SO
#error "PRODBASE_SO must name the built library"
#endif

namespace prodbase::testing {
namespace {

using zo::test::TRealServer;

// Exit codes of the child, so that the parent tells what went wrong.
enum Step { kOk = 0, kLoad = 10, kService = 11, kCacheEmpty = 12, kStillLoaded = 13 };

using Call = std::function<bool(void* library)>;

template <class Fn>
Fn Sym(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// dlopen -> Initialize -> one service -> dlclose -> end of session, in a child process.
int RunAlone(const Call& call) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int step = kOk;
        {
            TRealServer env;
            env.Exec(
                "INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES ('RD', '红色', 255);"
                "INSERT INTO SAT(SAT_ID, SAT_NUM, SAT_NAME) VALUES (1, 'S1', '标准配码');"
                "INSERT INTO SYS_UNIT(UNIT_ID, UNIT_NUM, UNIT_NAME, UNIT_TYPE, SAT_ID)"
                " VALUES (7, 'A01', '华北代理', 'AGENT', 1);");
            void* library = dlopen(PRODBASE_SO, RTLD_NOW | RTLD_LOCAL);
            if (!library) _exit(kLoad);
            Sym<InitializeFn>(library, "Initialize")(&env.session);
            if (!call(library)) _exit(kService);
            if (env.session.Cache.Count() == 0) _exit(kCacheEmpty);
            dlclose(library);
            // The point of the exercise: the module's code is really gone.
            if (dlopen(PRODBASE_SO, RTLD_NOW | RTLD_NOLOAD)) step = kStillLoaded;
        }  // the session ends here and frees its cache
        _exit(step);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(ModuleUnload, SessionEndsCleanlyAfterTheModuleIsUnloaded) {
    struct Case {
        const char* service;
        Call call;
    };
    const Case cases[] = {
        {"GetColorList",
         [](void* l) {
             zo::TZoClientDataSet ds;
             std::string e;
             return Sym<ListServiceFn>(l, "GetColorList")(&ds, e);
         }},
        {"GetProductSortList",
         [](void* l) {
             zo::TZoClientDataSet ds;
             std::string e;
             return Sym<ListServiceFn>(l, "GetProductSortList")(&ds, e);
         }},
        {"GetProductSpecList",
         [](void* l) {
             zo::TZoClientDataSet ds;
             std::string e;
             return Sym<ListServiceFn>(l, "GetProductSpecList")(&ds, e);
         }},
        {"GetProductSpecTypeList",
         [](void* l) {
             zo::TZoClientDataSet ds;
             std::string e;
             return Sym<ListServiceFn>(l, "GetProductSpecTypeList")(&ds, e);
         }},
        {"GetProductSpecLayout",
         [](void* l) {
             zo::TZoStringList layout;
             std::string e;
             return Sym<LayoutFn>(l, "GetProductSpecLayout")(&layout, e);
         }},
        {"GetProductSpecDefault",
         [](void* l) {
             Sym<DefaultSpecFn>(l, "GetProductSpecDefault")();
             return true;
         }},
        {"GetUnitSatID",
         [](void* l) {
             std::int32_t sat = 0;
             std::string e;
             return Sym<UnitSatFn>(l, "GetUnitSatID")(7, sat, e);
         }},
        {"GetSatList",
         [](void* l) {
             zo::TZoClientDataSet ds;
             std::string e;
             return Sym<ListServiceFn>(l, "GetSatList")(&ds, e);
         }},
        {"GetSatDetail",
         [](void* l) {
             zo::TZoClientDataSet ds;
             std::string e;
             return Sym<SatDetailFn>(l, "GetSatDetail")(1, &ds, e);
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(RunAlone(c.call), kOk) << c.service;
}

}  // namespace
}  // namespace prodbase::testing
