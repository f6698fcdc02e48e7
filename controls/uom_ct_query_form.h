// Unit-of-measure conversion: the query dialog. Source and target unit (equal, from the unit
// list) and the ratio (equal, as the exact number typed).
#pragma once

#include "host/data/value.h"
#include "host/forms/forms.h"

#include <optional>
#include <string_view>

namespace prodbase {

// The number a ratio text stands for, exactly: an optional sign, digits with at most one
// point, an optional exponent ("2.5", "-3", ".5", "1E-3"), blanks around it allowed. nullopt
// for anything else, blanks alone included.
std::optional<zo::Decimal> RateFromText(std::string_view text);

class TUomCtQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TUomCtQueryForm(QObject* owner);
    ~TUomCtQueryForm() override;

    void PrepareData() override;
    void BuildConditions() override;

    zo::TZoComboBox* cmbFromUom = nullptr;
    zo::TZoComboBox* cmbToUom = nullptr;
    zo::TZoEdit* edtCvRate = nullptr;
    zo::TZoClientDataSet cdsData;  // the unit list of both combos
};

}  // namespace prodbase
