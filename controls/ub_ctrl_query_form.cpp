#include "controls/ub_ctrl_query_form.h"

#include "host/forms/pickers.h"
#include "resources/window_definitions.h"

namespace prodbase {

namespace {

// The query may look for pairs of any organization a row could ever have named.
const std::string& QueryUnitTypes() {
    using namespace zo::Constants;
    // Five types joined by semicolons, built on the first call and then reused. That is three more
    // than the list window accepts for a row.
    static const std::string types = std::string(UnitType_Agent) + ";" + UnitType_Vender + ";" +
                                     UnitType_Shop + ";" + UnitType_Warehouse + ";" +
                                     UnitType_Manufacturer;
    return types;
}

}  // namespace

TUbCtrlQueryForm::TUbCtrlQueryForm(QObject* owner)
    : TBrandQueryForm(owner, resources::WindowDefinition("ub_ctrl_query"), brand_control::kUnit,
                      "edtUnitNum", "edtUnitName") {}

bool TUbCtrlQueryForm::PickParty(zo::TZoClientDataSet& picked) {
    return zo::Cshare::SelectUnit(brand_control::SessionUnitId(), QueryUnitTypes(), &picked);
}

}  // namespace prodbase
