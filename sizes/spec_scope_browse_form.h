// Spec scope list: named subsets of the specs of one spec type, each with its default spec.
// Scopes are added, edited and saved in the detail window; the list deletes them. Its grid has
// no layout id, so it keeps no layout of a person's: it opens with the definition's columns and
// widths every time (an id of its own would be one the host does not know).
#pragma once

#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"
#include "sizes/spec_scope_detail_form.h"
#include "sizes/spec_scope_query_form.h"

namespace prodbase {

class TSpecScopeBrowseForm
    : public zo::TListWindow<zo::ISpecScopeBean, TSpecScopeQueryForm, TSpecScopeDetailForm> {
    Q_OBJECT
public:
    explicit TSpecScopeBrowseForm(QObject* owner = nullptr);

    void LoadData() override;

    void cdsMainBeforeScroll(zo::TZoClientDataSet& dataSet);

    zo::TZoClientDataSet& cdsSpecType = OwnDataSet("cdsSpecType");  // SPEC_TYPE_ lookups
    zo::TZoClientDataSet& cdsSpec = OwnDataSet("cdsSpec");  // never filtered: DFLT_SPEC_ lookups
    // A second copy of the specs behind the GHOST_SPEC_ lookups: the detail window narrows it
    // to the spec type of the row it edits, the list widens it again on every move and load.
    zo::TZoClientDataSet& cdsSpec2 = OwnDataSet("cdsSpec2");

protected:
    void PrepareLists() override;
};

}  // namespace prodbase
