// Query dialog of the spec scope list: a scope name (exact) and a spec type.
#pragma once

#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TSpecScopeQueryForm : public zo::TDeclaredQueryForm {
    Q_OBJECT
public:
    explicit TSpecScopeQueryForm(QObject* owner = nullptr);

    // The spec types for cmbSpecType, after an empty entry standing for every type.
    void PrepareData() override;

    zo::TZoClientDataSet cdsData;
};

}  // namespace prodbase
