// Unit-of-measure conversion: the list window. One ratio per ordered pair of units; the units
// are picked by their descriptions, the ratio is an exact decimal with 6 places.
#pragma once

#include "controls/uom_ct_query_form.h"
#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TUomCtBrowseForm : public zo::TListWindow<zo::IUomCtBean, TUomCtQueryForm> {
    Q_OBJECT
public:
    explicit TUomCtBrowseForm(QObject* owner);

    // Event handlers.
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);

    zo::TZoClientDataSet& cdsUom = OwnDataSet("cdsUom");  // Class_UOM: both description lookups

protected:
    void PrepareLists() override;
};

}  // namespace prodbase
