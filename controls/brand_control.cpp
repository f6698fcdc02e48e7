/*
 * Moves a party (id, number, name) between the host's pickers and lookups and the current row of a
 * brand list, with a Party saying which fields to use, so organizations and persons share one
 * path. A picked party arrives through WritePicked; a typed number goes through its validation to
 * WriteFound or ClearParty. The query dialog puts only the picked number into its edit.
 */
#include "controls/brand_control.h"

#include "host/data/dataset.h"
#include "host/forms/forms.h"
#include "host/forms/query_leaves.h"
#include "host/forms/window_rules.h"
#include "host/session/sysinfo.h"

#include <QPushButton>

#include <charconv>
#include <string>

namespace prodbase::brand_control {

std::int32_t SessionUnitId() {
    if (!zo::SysInfoObj) return 0;
    const std::string text = zo::SysInfoObj->CodeTable.GetValue("UNIT_ID");
    std::int32_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be a number: "12a" stops at the "a" and gives 0, as do an empty text and
    // a value too large for 32 bits.
    return ec == std::errc() && end == text.data() + text.size() ? id : 0;
}

void DeclareRow(zo::TZoClientDataSet& rows, const Party& party, zo::TZoClientDataSet& brands) {
    const zo::Fields::Table& table = *party.Table;
    zo::DeclareField(rows, table, party.IdField).Visible = false;
    zo::DeclareField(rows, table, party.NumField);
    zo::DeclareField(rows, table, party.NameField);
    zo::DeclareField(rows, table, "BRAND");
    auto& d = rows.AddLookupField("BRAND_DESC", 20, brands, "BRAND", "CODE", "DESCRIPTION");
    d.DisplayLabel = std::string(table["BRAND"].Label);
    d.DisplayWidth = 30;
}

void WritePicked(zo::TFuncForm& form, zo::TZoClientDataSet& rows, zo::TZoClientDataSet& picked,
                 const Party& party) {
    if (rows.State() == zo::DataSetState::Browse) rows.Edit();
    // Covers all three copies. Without it, setting the number would run its validation, whose
    // lookup fills the list's cdsData, the very dataset `picked` refers to, before the name is
    // read from it.
    zo::TInternalUpdateScope internal(form);
    rows.FieldByName(party.IdField).SetValue(picked.FieldByName(party.IdField).GetValue());
    rows.FieldByName(party.NumField).SetValue(picked.FieldByName(party.NumField).GetValue());
    // The two names can differ: for kPerson, FULL_NAME goes into PRSNL_NAME.
    rows.FieldByName(party.NameField).SetValue(picked.FieldByName(party.PickedName).GetValue());
}

void WriteFound(zo::TZoClientDataSet& rows, zo::TZoClientDataSet& found, const Party& party) {
    rows.FieldByName(party.IdField).SetValue(found.FieldByName(party.IdField).GetValue());
    rows.FieldByName(party.NameField).SetValue(found.FieldByName(party.PickedName).GetValue());
}

// Keeps the id of the previous party from staying behind an emptied number.
void ClearParty(zo::TZoClientDataSet& rows, const Party& party) {
    rows.FieldByName(party.IdField).Clear();
    rows.FieldByName(party.NameField).Clear();
}

}  // namespace prodbase::brand_control

namespace prodbase {

TBrandQueryForm::TBrandQueryForm(QObject* owner, std::string_view definition,
                                 const brand_control::Party& party, const char* numEdit,
                                 const char* nameEdit)
    : TDeclaredQueryForm(owner, definition, *party.Table,
                         {{numEdit, party.NumField, zo::kOpStartsWith},
                          {nameEdit, party.NameField, zo::kOpContains},
                          {"cmbBrand", "BRAND", zo::kOpEqual}}),
      numField_(party.NumField) {
    edtNum = FindControl<zo::TZoEdit>(numEdit);
    BitBtn1 = FindControl<QPushButton>("BitBtn1");
    edtName = FindControl<zo::TZoEdit>(nameEdit);
    cmbBrand = FindControl<zo::TZoComboBox>("cmbBrand");
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Dispatch([this] { BitBtn1Click(); }); });
}

void TBrandQueryForm::PrepareData() {
    // The brands must be loaded before the choices are made from them; a later pick reuses
    // cdsData.
    LoadCodeList(*this, zo::Constants::Class_Brand, cdsData);
    zo::LoadChoices(*cmbBrand, cdsData);
}

void TBrandQueryForm::BitBtn1Click() {
    // A cancelled pick leaves the typed number as it was.
    if (PickParty(cdsData))
        edtNum->setText(QString::fromStdString(cdsData.FieldByName(numField_).AsString()));
}

}  // namespace prodbase
