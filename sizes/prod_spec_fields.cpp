/*
 * Declares the columns of the spec type and spec datasets in one place, so that the windows using
 * them agree on fields and keys.
 */
#include "sizes/prod_spec_fields.h"

namespace prodbase {

void DeclareSpecTypeFields(zo::TZoClientDataSet& ds, zo::FieldTitle nameTitle) {
    using zo::Fields::ProdSpecType;
    zo::DeclareField(ds, ProdSpecType, "SPEC_TYPE_ID").Visible = false;
    zo::DeclareField(ds, ProdSpecType, "SPEC_TYPE_NUM").Required = true;
    zo::DeclareField(ds, ProdSpecType, "SPEC_TYPE_NAME", nameTitle);
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    // The key is the number people enter, not the hidden SPEC_TYPE_ID.
    ds.KeyFields = "SPEC_TYPE_NUM";
}

void DeclareSpecFields(zo::TZoClientDataSet& ds) {
    zo::DeclareFields(ds, zo::Fields::ProdSpec, {"SPEC_ID", "SPEC_TYPE_ID"});
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    ds.KeyFields = "SPEC_NUM";
}

}  // namespace prodbase
