// TZoDBComboBox: the code combo bound to a field.
#include "host/forms/db_combo_box.h"

namespace zo {

// Shows the entry whose code equals the field's text, and writes the code of a picked entry back.
TZoDBComboBox::TZoDBComboBox(QWidget* parent)
    : TZoComboBox(parent), TZoDataControl(this, [this] { Refresh(); }) {
    // activated reports the user's picks, so setCurrentIndex() in Refresh() writes nothing back.
    connect(this, &QComboBox::activated, this, [this](int i) {
        WriteField([&](TZoField& f) {
            const std::string code = GetCode(i);
            // An entry without a code clears the field.
            if (code.empty()) f.Clear();
            else f.SetAsString(code);
        });
    });
}

void TZoDBComboBox::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    setCurrentIndex(f && !f->IsNull() ? IndexOfCode(f->AsString()) : -1);
    setEnabled(link_.CanEdit() || !f);
    refreshing_ = false;
}

}  // namespace zo
