/*
 * Declares the columns of two kinds of master row on a dataset the caller passes in, so that a
 * list and a detail window share one set of fields. Id and code columns are hidden, and lookup
 * columns show the text found for them in the other datasets passed in. The lookups go on reading
 * those datasets later, so the caller has to keep them alive as long as the fields are in use.
 */
#include "sizes/size_fields.h"

namespace prodbase {

using namespace zo;

TZoField& AddLookupField(TZoClientDataSet& ds, const std::string& name, int size, const char* label,
                         TZoClientDataSet& source, const std::string& keyField,
                         const std::string& sourceKey, const std::string& resultField) {
    TZoField& f = ds.AddLookupField(name, size, source, keyField, sourceKey, resultField);
    // A null label hides the field, as the GHOST_SPEC_ lookups need.
    if (label) f.DisplayLabel = label;
    else f.Visible = false;
    return f;
}

void DeclareSpecScopeFields(TZoClientDataSet& ds, TZoClientDataSet& specTypes,
                            TZoClientDataSet& specs, TZoClientDataSet& ghostSpecs) {
    auto& id = ds.AddDecimalField("SPEC_SCP_ID", 6, 0);
    id.DisplayLabel = "规格范围ID";
    id.Visible = false;
    ds.AddStringField("SPEC_SCP_NAME", 20).DisplayLabel = "规格范围名称";
    auto& type = ds.AddDecimalField("SPEC_TYPE_ID", 4, 0);
    type.DisplayLabel = "规格类别ID";
    type.Visible = false;
    AddLookupField(ds, "SPEC_TYPE_NUM", 3, "规格类别编号", specTypes, "SPEC_TYPE_ID",
                   "SPEC_TYPE_ID", "SPEC_TYPE_NUM");
    AddLookupField(ds, "SPEC_TYPE_DESC", 20, "规格类别", specTypes, "SPEC_TYPE_ID", "SPEC_TYPE_ID",
                   "SPEC_TYPE_NAME");
    auto& dflt = ds.AddDecimalField("DFLT_SPEC_ID", 6, 0);
    dflt.DisplayLabel = "缺省规格ID";
    dflt.Visible = false;
    // The key is named differently on each side: a DFLT_SPEC_ID of 12 shows the number and name of
    // the row in `specs` whose SPEC_ID is 12.
    AddLookupField(ds, "DFLT_SPEC_NUM", 6, "缺省规格编号", specs, "DFLT_SPEC_ID", "SPEC_ID",
                   "SPEC_NUM");
    AddLookupField(ds, "DFLT_SPEC_DESC", 20, "缺省规格", specs, "DFLT_SPEC_ID", "SPEC_ID",
                   "SPEC_NAME");
    ds.AddDecimalField("GHOST_SPEC_ID", 6, 0).Visible = false;
    AddLookupField(ds, "GHOST_SPEC_NUM", 6, nullptr, ghostSpecs, "GHOST_SPEC_ID", "SPEC_ID",
                   "SPEC_NUM");
    AddLookupField(ds, "GHOST_SPEC_DESC", 20, nullptr, ghostSpecs, "GHOST_SPEC_ID", "SPEC_ID",
                   "SPEC_NAME");
    ds.AddIntegerField("ROW_VERSION").Visible = false;
}

void DeclareSatFields(TZoClientDataSet& ds, TZoClientDataSet& satTypes, SatTypeOrder order) {
    auto& id = ds.AddDecimalField("SAT_ID", 4, 0);
    id.DisplayLabel = "配码表ID";
    id.Visible = false;
    ds.AddStringField("SAT_NUM", 50).DisplayLabel = "配码编号";
    ds.AddStringField("SAT_NAME", 50).DisplayLabel = "配码表名称";
    // Runs once per call, before or after the description; `order` changes only the column's
    // position.
    auto code = [&] {
        auto& t = ds.AddStringField("SAT_TYPE", 2);
        t.DisplayLabel = "配码表类别";
        t.Visible = false;
    };
    if (order == SatTypeOrder::CodeFirst) code();
    // With DescriptionFirst this lookup names SAT_TYPE as its key before that field has been
    // declared.
    AddLookupField(ds, "SAT_TYPE_DESC", 100, "配码表类别", satTypes, "SAT_TYPE", "CODE",
                   "DESCRIPTION");
    if (order == SatTypeOrder::DescriptionFirst) code();
    // The sum of the table's lines, kept by the server: nobody types it.
    auto& total = ds.AddDecimalField("TTL_QTY", 8, 0);
    total.DisplayLabel = "总数量";
    // Code that shows a newly stored total has to lift this flag for the write and set it again
    // afterwards.
    total.ReadOnly = true;
    ds.AddStringField("REMARKS", 250).DisplayLabel = "备注";
    ds.AddIntegerField("ROW_VERSION").Visible = false;
}

}  // namespace prodbase
