// Helpers the forms share: posting, the grid layout store, copying chosen rows.
#pragma once

#include "host/data/dataset.h"

#include <vector>

namespace zo {

class TZoSettingsStore;

// Appends every field of `rows` (visible rows of src) to dst, by field name; a dst without
// fields first gets src's data fields. dst's cursor ends on the first appended row.
void CopyRowsInto(TZoClientDataSet& src, const std::vector<int>& rows, TZoClientDataSet& dst);

// The settings store grid layouts are kept in: the per-user one when the session has it.
TZoSettingsStore* LayoutStore();

// Posts the dataset's pending row, if any.
void PostIfEditing(TZoClientDataSet& ds);
bool IsEditing(const TZoClientDataSet& ds);
// Rows with changes not yet saved: those in the change log, and the row being edited or
// inserted unless the log already counts it (a posted row edited again is one change).
int PendingRows(const TZoClientDataSet& ds);

}  // namespace zo
