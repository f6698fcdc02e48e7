// Shared pieces of the controls: display text, error reports.
#include "host/forms/control_util.h"

#include "host/data/number.h"

#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QRegularExpressionValidator>
#include <QWidget>

namespace zo {

QString DisplayText(const Value& v) {
    switch (v.Kind()) {
    case ValueKind::Null: return {};
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    case ValueKind::Float: return QString::number(v.AsFloat(), 'g', 15);
    default: return Q(v.AsString());
    }
}

std::string FieldLabel(const TZoField& field) {
    return field.DisplayLabel.empty() ? field.FieldName() : field.DisplayLabel;
}

// Text of a TUserException is meant for the person and passes unchanged. Any other exception is
// logged in its original wording and translated by matching its English message, so changing those
// messages where they are raised breaks the matches here.
QString UserMessage(const std::exception& e) {
    if (dynamic_cast<const TUserException*>(&e)) return QString::fromUtf8(e.what());
    const QString text = QString::fromUtf8(e.what());
    qWarning("internal error shown as a message: %s", e.what());
    // The dataset's own required check names the field by its label.
    static const QRegularExpression required(QStringLiteral("^field '(.+)' must have a value$"));
    if (auto m = required.match(text); m.hasMatch())
        return m.captured(1) + QStringLiteral("不能为空。");
    // Must come before the general read-only test below, which this message would also satisfy.
    static const QRegularExpression readOnly(QStringLiteral("^field '(.+)' is read-only$"));
    if (readOnly.match(text).hasMatch()) return QStringLiteral("这一项不能修改。");
    if (text.contains(QStringLiteral("read-only")))
        return QStringLiteral("当前数据只能查看，不能修改。");
    if (text.contains(QStringLiteral("not in edit or insert mode")))
        return QStringLiteral("当前记录不在编辑状态，未能写入。");
    return QStringLiteral("操作未能完成：内部数据错误。");
}

// Stores what a person typed, turning data errors into a TUserException that names the field by
// its label. Text and Boolean fields take the input as it stands; all other kinds go through
// ParseNumber first.
void SetTypedText(TZoField& field, const std::string& typed) {
    if (!control_detail::IsNumber(field.DataType())) {
        // Length is counted in code points, so a character outside the basic plane counts as one
        // and not as two UTF-16 units. A Size of 0 means no limit is checked.
        if (control_detail::IsText(field.DataType()) && field.Size() > 0 &&
            Q(typed).toUcs4().size() > qsizetype(field.Size()))
            throw TUserException(TooLongText(field));
        try {
            field.SetText(typed);
            // An emptied text field ends as null, not as an empty string.
            if (typed.empty() && !field.IsNull() && field.AsString().empty()) field.Clear();
        } catch (const EZoDataError&) {
            throw TUserException(FieldLabel(field) + "：“" + typed + "”无法保存。");
        }
        return;
    }
    const std::string text = S(Q(typed).trimmed());
    if (text.empty()) {
        field.Clear();
        return;
    }
    const std::optional<Decimal> number = ParseNumber(text);
    if (!number) throw TUserException(NotANumberMessage(FieldLabel(field), text));
    std::string canonical = number->ToString();
    // Integer fields get the number at scale 0. One that cannot be rescaled is reported with the
    // same message as text that is no number.
    if (control_detail::IsInteger(field.DataType())) {
        try {
            canonical = number->Rescaled(0).ToString();
        } catch (const EZoDataError&) {
            throw TUserException(NotANumberMessage(FieldLabel(field), text));
        }
    }
    // The text has already parsed as a number here, so a refusal by the field is reported as out
    // of range.
    try {
        field.SetText(canonical);
    } catch (const EZoDataError&) {
        throw TUserException(OutOfRangeMessage(FieldLabel(field), text));
    }
}

void SetChosenKey(TZoField& key, const Value& value) {
    // Null and the empty string both mean no choice and leave the key null; a numeric 0 is still
    // stored as a key.
    if (value.IsNull() || (value.Kind() == ValueKind::String && value.AsString().empty()))
        key.Clear();
    else key.SetValue(value);
}

std::string TooLongText(const TZoField& field) {
    return FieldLabel(field) + "最多 " + std::to_string(field.Size()) + " 个字符。";
}

namespace control_detail {

namespace {

void DefaultReport(QWidget* w, const std::exception& e) {
    QString caption = w && w->window() ? w->window()->windowTitle() : QString();
    // The exception's own caption wins over the window title; without a widget and a caption the
    // title stays empty.
    if (auto* u = dynamic_cast<const TUserException*>(&e); u && !u->Caption().empty())
        caption = Q(u->Caption());
    UiSeam().ShowError(w ? w->window() : nullptr, caption, UserMessage(e));
}

}  // namespace

bool IsText(FieldType t) { return t == FieldType::String || t == FieldType::FixedString; }
// Defined by exclusion, so a field type added later counts as a number until it is named here.
bool IsNumber(FieldType t) { return !IsText(t) && t != FieldType::Boolean; }
bool IsInteger(FieldType t) { return t == FieldType::Integer || t == FieldType::LargeInt; }

// Only what can become a number of the field's kind gets typed: digits, a sign, and a point
// where the field keeps digits after it.
QValidator* NumberValidator(const TZoField& f, QObject* parent) {
    // Each part is optional, so half-typed input such as "-" or "1E" is accepted and SetTypedText
    // makes the final decision. With scale 2, "12.34" passes and "12.345" cannot be typed; a scale
    // of 0 allows no point.
    QString re = QStringLiteral("[-+]?[0-9]*");
    const int scale = f.Def().Scale;
    if (f.DataType() == FieldType::Float) re += QStringLiteral("(\\.[0-9]*)?");
    else if (!IsInteger(f.DataType()) && scale > 0)
        re += QStringLiteral("(\\.[0-9]{0,%1})?").arg(scale);
    // The exponent of the one number syntax (1E-3), for every kind: 2E3 is an integer too.
    re += QStringLiteral("([eE][-+]?[0-9]*)?");
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\s*") + re + QStringLiteral("\\s*$")), parent);
}

void Report(const ControlErrorHandler& h, QWidget* w, const std::exception& e) {
    // A handler replaces the default message box entirely; it is not called in addition to it.
    if (h) h(e);
    else DefaultReport(w, e);
}

}  // namespace control_detail

}  // namespace zo
