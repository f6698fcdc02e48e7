// TZoDBEdit: the edit bound to a field.
#include "host/forms/db_edit.h"

#include <algorithm>

namespace zo {

TZoDBEdit::TZoDBEdit(QWidget* parent)
    : TZoEdit(parent), TZoDataControl(this, [this] { Refresh(); }) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString&) { Write(text()); });
}

void TZoDBEdit::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    if (refreshing_) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    QString t;
    if (f) {
        try {
            t = Q(f->AsString());
        } catch (const std::exception&) {}
        // Setting the length resets the text, even when the length is unchanged, and with it
        // ends what an input method is composing.
        const int max = control_detail::IsText(f->DataType()) && f->Size() > 0 ? f->Size() : 32767;
        if (maxLength() != max) setMaxLength(max);
        SetLimitText(max < 32767 ? Q(TooLongText(*f)) : QString());
        const bool number = control_detail::IsNumber(f->DataType());
        if (number && !validator()) setValidator(control_detail::NumberValidator(*f, this));
        if (!number && validator()) setValidator(nullptr);
        setAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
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
    // A number half typed (a sign, a point) is not written yet.
    if (TZoField* f = link_.Field(); f && control_detail::IsNumber(f->DataType())) {
        const QString n = t.trimmed();
        if (n == "-" || n == "+" || n == "." || n == "-." || n == "+.") return;
        if (n.endsWith('e', Qt::CaseInsensitive) || n.endsWith("e-", Qt::CaseInsensitive) ||
            n.endsWith("e+", Qt::CaseInsensitive))
            return;
    }
    WriteField([&](TZoField& f) { SetTypedText(f, S(t)); });
}

}  // namespace zo
