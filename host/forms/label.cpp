// TZoLabel: a label that can be highlighted.
#include "host/forms/label.h"

namespace zo {

TZoLabel::TZoLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TZoLabel::SetHighlight(bool on) {
    highlight_ = on;
    setForegroundRole(on ? QPalette::Highlight : QPalette::WindowText);
}

}  // namespace zo
