// Material and process types: the list window. Types are added, opened and deleted here and
// edited with their items in the detail window; the list has no query dialog.
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TProdMttBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TProdMttBrowseForm(QObject* owner = nullptr);
    ~TProdMttBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TDetailForm* CreateDetailForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;
    // A type's items go with it when it is deleted: the question says how many.
    int DetailRowCount() override;
};

}  // namespace prodbase
