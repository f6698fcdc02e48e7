// The control kinds of a window definition: the one table the definition reader validates
// "kind" against and the form builder dispatches on.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zo {

enum class ControlKind {
    Edit,         // "edit": TZoEdit, plain
    DBEdit,       // "dbedit": TZoDBEdit
    Combo,        // "combo": TZoComboBox
    DBCombo,      // "dbcombo": TZoDBComboBox
    LookupCombo,  // "lookupcombo": TZoDBLookupComboBox
    Memo,         // "memo": TZoDBMemo with a field, else a plain QPlainTextEdit
    Label,        // "label": TZoLabel
    Check,        // "check": TZoDBCheckBox
    Button,       // "button": a push button whose caption is the control's "label"
};

struct ControlKindName {
    ControlKind Kind;
    std::string_view Name;
};

inline constexpr std::array<ControlKindName, 9> kControlKinds{{
    {ControlKind::Edit, "edit"},
    {ControlKind::DBEdit, "dbedit"},
    {ControlKind::Combo, "combo"},
    {ControlKind::DBCombo, "dbcombo"},
    {ControlKind::LookupCombo, "lookupcombo"},
    {ControlKind::Memo, "memo"},
    {ControlKind::Label, "label"},
    {ControlKind::Check, "check"},
    {ControlKind::Button, "button"},
}};

// The kind named `name` (exact, lower case); nullopt for an unknown name.
constexpr std::optional<ControlKind> ControlKindOf(std::string_view name) {
    for (const auto& k : kControlKinds)
        if (k.Name == name) return k.Kind;
    return std::nullopt;
}

}  // namespace zo
