// Copy and paste between a grid and a spreadsheet. Copy: the selected cells (ranges or whole
// rows) as tab-separated text and as an HTML table, in the header's column order, as the grid
// shows them; with the titles on top on request. Paste: tab-separated rows into an editable
// grid from the current cell on, across the visible editable columns, appending rows as needed;
// every value goes through the same write as typing (the field's set-text handler, a lookup
// description becoming its code) and every row is posted (so the row checks run). The first
// refused value or row stops the paste with its message on that cell; the rows pasted before it
// stay pending (one 撤消 reverts them), nothing is saved.
#pragma once

#include <QString>

#include <vector>

class QMimeData;

namespace zo {

class TZoDBGrid;

// Tab-separated text as spreadsheets put it on the clipboard: rows by line ends, cells by tabs,
// a cell with a tab, line end or quote in double quotes (quotes doubled). A last empty line is
// dropped.
std::vector<std::vector<QString>> ParseTabText(const QString& text);
QString TabText(const std::vector<std::vector<QString>>& rows);

// The selection (the current cell when nothing is selected) as text and HTML; titles first
// when withTitles. Empty rows vector when the grid has no cell.
std::vector<std::vector<QString>> SelectedCells(const TZoDBGrid& grid, bool withTitles);
QMimeData* CopyMime(const std::vector<std::vector<QString>>& rows);
void CopySelection(TZoDBGrid& grid, bool withTitles);  // onto the system clipboard

// Whether the grid takes a paste now: editable, not read-only, with an editable column.
bool CanPaste(const TZoDBGrid& grid);
// Pastes rows at the current cell; returns the number of rows written (the failed one not
// counted). Reports the first failure through the grid's error handler and leaves the
// focus on its cell.
int PasteRows(TZoDBGrid& grid, const std::vector<std::vector<QString>>& rows);
void PasteClipboard(TZoDBGrid& grid);

}  // namespace zo
