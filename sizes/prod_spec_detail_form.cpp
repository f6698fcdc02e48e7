#include "sizes/prod_spec_detail_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"
#include "sizes/prod_spec_fields.h"

namespace prodbase {

using namespace zo;

TProdSpecDetailForm::TProdSpecDetailForm(QObject* owner) : TDetailForm(owner) {
    DeclareSpecTypeFields(cdsMain, zo::FieldTitle::MessageLabel);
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

    // "删除明细" depends on the line count and on a line being appended.
    watch_ = std::make_unique<TLineActionsWatch>(*this, dtsDetail);
}

TProdSpecDetailForm::~TProdSpecDetailForm() {
    watch_.reset();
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
    ShowLineActions(*this, cdsDetail);
}

int TProdSpecDetailForm::StatusRowCount() const {
    return cdsDetail.Active() ? cdsDetail.RecordCount() : 0;
}

void TProdSpecDetailForm::RegisterDetailSets() { DetailSets.push_back(&cdsDetail); }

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
    CheckRequired(*this, ds,
                  {{"SPEC_NUM", _FD_PROD_SPEC__SPEC_NUM}, {"SPEC_NAME", _FD_PROD_SPEC__SPEC_NAME}});
}

void TProdSpecDetailForm::cdsDetailSPEC_NUMSetText(TZoField& field, const std::string& text) {
    SetTextUpperAscii(field, text);
}

void TProdSpecDetailForm::actNewLineExecute() { cdsDetail.Append(); }

void TProdSpecDetailForm::actDeleteLineExecute() { cdsDetail.Delete(); }

}  // namespace prodbase
