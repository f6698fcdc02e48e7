#include "sizes/sat_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"
#include "sizes/sat_detail_form.h"
#include "sizes/sat_query_form.h"
#include "sizes/size_fields.h"

namespace prodbase {

using namespace zo;

TSatBrowseForm::TSatBrowseForm(QObject* owner) : TBrowseForm(owner) {
    DeclareSatFields(cdsMain, cdsSatType, SatTypeOrder::CodeFirst);
    cdsMain.KeyFields = "SAT_NAME";
    cdsMain.SetFilter(kSatUserTablesFilter);
    cdsMain.SetFiltered(true);
    LoadDefinition(resources::WindowDefinition("sat_browse"));
    ImportNumberField = "SAT_NUM";  // what 导入 matches rows on
}

TSatBrowseForm::~TSatBrowseForm() {
    // The grid's lookup reads cdsSatType, a member that dies before the base destructor.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    grdMain = nullptr;
}

void TSatBrowseForm::PrepareData() {
    using namespace Glibres;
    std::string error;
    if (!Cshare::GetCodeList(Constants::Class_SatType, cdsSatType, error))
        throw TUserException(error, CaptionText());
    if (!cdsMain.Active()) cdsMain.CreateDataSet();
    AddConditionItem(new TZoConditionItem("SAT_NUM", _FD_SAT__SAT_NUM, "S"));
    AddConditionItem(new TZoConditionItem("SAT_NAME", _FD_SAT__SAT_NAME, "S"));
    AddConditionItem(new TZoConditionItem("SAT_TYPE", _FD_SAT__SAT_TYPE, "S", &cdsSatType, "CODE",
                                          "DESCRIPTION"));
    AddConditionItem(new TZoConditionItem("TTL_QTY", _FD_SAT__TTL_QTY, "N"));
    AddSortItem(new TZoSortItem("SAT_NUM", _FD_SAT__SAT_NUM));
    AddSortItem(new TZoSortItem("SAT_NAME", _FD_SAT__SAT_NAME));
    AddSortItem(new TZoSortItem("SAT_TYPE", _FD_SAT__SAT_TYPE));
    AddSortItem(new TZoSortItem("TTL_QTY", _FD_SAT__TTL_QTY));
    // The base form loads the rows when the message arrives, after the window is up.
    PostMessage(ZM_LOADDATA, 0, 0);
}

void TSatBrowseForm::GetPrivileges() {
    TBrowseForm::GetPrivileges();
    SetPrivileges(*this, Constants::Priv_ViewSat, Constants::Priv_ModifySat);
}

TDetailForm* TSatBrowseForm::CreateDetailForm() { return new TSatDetailForm(this); }

TQueryForm* TSatBrowseForm::CreateQueryForm() { return new TSatQueryForm(this); }

void TSatBrowseForm::LoadData() { ReadList<ISatBean>(*this); }

bool TSatBrowseForm::SaveData(std::string& errorText) {
    return SaveMasterRows<ISatBean>(*this, errorText, MasterResult::Backfill);
}

}  // namespace prodbase
