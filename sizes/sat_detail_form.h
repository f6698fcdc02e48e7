// Size assortment table detail: a table's number, name, type and remarks, and its quantity per
// spec. The spec types on the left choose which lines show on the right; a line gets the spec
// type it was entered under. After a save the total shows what the server stored.
#pragma once

#include "host/forms/forms.h"
#include "host/forms/line_actions.h"

#include <memory>
#include <string>

namespace prodbase {

class TSatDetailForm : public zo::TDetailForm {
    Q_OBJECT
public:
    explicit TSatDetailForm(QObject* owner = nullptr);
    ~TSatDetailForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    void ShowStatus() override;
    void RegisterDetailSets() override;
    void LoadDetail() override;
    bool SaveData(std::string& errorText) override;

    zo::TZoClientDataSet cdsDetail;
    zo::TZoDataSource dtsDetail;
    zo::TZoClientDataSet cdsSpecType;
    zo::TZoDataSource dtsSpecType;
    zo::TZoClientDataSet cdsSpec;     // the specs of the spec type current in cdsSpecType
    zo::TZoClientDataSet cdsSatType;  // loaded only when the window works on its own cdsMain
    zo::TZoDBGrid* grdSpecType = nullptr;
    zo::TZoDBGrid* grdDetail = nullptr;

    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsSpecTypeBeforeScroll(zo::TZoClientDataSet& dataSet);
    void cdsSpecTypeAfterScroll(zo::TZoClientDataSet& dataSet);
    void actNewLineExecute();
    void actDeleteLineExecute();
    void actClearLinesExecute();

protected:
    int StatusRowCount() const override;
    // The quantities of every spec type, one table each, not only the lines of the type shown.
    void PreparePrint(zo::TZoReport& report) override;

private:
    std::unique_ptr<zo::TLineActionsWatch> watch_;  // the line actions follow the lines
    // After lines were saved under an unchanged header: the stored total into the master row.
    void ShowStoredTotal();
};

}  // namespace prodbase
