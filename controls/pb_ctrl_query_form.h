// Personnel-brand control: the query dialog. Person number (starts with, upper case, or
// picked among the users with "…"), name (contains), brand (equal).
#pragma once

#include "host/forms/forms.h"

class QPushButton;

namespace prodbase {

class TPbCtrlQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TPbCtrlQueryForm(QObject* owner);
    ~TPbCtrlQueryForm() override;

    void PrepareData() override;
    void BuildConditions() override;

    void BitBtn1Click();

    zo::TZoEdit* edtPrsnlNum = nullptr;
    QPushButton* BitBtn1 = nullptr;
    zo::TZoEdit* edtFullName = nullptr;
    zo::TZoComboBox* cmbBrand = nullptr;
    zo::TZoClientDataSet cdsData;  // the brand list, later the person picked
};

}  // namespace prodbase
