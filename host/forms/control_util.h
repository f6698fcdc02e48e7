// What every control shares: the error handler type, the display text of a value and the
// Qt/std string conversions.
#pragma once

#include "host/data/dataset.h"

#include <QString>

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace zo {

// Reports an exception raised by a control's write into its dataset (a refused value, a
// TUserException from a field handler). Controls call it instead of letting the exception leave
// a Qt event handler; forms install one that shows the message through the seam.
using ControlErrorHandler = std::function<void(const std::exception&)>;

// Text of a value as grids and edits show it.
QString DisplayText(const Value& v);
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

namespace control_detail {
bool IsText(FieldType t);
bool IsNumber(FieldType t);
// h when set, else an error box through the seam captioned with w's window.
void Report(const ControlErrorHandler& h, QWidget* w, const std::exception& e);
}  // namespace control_detail

}  // namespace zo
