/*
 * Fits the shared brand query dialog to persons: it names the edits that hold number and name, and
 * its picker asks for users under the session's unit.
 */
#include "controls/pb_ctrl_query_form.h"

#include "host/forms/pickers.h"
#include "resources/window_definitions.h"

namespace prodbase {

TPbCtrlQueryForm::TPbCtrlQueryForm(QObject* owner)
    : TBrandQueryForm(owner, resources::WindowDefinition("pb_ctrl_query"), brand_control::kPerson,
                      "edtPrsnlNum", "edtFullName") {}

bool TPbCtrlQueryForm::PickParty(zo::TZoClientDataSet& picked) {
    return zo::Cshare::SelectPersonnel(brand_control::SessionUnitId(),
                                       zo::Constants::PersonnelType_User, &picked);
}

}  // namespace prodbase
