// Organization-brand control: the list window. Each row pairs an organization (agents and
// venders only) with a brand; the organization is picked with the number cell's button or
// typed by its number and looked up at once, the brand is picked by its description.
#pragma once

#include "controls/brand_control.h"
#include "controls/ub_ctrl_query_form.h"
#include "host/contracts/beans.h"

namespace prodbase {

class TUbCtrlBrowseForm : public TBrandControlForm<zo::IUbCtrlBean, TUbCtrlQueryForm> {
    Q_OBJECT
public:
    explicit TUbCtrlBrowseForm(QObject* owner);

protected:
    bool PickParty(zo::TZoClientDataSet& picked) override;
    bool FindParty(const std::string& num, zo::TZoClientDataSet& found,
                   std::string& error) override;
};

}  // namespace prodbase
