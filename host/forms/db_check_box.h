// TZoDBCheckBox: the check box bound to a field.
#pragma once

#include "host/forms/field_link.h"

#include <QCheckBox>

namespace zo {

// Check box bound to a field: writes true/false (Boolean fields) or "1"/"0" (others).
class TZoDBCheckBox : public QCheckBox, public TZoDataControl {
    Q_OBJECT
public:
    explicit TZoDBCheckBox(QWidget* parent = nullptr);

private:
    void Refresh();
};

}  // namespace zo
