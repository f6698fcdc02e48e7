// Organization-brand control: the query dialog. Organization number (starts with, upper case,
// or picked among all five organization types with "…"), name (contains), brand (equal).
#pragma once

#include "host/forms/forms.h"

class QPushButton;

namespace prodbase {

class TUbCtrlQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TUbCtrlQueryForm(QObject* owner);
    ~TUbCtrlQueryForm() override;

    void PrepareData() override;
    void BuildConditions() override;

    void BitBtn1Click();

    zo::TZoEdit* edtUnitNum = nullptr;
    QPushButton* BitBtn1 = nullptr;
    zo::TZoEdit* edtUnitName = nullptr;
    zo::TZoComboBox* cmbBrand = nullptr;
    zo::TZoClientDataSet cdsData;  // the brand list, later the organization picked
};

}  // namespace prodbase
