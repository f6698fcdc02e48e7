#include "sizes/prod_spec_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "resources/window_definitions.h"
#include "sizes/prod_spec_fields.h"

namespace prodbase {

using namespace zo;

// Rows are edited in the detail window only. The list only sends deletes, so there is nothing
// the server assigns that would have to come back into these rows.
TProdSpecBrowseForm::TProdSpecBrowseForm(QObject* owner)
    : TListWindow(
          owner, {resources::WindowDefinition("prod_spec_browse"), Constants::Priv_ViewProdSpec,
                  Constants::Priv_ModifyProdSpec, RowEditing::InDetailWindow, &Fields::ProdSpecType,
                  MasterResult::Ignore, EmptyDetail::Packed, LinesOnImport::Specs}) {
    DeclareSpecTypeFields(cdsMain, zo::FieldTitle::Label);
    LoadDeclaredDefinition();
}

}  // namespace prodbase
