// Field declarations shared by the spec type list and the spec type detail window.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/window_rules.h"

namespace prodbase {

// SPEC_TYPE_ID, SPEC_TYPE_NUM, SPEC_TYPE_NAME as their table declares them; the name's title
// differs between the list (its label, "类别名称") and the detail window (its message label,
// "规格类别名称").
void DeclareSpecTypeFields(zo::TZoClientDataSet& ds, zo::FieldTitle nameTitle);
// SPEC_ID, SPEC_NUM, SPEC_NAME, DESCRIPTION with their labels.
void DeclareSpecFields(zo::TZoClientDataSet& ds);
// Both declarations end with hidden fields for what the server sends back after a save besides
// the ids: the row version of every saved row and, on specs, the spec type id. A dataset made
// from the declarations alone (a new spec type, its first specs) must be able to take them, or
// a save the server accepted could not be back-filled, and the row version is what lets the
// same rows be saved again.

}  // namespace prodbase
