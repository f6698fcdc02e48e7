#include "sizes/prod_spec_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/module_app.h"
#include "host/forms/window_kit.h"
#include "resources/window_definitions.h"
#include "sizes/prod_spec_detail_form.h"
#include "sizes/prod_spec_fields.h"
#include "sizes/prod_spec_query_form.h"

namespace prodbase {

using namespace zo;

TProdSpecBrowseForm::TProdSpecBrowseForm(QObject* owner) : TBrowseForm(owner) {
    DeclareSpecTypeFields(cdsMain, zo::FieldTitle::Label);
    LoadDefinition(resources::WindowDefinition("prod_spec_browse"));
}

TProdSpecBrowseForm::~TProdSpecBrowseForm() = default;

void TProdSpecBrowseForm::PrepareData() { LoadData(); }

void TProdSpecBrowseForm::GetPrivileges() {
    // Rows are edited in the detail window only.
    SetPrivileges(*this, Constants::Priv_ViewProdSpec, Constants::Priv_ModifyProdSpec,
                  RowEditing::InDetailWindow);
}

TDetailForm* TProdSpecBrowseForm::CreateDetailForm() {
    return new TProdSpecDetailForm(&TZoModuleApplication::Instance());
}

TQueryForm* TProdSpecBrowseForm::CreateQueryForm() {
    return new TProdSpecQueryForm(&TZoModuleApplication::Instance());
}

void TProdSpecBrowseForm::LoadData() { ReadList<IProdSpecBean>(*this); }

bool TProdSpecBrowseForm::SaveData(std::string& errorText) {
    // The list only sends deletes (rows are added and edited in the detail window), so there is
    // nothing the server assigns that would have to come back into these rows.
    return SaveMasterRows<IProdSpecBean>(*this, errorText, MasterResult::Ignore);
}

}  // namespace prodbase
