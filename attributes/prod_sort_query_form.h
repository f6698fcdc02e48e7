// Product sorts: the query dialog. A sort code (exact, upper case) and a description (contains).
#pragma once

#include "host/forms/forms.h"

namespace prodbase {

class TProdSortQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TProdSortQueryForm(QObject* owner);
    ~TProdSortQueryForm() override;

    // Inherited conditions first, then the code leaf, then the description leaf.
    void BuildConditions() override;

    zo::TZoEdit* edtProdSortNum = nullptr;
    zo::TZoEdit* edtDescription = nullptr;
};

}  // namespace prodbase
