// The module's maintenance windows, in the order a host offers them: which export opens each,
// which definition (resources/windows/<name>.json) holds its caption, and whether it is built.
// A window not built yet has its export raise kNotAvailableText; a host lists it disabled.
// Building a window means writing its form and export, then setting Built here.
#pragma once

#include <string_view>

namespace prodbase::resources {

struct CatalogueWindow {
    const char* ExportName;  // the maintenance export, "ProdColorMan"
    const char* Definition;  // its list window's definition, "prod_color_browse"
    bool Built;
};

// One line per window, so that a window becomes available by changing its line alone.
// clang-format off
inline constexpr CatalogueWindow kWindowCatalogue[] = {
    {"ProdColorMan", "prod_color_browse", true},
    {"ProdSortMan", "prod_sort_browse", true},
    {"ProdMttMan", "prod_mtt_browse", true},
    {"ProdSpecMan", "prod_spec_browse", true},
    {"SpecScopeMan", "spec_scope_browse", true},
    {"SatMan", "sat_browse", true},
    {"UbCtrlMan", "ub_ctrl_browse", false},
    {"PbCtrlMan", "pb_ctrl_browse", false},
    {"UomCtMan", "uom_ct_browse", false},
};
// clang-format on

// The catalogue entry of a maintenance export; nullptr for any other name.
constexpr const CatalogueWindow* FindCatalogueWindow(std::string_view exportName) {
    for (const auto& w : kWindowCatalogue)
        if (exportName == w.ExportName) return &w;
    return nullptr;
}

}  // namespace prodbase::resources
