// Spec scope list: named subsets of the specs of one spec type, each with its default spec.
// Scopes are added, edited and saved in the detail window; the list deletes them. Its grid has
// no layout id, so it keeps no layout of a person's: it opens with the definition's columns and
// widths every time (an id of its own would be one the host does not know).
#pragma once

#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TSpecScopeBrowseForm : public zo::TBrowseForm {
    Q_OBJECT
public:
    explicit TSpecScopeBrowseForm(QObject* owner = nullptr);
    ~TSpecScopeBrowseForm() override;

    void PrepareData() override;
    void GetPrivileges() override;
    zo::TDetailForm* CreateDetailForm() override;
    zo::TQueryForm* CreateQueryForm() override;
    void LoadData() override;
    bool SaveData(std::string& errorText) override;

    void cdsMainBeforeScroll(zo::TZoClientDataSet& dataSet);

    zo::TZoClientDataSet cdsSpecType;  // all spec types: SPEC_TYPE_ lookups
    zo::TZoClientDataSet cdsSpec;      // all specs, never filtered: DFLT_SPEC_ lookups
    // A second copy of the specs behind the GHOST_SPEC_ lookups: the detail window narrows it
    // to the spec type of the row it edits, the list widens it again on every move and load.
    zo::TZoClientDataSet cdsSpec2;
};

}  // namespace prodbase
