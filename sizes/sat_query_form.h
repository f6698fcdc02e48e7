// Query dialog of the size assortment table list: a table name (contains) and a type.
#pragma once

#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TSatQueryForm : public zo::TDeclaredQueryForm {
    Q_OBJECT
public:
    explicit TSatQueryForm(QObject* owner = nullptr);

    // The types for cmbSatType after an empty entry for every type; a failed read leaves the
    // empty entry alone.
    void PrepareData() override;

    zo::TZoClientDataSet cdsData;
};

}  // namespace prodbase
