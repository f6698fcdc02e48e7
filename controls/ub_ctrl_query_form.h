// Organization-brand control: the query dialog. Organization number (starts with, upper case,
// or picked among all five organization types with "…"), name (contains), brand (equal).
#pragma once

#include "controls/brand_control.h"

namespace prodbase {

class TUbCtrlQueryForm : public TBrandQueryForm {
    Q_OBJECT
public:
    explicit TUbCtrlQueryForm(QObject* owner);

protected:
    bool PickParty(zo::TZoClientDataSet& picked) override;
};

}  // namespace prodbase
