// Query dialog of the spec type list: a spec type number (exact) and a name (contains).
#pragma once

#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TProdSpecQueryForm : public zo::TDeclaredQueryForm {
    Q_OBJECT
public:
    explicit TProdSpecQueryForm(QObject* owner = nullptr);
};

}  // namespace prodbase
