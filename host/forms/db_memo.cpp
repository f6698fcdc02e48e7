// TZoDBMemo: the multi-line text bound to a field.
#include "host/forms/db_memo.h"

namespace zo {

// Keeps a multi-line editor and its field in step: an edit is written to the field, and Refresh
// copies the field's text back, or empties the editor when there is no field.
TZoDBMemo::TZoDBMemo(QWidget* parent)
    : QPlainTextEdit(parent), TZoDataControl(this, [this] { Refresh(); }) {
    connect(this, &QPlainTextEdit::textChanged, this,
            [this] { WriteField([&](TZoField& f) { f.SetText(S(toPlainText())); }); });
}

void TZoDBMemo::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    if (refreshing_) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    const QString t = f ? Q(f->AsString()) : QString();
    // setPlainText resets the cursor and the undo history, so equal text is left alone.
    if (t != toPlainText()) setPlainText(t);
    setReadOnly(!link_.CanEdit());
    refreshing_ = false;
}

}  // namespace zo
