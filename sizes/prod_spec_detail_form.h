// Spec type detail: one spec type's header and the grid of its specs, read by the spec type id
// and saved together (header and spec deltas) in one call of the spec bean.
#pragma once

#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TProdSpecDetailForm : public zo::TDetailWindow<zo::IProdSpecBean> {
    Q_OBJECT
public:
    explicit TProdSpecDetailForm(QObject* owner = nullptr);

    // Event handlers (public so the window's behaviour can be driven directly).
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailSPEC_NUMSetText(zo::TZoField& field, const std::string& text);
};

}  // namespace prodbase
