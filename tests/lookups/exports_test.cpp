// The data-service exports as a sibling module reaches them: resolved from the built library
// with dlsym. A null dataset or list and a call before Initialize are refused with false and a
// text, never dereferenced.
#include "module/exports.h"
#include "resources/strings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

class ExportsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lib = dlopen(ZO_PRODBASE_SO, RTLD_NOW | RTLD_LOCAL); }
    template <class Fn>
    static Fn Export(const char* name) {
        void* fn = lib ? dlsym(lib, name) : nullptr;
        EXPECT_NE(fn, nullptr) << name;
        return reinterpret_cast<Fn>(fn);
    }
    static inline void* lib = nullptr;
};

TEST_F(ExportsTest, NullTargetsAndUnboundSessionAreRefusedWithAText) {
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"GetProductSortList", "GetColorList", "RefreshColorList",
                             "GetProductSpecList", "GetProductSpecTypeList", "GetSatList"}) {
        auto fn = Export<prodbase::ListServiceFn>(name);
        ASSERT_NE(fn, nullptr);
        std::string error;
        EXPECT_FALSE(fn(nullptr, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    auto layout = Export<prodbase::LayoutFn>("GetProductSpecLayout");
    ASSERT_NE(layout, nullptr);
    EXPECT_FALSE(layout(nullptr, error));
    EXPECT_FALSE(error.empty());

    error.clear();
    auto detail = Export<prodbase::SatDetailFn>("GetSatDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail(7, nullptr, error));
    EXPECT_FALSE(error.empty());

    // Before Initialize: false with the not-initialized text, the caller's id untouched.
    auto unitSat = Export<prodbase::UnitSatFn>("GetUnitSatID");
    ASSERT_NE(unitSat, nullptr);
    std::int32_t sat = 5;
    EXPECT_FALSE(unitSat(7, sat, error));
    EXPECT_EQ(error, prodbase::resources::kNotInitializedText);
    EXPECT_EQ(sat, 5);
    auto dflt = Export<prodbase::DefaultSpecFn>("GetProductSpecDefault");
    ASSERT_NE(dflt, nullptr);
    EXPECT_EQ(dflt(), "");
}

}  // namespace
