// Product sorts: the query dialog. A sort code (exact, upper case) and a description (contains).
#pragma once

#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TProdSortQueryForm : public zo::TDeclaredQueryForm {
    Q_OBJECT
public:
    explicit TProdSortQueryForm(QObject* owner);

    zo::TZoEdit* edtProdSortNum = nullptr;
    zo::TZoEdit* edtDescription = nullptr;
};

}  // namespace prodbase
