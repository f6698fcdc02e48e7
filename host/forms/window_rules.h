// Rules every window applies the same way: fields declared from their entity's field table,
// privilege flags from a view and a modify right, required values checked before a post, codes
// upper-cased as typed, and the InternalUpdate span while a window writes into its own datasets.
#pragma once

#include "host/contracts/fields.h"
#include "host/data/text_util.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zo {

class TAncestorForm;
class TFuncForm;
class TZoClientDataSet;
class TZoField;

// --- fields ------------------------------------------------------------------------------------

// Which of the table's two spellings titles the field: the dataset label, or the name messages
// give it (a detail window that says 规格类别名称 where the list says 类别名称).
enum class FieldTitle { Label, MessageLabel };

// Appends `name` of `table` to `ds` as the table declares it: kind, size or digits and
// decimals, display label, and for a code the upper-casing as typed (UpperCaseAsTyped). The
// table's Required stays with the window's own checks: the dataset would refuse the post
// before the window could name the field. Raises std::out_of_range for a name not in `table`.
TZoField& DeclareField(TZoClientDataSet& ds, const Fields::Table& table, std::string_view name,
                       FieldTitle title = FieldTitle::Label);

// DeclareField for every field of `table` that its entity stores (lookups left out), in the
// table's order: a window showing a whole entity gets a field added to the table at once.
void DeclareFields(TZoClientDataSet& ds, const Fields::Table& table);
// DeclareFields, the fields named in `hidden` not shown (ids and what travels with a row).
void DeclareFields(TZoClientDataSet& ds, const Fields::Table& table,
                   std::initializer_list<std::string_view> hidden);

// --- privileges --------------------------------------------------------------------------------

// Where a window's rows are edited: in place (its grid or its own editors), or only in the
// detail window it opens.
enum class RowEditing { InPlace, InDetailWindow };

// Sets the five flags from the session's Authorized: CanView and CanBrowse from `viewPrivilege`,
// CanInsert, CanDelete and CanModify from `modifyPrivilege`; with RowEditing::InDetailWindow
// CanModify is false whatever the rights. Asks for the view right first, then the modify right.
// The view right also names the window's entity for 历史记录 and 已删除记录 (form.History).
void SetPrivileges(TFuncForm& form, const std::string& viewPrivilege,
                   const std::string& modifyPrivilege, RowEditing rows = RowEditing::InPlace);

// --- required values ---------------------------------------------------------------------------

// One required value: the field, the display name the message names (an _FD_ text), how a
// missing value shows, and the control to focus (by name, or the field of the grid column to
// focus, such as the lookup column that shows a code; nullptr: the control that edits the
// field, a data edit or a grid cell).
struct RequiredField {
    enum Missing { EmptyText, Null };
    const char* Field;
    const char* Label;
    const char* Control = nullptr;
    // EmptyText: AsString() is "" (null too); Null: null, or an empty text of a text field
    // (a number's 0 is a value under both).
    Missing When = EmptyText;
};

// The first of `fields` whose value is missing in the current row of `ds`, or nullptr; it
// points into `fields` (a table of the window, e.g. a static array), for a window that does
// more than RaiseRequired before raising (brings a page to the front).
const RequiredField* FirstMissing(TZoClientDataSet& ds, std::span<const RequiredField> fields);

// Focuses the control of `field` and raises TUserException(_MSG_FIELD_VALUE_IS_REQUIRED with
// field.Label, the form's caption).
[[noreturn]] void RaiseRequired(TAncestorForm& form, TZoClientDataSet& ds,
                                const RequiredField& field);

// Checks `fields` in order and raises for the first missing one (see RaiseRequired); returns
// when every value is there. Called from a before-post handler, it refuses the post.
void CheckRequired(TAncestorForm& form, TZoClientDataSet& ds,
                   std::span<const RequiredField> fields);
inline void CheckRequired(TAncestorForm& form, TZoClientDataSet& ds,
                          std::initializer_list<RequiredField> fields) {
    CheckRequired(form, ds, std::span<const RequiredField>(fields.begin(), fields.size()));
}

// --- upper case as typed -----------------------------------------------------------------------

// UpperAscii(text) (host/data/text_util.h, included above) is the one upper-casing of codes:
// a-z become A-Z, every other byte (digits, marks, multi-byte UTF-8) stays.

// Stores what was typed upper-cased (the body of an OnSetText handler such as
// cdsDetailSPEC_NUMSetText).
void SetTextUpperAscii(TZoField& field, const std::string& typed);

// Installs SetTextUpperAscii as the field's OnSetText, so every editor (grid cell, data edit)
// writes the code in capitals.
void UpperCaseAsTyped(TZoField& field);

// --- InternalUpdate ----------------------------------------------------------------------------

// Sets the form's InternalUpdate for the life of the scope and restores the previous value,
// also when the write raises: the window's field handlers and detail reloads do nothing
// meanwhile.
class TInternalUpdateScope {
public:
    explicit TInternalUpdateScope(TFuncForm& form);
    explicit TInternalUpdateScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~TInternalUpdateScope() { flag_ = saved_; }
    TInternalUpdateScope(const TInternalUpdateScope&) = delete;
    TInternalUpdateScope& operator=(const TInternalUpdateScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace zo
