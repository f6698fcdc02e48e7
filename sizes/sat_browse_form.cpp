/*
 * Sets up the list of size assortment tables and creates its detail and query windows. The
 * constructor declares the fields together with cdsSatType, filters the rows and then loads the
 * window definition. PrepareLists fills cdsSatType with the type codes.
 */
#include "sizes/sat_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "resources/window_definitions.h"
#include "sizes/sat_detail_form.h"
#include "sizes/sat_query_form.h"
#include "sizes/size_fields.h"

namespace prodbase {

using namespace zo;

TSatBrowseForm::TSatBrowseForm(QObject* owner)
    : TListWindow(owner, {resources::WindowDefinition("sat_browse"), Constants::Priv_ViewSat,
                          Constants::Priv_ModifySat, RowEditing::InPlace, &Fields::Sat,
                          MasterResult::Backfill, EmptyDetail::Packed, LinesOnImport::SatSpecs}) {
    DeclareSatFields(cdsMain, cdsSatType, SatTypeOrder::CodeFirst);
    cdsMain.KeyFields = "SAT_NAME";
    cdsMain.SetFilter(kSatUserTablesFilter);
    cdsMain.SetFiltered(true);
    LoadDeclaredDefinition();
    ImportNumberField = "SAT_NUM";  // what 导入 matches rows on
}

void TSatBrowseForm::PrepareLists() {
    std::string error;
    // A failed read is thrown, so preparation stops here instead of going on with no types to
    // choose from.
    if (!Cshare::GetCodeList(Constants::Class_SatType, cdsSatType, error))
        throw TUserException(error, CaptionText());
}

// Passing this as owner ties the new window's lifetime to the list.
TDetailForm* TSatBrowseForm::CreateDetailForm() { return new TSatDetailForm(this); }

TQueryForm* TSatBrowseForm::CreateQueryForm() { return new TSatQueryForm(this); }

}  // namespace prodbase
