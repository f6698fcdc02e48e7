#include "sizes/prod_spec_detail_form.h"

#include "host/session/bean_util.h"
#include "host/contracts/constants.h"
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

namespace {
// Sets InternalUpdate for the lifetime of the guard, restoring the previous value.
class InternalUpdateGuard {
public:
    explicit InternalUpdateGuard(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~InternalUpdateGuard() { flag_ = saved_; }

private:
    bool& flag_;
    bool saved_;
};

// Unpacks a result delta and, when it holds rows, writes the server's values into `target`.
void Backfill(TZoUpdateDataSet& update, const std::string& packed, TZoClientDataSet& target) {
    const std::string delta = ZoUnpack(packed);
    if (delta.empty()) return;
    update.SetXMLDelta(delta);
    update.BackfillDataSet(target);
}
}  // namespace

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
    CanView = SysInfoObj->Authorized(Constants::Priv_ViewProdSpec);
    const bool modify = SysInfoObj->Authorized(Constants::Priv_ModifyProdSpec);
    CanModify = modify;
    CanInsert = modify;
    CanDelete = modify;
    CanBrowse = CanView;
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
    TZoClientDataSet* master = MasterDataSet();
    std::int32_t id = 0;
    if (master && master->Active() && !master->IsEmpty()) {
        TZoField& idField = master->FieldByName("SPEC_TYPE_ID");
        if (!idField.IsNull()) id = static_cast<std::int32_t>(idField.AsInteger());
    }
    TSysInfo& session = *SysInfoObj;
    std::string data, errorText;
    {
        auto bean = CreateBean<IProdSpecBean>(session);
        if (!bean->GetDetail(SessionId(session), id, data, errorText))
            throw TUserException(errorText, CaptionText());
    }
    cdsDetail.SetXMLData(ZoUnpack(data));
}

bool TProdSpecDetailForm::SaveData(std::string& errorText) {
    TZoClientDataSet* master = MasterDataSet();
    const bool masterPending = master && master->ChangeCount() > 0;
    if (!masterPending && cdsDetail.ChangeCount() == 0) return true;

    TSysInfo& session = *SysInfoObj;
    const PackOptions options = session.GetPackOptions();
    const std::string specDelta = ZoPack(cdsDetail.GetXMLDelta(), options);
    const std::string specTypeDelta = ZoPack(master ? master->GetXMLDelta() : std::string(), options);
    std::string specTypeResult, specResult;
    {
        auto bean = CreateBean<IProdSpecBean>(session);
        if (!bean->Save(SessionId(session), specTypeDelta, specDelta, specTypeResult, specResult,
                        errorText))
            return false;
    }
    InternalUpdateGuard guard(InternalUpdate);
    if (master) Backfill(GetUpdateDataSet(), specTypeResult, *master);
    Backfill(GetUpdateDataSet(), specResult, cdsDetail);
    return true;
}

void TProdSpecDetailForm::cdsMainBeforePost(TZoClientDataSet& ds) {
    if (ds.FieldByName("SPEC_TYPE_NUM").AsString().empty()) {
        FocusControl(FindControl<QWidget>("edtSpecTypeNum"));
        throw TUserException(
            Glibres::FieldValueIsRequired(Glibres::_FD_PROD_SPEC_TYPE__SPEC_TYPE_NUM),
            CaptionText());
    }
    if (ds.FieldByName("SPEC_TYPE_NAME").AsString().empty()) {
        FocusControl(FindControl<QWidget>("edtSpecTypeName"));
        throw TUserException(
            Glibres::FieldValueIsRequired(Glibres::_FD_PROD_SPEC_TYPE__SPEC_TYPE_NAME),
            CaptionText());
    }
}

void TProdSpecDetailForm::cdsDetailBeforePost(TZoClientDataSet& ds) {
    if (ds.FieldByName("SPEC_NUM").AsString().empty()) {
        FocusField(ds, "SPEC_NUM");
        throw TUserException(Glibres::FieldValueIsRequired(Glibres::_FD_PROD_SPEC__SPEC_NUM),
                             CaptionText());
    }
    if (ds.FieldByName("SPEC_NAME").AsString().empty()) {
        FocusField(ds, "SPEC_NAME");
        throw TUserException(Glibres::FieldValueIsRequired(Glibres::_FD_PROD_SPEC__SPEC_NAME),
                             CaptionText());
    }
}

void TProdSpecDetailForm::cdsDetailSPEC_NUMSetText(TZoField& field, const std::string& text) {
    field.SetAsString(UpperAscii(text));
}

void TProdSpecDetailForm::actNewLineExecute() {
    cdsDetail.Append();
}

void TProdSpecDetailForm::actDeleteLineExecute() {
    cdsDetail.Delete();
}

}  // namespace prodbase
