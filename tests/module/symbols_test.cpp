// The library's dynamic symbol table is the contract with the host: exactly the 25 exports,
// nothing leaked from the static parts or the C++ runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#ifndef PRODBASE_SO
#error "PRODBASE_SO must name the built library"
#endif

namespace {

// The set keeps the names in order, which set_difference below relies on. A name listed twice
// would collapse into one entry, and the size check in the test would then fail.
const std::set<std::string> kExports = {
    "Initialize",
    "ProdColorMan",
    "ShowProdColorList",
    "ProdSortMan",
    "ProdSpecMan",
    "ProdMttMan",
    "ShowProdMtt",
    "SatMan",
    "GetProductSortList",
    "GetColorList",
    "RefreshColorList",
    "GetProductSpecList",
    "GetProductSpecTypeList",
    "GetProductSpecLayout",
    "GetProductSpecDefault",
    "SelectProdColor",
    "SelectProdSort",
    "SelectProdSpecType",
    "GetUnitSatID",
    "GetSatList",
    "GetSatDetail",
    "UbCtrlMan",
    "PbCtrlMan",
    "UomCtMan",
    "SpecScopeMan",
};

// Defined dynamic symbols of the library, as `nm -D --defined-only` lists them.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    // The quotes keep a path with spaces as one argument of the shell that popen starts.
    std::string cmd = "nm -D --defined-only '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    // pclose returns the status of the shell, nonzero when nm is absent or fails. It is an EXPECT
    // because ASSERT macros need a function that returns void.
    EXPECT_EQ(pclose(p), 0) << cmd;
    std::set<std::string> names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <type> <name>"
        std::istringstream fields(line);
        std::string addr, type, name;
        // A line with fewer than three fields is skipped, so blank output adds no empty name.
        if (!(fields >> addr >> type >> name)) continue;
        names.insert(name);
    }
    return names;
}

TEST(LibrarySymbols, ExportsExactlyTheTwentyFiveFunctions) {
    ASSERT_EQ(kExports.size(), 25u);
    const auto names = DefinedDynamicSymbols(PRODBASE_SO);
    // Stops here when nothing was read, instead of reporting 25 missing names.
    ASSERT_FALSE(names.empty()) << "no symbols read from " << PRODBASE_SO;

    std::set<std::string> missing, extra;
    // Two one-way differences: a dropped SatMan lands in missing, a leaked helper in extra, and a
    // renamed export shows up in both.
    std::set_difference(kExports.begin(), kExports.end(), names.begin(), names.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(names.begin(), names.end(), kExports.begin(), kExports.end(),
                        std::inserter(extra, extra.end()));
    auto join = [](const std::set<std::string>& s) {
        std::string r;
        for (const auto& n : s) r += n + " ";
        return r;
    };
    EXPECT_TRUE(missing.empty()) << "missing: " << join(missing);
    EXPECT_TRUE(extra.empty()) << "not ours to export: " << join(extra);
}

}  // namespace
