// Personnel-brand control: the list window. Each row pairs a person (users only) with a
// brand; the person is picked with the number cell's button or typed by number and looked up
// at once, the brand is picked by its description.
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TPbCtrlBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TPbCtrlBrowseForm(QObject* owner);
    ~TPbCtrlBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;
    // The value picker of the advanced query's PRSNL_NUM item: a person number, true
    // when one was picked. Other items: true, value untouched.
    virtual bool SelectEditValue(zo::TZoConditionItem& item, std::string& value);

    // Event handlers.
    void grdMainEditButtonClick();
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsMainPRSNL_NUMSetText(zo::TZoField& field, const std::string& text);
    void cdsMainPRSNL_NUMValidate(zo::TZoField& field);

    zo::TZoClientDataSet cdsBrand;  // Class_Brand: BRAND_DESC and the brand condition
    zo::TZoClientDataSet cdsData;   // what the person picker and lookup found
};

}  // namespace prodbase
