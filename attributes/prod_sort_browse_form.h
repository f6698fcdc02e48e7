// Product sorts: the list window and selection dialog. A grid of sorts edited in place; the
// optional product property is picked by its description from the host's property codes.
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TProdSortBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TProdSortBrowseForm(QObject* owner);
    ~TProdSortBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;

    // Event handlers.
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);

    // The property codes (CODE, DESCRIPTION), an empty entry first so a sort can have none.
    // Serves the PROD_PROP_DESC lookup column and the advanced query's property field.
    zo::TZoClientDataSet cdsProp;
};

}  // namespace prodbase
