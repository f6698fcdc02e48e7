// Personnel-brand control: the list window. Each row pairs a person (users only) with a
// brand; the person is picked with the number cell's button or typed by number and looked up
// at once, the brand is picked by its description.
#pragma once

#include "controls/brand_control.h"
#include "controls/pb_ctrl_query_form.h"
#include "host/contracts/beans.h"

namespace prodbase {

class TPbCtrlBrowseForm : public TBrandControlForm<zo::IPbCtrlBean, TPbCtrlQueryForm> {
    Q_OBJECT
public:
    explicit TPbCtrlBrowseForm(QObject* owner);

protected:
    bool PickParty(zo::TZoClientDataSet& picked) override;
    bool FindParty(const std::string& num, zo::TZoClientDataSet& found,
                   std::string& error) override;
};

}  // namespace prodbase
