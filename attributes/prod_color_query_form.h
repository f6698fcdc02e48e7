// Product colors: the query dialog. A color code (exact, upper case) and a name (contains).
#pragma once

#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TProdColorQueryForm : public zo::TDeclaredQueryForm {
    Q_OBJECT
public:
    explicit TProdColorQueryForm(QObject* owner);

    zo::TZoEdit* edtColorNum = nullptr;
    zo::TZoEdit* edtColorName = nullptr;
};

}  // namespace prodbase
