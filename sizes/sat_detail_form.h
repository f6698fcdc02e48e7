// Size assortment table detail: a table's number, name, type and remarks, and its quantity per
// spec. The spec types on the left choose which lines show on the right; a line gets the spec
// type it was entered under. After a save the total shows what the server stored.
#pragma once

#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TSatDetailForm : public zo::TDetailWindow<zo::ISatBean> {
    Q_OBJECT
public:
    explicit TSatDetailForm(QObject* owner = nullptr);

    void PrepareData() override;
    void LoadDetail() override;

    zo::TZoClientDataSet& cdsSpecType = OwnDataSet("cdsSpecType");
    zo::TZoDataSource& dtsSpecType = OwnDataSource("dtsSpecType", cdsSpecType);
    // The specs of the spec type current in cdsSpecType.
    zo::TZoClientDataSet& cdsSpec = OwnDataSet("cdsSpec");
    // Loaded only when the window works on its own cdsMain.
    zo::TZoClientDataSet& cdsSatType = OwnDataSet("cdsSatType");
    zo::TZoDBGrid* grdSpecType = nullptr;

    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsSpecTypeBeforeScroll(zo::TZoClientDataSet& dataSet);
    void cdsSpecTypeAfterScroll(zo::TZoClientDataSet& dataSet);

protected:
    // The quantities of every spec type, one table each, not only the lines of the type shown.
    void PreparePrint(zo::TZoReport& report) override;
};

}  // namespace prodbase
