/*
 * Builds the color query dialog from its window definition and turns its two edits into conditions
 * on COLOR_NUM and COLOR_NAME, added after those of the base form.
 */
#include "attributes/prod_color_query_form.h"

#include "host/forms/query_leaves.h"
#include "resources/window_definitions.h"

namespace prodbase {

TProdColorQueryForm::TProdColorQueryForm(QObject* owner) : zo::TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("prod_color_query"));
    // The controls come from the definition, so they are looked up after it is loaded.
    edtColorNum = FindControl<zo::TZoEdit>("edtColorNum");
    edtColorName = FindControl<zo::TZoEdit>("edtColorName");
}

TProdColorQueryForm::~TProdColorQueryForm() = default;

void TProdColorQueryForm::BuildConditions() {
    zo::TQueryForm::BuildConditions();
    zo::AddEditLeaf(*this, *edtColorNum, "COLOR_NUM", zo::kOpEqual);
    zo::AddEditLeaf(*this, *edtColorName, "COLOR_NAME", zo::kOpContains);
}

}  // namespace prodbase
