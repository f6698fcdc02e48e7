// Field declarations shared by the material and process type list and its detail window.
#pragma once

#include "host/data/dataset.h"

namespace prodbase {

// MTT_TYPE_ID, MTT_TYPE_NUM, MTT_TYPE_NAME, STATUS, REMARKS with their labels.
void DeclareMttTypeFields(zo::TZoClientDataSet& ds);
// MTT_ID, MTT_NUM, MTT_NAME, STATUS, REMARKS with their labels.
void DeclareMttItemFields(zo::TZoClientDataSet& ds);
// STATUS travels with every row and is never shown or set here: an update sends back the value
// the row was read with, so the server keeps it. Both declarations end with hidden fields for
// what a save sends back besides the ids (the row version, and on items the type id), so that a
// dataset made from the declarations alone (a new type, its first items) can take them.

}  // namespace prodbase
