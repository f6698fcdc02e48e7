// TZoDBEdit: the edit bound to a field.
#include "host/forms/db_edit.h"

#include <algorithm>

namespace zo {

TZoDBEdit::TZoDBEdit(QWidget* parent) : TZoEdit(parent), TZoDataControl(this, [this] { Refresh(); }) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString&) { Write(text()); });
}

void TZoDBEdit::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    if (refreshing_) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    QString t;
    if (f) {
        try { t = Q(f->AsString()); } catch (const std::exception&) {}
        setMaxLength(control_detail::IsText(f->DataType()) && f->Size() > 0 ? f->Size() : 32767);
    }
    setReadOnly(!link_.CanEdit());
    if (t != text()) {
        const int pos = cursorPosition();
        setText(t);
        setCursorPosition(std::min(pos, int(t.size())));
    }
    refreshing_ = false;
}

void TZoDBEdit::Write(const QString& t) {
    WriteField([&](TZoField& f) { f.SetText(S(t)); });
}

}  // namespace zo
