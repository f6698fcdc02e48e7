// Query dialogs: the one trimming rule for what a person typed, and the leaves a dialog adds
// under the root of its ConditionTree. Every dialog trims alike, so a search typed with an
// input method's full-width space finds what the same search typed with a plain blank finds.
#pragma once

#include "host/data/condition.h"

#include <string>
#include <string_view>

class QLineEdit;

namespace zo {

class TQueryForm;
class TZoClientDataSet;
class TZoComboBox;

// Operators: kOpEqual, kOpContains, kOpStartsWith (host/data/condition.h).

// `text` without leading and trailing blanks: ASCII control characters and space (0x00-0x20,
// 0x7F) and the full-width space U+3000. Inner characters are kept; other UTF-8 is untouched.
std::string TrimQueryText(std::string_view text);

// Whether a trimmed edit's text is written back into the edit (most dialogs show the person
// what was searched for; a few leave the edit as typed).
enum class WriteBack { Yes, No };

// The edit's text trimmed with TrimQueryText; with WriteBack::Yes the edit shows it afterwards.
std::string TrimmedText(QLineEdit& edit, WriteBack writeBack = WriteBack::Yes);

// Adds the leaf (field, typeCode, op) with value 1 set by SetAsString(1, value) under the root.
void AddLeaf(TZoConditionTree& tree, const std::string& field, const std::string& typeCode,
             const std::string& op, const std::string& value);

// Trims `edit` (TrimmedText) and, when something is left, adds a text leaf ("S", op) with it.
// Returns whether a leaf was added.
bool AddEditLeaf(TQueryForm& form, QLineEdit& edit, const std::string& field, const std::string& op,
                 WriteBack writeBack = WriteBack::Yes);

// When `combo` has a chosen entry whose code is not empty, adds the leaf (field, typeCode, op)
// with that code as text value 1. An empty first entry ("every ...") thus adds nothing.
bool AddComboLeaf(TQueryForm& form, const TZoComboBox& combo, const std::string& field,
                  const std::string& typeCode = "S", const std::string& op = kOpEqual);

// `combo` offers `resultField` of every row of `list` with `keyField` as its code, after an
// empty entry (code "") that stands for "any" and is chosen.
void LoadChoices(TZoComboBox& combo, TZoClientDataSet& list, const std::string& keyField = "CODE",
                 const std::string& resultField = "DESCRIPTION");

}  // namespace zo
