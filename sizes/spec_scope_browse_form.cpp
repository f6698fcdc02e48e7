#include "sizes/spec_scope_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/module_app.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "resources/window_definitions.h"
#include "sizes/size_fields.h"
#include "sizes/spec_scope_detail_form.h"
#include "sizes/spec_scope_query_form.h"

namespace prodbase {

using namespace zo;

TSpecScopeBrowseForm::TSpecScopeBrowseForm(QObject* owner) : TBrowseForm(owner) {
    DeclareSpecScopeFields(cdsMain, cdsSpecType, cdsSpec, cdsSpec2);
    cdsMain.BeforeScroll = [this](TZoClientDataSet& ds) { cdsMainBeforeScroll(ds); };
    LoadDefinition(resources::WindowDefinition("spec_scope_browse"));
    ImportNumberField = "SPEC_SCP_NAME";  // what 导入 matches rows on
}

TSpecScopeBrowseForm::~TSpecScopeBrowseForm() {
    // The grid's lookups read the three lists, members that die before the base destructor
    // deletes the controls.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    grdMain = nullptr;
}

void TSpecScopeBrowseForm::PrepareData() {
    std::string error;
    if (!Cshare::GetProductSpecTypeList(cdsSpecType, error))
        throw TUserException(error, CaptionText());
    if (!Cshare::GetProductSpecList(cdsSpec, error)) throw TUserException(error, CaptionText());
    cdsSpec2.SetXMLData(cdsSpec.GetXMLData());
    LoadData();
}

void TSpecScopeBrowseForm::GetPrivileges() {
    SetPrivileges(*this, Constants::Priv_ViewSpecScp, Constants::Priv_ModifySpecScp,
                  RowEditing::InDetailWindow);
}

TDetailForm* TSpecScopeBrowseForm::CreateDetailForm() {
    return new TSpecScopeDetailForm(&TZoModuleApplication::Instance());
}

TQueryForm* TSpecScopeBrowseForm::CreateQueryForm() {
    return new TSpecScopeQueryForm(&TZoModuleApplication::Instance());
}

void TSpecScopeBrowseForm::LoadData() {
    // Raises before anything changes when the bean refuses.
    ReadList<ISpecScopeBean>(*this);
    cdsSpec2.SetFiltered(false);
}

bool TSpecScopeBrowseForm::SaveData(std::string& errorText) {
    // Only deletes are sent from the list; nothing the server assigns has to come back.
    return SaveMasterRows<ISpecScopeBean>(*this, errorText, MasterResult::Ignore);
}

void TSpecScopeBrowseForm::cdsMainBeforeScroll(TZoClientDataSet&) { cdsSpec2.SetFiltered(false); }

}  // namespace prodbase
