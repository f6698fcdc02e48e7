// Personnel-brand control: the query dialog. Person number (starts with, upper case, or
// picked among the users with "…"), name (contains), brand (equal).
#pragma once

#include "controls/brand_control.h"

namespace prodbase {

class TPbCtrlQueryForm : public TBrandQueryForm {
    Q_OBJECT
public:
    explicit TPbCtrlQueryForm(QObject* owner);

protected:
    bool PickParty(zo::TZoClientDataSet& picked) override;
};

}  // namespace prodbase
