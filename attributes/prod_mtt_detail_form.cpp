/*
 * Loads one type by its id and checks header and item rows before they are posted. The constructor
 * declares the fields of both datasets, attaches the handlers and then loads the window
 * definition; LoadByKeys later fills the master dataset through the type bean.
 */
#include "attributes/prod_mtt_detail_form.h"

#include "attributes/prod_mtt_fields.h"
#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"

namespace prodbase {

using namespace zo;

namespace {

constexpr const char* kMsgTypeNotFound = "该物料工艺类别不存在，可能已被删除。";

}  // namespace

TProdMttDetailForm::TProdMttDetailForm(QObject* owner)
    : TDetailWindow(owner,
                    {resources::WindowDefinition("prod_mtt_detail"), Constants::Priv_ViewProdMtt,
                     Constants::Priv_ModifyProdMtt, RowEditing::InPlace, &Fields::ProdMtt}) {
    DeclareMttTypeFields(cdsMain);
    cdsMain.BeforePost = [this](TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    DeclareMttItemFields(cdsDetail);
    cdsDetail.BeforePost = [this](TZoClientDataSet& ds) { cdsDetailBeforePost(ds); };
    // The handler hangs on the field itself, so DeclareMttItemFields must have created MTT_NUM
    // first.
    cdsDetail.FieldByName("MTT_NUM").OnSetText = [this](TZoField& f, const std::string& text) {
        cdsDetailMTT_NUMSetText(f, text);
    };
    LoadDeclaredDefinition();
}

void TProdMttDetailForm::LoadByKeys() {
    // Keys must already hold the type id when this runs; the id is narrowed to 32 bits for
    // GetByID.
    const auto id = static_cast<std::int32_t>(Keys.at(0).AsInteger());
    TZoClientDataSet& master = *MasterDataSet();
    bean_calls::Read(master, CaptionText(),
                     [&](TSysInfo& s, const std::string& sid, std::string& d, std::string& e) {
                         return CreateBean<IProdMttBean>(s)->GetByID(sid, id, 0, d, e);
                     });
    // An answer without the row would leave an empty window that saves a new type.
    if (master.IsEmpty()) throw TUserException(kMsgTypeNotFound, CaptionText());
}

void TProdMttDetailForm::cdsMainBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    CheckRequired(
        *this, ds,
        {{"MTT_TYPE_NUM", _FD_PROD_MTT__MTT_TYPE_NUM, "edtMttTypeNum"},
         {"MTT_TYPE_NAME", _FD_PROD_MTT__MTT_TYPE_NAME, "edtMttTypeName", RequiredField::Null}});
}

void TProdMttDetailForm::cdsDetailBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    // nullptr fills the place where the header's checks name an edit control, so that the Null
    // rule can follow it.
    CheckRequired(*this, ds,
                  {{"MTT_NUM", _FD_PROD_MTT_DTL__MTT_NUM},
                   {"MTT_NAME", _FD_PROD_MTT_DTL__MTT_NAME, nullptr, RequiredField::Null}});
}

// Covers the item number only; this class sets no such handler for the header's MTT_TYPE_NUM.
void TProdMttDetailForm::cdsDetailMTT_NUMSetText(TZoField& field, const std::string& text) {
    SetTextUpperAscii(field, text);
}

}  // namespace prodbase
