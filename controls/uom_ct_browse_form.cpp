/*
 * Sets up the unit conversion list, edited in place, and checks each row before it is posted. One
 * unit list, filled by PrepareLists, feeds the description lookups of both sides. The row check
 * throws on the first rule broken, after moving the focus to the cell concerned.
 */
#include "controls/uom_ct_browse_form.h"

#include "controls/code_lists.h"
#include "host/contracts/constants.h"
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

TUomCtBrowseForm::TUomCtBrowseForm(QObject* owner)
    : TListWindow(owner,
                  {resources::WindowDefinition("uom_ct_browse"), zo::Constants::Priv_ViewUomCt,
                   zo::Constants::Priv_ModifyUomCt, zo::RowEditing::InPlace, &zo::Fields::UomCt}) {
    using zo::Fields::UomCt;
    // CV_RATE: an exact decimal from the cell to the server, 0.1 stays 0.100000.
    zo::DeclareFields(cdsMain, UomCt, {"UOM_CT_ID"});
    AddUnitDescription(cdsMain, "FROM_UOM_DESC", "FROM_UOM", UomCt["FROM_UOM"].Label, cdsUom);
    AddUnitDescription(cdsMain, "TO_UOM_DESC", "TO_UOM", UomCt["TO_UOM"].Label, cdsUom);
    // Direction is part of the key: a ratio from A to B and one from B to A are two different
    // rows.
    cdsMain.KeyFields = "FROM_UOM;TO_UOM";
    cdsMain.BeforePost = [this](zo::TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    LoadDeclaredDefinition();

    // No detail window: a double-click does nothing.
    grdMain->OnDblClick = nullptr;
}

void TUomCtBrowseForm::PrepareLists() { LoadCodeList(*this, zo::Constants::Class_UOM, cdsUom); }

void TUomCtBrowseForm::cdsMainBeforePost(zo::TZoClientDataSet& ds) {
    using namespace zo::Glibres;
    // The codes are what must be filled, but the description columns are named as well, since
    // those are the cells the user picks in.
    zo::CheckRequired(*this, ds,
                      {{"FROM_UOM", _FD_UOM_CT__FROM_UOM, "FROM_UOM_DESC"},
                       {"TO_UOM", _FD_UOM_CT__TO_UOM, "TO_UOM_DESC"}});
    // Follows the required check, so two empty codes count as missing rather than as equal. Codes
    // are compared, not descriptions.
    if (ds.FieldByName("FROM_UOM").AsString() == ds.FieldByName("TO_UOM").AsString()) {
        FocusField(ds, "TO_UOM_DESC");
        throw zo::TUserException(resources::LoadStr(resources::kMsgSameFromAndToUom),
                                 CaptionText());
    }
    // Compared as the exact decimal it is; an empty ratio counts as 0.
    zo::TZoField& rate = ds.FieldByName("CV_RATE");
    // Null is tested first, so only a filled cell is read as a decimal. Zero itself is refused: 0
    // and -2 raise, 0.000001 passes.
    if (rate.IsNull() || rate.AsDecimal() <= zo::Decimal::FromInt(0)) {
        FocusField(ds, "CV_RATE");
        throw zo::TUserException(resources::LoadStr(resources::kMsgCvRateNotPositive),
                                 CaptionText());
    }
}

}  // namespace prodbase
