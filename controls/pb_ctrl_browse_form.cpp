/*
 * Fits the shared brand control list to persons: it supplies the window definition, the view and
 * modify privileges and the two ways to get a person. Picking and typing both pass the session's
 * unit and the user personnel type, so the two are held to the same choice.
 */
#include "controls/pb_ctrl_browse_form.h"

#include "host/forms/pickers.h"
#include "host/session/cshare.h"
#include "resources/window_definitions.h"

namespace prodbase {

namespace {

using namespace zo::Constants;

}  // namespace

TPbCtrlBrowseForm::TPbCtrlBrowseForm(QObject* owner)
    : TBrandControlForm(owner,
                        {resources::WindowDefinition("pb_ctrl_browse"), Priv_ViewPbCtrl,
                         Priv_ModifyPbCtrl, zo::RowEditing::InPlace, &zo::Fields::PbCtrl},
                        brand_control::kPerson) {}

bool TPbCtrlBrowseForm::PickParty(zo::TZoClientDataSet& picked) {
    return zo::Cshare::SelectPersonnel(brand_control::SessionUnitId(), PersonnelType_User, &picked);
}

bool TPbCtrlBrowseForm::FindParty(const std::string& num, zo::TZoClientDataSet& found,
                                  std::string& error) {
    // The id is passed as unknown, which leaves the typed number to identify the person.
    return zo::Cshare::GetPersonnel(brand_control::SessionUnitId(), Sys_UnknownID, num,
                                    PersonnelType_User, found, error);
}

}  // namespace prodbase
