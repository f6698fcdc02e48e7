/*
 * Turns what a person typed or chose in a query dialog into leaves under the root of its condition
 * tree. Edits are trimmed first and combos give the code of their current entry. An empty result
 * adds no leaf, so a control left blank doesn't narrow the search. LoadChoices prepares a combo
 * for this by putting an entry with an empty code first.
 */
#include "host/forms/query_leaves.h"

#include "host/forms/controls.h"
#include "host/forms/forms.h"

#include <QLineEdit>

#include <memory>

namespace zo {

namespace {

// Bytes of the blank at `s`'s start or end, 0 when there is none there.
size_t LeadingBlank(std::string_view s) {
    if (s.empty()) return 0;
    // Where char is signed, the byte 0xE3 would be -29 and pass the test below as a blank; the
    // cast keeps it at 227.
    const auto c = static_cast<unsigned char>(s[0]);
    if (c <= 0x20 || c == 0x7F) return 1;
    if (s.substr(0, 3) == "\xE3\x80\x80") return 3;  // U+3000
    return 0;
}

size_t TrailingBlank(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s.back());
    if (c <= 0x20 || c == 0x7F) return 1;
    // 0xE3 starts a character, so in valid UTF-8 these three bytes are a whole U+3000 and not the
    // tail of another character.
    if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE3\x80\x80") return 3;
    return 0;
}

}  // namespace

// Each pass drops one blank of 1 or 3 bytes, so mixed runs go too: space, U+3000, tab takes passes
// of 1, 3 and 1. An all-blank text ends empty, where both helpers give 0.
std::string TrimQueryText(std::string_view text) {
    while (size_t n = LeadingBlank(text)) text.remove_prefix(n);
    while (size_t n = TrailingBlank(text)) text.remove_suffix(n);
    return std::string(text);
}

std::string TrimmedText(QLineEdit& edit, WriteBack writeBack) {
    std::string text = TrimQueryText(S(edit.text()));
    if (writeBack == WriteBack::Yes) edit.setText(Q(text));
    return text;
}

void AddLeaf(TZoConditionTree& tree, const std::string& field, const std::string& typeCode,
             const std::string& op, const std::string& value) {
    auto leaf = std::make_unique<TZoConditionLeafNode>(field, typeCode, op);
    leaf->SetAsString(1, value);
    tree.AddChild(tree.GetRoot(), std::move(leaf));
}

bool AddEditLeaf(TQueryForm& form, QLineEdit& edit, const std::string& field, const std::string& op,
                 WriteBack writeBack) {
    const std::string text = TrimmedText(edit, writeBack);
    if (text.empty()) return false;
    AddLeaf(form.ConditionTree, field, "S", op, text);
    return true;
}

bool AddComboLeaf(TQueryForm& form, const TZoComboBox& combo, const std::string& field,
                  const std::string& typeCode, const std::string& op) {
    const int index = combo.currentIndex();
    if (index < 0) return false;
    const std::string code = combo.GetCode(index);
    if (code.empty()) return false;
    AddLeaf(form.ConditionTree, field, typeCode, op, code);
    return true;
}

void LoadChoices(TZoComboBox& combo, TZoClientDataSet& list, const std::string& keyField,
                 const std::string& resultField) {
    combo.LoadFromDataSet(list, keyField, resultField);
    // Added after the rows are loaded, so that it stands ahead of them at index 0.
    combo.InsertCode(0, "", "");
    combo.setCurrentIndex(0);
}

}  // namespace zo
