#include "controls/pb_ctrl_browse_form.h"

#include "controls/brand_control.h"
#include "controls/code_lists.h"
#include "controls/pb_ctrl_query_form.h"
#include "host/contracts/constants.h"
#include "host/forms/module_app.h"
#include "host/forms/pickers.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"

namespace prodbase {

namespace {

using zo::Constants::PersonnelType_User;

// The person pickers and lookups call the name FULL_NAME; the row keeps it as PRSNL_NAME.
const brand_control::Party kPerson{"PRSNL_ID", "PRSNL_NUM", "PRSNL_NAME", &zo::Fields::PbCtrl,
                                   "FULL_NAME"};

}  // namespace

TPbCtrlBrowseForm::TPbCtrlBrowseForm(QObject* owner) : zo::TBrowseForm(owner) {
    brand_control::DeclareRow(cdsMain, kPerson, cdsBrand);
    zo::TZoField& num = cdsMain.FieldByName("PRSNL_NUM");
    num.OnSetText = [this](zo::TZoField& f, const std::string& t) {
        cdsMainPRSNL_NUMSetText(f, t);
    };
    num.OnValidate = [this](zo::TZoField& f) { cdsMainPRSNL_NUMValidate(f); };
    cdsMain.BeforePost = [this](zo::TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    RegisterDataSet("cdsBrand", &cdsBrand);

    LoadDefinition(resources::WindowDefinition("pb_ctrl_browse"));
    ImportNumberField = "PRSNL_NUM;BRAND";  // what 导入 matches rows on

    // No detail window: a double-click does nothing.
    grdMain->OnDblClick = nullptr;
    grdMain->OnEditButtonClick = [this] { grdMainEditButtonClick(); };
}

TPbCtrlBrowseForm::~TPbCtrlBrowseForm() = default;

void TPbCtrlBrowseForm::PrepareData() {
    using namespace zo::Glibres;
    LoadCodeList(*this, zo::Constants::Class_Brand, cdsBrand);
    AddConditionItem(
        new zo::TZoConditionItem("PRSNL_NUM", _FD_SYS_PRSNL__PRSNL_NUM, "S",
                                 [this](zo::TZoConditionItem& item, std::string& value) {
                                     return SelectEditValue(item, value);
                                 }));
    AddConditionItem(new zo::TZoConditionItem("PRSNL_NAME", _FD_SYS_PRSNL__FULL_NAME, "S"));
    AddConditionItem(new zo::TZoConditionItem("BRAND", _FD_PROD_CLS__BRAND, "S", &cdsBrand, "CODE",
                                              "DESCRIPTION"));
    AddSortItem(new zo::TZoSortItem("PRSNL_NUM", _FD_SYS_PRSNL__PRSNL_NUM));
    AddSortItem(new zo::TZoSortItem("PRSNL_NAME", _FD_SYS_PRSNL__FULL_NAME));
    AddSortItem(new zo::TZoSortItem("BRAND", _FD_PROD_CLS__BRAND));
    cdsMain.CreateDataSet();
    LoadData();
}

void TPbCtrlBrowseForm::GetPrivileges() {
    zo::SetPrivileges(*this, zo::Constants::Priv_ViewPbCtrl, zo::Constants::Priv_ModifyPbCtrl);
}

zo::TQueryForm* TPbCtrlBrowseForm::CreateQueryForm() {
    return new TPbCtrlQueryForm(&zo::TZoModuleApplication::Instance());
}

void TPbCtrlBrowseForm::LoadData() { zo::ReadList<zo::IPbCtrlBean>(*this); }

bool TPbCtrlBrowseForm::SaveData(std::string& errorText) {
    return zo::SaveList<zo::IPbCtrlBean>(*this, errorText);
}

bool TPbCtrlBrowseForm::SelectEditValue(zo::TZoConditionItem& item, std::string& value) {
    if (item.FieldName() != "PRSNL_NUM") return true;
    const bool picked =
        zo::Cshare::SelectPersonnel(brand_control::SessionUnitId(), PersonnelType_User, &cdsData);
    if (picked) value = cdsData.FieldByName("PRSNL_NUM").AsString();
    return picked;
}

void TPbCtrlBrowseForm::grdMainEditButtonClick() {
    zo::TZoField* field = grdMain->SelectedField();
    if (!field || field->FieldName() != "PRSNL_NUM") return;
    if (!zo::Cshare::SelectPersonnel(brand_control::SessionUnitId(), PersonnelType_User, &cdsData))
        return;
    brand_control::WritePicked(*this, *dtsMain.DataSet(), cdsData, kPerson);
}

void TPbCtrlBrowseForm::cdsMainBeforePost(zo::TZoClientDataSet& ds) {
    using namespace zo::Glibres;
    zo::CheckRequired(
        *this, ds,
        {{"PRSNL_NUM", _FD_SYS_PRSNL__PRSNL_NUM}, {"BRAND", _FD_PROD_CLS__BRAND, "BRAND_DESC"}});
}

void TPbCtrlBrowseForm::cdsMainPRSNL_NUMSetText(zo::TZoField& field, const std::string& text) {
    if (InternalUpdate) return;
    zo::SetTextUpperAscii(field, text);
}

void TPbCtrlBrowseForm::cdsMainPRSNL_NUMValidate(zo::TZoField& field) {
    if (InternalUpdate) return;
    zo::TZoClientDataSet& rows = field.DataSet();
    const std::string num = field.AsString();
    if (num.empty()) return brand_control::ClearParty(rows, kPerson);
    std::string error;
    if (!zo::Cshare::GetPersonnel(brand_control::SessionUnitId(), zo::Constants::Sys_UnknownID, num,
                                  PersonnelType_User, cdsData, error))
        throw zo::TUserException(error, CaptionText());
    brand_control::WriteFound(rows, cdsData, kPerson);
}

}  // namespace prodbase
