#include "attributes/prod_mtt_browse_form.h"

#include "attributes/prod_mtt_detail_form.h"
#include "attributes/prod_mtt_fields.h"
#include "host/contracts/constants.h"
#include "host/forms/module_app.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"

namespace prodbase {

using namespace zo;

TProdMttBrowseForm::TProdMttBrowseForm(QObject* owner) : TBrowseForm(owner) {
    DeclareMttTypeFields(cdsMain);
    LoadDefinition(resources::WindowDefinition("prod_mtt_browse"));
}

TProdMttBrowseForm::~TProdMttBrowseForm() = default;

void TProdMttBrowseForm::PrepareData() {
    using namespace Glibres;
    AddConditionItem(new TZoConditionItem("MTT_TYPE_NUM", _FD_PROD_MTT__MTT_TYPE_NUM, "S"));
    AddConditionItem(new TZoConditionItem("MTT_TYPE_NAME", _FD_PROD_MTT__MTT_TYPE_NAME, "S"));
    AddSortItem(new TZoSortItem("MTT_TYPE_NUM", _FD_PROD_MTT__MTT_TYPE_NUM));
    AddSortItem(new TZoSortItem("MTT_TYPE_NAME", _FD_PROD_MTT__MTT_TYPE_NAME));
    cdsMain.CreateDataSet();
    LoadData();
}

void TProdMttBrowseForm::GetPrivileges() {
    // Rows are edited in the detail window only.
    SetPrivileges(*this, Constants::Priv_ViewProdMtt, Constants::Priv_ModifyProdMtt,
                  RowEditing::InDetailWindow);
}

int TProdMttBrowseForm::DetailRowCount() {
    TZoClientDataSet items;
    DeclareMttItemFields(items);
    ReadDetail<IProdMttBean>(*this, MasterId(&cdsMain, "MTT_TYPE_ID"), items);
    return items.RecordCount();
}

TDetailForm* TProdMttBrowseForm::CreateDetailForm() {
    return new TProdMttDetailForm(&TZoModuleApplication::Instance());
}

void TProdMttBrowseForm::LoadData() { ReadList<IProdMttBean>(*this); }

bool TProdMttBrowseForm::SaveData(std::string& errorText) {
    // The list saves only deletions; its detail delta is the bare empty text.
    return SaveMasterRows<IProdMttBean>(*this, errorText, MasterResult::Backfill,
                                        EmptyDetail::Unpacked);
}

}  // namespace prodbase
