/*
 * Edits one spec scope with its lines and keeps the specs on offer in step with the scope's spec
 * type. The constructor declares the fields and hooks up the handlers, PrepareData fills the
 * lookup lists and LoadDetail narrows them; after that FollowSpecType narrows them again when the
 * type no longer matches the filter. The master row may live in a list's dataset instead of
 * cdsMain, so the handlers go through MasterDataSet() or the field's own dataset.
 */
#include "sizes/spec_scope_detail_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/strings.h"
#include "resources/window_definitions.h"
#include "sizes/size_fields.h"

namespace prodbase {

using namespace zo;

TSpecScopeDetailForm::TSpecScopeDetailForm(QObject* owner)
    : TDetailWindow(owner,
                    {resources::WindowDefinition("spec_scope_detail"), Constants::Priv_ViewSpecScp,
                     Constants::Priv_ModifySpecScp, RowEditing::InPlace, &Fields::SpecScp}) {
    DeclareSpecScopeFields(cdsMain, cdsSpecType, cdsSpec, cdsSpec2);
    cdsMain.BeforePost = [this](TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    cdsMain.FieldByName("SPEC_TYPE_ID").OnValidate = [this](TZoField& f) {
        cdsMainSPEC_TYPE_IDValidate(f);
    };
    cdsMain.FieldByName("GHOST_SPEC_ID").OnValidate = [this](TZoField& f) {
        cdsMainGHOST_SPEC_IDValidate(f);
    };

    DeclareSpecLines(cdsDetail, Fields::SpecScpDtl, {"SPEC_SCP_DTL_ID", "SPEC_SCP_ID", "SPEC_ID"},
                     cdsSpec, "SPEC_DESC", 30, "规格");
    cdsDetail.AddIntegerField("ROW_VERSION").Visible = false;
    cdsDetail.BeforeInsert = [this](TZoClientDataSet& ds) { cdsDetailBeforeInsert(ds); };
    MasterIdField = "SPEC_SCP_ID";

    // The two field validations travel to a list's dataset while this window edits its row.
    CarryValidations({"SPEC_TYPE_ID", "GHOST_SPEC_ID"});
    LoadDeclaredDefinition();
}

void TSpecScopeDetailForm::PrepareData() {
    // A refused read throws here, before the base class prepares anything.
    LoadSpecLists(*this, cdsSpecType, cdsSpec, &cdsSpec2);
    TDetailWindow::PrepareData();
}

namespace {
// FollowSpecType compares this text with the filter in force, so both it and ApplySpecTypeFilter
// must build it here. Type 7 gives "SPEC_TYPE_ID = 7"; a row without a type gives "SPEC_TYPE_ID =
// 0", which is still a complete condition.
std::string SpecTypeFilter(TZoClientDataSet& master) {
    TZoField& type = master.FieldByName("SPEC_TYPE_ID");
    const std::int32_t typeId = type.IsNull() ? 0 : std::int32_t(type.AsInteger());
    return "SPEC_TYPE_ID = " + std::to_string(typeId);
}
}  // namespace

void TSpecScopeDetailForm::FollowSpecType() {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || !cdsSpec.Active() || !cdsSpec.Filtered()) return;
    const std::string filter = SpecTypeFilter(*m);
    TZoClientDataSet* ghosts = m->FieldByName("GHOST_SPEC_NUM").Def().LookupDataSet;
    // cdsSpec alone does not tell: the scope list switches the filter of its own ghost list off on
    // every move and load, while cdsSpec here stays narrowed. A lookup without a dataset has
    // nothing to follow and counts as in step.
    const bool ghostsFollow = !ghosts || (ghosts->Filtered() && ghosts->Filter() == filter);
    // The watch also reports changes that leave the type alone; those end here without filtering
    // again.
    if (cdsSpec.Filter() == filter && ghostsFollow) return;
    ApplySpecTypeFilter();
}

void TSpecScopeDetailForm::ApplySpecTypeFilter() {
    TZoClientDataSet* m = MasterDataSet();
    if (!m) return;
    const std::string filter = SpecTypeFilter(*m);
    cdsSpec.SetFiltered(false);
    cdsSpec.SetFilter(filter);
    cdsSpec.SetFiltered(true);
    // The ghost list of whichever window owns the master dataset.
    if (TZoClientDataSet* ghosts = m->FieldByName("GHOST_SPEC_NUM").Def().LookupDataSet) {
        ghosts->SetFiltered(false);
        ghosts->SetFilter(filter);
        ghosts->SetFiltered(true);
    }
    // Lines of another type now show without number and name: the grid reads them afresh.
    if (grdDetail) grdDetail->viewport()->update();
}

void TSpecScopeDetailForm::LoadDetail() {
    // Raises before anything changes when the bean refuses.
    TDetailWindow::LoadDetail();
    // The filter is built from the master row, so the load comes first. This call also brings
    // FollowSpecType to life, which does nothing while cdsSpec is unfiltered.
    ApplySpecTypeFilter();
}

void TSpecScopeDetailForm::CheckBeforeSave() {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || m->IsEmpty()) return;
    const Value dflt = m->FieldByName("DFLT_SPEC_ID").GetValue();
    if (!dflt.IsNull() && !cdsDetail.Locate("SPEC_ID", {dflt})) {
        FocusControl(FindControl<QWidget>("cmbDfltSpecName"));
        throw TUserException(resources::LoadStr(resources::kMsgDefaultSpecNotInDetail),
                             CaptionText());
    }
}

void TSpecScopeDetailForm::cdsMainBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    // Checking on post, not only on save, lets cdsDetailBeforeInsert run the same checks by
    // posting the header.
    CheckRequired(*this, ds,
                  {{"SPEC_SCP_NAME", _FD_SPEC_SCP__SPEC_SCP_NAME, "edtSpecScpName"},
                   {"SPEC_TYPE_ID", _FD_PROD_SPEC_TYPE__SPEC_TYPE_NAME, "cmbSpecType"}});
}

void TSpecScopeDetailForm::cdsDetailBeforeInsert(TZoClientDataSet&) {
    if (InternalUpdate) return;
    // A line belongs to a header that passes its checks: posting it runs them, and a failing
    // check stops the insertion as well.
    if (TZoClientDataSet* m = MasterDataSet(); m && IsEditing(*m)) m->Post();
}

void TSpecScopeDetailForm::cdsMainSPEC_TYPE_IDValidate(TZoField&) {
    // The new value is already readable here.
    ApplySpecTypeFilter();
}

void TSpecScopeDetailForm::cdsMainGHOST_SPEC_IDValidate(TZoField& field) {
    // Picking a ghost spec sets the default spec, and clearing it clears the default. The row is
    // reached through the field because this validation also runs on a list's dataset, where
    // cdsMain would be the wrong one.
    field.DataSet().FieldByName("DFLT_SPEC_ID").SetValue(field.GetValue());
}

}  // namespace prodbase
