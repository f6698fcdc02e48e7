/*
 * Declares the columns of the type and item datasets in one place, so that the windows using them
 * agree.
 */
#include "attributes/prod_mtt_fields.h"

#include "host/data/dataset.h"
#include "host/forms/window_rules.h"

namespace prodbase {

void DeclareMttTypeFields(zo::TZoClientDataSet& ds) {
    // STATUS is kept with the row but not shown.
    zo::DeclareFields(ds, zo::Fields::ProdMtt, {"MTT_TYPE_ID", "STATUS"});
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    ds.KeyFields = "MTT_TYPE_NUM";
}

void DeclareMttItemFields(zo::TZoClientDataSet& ds) {
    zo::DeclareFields(ds, zo::Fields::ProdMttDtl, {"MTT_ID", "MTT_TYPE_ID", "STATUS"});
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    // The key is the item number, not the hidden MTT_ID.
    ds.KeyFields = "MTT_NUM";
}

}  // namespace prodbase
