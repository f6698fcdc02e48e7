#include "controls/uom_ct_browse_form.h"

#include "controls/code_lists.h"
#include "controls/uom_ct_query_form.h"
#include "host/contracts/constants.h"
#include "host/forms/module_app.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/strings.h"
#include "resources/window_definitions.h"

namespace prodbase {

namespace {

// A unit's description, looked up in the unit list and not stored.
void AddUnitDescription(zo::TZoClientDataSet& rows, const char* name, const char* codeField,
                        std::string_view label, zo::TZoClientDataSet& units) {
    rows.AddLookupField(name, 50, units, codeField, "CODE", "DESCRIPTION").DisplayLabel =
        std::string(label);
}

}  // namespace

TUomCtBrowseForm::TUomCtBrowseForm(QObject* owner) : zo::TBrowseForm(owner) {
    using zo::Fields::UomCt;
    zo::DeclareField(cdsMain, UomCt, "FROM_UOM");
    AddUnitDescription(cdsMain, "FROM_UOM_DESC", "FROM_UOM", UomCt["FROM_UOM"].Label, cdsUom);
    zo::DeclareField(cdsMain, UomCt, "TO_UOM");
    AddUnitDescription(cdsMain, "TO_UOM_DESC", "TO_UOM", UomCt["TO_UOM"].Label, cdsUom);
    // An exact decimal from the cell to the server: 0.1 stays 0.100000.
    zo::DeclareField(cdsMain, UomCt, "CV_RATE");
    cdsMain.KeyFields = "FROM_UOM;TO_UOM";
    cdsMain.BeforePost = [this](zo::TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    RegisterDataSet("cdsUom", &cdsUom);

    LoadDefinition(resources::WindowDefinition("uom_ct_browse"));

    // No detail window: a double-click does nothing.
    grdMain->OnDblClick = nullptr;
}

TUomCtBrowseForm::~TUomCtBrowseForm() = default;

void TUomCtBrowseForm::PrepareData() {
    using namespace zo::Glibres;
    LoadCodeList(*this, zo::Constants::Class_UOM, cdsUom);
    AddConditionItem(new zo::TZoConditionItem("FROM_UOM", _FD_UOM_CT__FROM_UOM, "S"));
    AddConditionItem(new zo::TZoConditionItem("TO_UOM", _FD_UOM_CT__TO_UOM, "S"));
    AddConditionItem(new zo::TZoConditionItem("CV_RATE", _FD_UOM_CT__CV_RATE, "N"));
    AddSortItem(new zo::TZoSortItem("FROM_UOM", _FD_UOM_CT__FROM_UOM));
    AddSortItem(new zo::TZoSortItem("TO_UOM", _FD_UOM_CT__TO_UOM));
    AddSortItem(new zo::TZoSortItem("CV_RATE", _FD_UOM_CT__CV_RATE));
    cdsMain.CreateDataSet();
    LoadData();
}

void TUomCtBrowseForm::GetPrivileges() {
    zo::SetPrivileges(*this, zo::Constants::Priv_ViewUomCt, zo::Constants::Priv_ModifyUomCt);
}

zo::TQueryForm* TUomCtBrowseForm::CreateQueryForm() {
    return new TUomCtQueryForm(&zo::TZoModuleApplication::Instance());
}

void TUomCtBrowseForm::LoadData() { zo::ReadList<zo::IUomCtBean>(*this); }

bool TUomCtBrowseForm::SaveData(std::string& errorText) {
    return zo::SaveList<zo::IUomCtBean>(*this, errorText);
}

void TUomCtBrowseForm::cdsMainBeforePost(zo::TZoClientDataSet& ds) {
    using namespace zo::Glibres;
    zo::CheckRequired(*this, ds,
                      {{"FROM_UOM", _FD_UOM_CT__FROM_UOM, "FROM_UOM_DESC"},
                       {"TO_UOM", _FD_UOM_CT__TO_UOM, "TO_UOM_DESC"}});
    if (ds.FieldByName("FROM_UOM").AsString() == ds.FieldByName("TO_UOM").AsString()) {
        FocusField(ds, "TO_UOM_DESC");
        throw zo::TUserException(resources::LoadStr(resources::kMsgSameFromAndToUom),
                                 CaptionText());
    }
    // Compared as the exact decimal it is; an empty ratio counts as 0.
    zo::TZoField& rate = ds.FieldByName("CV_RATE");
    if (rate.IsNull() || rate.AsDecimal() <= zo::Decimal::FromInt(0)) {
        FocusField(ds, "CV_RATE");
        throw zo::TUserException(resources::LoadStr(resources::kMsgCvRateNotPositive),
                                 CaptionText());
    }
}

}  // namespace prodbase
