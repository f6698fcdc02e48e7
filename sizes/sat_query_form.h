// Query dialog of the size assortment table list: a table name (contains) and a type.
#pragma once

#include "host/forms/forms.h"

namespace prodbase {

class TSatQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TSatQueryForm(QObject* owner = nullptr);
    ~TSatQueryForm() override;

    // The types for cmbSatType after an empty entry for every type; a failed read leaves the
    // empty entry alone.
    void PrepareData() override;
    // Inherited conditions first, then the name leaf, then the type leaf.
    void BuildConditions() override;

    zo::TZoClientDataSet cdsData;
};

}  // namespace prodbase
