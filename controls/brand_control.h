// What the organization-brand and the personnel-brand lists share: a row names one party (an
// organization or a person) and one brand; the party is picked or looked up by its number and
// written into the row the same way in both windows. What each window asks the host, and
// which types it allows, stays in its own class.
#pragma once

#include "host/contracts/fields.h"

#include <cstdint>

namespace zo {
class TFuncForm;
class TZoClientDataSet;
}  // namespace zo

namespace prodbase::brand_control {

// The party of a control row: its fields, the field table that declares them with the row's
// BRAND, and the field of the host's pick buffer that carries its name (the pickers call a
// person's name FULL_NAME).
struct Party {
    const char* IdField;             // UNIT_ID
    const char* NumField;            // UNIT_NUM
    const char* NameField;           // UNIT_NAME
    const zo::Fields::Table* Table;  // UB_CTRL, PB_CTRL
    const char* PickedName;          // UNIT_NAME, FULL_NAME
};

// The session's organization (the code table's "UNIT_ID"), read anew at every call: the first
// argument of every pick and lookup of these windows. 0 when the session holds no number.
std::int32_t SessionUnitId();

// Declares the row from the party's table: the party's id (decimal with 8 places, hidden),
// number (25), name (50), the brand code BRAND (3) and its description BRAND_DESC, looked up in
// `brands` (CODE -> DESCRIPTION, 20 characters shown 30 wide) and not stored.
void DeclareRow(zo::TZoClientDataSet& rows, const Party& party, zo::TZoClientDataSet& brands);

// A party chosen in the host's picker (the current row of `picked`) into the current row of
// `rows`: a browsed row goes into editing (a new or edited row stays so), then id, number and
// name are copied value for value (a null stays null) under the form's InternalUpdate, so the
// number's handlers run no lookup. InternalUpdate is back as it was also when a copy fails.
void WritePicked(zo::TFuncForm& form, zo::TZoClientDataSet& rows, zo::TZoClientDataSet& picked,
                 const Party& party);

// The party the host found for a typed number: its id and name into the row being edited; the
// number keeps the text that was typed.
void WriteFound(zo::TZoClientDataSet& rows, zo::TZoClientDataSet& found, const Party& party);

// The number was emptied: the row names no party (id and name null).
void ClearParty(zo::TZoClientDataSet& rows, const Party& party);

}  // namespace prodbase::brand_control
