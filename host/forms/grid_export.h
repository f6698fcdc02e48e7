// 导出: the rows a grid shows written as a spreadsheet, as the person sees them: the visible
// columns in the header's order, their titles and widths, lookup columns as their descriptions,
// the rows in the grid's order (a sort or find of the grid included).
#pragma once

#include "host/export/dataset_export.h"

#include <QString>

#include <memory>

namespace zo {

class TZoDBGrid;

// The grid's rows and columns as an export source (reads the dataset in place).
std::unique_ptr<TDataSetExportSource> GridExportSource(const TZoDBGrid& grid);

// Writes the grid's rows to path, .csv by its extension, else .xlsx, with a progress dialog the
// person can cancel for long lists. Raises ExportError; false when cancelled.
bool WriteGridFile(const TZoDBGrid& grid, const QString& path);

// Asks for the file (through the seam), writes it and tells the person how it went.
void ExportGrid(TZoDBGrid& grid);

}  // namespace zo
