/*
 * Declares the fields that the spec scope and size assortment windows have in common and reads the
 * spec lists behind their lookups. The declaring functions only attach fields to a dataset, so a
 * window's constructor can call them while the source lists are still empty; LoadSpecLists fills
 * those later. A lookup field stays tied to its source dataset, and a filter set on that source
 * decides which rows the lookup can still find.
 */
#include "sizes/size_fields.h"

#include "host/forms/forms.h"
#include "host/forms/window_rules.h"
#include "host/session/cshare.h"
#include "host/session/sysinfo.h"

namespace prodbase {

using namespace zo;

TZoField& AddLookupField(TZoClientDataSet& ds, const std::string& name, int size, const char* label,
                         TZoClientDataSet& source, const std::string& keyField,
                         const std::string& sourceKey, const std::string& resultField) {
    // A null label marks a helper column: it is hidden instead of titled, as with the GHOST_SPEC_
    // pair.
    TZoField& f = ds.AddLookupField(name, size, source, keyField, sourceKey, resultField);
    if (label) f.DisplayLabel = label;
    else f.Visible = false;
    return f;
}

void DeclareSpecLines(TZoClientDataSet& ds, const zo::Fields::Table& table,
                      std::initializer_list<std::string_view> hidden, TZoClientDataSet& specs,
                      const std::string& nameField, int nameSize, const char* nameLabel) {
    // `table` has to bring SPEC_ID, shown or hidden, because both lookups and KeyFields below name
    // it.
    DeclareFields(ds, table, hidden);
    AddLookupField(ds, "SPEC_NUM", 6, "规格编号", specs, "SPEC_ID", "SPEC_ID", "SPEC_NUM");
    AddLookupField(ds, nameField, nameSize, nameLabel, specs, "SPEC_ID", "SPEC_ID", "SPEC_NAME");
    ds.KeyFields = "SPEC_ID";
}

void DeclareSpecScopeFields(TZoClientDataSet& ds, TZoClientDataSet& specTypes,
                            TZoClientDataSet& specs, TZoClientDataSet& ghostSpecs) {
    using zo::Fields::SpecScp;
    DeclareField(ds, SpecScp, "SPEC_SCP_ID").Visible = false;
    DeclareField(ds, SpecScp, "SPEC_SCP_NAME");
    DeclareField(ds, SpecScp, "SPEC_TYPE_ID").Visible = false;
    AddLookupField(ds, "SPEC_TYPE_NUM", 3, "规格类别编号", specTypes, "SPEC_TYPE_ID",
                   "SPEC_TYPE_ID", "SPEC_TYPE_NUM");
    AddLookupField(ds, "SPEC_TYPE_DESC", 20, "规格类别", specTypes, "SPEC_TYPE_ID", "SPEC_TYPE_ID",
                   "SPEC_TYPE_NAME");
    DeclareField(ds, SpecScp, "DFLT_SPEC_ID").Visible = false;
    AddLookupField(ds, "DFLT_SPEC_NUM", 6, "缺省规格编号", specs, "DFLT_SPEC_ID", "SPEC_ID",
                   "SPEC_NUM");
    AddLookupField(ds, "DFLT_SPEC_DESC", 20, "缺省规格", specs, "DFLT_SPEC_ID", "SPEC_ID",
                   "SPEC_NAME");
    DeclareField(ds, SpecScp, "GHOST_SPEC_ID").Visible = false;
    // The scope detail window finds the ghost list through the LookupDataSet of this field, so
    // GHOST_SPEC_NUM has to keep `ghostSpecs` as its source.
    AddLookupField(ds, "GHOST_SPEC_NUM", 6, nullptr, ghostSpecs, "GHOST_SPEC_ID", "SPEC_ID",
                   "SPEC_NUM");
    AddLookupField(ds, "GHOST_SPEC_DESC", 20, nullptr, ghostSpecs, "GHOST_SPEC_ID", "SPEC_ID",
                   "SPEC_NAME");
    ds.AddIntegerField("ROW_VERSION").Visible = false;
}

void LoadSpecLists(TAncestorForm& form, TZoClientDataSet& specTypes, TZoClientDataSet& specs,
                   TZoClientDataSet* ghostSpecs) {
    std::string error;
    if (!Cshare::GetProductSpecTypeList(specTypes, error))
        throw TUserException(error, form.CaptionText());
    if (!Cshare::GetProductSpecList(specs, error)) throw TUserException(error, form.CaptionText());
    // Copying the rows just read avoids a second request and gives both lists the same specs,
    // while each keeps a filter of its own.
    if (ghostSpecs) ghostSpecs->SetXMLData(specs.GetXMLData());
}

void DeclareSatFields(TZoClientDataSet& ds, TZoClientDataSet& satTypes, SatTypeOrder order) {
    using zo::Fields::Sat;
    DeclareField(ds, Sat, "SAT_ID").Visible = false;
    DeclareField(ds, Sat, "SAT_NUM");
    DeclareField(ds, Sat, "SAT_NAME");
    // Runs once for either order. CodeFirst gives SAT_NAME, SAT_TYPE, SAT_TYPE_DESC;
    // DescriptionFirst gives SAT_NAME, SAT_TYPE_DESC, SAT_TYPE.
    auto code = [&] { DeclareField(ds, Sat, "SAT_TYPE").Visible = false; };
    if (order == SatTypeOrder::CodeFirst) code();
    AddLookupField(ds, "SAT_TYPE_DESC", 100, "配码表类别", satTypes, "SAT_TYPE", "CODE",
                   "DESCRIPTION");
    if (order == SatTypeOrder::DescriptionFirst) code();
    // The sum of the table's lines, kept by the server: nobody types it.
    DeclareField(ds, Sat, "TTL_QTY").ReadOnly = true;
    DeclareField(ds, Sat, "REMARKS");
    ds.AddIntegerField("ROW_VERSION").Visible = false;
}

}  // namespace prodbase
