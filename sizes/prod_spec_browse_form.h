// Spec type list: the maintenance window and selection dialog of spec types. Rows are edited and
// saved with their specs in the detail window; the list itself adds and deletes spec types.
#pragma once

#include "host/forms/forms.h"

#include <string>

class QWidget;

namespace prodbase {

class TProdSpecBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TProdSpecBrowseForm(QWidget* owner);
    ~TProdSpecBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TDetailForm* CreateDetailForm() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;
};

}  // namespace prodbase
