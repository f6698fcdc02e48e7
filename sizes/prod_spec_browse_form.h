// Spec type list: the maintenance window and selection dialog of spec types. A spec type and
// its specs are edited and saved together in the detail window; the list adds and deletes
// spec types but never edits a row in place.
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TProdSpecBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    // owner: the module application object (a QWidget owner converts as well).
    explicit TProdSpecBrowseForm(QObject* owner = nullptr);
    ~TProdSpecBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TDetailForm* CreateDetailForm() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;
};

}  // namespace prodbase
