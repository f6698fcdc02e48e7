/*
 * Loads the dialog from a stored window definition, keeps pointers to its two edits, and turns
 * them into query conditions in BuildConditions.
 */
#include "attributes/prod_sort_query_form.h"

#include "host/forms/query_leaves.h"
#include "resources/window_definitions.h"

namespace prodbase {

TProdSortQueryForm::TProdSortQueryForm(QObject* owner) : zo::TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("prod_sort_query"));
    // Look up controls only after the definition is loaded; BuildConditions dereferences both
    // pointers, so both names must exist there.
    edtProdSortNum = FindControl<zo::TZoEdit>("edtProdSortNum");
    edtDescription = FindControl<zo::TZoEdit>("edtDescription");
}

TProdSortQueryForm::~TProdSortQueryForm() = default;

void TProdSortQueryForm::BuildConditions() {
    zo::TQueryForm::BuildConditions();
    zo::AddEditLeaf(*this, *edtProdSortNum, "PROD_SORT_NUM", zo::kOpEqual);
    zo::AddEditLeaf(*this, *edtDescription, "DESCRIPTION", zo::kOpContains);
}

}  // namespace prodbase
