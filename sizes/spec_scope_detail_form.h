// Spec scope detail: a scope's name, spec type and default spec, and the specs it holds. Every
// list of specs offered is narrowed to the scope's spec type and follows it when it changes.
// The default spec is picked through GHOST_SPEC_ID, whose lookups read a spec list of their own,
// so narrowing that list never hides the default spec columns of the scope list's other rows.
#pragma once

#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

#include <string>

namespace prodbase {

class TSpecScopeDetailForm : public zo::TDetailWindow<zo::ISpecScopeBean> {
    Q_OBJECT
public:
    explicit TSpecScopeDetailForm(QObject* owner = nullptr);

    void PrepareData() override;
    void LoadDetail() override;

    // Narrows cdsSpec and the GHOST_SPEC_ lookup list of the master dataset to the master row's
    // spec type.
    void ApplySpecTypeFilter();

    zo::TZoClientDataSet& cdsSpecType = OwnDataSet("cdsSpecType");
    zo::TZoClientDataSet& cdsSpec = OwnDataSet("cdsSpec");
    zo::TZoClientDataSet& cdsSpec2 = OwnDataSet("cdsSpec2");

    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    void cdsDetailBeforeInsert(zo::TZoClientDataSet& dataSet);
    void cdsMainSPEC_TYPE_IDValidate(zo::TZoField& field);
    void cdsMainGHOST_SPEC_IDValidate(zo::TZoField& field);

protected:
    // The default spec must be one of the lines.
    void CheckBeforeSave() override;

private:
    // Once the lists are restricted, they follow the master row's spec type whatever changes
    // it: an undo or a cancel puts the old type back without validating it, and a move shows
    // another row.
    void FollowSpecType();
    zo::TDataSourceWatch specTypeWatch_{dtsMain, [this] { FollowSpecType(); }};
};

}  // namespace prodbase
