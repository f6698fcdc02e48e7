/*
 * Collects the number, name and brand by which the organization and brand list is narrowed. The
 * controls come from the window definition, PrepareData fills the brand combo, and BuildConditions
 * turns the inputs into leaves on top of what the base form builds.
 */
#include "controls/ub_ctrl_query_form.h"

#include "controls/brand_control.h"
#include "controls/code_lists.h"
#include "host/contracts/constants.h"
#include "host/forms/pickers.h"
#include "host/forms/query_leaves.h"
#include "resources/window_definitions.h"

#include <QPushButton>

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

TUbCtrlQueryForm::TUbCtrlQueryForm(QObject* owner) : zo::TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("ub_ctrl_query"));
    edtUnitNum = FindControl<zo::TZoEdit>("edtUnitNum");
    BitBtn1 = FindControl<QPushButton>("BitBtn1");
    edtUnitName = FindControl<zo::TZoEdit>("edtUnitName");
    cmbBrand = FindControl<zo::TZoComboBox>("cmbBrand");
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Dispatch([this] { BitBtn1Click(); }); });
}

TUbCtrlQueryForm::~TUbCtrlQueryForm() = default;

void TUbCtrlQueryForm::PrepareData() {
    LoadCodeList(*this, zo::Constants::Class_Brand, cdsData);
    LoadCodeCombo(*cmbBrand, cdsData);
}

void TUbCtrlQueryForm::BuildConditions() {
    zo::TQueryForm::BuildConditions();
    // A number entry of "A1" matches "A100" but not "BA1", while a name entry matches at any
    // position.
    zo::AddEditLeaf(*this, *edtUnitNum, "UNIT_NUM", zo::kOpStartsWith);
    zo::AddEditLeaf(*this, *edtUnitName, "UNIT_NAME", zo::kOpContains);
    zo::AddComboLeaf(*this, *cmbBrand, "BRAND");
}

void TUbCtrlQueryForm::BitBtn1Click() {
    // The pick replaces the brands held in cdsData, and only its number goes into the edit. A
    // cancelled picker leaves the typed text alone.
    if (zo::Cshare::SelectUnit(brand_control::SessionUnitId(), QueryUnitTypes(), &cdsData))
        edtUnitNum->setText(QString::fromStdString(cdsData.FieldByName("UNIT_NUM").AsString()));
}

}  // namespace prodbase
