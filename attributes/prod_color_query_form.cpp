/*
 * Builds the color query dialog from its window definition and a table tying each edit to a field
 * and a comparison.
 */
#include "attributes/prod_color_query_form.h"

#include "resources/window_definitions.h"

namespace prodbase {

TProdColorQueryForm::TProdColorQueryForm(QObject* owner)
    : TDeclaredQueryForm(owner, resources::WindowDefinition("prod_color_query"),
                         zo::Fields::ProdColor,
                         {{"edtColorNum", "COLOR_NUM", zo::kOpEqual},
                          {"edtColorName", "COLOR_NAME", zo::kOpContains}}) {
    // These names repeat the table's, so a renamed control must change in both.
    edtColorNum = FindControl<zo::TZoEdit>("edtColorNum");
    edtColorName = FindControl<zo::TZoEdit>("edtColorName");
}

}  // namespace prodbase
