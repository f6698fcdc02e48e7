#include "attributes/prod_mtt_fields.h"

#include "host/data/dataset.h"
#include "host/forms/window_rules.h"

namespace prodbase {

void DeclareMttTypeFields(zo::TZoClientDataSet& ds) {
    using zo::Fields::ProdMtt;
    zo::DeclareField(ds, ProdMtt, "MTT_TYPE_ID").Visible = false;
    zo::DeclareField(ds, ProdMtt, "MTT_TYPE_NUM");
    zo::DeclareField(ds, ProdMtt, "MTT_TYPE_NAME");
    // STATUS is kept with the row but not shown.
    zo::DeclareField(ds, ProdMtt, "STATUS").Visible = false;
    zo::DeclareField(ds, ProdMtt, "REMARKS");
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
