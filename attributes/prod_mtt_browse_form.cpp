#include "attributes/prod_mtt_browse_form.h"

#include "attributes/prod_mtt_fields.h"
#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "resources/window_definitions.h"

namespace prodbase {

using namespace zo;

// Rows are edited in the detail window only; the list saves only deletions, its detail delta
// the bare empty text.
TProdMttBrowseForm::TProdMttBrowseForm(QObject* owner)
    : TListWindow(owner,
                  {resources::WindowDefinition("prod_mtt_browse"), Constants::Priv_ViewProdMtt,
                   Constants::Priv_ModifyProdMtt, RowEditing::InDetailWindow, &Fields::ProdMtt,
                   MasterResult::Backfill, EmptyDetail::Unpacked, LinesOnImport::MttItems}) {
    DeclareMttTypeFields(cdsMain);
    LoadDeclaredDefinition();
}

}  // namespace prodbase
