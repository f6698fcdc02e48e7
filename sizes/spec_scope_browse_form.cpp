#include "sizes/spec_scope_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "resources/window_definitions.h"
#include "sizes/size_fields.h"

namespace prodbase {

using namespace zo;

// Only deletes are sent from the list; nothing the server assigns has to come back.
TSpecScopeBrowseForm::TSpecScopeBrowseForm(QObject* owner)
    : TListWindow(owner,
                  {resources::WindowDefinition("spec_scope_browse"), Constants::Priv_ViewSpecScp,
                   Constants::Priv_ModifySpecScp, RowEditing::InDetailWindow, &Fields::SpecScp,
                   MasterResult::Ignore, EmptyDetail::Packed, LinesOnImport::ScopeSpecs}) {
    DeclareSpecScopeFields(cdsMain, cdsSpecType, cdsSpec, cdsSpec2);
    cdsMain.BeforeScroll = [this](TZoClientDataSet& ds) { cdsMainBeforeScroll(ds); };
    LoadDeclaredDefinition();
    ImportNumberField = "SPEC_SCP_NAME";  // what 导入 matches rows on
}

void TSpecScopeBrowseForm::PrepareLists() { LoadSpecLists(*this, cdsSpecType, cdsSpec, &cdsSpec2); }

void TSpecScopeBrowseForm::LoadData() {
    // Raises before anything changes when the bean refuses.
    TListWindow::LoadData();
    cdsSpec2.SetFiltered(false);
}

void TSpecScopeBrowseForm::cdsMainBeforeScroll(TZoClientDataSet&) { cdsSpec2.SetFiltered(false); }

}  // namespace prodbase
