// TZoEdit: the plain edit.
#include "host/forms/edit.h"

namespace zo {

namespace {

QString AsciiUpper(const QString& t) {
    QString u = t;
    for (QChar& c : u)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return u;
}

}  // namespace

TZoEdit::TZoEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!upper_) return;
        const QString u = AsciiUpper(t);
        if (u == t) return;
        const int pos = cursorPosition();
        setText(u);
        setCursorPosition(pos);
    });
}

}  // namespace zo
