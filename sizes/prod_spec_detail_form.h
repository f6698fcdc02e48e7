// Spec type detail: one spec type's header and the grid of its specs, read by the spec type id
// and saved together (header and spec deltas) in one call of the spec bean.
#pragma once

#include "host/forms/forms.h"
#include "host/forms/line_actions.h"

#include <memory>
#include <string>

namespace prodbase {

class TProdSpecDetailForm : public zo::TDetailForm {
    Q_OBJECT
public:
    explicit TProdSpecDetailForm(QObject* owner = nullptr);
    ~TProdSpecDetailForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    void ShowStatus() override;
    void RegisterDetailSets() override;
    void LoadDetail() override;
    bool SaveData(std::string& errorText) override;

    zo::TZoClientDataSet cdsDetail;
    zo::TZoDataSource dtsDetail;
    zo::TZoDBGrid* grdDetail = nullptr;

    // Event handlers (public so the window's behaviour can be driven directly).
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailSPEC_NUMSetText(zo::TZoField& field, const std::string& text);
    void actNewLineExecute();
    void actDeleteLineExecute();

protected:
    int StatusRowCount() const override;  // the status line counts the specs

private:
    std::unique_ptr<zo::TLineActionsWatch> watch_;
};

}  // namespace prodbase
