#include "sizes/prod_spec_detail_form.h"

#include "host/forms/window_kit.h"
#include "host/session/constants.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"
#include "sizes/prod_spec_fields.h"

#include <QAction>

namespace prodbase {

using namespace zo;

// Re-evaluates the line actions whenever the spec rows or their state change: "delete line"
// depends on the row count and on a row being appended.
class TProdSpecDetailForm::DetailWatch : public TZoDataSource::Listener {
public:
    explicit DetailWatch(TProdSpecDetailForm& form) : form_(form) {}
    void DataSetChanged() override { Update(); }
    void StateChanged() override { Update(); }

private:
    void Update() {
        if (form_.prepared_ && !form_.InternalUpdate) form_.ShowStatus();
    }
    TProdSpecDetailForm& form_;
};

TProdSpecDetailForm::TProdSpecDetailForm(QObject* owner) : TDetailForm(owner) {
    DeclareSpecTypeFields(cdsMain, "规格类别名称");
    cdsMain.BeforePost = [this](TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    DeclareSpecFields(cdsDetail);
    cdsDetail.BeforePost = [this](TZoClientDataSet& ds) { cdsDetailBeforePost(ds); };
    cdsDetail.FieldByName("SPEC_NUM").OnSetText = [this](TZoField& f, const std::string& text) {
        cdsDetailSPEC_NUMSetText(f, text);
    };
    dtsDetail.SetDataSet(&cdsDetail);
    RegisterDataSet("cdsDetail", &cdsDetail);
    RegisterDataSource("dtsDetail", &dtsDetail);

    LoadDefinition(resources::WindowDefinition("prod_spec_detail"));
    grdDetail = FindControl<TZoDBGrid>("grdDetail");
    OnAction("actNewLine", [this] { actNewLineExecute(); });
    OnAction("actDeleteLine", [this] { actDeleteLineExecute(); });

    watch_ = new DetailWatch(*this);
    dtsDetail.AddListener(watch_);
}

TProdSpecDetailForm::~TProdSpecDetailForm() {
    dtsDetail.RemoveListener(watch_);
    delete watch_;
    // The grid listens on dtsDetail, a member of this class that dies before the base
    // destructor deletes the controls: take the controls down while dtsDetail still lives.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    grdDetail = nullptr;
}

void TProdSpecDetailForm::PrepareData() {
    if (!cdsMain.Active()) cdsMain.CreateDataSet();
    if (!cdsDetail.Active()) cdsDetail.CreateDataSet();
}

void TProdSpecDetailForm::GetPrivileges() {
    SetPrivileges(*this, Constants::Priv_ViewProdSpec, Constants::Priv_ModifyProdSpec);
}

void TProdSpecDetailForm::ShowStatus() {
    TDetailForm::ShowStatus();
    QAction* newLine = FindAction("actNewLine");
    QAction* deleteLine = FindAction("actDeleteLine");
    const bool hasRows = cdsDetail.Active() && cdsDetail.RecordCount() > 0;
    bool newEnabled = false, deleteEnabled = false;
    switch (FormStatus) {
    case 1:
        break;
    case 2:
        newEnabled = CanInsert;
        deleteEnabled = CanDelete && hasRows;
        cdsDetail.ReadOnly = !CanModify;
        break;
    case 3:
        newEnabled = true;
        deleteEnabled = hasRows || cdsDetail.State() == DataSetState::Insert;
        cdsDetail.ReadOnly = false;
        break;
    default:
        return;
    }
    if (newLine) newLine->setEnabled(newEnabled);
    if (deleteLine) deleteLine->setEnabled(deleteEnabled);
}

int TProdSpecDetailForm::StatusRowCount() const {
    return cdsDetail.Active() ? cdsDetail.RecordCount() : 0;
}

void TProdSpecDetailForm::RegisterDetailSets() {
    DetailSets.push_back(&cdsDetail);
}

void TProdSpecDetailForm::LoadDetail() {
    ReadDetail<IProdSpecBean>(*this, MasterId(MasterDataSet(), "SPEC_TYPE_ID"), cdsDetail);
}

bool TProdSpecDetailForm::SaveData(std::string& errorText) {
    return SaveMasterDetail<IProdSpecBean>(*this, cdsDetail, errorText);
}

void TProdSpecDetailForm::cdsMainBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    CheckRequired(*this, ds,
                  {{"SPEC_TYPE_NUM", _FD_PROD_SPEC_TYPE__SPEC_TYPE_NUM, "edtSpecTypeNum"},
                   {"SPEC_TYPE_NAME", _FD_PROD_SPEC_TYPE__SPEC_TYPE_NAME, "edtSpecTypeName"}});
}

void TProdSpecDetailForm::cdsDetailBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    CheckRequired(*this, ds, {{"SPEC_NUM", _FD_PROD_SPEC__SPEC_NUM},
                              {"SPEC_NAME", _FD_PROD_SPEC__SPEC_NAME}});
}

void TProdSpecDetailForm::cdsDetailSPEC_NUMSetText(TZoField& field, const std::string& text) {
    SetTextUpperAscii(field, text);
}

void TProdSpecDetailForm::actNewLineExecute() {
    cdsDetail.Append();
}

void TProdSpecDetailForm::actDeleteLineExecute() {
    cdsDetail.Delete();
}

}  // namespace prodbase
