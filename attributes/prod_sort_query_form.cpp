/*
 * Builds the sort query dialog from its window definition and a table tying each edit to a field
 * and a comparison.
 */
#include "attributes/prod_sort_query_form.h"

#include "resources/window_definitions.h"

namespace prodbase {

TProdSortQueryForm::TProdSortQueryForm(QObject* owner)
    : TDeclaredQueryForm(owner, resources::WindowDefinition("prod_sort_query"),
                         zo::Fields::ProdSort,
                         {{"edtProdSortNum", "PROD_SORT_NUM", zo::kOpEqual},
                          {"edtDescription", "DESCRIPTION", zo::kOpContains}}) {
    // Both names must stay the same as in the table above.
    edtProdSortNum = FindControl<zo::TZoEdit>("edtProdSortNum");
    edtDescription = FindControl<zo::TZoEdit>("edtDescription");
}

}  // namespace prodbase
