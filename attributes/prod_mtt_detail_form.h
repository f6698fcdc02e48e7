// Material and process type detail: one type's header and the grid of its items, read by the
// type id (alone) or from the list's row, and saved together in one call of the type bean.
#pragma once

#include "host/forms/forms.h"
#include "host/forms/line_actions.h"

#include <memory>
#include <string>

namespace prodbase {

class TProdMttDetailForm : public zo::TDetailForm {
    Q_OBJECT
public:
    explicit TProdMttDetailForm(QObject* owner = nullptr);
    ~TProdMttDetailForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    void ShowStatus() override;
    void RegisterDetailSets() override;
    // Keys[0] is the type id.
    void LoadByKeys() override;
    void LoadDetail() override;
    bool SaveData(std::string& errorText) override;

    zo::TZoClientDataSet cdsDetail;
    zo::TZoDataSource dtsDetail;
    zo::TZoDBGrid* grdDetail = nullptr;

    // Event handlers (public so the window's behaviour can be driven directly).
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailMTT_NUMSetText(zo::TZoField& field, const std::string& text);
    void actNewLineExecute();
    void actDeleteLineExecute();

protected:
    int StatusRowCount() const override;  // the status line counts the items

private:
    std::unique_ptr<zo::TLineActionsWatch> watch_;
};

}  // namespace prodbase
