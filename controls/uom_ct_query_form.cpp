/*
 * Builds the unit conversion query from two unit combos and a ratio edit. PrepareData fills the
 * combos from one loaded list, and BuildConditions turns the input into leaves of the condition
 * tree, raising instead if the ratio is not a number.
 */
#include "controls/uom_ct_query_form.h"

#include "controls/code_lists.h"
#include "host/contracts/constants.h"
#include "host/data/number.h"
#include "host/forms/query_leaves.h"
#include "host/session/sysinfo.h"
#include "resources/strings.h"
#include "resources/window_definitions.h"

#include <string>

namespace prodbase {

std::optional<zo::Decimal> RateFromText(std::string_view text) { return zo::ParseNumber(text); }

TUomCtQueryForm::TUomCtQueryForm(QObject* owner) : zo::TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("uom_ct_query"));
    cmbFromUom = FindControl<zo::TZoComboBox>("cmbFromUom");
    cmbToUom = FindControl<zo::TZoComboBox>("cmbToUom");
    edtCvRate = FindControl<zo::TZoEdit>("edtCvRate");
}

TUomCtQueryForm::~TUomCtQueryForm() = default;

void TUomCtQueryForm::PrepareData() {
    // Must come before both LoadChoices calls, which read this dataset; if it raises, neither
    // combo is filled.
    LoadCodeList(*this, zo::Constants::Class_UOM, cdsData);
    zo::LoadChoices(*cmbFromUom, cdsData);
    zo::LoadChoices(*cmbToUom, cdsData);
}

void TUomCtQueryForm::BuildConditions() {
    zo::TQueryForm::BuildConditions();
    // The ratio is checked first and as typed, blanks and all, so the message shows the text.
    const std::string rateText = edtCvRate->text().toStdString();
    // Stays empty when nothing was typed, which means no condition on the ratio; text that fails
    // to parse raises instead.
    std::optional<zo::Decimal> rate;
    if (!rateText.empty()) {
        rate = RateFromText(rateText);
        if (!rate) {
            FocusControl(edtCvRate);
            std::string message = resources::LoadStr(resources::kMsgNotAValidNumber);
            message.replace(message.find("%s"), 2, rateText);
            throw zo::TUserException(message, CaptionText());
        }
    }
    // Reached only with an empty or valid ratio, so a bad one raises before these leaves are
    // added.
    zo::AddComboLeaf(*this, *cmbFromUom, "FROM_UOM");
    zo::AddComboLeaf(*this, *cmbToUom, "TO_UOM");
    if (rate) {
        auto leaf = std::make_unique<zo::TZoConditionLeafNode>("CV_RATE", "N", zo::kOpEqual);
        // The parsed number is passed, not the text: typing 2.5 asks for CV_RATE equal to the
        // decimal 2.5.
        leaf->SetValue(1, zo::Value(*rate));
        ConditionTree.AddChild(ConditionTree.GetRoot(), std::move(leaf));
    }
}

}  // namespace prodbase
