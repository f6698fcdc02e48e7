/*
 * Collects the number, name and brand by which the person and brand list is narrowed. The
 * constructor binds the controls, PrepareData fills the brand combo, and BuildConditions adds one
 * leaf for each of the three inputs.
 */
#include "controls/pb_ctrl_query_form.h"

#include "controls/brand_control.h"
#include "controls/code_lists.h"
#include "host/contracts/constants.h"
#include "host/forms/pickers.h"
#include "host/forms/query_leaves.h"
#include "resources/window_definitions.h"

#include <QPushButton>

namespace prodbase {

TPbCtrlQueryForm::TPbCtrlQueryForm(QObject* owner) : zo::TQueryForm(owner) {
    // The definition is loaded first, because FindControl looks the controls up by name in the
    // loaded window.
    LoadDefinition(resources::WindowDefinition("pb_ctrl_query"));
    edtPrsnlNum = FindControl<zo::TZoEdit>("edtPrsnlNum");
    BitBtn1 = FindControl<QPushButton>("BitBtn1");
    edtFullName = FindControl<zo::TZoEdit>("edtFullName");
    cmbBrand = FindControl<zo::TZoComboBox>("cmbBrand");
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Dispatch([this] { BitBtn1Click(); }); });
}

TPbCtrlQueryForm::~TPbCtrlQueryForm() = default;

void TPbCtrlQueryForm::PrepareData() {
    LoadCodeList(*this, zo::Constants::Class_Brand, cdsData);
    LoadCodeCombo(*cmbBrand, cdsData);
}

void TPbCtrlQueryForm::BuildConditions() {
    zo::TQueryForm::BuildConditions();
    zo::AddEditLeaf(*this, *edtPrsnlNum, "PRSNL_NUM", zo::kOpStartsWith);
    zo::AddEditLeaf(*this, *edtFullName, "PRSNL_NAME", zo::kOpContains);
    zo::AddComboLeaf(*this, *cmbBrand, "BRAND");
}

// The picker writes into cdsData, which PrepareData had filled with brands, so the brand list can
// no longer be read from there after a pick.
void TPbCtrlQueryForm::BitBtn1Click() {
    if (zo::Cshare::SelectPersonnel(brand_control::SessionUnitId(),
                                    zo::Constants::PersonnelType_User, &cdsData))
        edtPrsnlNum->setText(QString::fromStdString(cdsData.FieldByName("PRSNL_NUM").AsString()));
}

}  // namespace prodbase
