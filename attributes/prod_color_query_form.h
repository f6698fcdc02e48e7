// Product colors: the query dialog. A color code (exact, upper case) and a name (contains).
#pragma once

#include "host/forms/forms.h"

namespace prodbase {

class TProdColorQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TProdColorQueryForm(QObject* owner);
    ~TProdColorQueryForm() override;

    void BuildConditions() override;

    zo::TZoEdit* edtColorNum = nullptr;
    zo::TZoEdit* edtColorName = nullptr;
};

}  // namespace prodbase
