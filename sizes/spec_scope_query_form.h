// Query dialog of the spec scope list: a scope name (exact) and a spec type.
#pragma once

#include "host/forms/forms.h"

namespace prodbase {

class TSpecScopeQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TSpecScopeQueryForm(QObject* owner = nullptr);
    ~TSpecScopeQueryForm() override;

    // The spec types for cmbSpecType, after an empty entry standing for every type.
    void PrepareData() override;
    // Inherited conditions first, then the name leaf, then the spec type leaf.
    void BuildConditions() override;

    zo::TZoClientDataSet cdsData;
};

}  // namespace prodbase
