// Unit-of-measure conversion: the list window. One ratio per ordered pair of units; the units
// are picked by their descriptions, the ratio is an exact decimal with 6 places.
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TUomCtBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TUomCtBrowseForm(QObject* owner);
    ~TUomCtBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;

    // Event handlers.
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);

    zo::TZoClientDataSet cdsUom;  // Class_UOM: both description lookups
};

}  // namespace prodbase
