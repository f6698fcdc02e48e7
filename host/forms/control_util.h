// What every control shares: the error handler type, the display text of a value and the
// Qt/std string conversions.
#pragma once

#include "host/data/dataset.h"

#include <QString>

#include <exception>
#include <functional>
#include <string>

class QObject;
class QValidator;
class QWidget;

namespace zo {

// Reports an exception raised by a control's write into its dataset (a refused value, a
// TUserException from a field handler). Controls call it instead of letting the exception leave
// a Qt event handler; forms install one that shows the message through the seam.
using ControlErrorHandler = std::function<void(const std::exception&)>;

// Text of a value as grids and edits show it.
QString DisplayText(const Value& v);

// Writes what a person typed into a field (its SetText handler runs). A number that does not
// read or does not fit raises a TUserException that names the field by its label, in the words
// the person sees; blanks around a number are dropped and an empty number clears the field.
// A text longer than the field's size is refused with TooLongText. An empty text leaves the
// field NULL (after its SetText handler ran): stored rows hold NULL for "nothing", and the
// windows' checks of required values test for it.
void SetTypedText(TZoField& field, const std::string& typed);
// Writes a key chosen from a list (a lookup row's key, a pick-list entry) into `key`; an empty
// text is no key and leaves it NULL.
void SetChosenKey(TZoField& key, const Value& value);
// "类别编号最多 6 个字符。": what a person is told when a text does not fit its field.
std::string TooLongText(const TZoField& field);
// What a window shows for an exception: a TUserException's own text; for the data layer's
// internal errors a Chinese sentence (the internal text goes to the log, never to a window).
QString UserMessage(const std::exception& e);
// The label a person knows the field by: DisplayLabel, else its name.
std::string FieldLabel(const TZoField& field);
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

namespace control_detail {
bool IsText(FieldType t);
bool IsNumber(FieldType t);
bool IsInteger(FieldType t);
QValidator* NumberValidator(const TZoField& f, QObject* parent);
// h when set, else an error box through the seam captioned with w's window.
void Report(const ControlErrorHandler& h, QWidget* w, const std::exception& e);
}  // namespace control_detail

}  // namespace zo
