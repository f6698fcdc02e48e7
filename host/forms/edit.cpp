// TZoEdit: the plain edit.
#include "host/forms/edit.h"

#include "host/forms/control_util.h"
#include "host/forms/window_rules.h"

namespace zo {

TZoEdit::TZoEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!upper_) return;
        // The codes' one upper-casing; only ASCII letters change, so the length and the
        // cursor position stay.
        const QString u = Q(UpperAscii(S(t)));
        if (u == t) return;
        const int pos = cursorPosition();
        setText(u);
        setCursorPosition(pos);
    });
}

}  // namespace zo
