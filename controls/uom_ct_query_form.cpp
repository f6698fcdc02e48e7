/*
 * Turns the units picked and the ratio typed in the query dialog into search conditions.
 * PrepareData loads one unit list and fills both combos from it. BuildConditions later reads the
 * controls and passes the ratio text to RateFromText, which works in integers and powers of ten,
 * so no binary rounding enters the comparison. An unreadable ratio ends the build with an
 * exception before this form adds its leaves.
 */
#include "controls/uom_ct_query_form.h"

#include "controls/code_lists.h"
#include "host/contracts/constants.h"
#include "host/forms/query_leaves.h"
#include "host/session/sysinfo.h"
#include "resources/strings.h"
#include "resources/window_definitions.h"

#include <charconv>
#include <string>

namespace prodbase {

std::optional<zo::Decimal> RateFromText(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string_view mantissa = text;
    int exponent = 0;
    if (const auto e = text.find_first_of("Ee"); e != std::string_view::npos) {
        mantissa = text.substr(0, e);
        std::string_view exp = text.substr(e + 1);
        if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
        // Parsing has to stop exactly at the end of the text, so "1E3x" is refused rather than
        // read as 1E3.
        const auto [end, ec] = std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
        if (exp.empty() || ec != std::errc() || end != exp.data() + exp.size()) return std::nullopt;
        if (exponent < -18 || exponent > 18) return std::nullopt;
    }
    try {
        const zo::Decimal d = zo::Decimal::Parse(mantissa);
        // The exponent only shifts the scale: "1E-3" has scale 0 - (-3) = 3, giving mantissa 1
        // with three decimals, 0.001.
        const int scale = d.Scale() - exponent;
        if (scale > 18) return std::nullopt;
        if (scale >= 0) return zo::Decimal(d.Mantissa(), scale);
        // 25E2: the digits move left of the point.
        __int128 m = d.Mantissa();
        for (int i = scale; i < 0; ++i) {
            m *= 10;
            // Checked after each step, so the 128-bit product can't overflow and the narrowing
            // below loses nothing.
            if (m > INT64_MAX || m < INT64_MIN) return std::nullopt;
        }
        return zo::Decimal(std::int64_t(m), 0);
    } catch (const zo::EZoDataError&) {
        return std::nullopt;
    }
}

TUomCtQueryForm::TUomCtQueryForm(QObject* owner) : zo::TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("uom_ct_query"));
    cmbFromUom = FindControl<zo::TZoComboBox>("cmbFromUom");
    cmbToUom = FindControl<zo::TZoComboBox>("cmbToUom");
    edtCvRate = FindControl<zo::TZoEdit>("edtCvRate");
}

TUomCtQueryForm::~TUomCtQueryForm() = default;

void TUomCtQueryForm::PrepareData() {
    // The list must be loaded before the combos are filled from it.
    LoadCodeList(*this, zo::Constants::Class_UOM, cdsData);
    LoadCodeCombo(*cmbFromUom, cdsData);
    LoadCodeCombo(*cmbToUom, cdsData);
}

void TUomCtQueryForm::BuildConditions() {
    zo::TQueryForm::BuildConditions();
    // The ratio is checked first and as typed, blanks and all, so the message shows the text.
    const std::string rateText = edtCvRate->text().toStdString();
    std::optional<zo::Decimal> rate;
    if (!rateText.empty()) {
        rate = RateFromText(rateText);
        if (!rate) {
            FocusControl(edtCvRate);
            std::string message = resources::LoadStr(resources::kMsgNotAValidNumber);
            // The message text must contain "%s"; otherwise replace throws std::out_of_range.
            message.replace(message.find("%s"), 2, rateText);
            throw zo::TUserException(message, CaptionText());
        }
    }
    zo::AddComboLeaf(*this, *cmbFromUom, "FROM_UOM");
    zo::AddComboLeaf(*this, *cmbToUom, "TO_UOM");
    // Tests for presence, not value, so a typed 0 still adds a condition.
    if (rate) {
        auto leaf = std::make_unique<zo::TZoConditionLeafNode>("CV_RATE", "N", zo::kOpEqual);
        leaf->SetValue(1, zo::Value(*rate));
        ConditionTree.AddChild(ConditionTree.GetRoot(), std::move(leaf));
    }
}

}  // namespace prodbase
