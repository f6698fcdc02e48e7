// Material and process types: the list window. Types are added, opened and deleted here and
// edited with their items in the detail window; the list has no query dialog.
#pragma once

#include "attributes/prod_mtt_detail_form.h"
#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TProdMttBrowseForm : public zo::TListWindow<zo::IProdMttBean, void, TProdMttDetailForm> {
    Q_OBJECT
public:
    explicit TProdMttBrowseForm(QObject* owner = nullptr);
};

}  // namespace prodbase
