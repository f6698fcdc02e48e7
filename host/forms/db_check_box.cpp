// TZoDBCheckBox: the check box bound to a field.
#include "host/forms/db_check_box.h"

#include "host/data/code_table.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"

namespace zo {

// Mirrors one field as a check mark: Refresh() carries the field to the box, and a click carries
// the box to the field through WriteField().
TZoDBCheckBox::TZoDBCheckBox(QWidget* parent)
    : QCheckBox(parent), TZoDataControl(this, [this] { Refresh(); }) {
    // clicked is not emitted by setChecked(), so Refresh() does not write the field back.
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        WriteField([&](TZoField& f) {
            if (f.DataType() == FieldType::Boolean) f.SetAsBoolean(on);
            else f.SetAsString(on ? "1" : "0");
        });
    });
}

void TZoDBCheckBox::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    bool on = false;
    // A null or unreadable value shows as unchecked.
    if (f && !f->IsNull()) {
        try {
            on = f->DataType() == FieldType::Boolean ? f->AsBoolean() : ZoStrToBool(f->AsString());
        } catch (const std::exception&) {}
    }
    setChecked(on);
    setEnabled(link_.CanEdit() || !f);
    refreshing_ = false;
}

}  // namespace zo
