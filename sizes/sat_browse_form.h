// Size assortment table list: numbered, typed tables of quantities per spec with their total.
// The grid is never edited in place: header and quantities are edited in the detail window.
// The reserved table 0 never shows.
#pragma once

#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

class TSatBrowseForm : public zo::TListWindow<zo::ISatBean> {
    Q_OBJECT
public:
    explicit TSatBrowseForm(QObject* owner = nullptr);

    // Both owned by the list window.
    zo::TDetailForm* CreateDetailForm() override;
    zo::TQueryForm* CreateQueryForm() override;

    // Class_SatType codes: SAT_TYPE_DESC and the type choice
    zo::TZoClientDataSet& cdsSatType = OwnDataSet("cdsSatType");

protected:
    void PrepareLists() override;
    std::vector<zo::QueryItemSource> QuerySources() override { return {{"SAT_TYPE", &cdsSatType}}; }
    // The base form loads the rows when the message arrives, after the window is up.
    void FirstLoad() override { PostMessage(zo::ZM_LOADDATA, 0, 0); }
};

}  // namespace prodbase
