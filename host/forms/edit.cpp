// TZoEdit: the plain edit.
#include "host/forms/edit.h"

#include "host/forms/control_util.h"
#include "host/forms/window_rules.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QToolTip>

namespace zo {

namespace {
// The codes' one upper-casing; only ASCII letters change, so lengths and positions stay.
QString Upper(const QString& t) { return Q(UpperAscii(S(t))); }
}  // namespace

// Capitalises after the edit, in textEdited, which setText does not emit, so rewriting the text
// cannot loop back here. setText moves the cursor to the end, so the position is read before and
// put back after. Typing b between A and C gives "AbC" with the cursor at 2; it becomes "ABC",
// still at 2.
TZoEdit::TZoEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!upper_) return;
        const QString u = Upper(t);
        if (u == t) return;
        const int pos = cursorPosition();
        setText(u);
        setCursorPosition(pos);
    });
}

// Only shows the tip and blocks nothing. It must run before the base class handles the input,
// because it measures the old text. Selected characters count as free since the insert replaces
// them: with a maximum of 10, 8 characters and 3 of them selected, room is 5, so 6 new ones warn.
void TZoEdit::WarnIfTooLong(const QString& inserted) {
    if (limitText_.isEmpty() || isReadOnly() || inserted.isEmpty()) return;
    const qsizetype room = maxLength() - (text().size() - selectedText().size());
    if (inserted.size() <= room) return;
    QToolTip::showText(mapToGlobal(QPoint(0, height())), limitText_, this);
}

bool TZoEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out so that Insert and Delete on the keypad count too.
        if ((k->key() == Qt::Key_Insert || k->key() == Qt::Key_Delete) &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            const QKeySequence pressed(k->key() | Qt::ControlModifier);
            for (QAction* a : window()->findChildren<QAction*>())
                if (a->isEnabled() && a->isVisible() && a->shortcut() == pressed &&
                    a->shortcutContext() != Qt::WidgetShortcut)
                    return QWidget::event(event);  // not accepted: the shortcut runs
        }
    }
    return QLineEdit::event(event);
}

void TZoEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        WarnIfTooLong(QGuiApplication::clipboard()->text());
    } else if (const QString t = event->text();
               !t.isEmpty() && t.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        WarnIfTooLong(t);
    }
    QLineEdit::keyPressEvent(event);
}

void TZoEdit::inputMethodEvent(QInputMethodEvent* event) {
    WarnIfTooLong(event->commitString());
    if (!upper_) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The composition shows in capitals too: a code never shows letters it will not keep.
    QInputMethodEvent upper(Upper(event->preeditString()), event->attributes());
    // The replacement range can be passed on unchanged because Upper keeps every length.
    upper.setCommitString(Upper(event->commitString()), event->replacementStart(),
                          event->replacementLength());
    QLineEdit::inputMethodEvent(&upper);
    // The base class answered on the copy, so its verdict is carried back to the event Qt
    // delivered.
    event->setAccepted(upper.isAccepted());
}

}  // namespace zo
