// Product sorts: the list window and selection dialog. A grid of sorts edited in place; the
// optional product property is picked by its description from the host's property codes.
#pragma once

#include "attributes/prod_sort_query_form.h"
#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TProdSortBrowseForm : public zo::TListWindow<zo::IProdSortBean, TProdSortQueryForm> {
    Q_OBJECT
public:
    explicit TProdSortBrowseForm(QObject* owner);

    // Event handlers.
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);

    // The property codes (CODE, DESCRIPTION), an empty entry first so a sort can have none.
    // Serves the PROD_PROP_DESC lookup column and the advanced query's property field.
    zo::TZoClientDataSet& cdsProp = OwnDataSet("cdsProp");

protected:
    void PrepareLists() override;
    std::vector<zo::QueryItemSource> QuerySources() override { return {{"PROD_PROP", &cdsProp}}; }
};

}  // namespace prodbase
