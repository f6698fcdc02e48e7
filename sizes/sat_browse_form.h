// Size assortment table list: numbered, typed tables of quantities per spec with their total.
// The grid is never edited in place: header and quantities are edited in the detail window.
// The reserved table 0 never shows.
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TSatBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TSatBrowseForm(QObject* owner = nullptr);
    ~TSatBrowseForm() override;

    // Types, query and sort items; the first fill is left to the posted load message.
    void PrepareData() override;
    void GetPrivileges() override;
    // Both owned by the list window.
    zo::TDetailForm* CreateDetailForm() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;

    zo::TZoClientDataSet cdsSatType;  // Class_SatType codes: SAT_TYPE_DESC and the type choice
};

}  // namespace prodbase
