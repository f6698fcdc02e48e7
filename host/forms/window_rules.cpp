/*
 * Carries out the rules that windows share: fields built from entity tables, privilege flags,
 * checks for missing values, and capitals as typed. Field declaration runs table by table through
 * DeclareField, which also installs the upper-casing handler. The required check splits in two, a
 * search that only reports and a step that focuses and throws, so a window can act between them.
 * Nothing is kept here between calls; results land in the form or dataset passed in.
 */
#include "host/forms/window_rules.h"

#include "host/data/dataset.h"
#include "host/forms/forms.h"
#include "host/forms/history_view.h"

#include <QWidget>
#include "host/session/glibres.h"
#include "host/session/sysinfo.h"

namespace zo {

void SetPrivileges(TFuncForm& form, const std::string& viewPrivilege,
                   const std::string& modifyPrivilege, RowEditing rows) {
    // Both rights are read before the form is touched, so if either call raises, the flags keep
    // their old values.
    const bool view = SysInfoObj->Authorized(viewPrivilege);
    const bool modify = SysInfoObj->Authorized(modifyPrivilege);
    form.CanView = view;
    form.CanBrowse = view;
    form.CanInsert = modify;
    form.CanDelete = modify;
    // With the modify right and InDetailWindow, CanInsert and CanDelete are true while this stays
    // false.
    form.CanModify = rows == RowEditing::InPlace && modify;
    form.History = HistoryEntityOf(viewPrivilege);
}

const RequiredField* FirstMissing(TZoClientDataSet& ds, std::span<const RequiredField> fields) {
    for (const RequiredField& f : fields) {
        TZoField& field = ds.FieldByName(f.Field);
        // A text field's empty text is no value under either rule: a cleared text is stored as
        // NULL, and a row that still carries '' must not pass to be refused by the server.
        const bool missing = f.When == RequiredField::Null
                                 ? field.IsNull() || (control_detail::IsText(field.DataType()) &&
                                                      field.AsString().empty())
                                 : field.AsString().empty();
        // Points into the caller's array, which must outlive the use of the result.
        if (missing) return &f;
    }
    return nullptr;
}

void RaiseRequired(TAncestorForm& form, TZoClientDataSet& ds, const RequiredField& field) {
    // Focus moves before the throw, which ends the function. A Control matching no widget is taken
    // as a field name of ds.
    if (!field.Control) form.FocusField(ds, field.Field);
    else if (auto* control = form.FindControl<QWidget>(field.Control)) form.FocusControl(control);
    else form.FocusField(ds, field.Control);  // the grid column that shows the value (a lookup)
    throw TUserException(Glibres::FieldValueIsRequired(field.Label), form.CaptionText());
}

void CheckRequired(TAncestorForm& form, TZoClientDataSet& ds,
                   std::span<const RequiredField> fields) {
    if (const RequiredField* missing = FirstMissing(ds, fields)) RaiseRequired(form, ds, *missing);
}

void SetTextUpperAscii(TZoField& field, const std::string& typed) {
    field.SetAsString(UpperAscii(typed));
}

TZoField& DeclareField(TZoClientDataSet& ds, const Fields::Table& table, std::string_view name,
                       FieldTitle title) {
    const Fields::Field& f = table[name];
    const std::string fieldName(f.Name);
    TZoField* field = nullptr;
    // A new Kind needs its own case: field starts null and is dereferenced after the switch.
    switch (f.Type) {
    case Fields::Kind::String: field = &ds.AddStringField(fieldName, f.Size); break;
    case Fields::Kind::FixedString: {
        FieldDef def;
        def.Name = fieldName;
        def.Type = FieldType::FixedString;
        def.Size = f.Size;
        field = &ds.AddField(def);
        break;
    }
    case Fields::Kind::Integer: field = &ds.AddIntegerField(fieldName); break;
    case Fields::Kind::Decimal: field = &ds.AddDecimalField(fieldName, f.Size, f.Decimals); break;
    }
    field->DisplayLabel = std::string(title == FieldTitle::Label ? f.Label : f.MessageLabel());
    if (f.Is(Fields::UpperCase)) UpperCaseAsTyped(*field);
    return *field;
}

void DeclareFields(TZoClientDataSet& ds, const Fields::Table& table) {
    for (const Fields::Field& f : table.Fields)
        if (!f.Is(Fields::Lookup)) DeclareField(ds, table, f.Name);
}

void DeclareFields(TZoClientDataSet& ds, const Fields::Table& table,
                   std::initializer_list<std::string_view> hidden) {
    DeclareFields(ds, table);
    // Hidden fields are still declared and keep their values. Lookups are skipped above, so a name
    // listed here should be a stored field.
    for (std::string_view name : hidden) ds.FieldByName(std::string(name)).Visible = false;
}

void UpperCaseAsTyped(TZoField& field) {
    // Replaces a handler set earlier, so a window's own OnSetText must be assigned after
    // DeclareField.
    field.OnSetText = [](TZoField& f, const std::string& typed) { SetTextUpperAscii(f, typed); };
}

TInternalUpdateScope::TInternalUpdateScope(TFuncForm& form)
    : TInternalUpdateScope(form.InternalUpdate) {}

}  // namespace zo
