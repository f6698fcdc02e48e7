/*
 * Ties each edit control of the dialog to a spec type field and a comparison, and leaves all else
 * to the base class.
 */
#include "sizes/prod_spec_query_form.h"

#include "resources/window_definitions.h"

namespace prodbase {

TProdSpecQueryForm::TProdSpecQueryForm(QObject* owner)
    : TDeclaredQueryForm(owner, resources::WindowDefinition("prod_spec_query"),
                         zo::Fields::ProdSpecType,
                         {{"edtSpecTypeNum", "SPEC_TYPE_NUM", zo::kOpEqual},
                          {"edtSpecTypeName", "SPEC_TYPE_NAME", zo::kOpContains}}) {}

}  // namespace prodbase
