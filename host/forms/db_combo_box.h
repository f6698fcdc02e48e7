// TZoDBComboBox: the code combo bound to a field.
#pragma once

#include "host/forms/combo_box.h"
#include "host/forms/field_link.h"

namespace zo {

// Code combo bound to a field: the chosen entry's code is written into the field.
class TZoDBComboBox : public TZoComboBox, public TZoDataControl {
    Q_OBJECT
public:
    explicit TZoDBComboBox(QWidget* parent = nullptr);

private:
    void Refresh();
};

}  // namespace zo
