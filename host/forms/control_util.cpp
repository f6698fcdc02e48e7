// Shared pieces of the controls: display text, error reports.
#include "host/forms/control_util.h"

#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QWidget>

namespace zo {

QString DisplayText(const Value& v) {
    switch (v.Kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Float: return QString::number(v.AsFloat(), 'g', 15);
    default: return Q(v.AsString());
    }
}

namespace control_detail {

namespace {

void DefaultReport(QWidget* w, const std::exception& e) {
    QString caption = w && w->window() ? w->window()->windowTitle() : QString();
    if (auto* u = dynamic_cast<const TUserException*>(&e); u && !u->Caption().empty())
        caption = Q(u->Caption());
    UiSeam().ShowError(w ? w->window() : nullptr, caption, QString::fromUtf8(e.what()));
}

}  // namespace

bool IsText(FieldType t) { return t == FieldType::String || t == FieldType::FixedString; }
bool IsNumber(FieldType t) { return !IsText(t) && t != FieldType::Boolean; }

void Report(const ControlErrorHandler& h, QWidget* w, const std::exception& e) {
    if (h) h(e);
    else DefaultReport(w, e);
}

}  // namespace control_detail

}  // namespace zo
