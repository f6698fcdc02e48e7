// Codes are typed in capitals in every window: each grid column and edit of a code field
// (`*_NUM`) in every window definition upper-cases what is typed, so the cell never shows
// letters it will not keep.
#include "host/forms/window_def.h"
#include "resources/window_definitions.h"

#include <gtest/gtest.h>

#include <string>

namespace prodbase::testing {
namespace {

bool IsCode(const std::string& field) {
    return field.size() > 4 && field.compare(field.size() - 4, 4, "_NUM") == 0;
}

TEST(CodeColumns, EveryCodeFieldOfEveryWindowIsUpperCasedAsTyped) {
    int codes = 0;
    for (const char* name :
         {"pb_ctrl_browse",   "pb_ctrl_query",    "prod_color_browse", "prod_color_query",
          "prod_mtt_browse",  "prod_mtt_detail",  "prod_sort_browse",  "prod_sort_query",
          "prod_spec_browse", "prod_spec_detail", "prod_spec_query",   "sat_browse",
          "sat_detail",       "sat_query",        "spec_scope_browse", "spec_scope_detail",
          "spec_scope_query", "ub_ctrl_browse",   "ub_ctrl_query",     "uom_ct_browse",
          "uom_ct_query"}) {
        SCOPED_TRACE(name);
        const std::string_view text = resources::WindowDefinition(name);
        ASSERT_FALSE(text.empty());
        const zo::WindowDef def = zo::ParseWindowDef(text);
        for (const auto& grid : def.Grids)
            for (const auto& column : grid.Columns)
                if (IsCode(column.Field)) {
                    ++codes;
                    EXPECT_TRUE(column.UpperCase) << grid.Name << "." << column.Field;
                }
        // A query dialog's edit has no field: its name tells the code ("edtColorNum").
        auto codeEdit = [](const zo::WindowControl& c) {
            const bool named =
                c.Name.size() > 3 && c.Name.compare(c.Name.size() - 3, 3, "Num") == 0;
            return (c.Kind == "edit" || c.Kind == "dbedit") && (IsCode(c.Field) || named);
        };
        for (const auto& control : def.Controls)
            if (codeEdit(control)) {
                ++codes;
                EXPECT_TRUE(control.UpperCase) << control.Name;
            }
    }
    EXPECT_GT(codes, 10);  // the table reads the definitions it means to
}

}  // namespace
}  // namespace prodbase::testing
