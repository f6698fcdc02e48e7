#include "controls/ub_ctrl_browse_form.h"

#include "controls/brand_control.h"
#include "controls/code_lists.h"
#include "controls/ub_ctrl_query_form.h"
#include "host/contracts/constants.h"
#include "host/forms/module_app.h"
#include "host/forms/pickers.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"

namespace prodbase {

namespace {

using zo::Constants::UnitType_Agent;
using zo::Constants::UnitType_Vender;

const brand_control::Party kUnit{"UNIT_ID", "UNIT_NUM", "UNIT_NAME", &zo::Fields::UbCtrl,
                                 "UNIT_NAME"};

// Organizations a row may name: the grid button, the typed number and the advanced query.
const std::string& RowUnitTypes() {
    static const std::string types = std::string(UnitType_Agent) + ";" + UnitType_Vender;
    return types;
}

}  // namespace

TUbCtrlBrowseForm::TUbCtrlBrowseForm(QObject* owner) : zo::TBrowseForm(owner) {
    brand_control::DeclareRow(cdsMain, kUnit, cdsBrand);
    zo::TZoField& num = cdsMain.FieldByName("UNIT_NUM");
    num.OnSetText = [this](zo::TZoField& f, const std::string& t) { cdsMainUNIT_NUMSetText(f, t); };
    num.OnValidate = [this](zo::TZoField& f) { cdsMainUNIT_NUMValidate(f); };
    cdsMain.BeforePost = [this](zo::TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    RegisterDataSet("cdsBrand", &cdsBrand);

    LoadDefinition(resources::WindowDefinition("ub_ctrl_browse"));
    ImportNumberField = "UNIT_NUM;BRAND";  // what 导入 matches rows on

    // No detail window: a double-click does nothing.
    grdMain->OnDblClick = nullptr;
    grdMain->OnEditButtonClick = [this] { grdMainEditButtonClick(); };
}

TUbCtrlBrowseForm::~TUbCtrlBrowseForm() = default;

void TUbCtrlBrowseForm::PrepareData() {
    using namespace zo::Glibres;
    LoadCodeList(*this, zo::Constants::Class_Brand, cdsBrand);
    AddConditionItem(
        new zo::TZoConditionItem("UNIT_NUM", _FD_SYS_UNIT__UNIT_NUM, "S",
                                 [this](zo::TZoConditionItem& item, std::string& value) {
                                     return SelectEditValue(item, value);
                                 }));
    AddConditionItem(new zo::TZoConditionItem("UNIT_NAME", _FD_SYS_UNIT__UNIT_NAME, "S"));
    AddConditionItem(new zo::TZoConditionItem("BRAND", _FD_PROD_CLS__BRAND, "S", &cdsBrand, "CODE",
                                              "DESCRIPTION"));
    AddSortItem(new zo::TZoSortItem("UNIT_NUM", _FD_SYS_UNIT__UNIT_NUM));
    AddSortItem(new zo::TZoSortItem("UNIT_NAME", _FD_SYS_UNIT__UNIT_NAME));
    AddSortItem(new zo::TZoSortItem("BRAND", _FD_PROD_CLS__BRAND));
    cdsMain.CreateDataSet();
    LoadData();
}

void TUbCtrlBrowseForm::GetPrivileges() {
    zo::SetPrivileges(*this, zo::Constants::Priv_ViewUbCtrl, zo::Constants::Priv_ModifyUbCtrl);
}

zo::TQueryForm* TUbCtrlBrowseForm::CreateQueryForm() {
    return new TUbCtrlQueryForm(&zo::TZoModuleApplication::Instance());
}

void TUbCtrlBrowseForm::LoadData() { zo::ReadList<zo::IUbCtrlBean>(*this); }

bool TUbCtrlBrowseForm::SaveData(std::string& errorText) {
    return zo::SaveList<zo::IUbCtrlBean>(*this, errorText);
}

bool TUbCtrlBrowseForm::SelectEditValue(zo::TZoConditionItem& item, std::string& value) {
    if (item.FieldName() != "UNIT_NUM") return true;
    const bool picked =
        zo::Cshare::SelectUnit(brand_control::SessionUnitId(), RowUnitTypes(), &cdsData);
    if (picked) value = cdsData.FieldByName("UNIT_NUM").AsString();
    return picked;
}

void TUbCtrlBrowseForm::grdMainEditButtonClick() {
    zo::TZoField* field = grdMain->SelectedField();
    if (!field || field->FieldName() != "UNIT_NUM") return;
    if (!zo::Cshare::SelectUnit(brand_control::SessionUnitId(), RowUnitTypes(), &cdsData)) return;
    brand_control::WritePicked(*this, *dtsMain.DataSet(), cdsData, kUnit);
}

void TUbCtrlBrowseForm::cdsMainBeforePost(zo::TZoClientDataSet& ds) {
    using namespace zo::Glibres;
    // No check on UNIT_ID: a number that passed its lookup brought its id along.
    zo::CheckRequired(
        *this, ds,
        {{"UNIT_NUM", _FD_SYS_UNIT__UNIT_NUM}, {"BRAND", _FD_PROD_CLS__BRAND, "BRAND_DESC"}});
}

void TUbCtrlBrowseForm::cdsMainUNIT_NUMSetText(zo::TZoField& field, const std::string& text) {
    if (InternalUpdate) return;
    zo::SetTextUpperAscii(field, text);
}

void TUbCtrlBrowseForm::cdsMainUNIT_NUMValidate(zo::TZoField& field) {
    if (InternalUpdate) return;
    zo::TZoClientDataSet& rows = field.DataSet();
    const std::string num = field.AsString();
    if (num.empty()) return brand_control::ClearParty(rows, kUnit);
    std::string error;
    if (!zo::Cshare::GetUnit(brand_control::SessionUnitId(), zo::Constants::Sys_UnknownID, num,
                             RowUnitTypes(), cdsData, error))
        throw zo::TUserException(error, CaptionText());
    brand_control::WriteFound(rows, cdsData, kUnit);
}

}  // namespace prodbase
