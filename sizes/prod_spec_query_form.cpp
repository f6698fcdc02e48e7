/*
 * Builds the spec type search by adding an exact number condition and a partial name condition to
 * the inherited ones.
 */
#include "sizes/prod_spec_query_form.h"

#include "host/forms/query_leaves.h"
#include "resources/window_definitions.h"

#include <QLineEdit>

namespace prodbase {

TProdSpecQueryForm::TProdSpecQueryForm(QObject* owner) : TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("prod_spec_query"));
}

TProdSpecQueryForm::~TProdSpecQueryForm() = default;

void TProdSpecQueryForm::BuildConditions() {
    TQueryForm::BuildConditions();
    // A control that the window definition doesn't contain is skipped, and its condition is simply
    // not added.
    if (auto* num = FindControl<QLineEdit>("edtSpecTypeNum"))
        zo::AddEditLeaf(*this, *num, "SPEC_TYPE_NUM", zo::kOpEqual);
    if (auto* name = FindControl<QLineEdit>("edtSpecTypeName"))
        zo::AddEditLeaf(*this, *name, "SPEC_TYPE_NAME", zo::kOpContains);
}

}  // namespace prodbase
