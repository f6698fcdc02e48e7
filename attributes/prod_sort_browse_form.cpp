/*
 * Sets up the sort grid and the lookup that shows a description for each row's PROD_PROP code. The
 * constructor ties the lookup field to cdsProp, PrepareLists fills cdsProp with the property
 * codes, and cdsMainBeforePost checks the required fields of a row.
 */
#include "attributes/prod_sort_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"

#include <vector>

namespace prodbase {

using namespace zo;

TProdSortBrowseForm::TProdSortBrowseForm(QObject* owner)
    : TListWindow(owner,
                  {resources::WindowDefinition("prod_sort_browse"), Constants::Priv_ViewProdSort,
                   Constants::Priv_ModifyProdSort, RowEditing::InPlace, &zo::Fields::ProdSort}) {
    DeclareFields(cdsMain, zo::Fields::ProdSort, {"PROD_SORT_ID"});
    // Computed here from the property codes; the server neither sends nor stores it.
    cdsMain.AddLookupField("PROD_PROP_DESC", 20, cdsProp, "PROD_PROP", "CODE", "DESCRIPTION")
        .DisplayLabel = "商品属性";
    cdsMain.KeyFields = "PROD_SORT_NUM";
    cdsMain.BeforePost = [this](TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
    LoadDeclaredDefinition();
}

void TProdSortBrowseForm::PrepareLists() {
    std::vector<Value> codes;
    std::string error;
    if (!Cshare::GetCodeListSet(Constants::Class_ProdProp, codes, error))
        throw TUserException(error, CaptionText());
    // One code class was asked for, so its list is the first element; at() throws if the answer
    // holds none.
    cdsProp.SetXMLData(codes.at(0).AsString());
    // The empty entry: choosing it leaves the sort without a property.
    cdsProp.First();
    // Insert works at the current row, so the move to the first row has to come before it.
    cdsProp.Insert();
    cdsProp.FieldByName("CODE").SetAsString("");
    cdsProp.FieldByName("DESCRIPTION").SetAsString("");
    cdsProp.Post();
    // Makes the empty entry part of the loaded data; otherwise it would stay in the change log as
    // a pending insert.
    cdsProp.MergeChangeLog();
}

void TProdSortBrowseForm::cdsMainBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    // The property may stay empty.
    CheckRequired(*this, ds,
                  {{"PROD_SORT_NUM", _FD_PROD_SORT__PROD_SORT_NUM},
                   {"DESCRIPTION", _FD_PROD_SORT__DESCRIPTION}});
}

}  // namespace prodbase
