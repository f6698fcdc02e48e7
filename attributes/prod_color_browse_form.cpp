#include "attributes/prod_color_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"

namespace prodbase {

namespace {

constexpr double kMaxColorValue = 2147483647.0;  // largest 32-bit signed integer

}  // namespace

TProdColorBrowseForm::TProdColorBrowseForm(QObject* owner)
    : TListWindow(owner, {resources::WindowDefinition("prod_color_browse"),
                          zo::Constants::Priv_ViewProdColor, zo::Constants::Priv_ModifyProdColor,
                          zo::RowEditing::InPlace, &zo::Fields::ProdColor}) {
    zo::DeclareFields(cdsMain, zo::Fields::ProdColor, {"COLOR_ID"});
    cdsMain.KeyFields = "COLOR_NUM";
    cdsMain.BeforePost = [this](zo::TZoClientDataSet& ds) { cdsMainBeforePost(ds); };

    LoadDeclaredDefinition();

    // Colors have no detail window: a double-click does nothing here.
    grdMain->OnDblClick = nullptr;
    grdMain->OnEditButtonClick = [this] { grdMainEditButtonClick(); };
    zo::ShowColorSwatches(*grdMain, "RGB_VAL");
}

void TProdColorBrowseForm::grdMainEditButtonClick() {
    zo::TZoField* field = grdMain->SelectedField();
    if (!field || field->FieldName() != "RGB_VAL") return;
    std::int64_t current = field->IsNull() ? 0 : field->AsInteger();
    dlgColor.Color = current;
    bool confirmed = dlgColor.Execute(this);
    // Black is written however the dialog ended, so a row without a color gets one.
    if (!((confirmed && dlgColor.Color != current) || dlgColor.Color == 0)) return;
    if (field->DataSet().State() == zo::DataSetState::Browse) cdsMain.Edit();
    field->SetAsInteger(dlgColor.Color);
}

void TProdColorBrowseForm::cdsMainBeforePost(zo::TZoClientDataSet& ds) {
    using namespace zo::Glibres;
    zo::CheckRequired(
        *this, ds,
        {{"COLOR_NUM", _FD_PROD_COLOR__COLOR_NUM}, {"COLOR_NAME", _FD_PROD_COLOR__COLOR_NAME}});
    zo::TZoField& rgb = ds.FieldByName("RGB_VAL");
    if (rgb.IsNull()) rgb.SetAsInteger(0);
    // No lower bound: negative values are kept as they are.
    if (rgb.AsFloat() > kMaxColorValue) rgb.SetAsInteger(2147483647);
}

}  // namespace prodbase
