#include "attributes/prod_mtt_fields.h"

#include "host/data/dataset.h"
#include "host/forms/window_rules.h"

namespace prodbase {

void DeclareMttTypeFields(zo::TZoClientDataSet& ds) {
    zo::DeclareFields(ds, zo::Fields::ProdMtt);
    ds.FieldByName("MTT_TYPE_ID").Visible = false;
    // STATUS is kept with the row but not shown.
    ds.FieldByName("STATUS").Visible = false;
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    ds.KeyFields = "MTT_TYPE_NUM";
}

void DeclareMttItemFields(zo::TZoClientDataSet& ds) {
    using zo::Fields::ProdMttDtl;
    zo::DeclareField(ds, ProdMttDtl, "MTT_ID").Visible = false;
    zo::DeclareField(ds, ProdMttDtl, "MTT_NUM");
    zo::DeclareField(ds, ProdMttDtl, "MTT_NAME");
    zo::DeclareField(ds, ProdMttDtl, "STATUS").Visible = false;
    zo::DeclareField(ds, ProdMttDtl, "REMARKS");
    zo::DeclareField(ds, ProdMttDtl, "MTT_TYPE_ID").Visible = false;
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    ds.KeyFields = "MTT_NUM";
}

}  // namespace prodbase
