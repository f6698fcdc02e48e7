/*
 * Fits the shared brand control list to organizations. The picker and the lookup of a typed number
 * both pass the session's unit and one shared list of unit types, so a change to that list reaches
 * both ways of filling a row.
 */
#include "controls/ub_ctrl_browse_form.h"

#include "host/forms/pickers.h"
#include "host/session/cshare.h"
#include "resources/window_definitions.h"

namespace prodbase {

namespace {

using namespace zo::Constants;

// Organizations a row may name: the grid button, the typed number and the advanced query.
const std::string& RowUnitTypes() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid; the types are joined with semicolons.
    static const std::string types = std::string(UnitType_Agent) + ";" + UnitType_Vender;
    return types;
}

}  // namespace

TUbCtrlBrowseForm::TUbCtrlBrowseForm(QObject* owner)
    : TBrandControlForm(owner,
                        {resources::WindowDefinition("ub_ctrl_browse"), Priv_ViewUbCtrl,
                         Priv_ModifyUbCtrl, zo::RowEditing::InPlace, &zo::Fields::UbCtrl},
                        brand_control::kUnit) {}

bool TUbCtrlBrowseForm::PickParty(zo::TZoClientDataSet& picked) {
    return zo::Cshare::SelectUnit(brand_control::SessionUnitId(), RowUnitTypes(), &picked);
}

bool TUbCtrlBrowseForm::FindParty(const std::string& num, zo::TZoClientDataSet& found,
                                  std::string& error) {
    return zo::Cshare::GetUnit(brand_control::SessionUnitId(), Sys_UnknownID, num, RowUnitTypes(),
                               found, error);
}

}  // namespace prodbase
