// Query dialog of the spec type list: a spec type number (exact) and a name (contains).
#pragma once

#include "host/forms/forms.h"

namespace prodbase {

class TProdSpecQueryForm : public zo::TQueryForm {
    Q_OBJECT
public:
    explicit TProdSpecQueryForm(QObject* owner = nullptr);
    ~TProdSpecQueryForm() override;

    // Inherited conditions first, then the number leaf, then the name leaf.
    void BuildConditions() override;
};

}  // namespace prodbase
