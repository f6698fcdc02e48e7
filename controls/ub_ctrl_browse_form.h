// Organization-brand control: the list window. Each row pairs an organization (agents and
// venders only) with a brand; the organization is picked with the number cell's button or
// typed by its number and looked up at once, the brand is picked by its description.
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TUbCtrlBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TUbCtrlBrowseForm(QObject* owner);
    ~TUbCtrlBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;
    // The value picker of the advanced query's UNIT_NUM item: an organization number, true
    // when one was picked. Other items: true, value untouched.
    virtual bool SelectEditValue(zo::TZoConditionItem& item, std::string& value);

    // Event handlers.
    void grdMainEditButtonClick();
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsMainUNIT_NUMSetText(zo::TZoField& field, const std::string& text);
    void cdsMainUNIT_NUMValidate(zo::TZoField& field);

    zo::TZoClientDataSet cdsBrand;  // Class_Brand: BRAND_DESC and the brand condition
    zo::TZoClientDataSet cdsData;   // what the organization picker and lookup found
};

}  // namespace prodbase
