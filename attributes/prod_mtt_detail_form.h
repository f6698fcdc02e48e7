// Material and process type detail: one type's header and the grid of its items, read by the
// type id (alone) or from the list's row, and saved together in one call of the type bean.
#pragma once

#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TProdMttDetailForm : public zo::TDetailWindow<zo::IProdMttBean> {
    Q_OBJECT
public:
    explicit TProdMttDetailForm(QObject* owner = nullptr);

    // Keys[0] is the type id.
    void LoadByKeys() override;

    // Event handlers (public so the window's behaviour can be driven directly).
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailMTT_NUMSetText(zo::TZoField& field, const std::string& text);
};

}  // namespace prodbase
