/*
 * Sets the names, sizes, labels and keys of the type and item datasets in one place, so that
 * windows sharing them agree. Ids, status and row versions are hidden but stay in the row.
 */
#include "attributes/prod_mtt_fields.h"

#include "host/forms/window_rules.h"

namespace prodbase {

namespace {
// STATUS, a one-character code kept with the row but not shown.
void AddStatusField(zo::TZoClientDataSet& ds) {
    // Described through a FieldDef because the type is a fixed-length string, not the kind
    // AddStringField makes.
    zo::FieldDef status;
    status.Name = "STATUS";
    status.Type = zo::FieldType::FixedString;
    status.Size = 1;
    auto& st = ds.AddField(status);
    st.DisplayLabel = "状态";
    st.Visible = false;
}
}  // namespace

void DeclareMttTypeFields(zo::TZoClientDataSet& ds) {
    auto& id = ds.AddDecimalField("MTT_TYPE_ID", 4, 0);
    id.DisplayLabel = "类别ID";
    id.Visible = false;
    auto& num = ds.AddStringField("MTT_TYPE_NUM", 3);
    num.DisplayLabel = "类别编号";
    zo::UpperCaseAsTyped(num);
    auto& name = ds.AddStringField("MTT_TYPE_NAME", 50);
    name.DisplayLabel = "类别名称";
    AddStatusField(ds);
    ds.AddStringField("REMARKS", 250).DisplayLabel = "备注";
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    // The key is the number a person types, not the hidden id.
    ds.KeyFields = "MTT_TYPE_NUM";
}

void DeclareMttItemFields(zo::TZoClientDataSet& ds) {
    auto& id = ds.AddDecimalField("MTT_ID", 6, 0);
    id.DisplayLabel = "物料工艺ID";
    id.Visible = false;
    // No upper-casing is set here, unlike the type number: the detail window puts its own handler
    // on this field.
    auto& num = ds.AddStringField("MTT_NUM", 5);
    num.DisplayLabel = "物料工艺编号";
    auto& name = ds.AddStringField("MTT_NAME", 50);
    name.DisplayLabel = "物料工艺名称";
    AddStatusField(ds);
    ds.AddStringField("REMARKS", 50).DisplayLabel = "备注";
    ds.AddDecimalField("MTT_TYPE_ID", 4, 0).Visible = false;
    ds.AddIntegerField("ROW_VERSION").Visible = false;
    ds.KeyFields = "MTT_NUM";
}

}  // namespace prodbase
