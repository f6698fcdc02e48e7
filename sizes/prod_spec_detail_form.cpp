/*
 * Sets up the window where a spec type and its specs are entered. The constructor declares the
 * fields of both datasets, hooks their handlers and then loads the window definition. Before a row
 * is posted, its number and name are checked; text set on SPEC_NUM goes through SetTextUpperAscii.
 */
#include "sizes/prod_spec_detail_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"
#include "sizes/prod_spec_fields.h"

namespace prodbase {

using namespace zo;

TProdSpecDetailForm::TProdSpecDetailForm(QObject* owner)
    : TDetailWindow(owner,
                    {resources::WindowDefinition("prod_spec_detail"), Constants::Priv_ViewProdSpec,
                     Constants::Priv_ModifyProdSpec, RowEditing::InPlace, &Fields::ProdSpecType}) {
    DeclareSpecTypeFields(cdsMain, zo::FieldTitle::MessageLabel);
    cdsMain.BeforePost = [this](TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    DeclareSpecFields(cdsDetail);
    cdsDetail.BeforePost = [this](TZoClientDataSet& ds) { cdsDetailBeforePost(ds); };
    // Has to follow DeclareSpecFields, since the field must exist before it can be hooked.
    cdsDetail.FieldByName("SPEC_NUM").OnSetText = [this](TZoField& f, const std::string& text) {
        cdsDetailSPEC_NUMSetText(f, text);
    };
    LoadDeclaredDefinition();
}

void TProdSpecDetailForm::cdsMainBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    // The third text names the header's edit control; the spec lines below pass none.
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

}  // namespace prodbase
