/*
 * Declares the columns of the spec type and spec datasets in one place, so that the windows using
 * them agree on names, sizes, labels and keys. Calls add fields to the dataset given, so each
 * dataset is declared once, before anything looks up its fields.
 */
#include "sizes/prod_spec_fields.h"

namespace prodbase {

void DeclareSpecTypeFields(zo::TZoClientDataSet& ds, const char* nameLabel) {
    auto& id = ds.AddDecimalField("SPEC_TYPE_ID", 4, 0);
    id.DisplayLabel = "类别ID";
    id.Visible = false;
    auto& num = ds.AddStringField("SPEC_TYPE_NUM", 3);
    num.DisplayLabel = "类别编号";
    num.Required = true;
    auto& name = ds.AddStringField("SPEC_TYPE_NAME", 20);
    name.DisplayLabel = nameLabel;
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    // The key is the visible number, not the hidden id.
    ds.KeyFields = "SPEC_TYPE_NUM";
}

void DeclareSpecFields(zo::TZoClientDataSet& ds) {
    auto& id = ds.AddDecimalField("SPEC_ID", 6, 0);
    id.DisplayLabel = "规格ID";
    id.Visible = false;
    ds.AddStringField("SPEC_NUM", 6).DisplayLabel = "规格编号";
    ds.AddStringField("SPEC_NAME", 20).DisplayLabel = "规格名称";
    ds.AddStringField("DESCRIPTION", 50).DisplayLabel = "规格描述";
    // Declared with the same size as the id in DeclareSpecTypeFields, because it holds that id.
    ds.AddDecimalField("SPEC_TYPE_ID", 4, 0).Visible = false;
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    ds.KeyFields = "SPEC_NUM";
}

}  // namespace prodbase
