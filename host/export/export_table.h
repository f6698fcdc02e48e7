// What the spreadsheet writers export: titled columns and rows of cells, read one row at a time
// so that a list of 100,000 rows is never copied whole. No Qt here: the host's grids and
// zo-admin hand their rows to the same writers.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

struct ExportColumn {
    std::string Title;
    double Width = 10;    // in characters of the spreadsheet's default font
    bool Number = false;  // cells are written as numbers
    int Decimals = 0;     // digits shown after the point (number columns); -1: general
};

enum class CellKind { Empty, Text, Number };

struct ExportCell {
    CellKind Type = CellKind::Empty;
    std::string Text;  // UTF-8; for numbers the plain decimal text ("-12.50")
};

class ExportSource {
public:
    virtual ~ExportSource();
    virtual const std::vector<ExportColumn>& Columns() const = 0;
    virtual int RowCount() const = 0;
    // Fills one cell per column for row 0 .. RowCount()-1.
    virtual void Row(int row, std::vector<ExportCell>& cells) const = 0;
};

// Told how far a writer is every few hundred rows and once at the end; returning false cancels
// the export, and the target file is left as it was before.
using ExportProgress = std::function<bool(int done, int total)>;

enum class ExportResult { Written, Cancelled };

// A failed write (the message names the file; it is shown to the person as it stands).
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text a spreadsheet would take as a formula (or a DDE command) when opened: it begins with
// '=', '+', '-', '@', a tab or a carriage return.
bool LooksLikeFormula(std::string_view text);

// Rows are written to a file beside the target and moved onto it when complete, so a failed or
// cancelled export never leaves half a file under the chosen name.
//
// CSV: UTF-8 with a byte-order mark, CRLF line ends, RFC 4180 quoting, a header row of the
// titles. A text that looks like a formula is written with a leading apostrophe (and quoted),
// so it shows as text and never runs.
ExportResult WriteCsv(const std::string& path, const ExportSource& source,
                      const ExportProgress& progress = {});
// XLSX: one worksheet, a bold header row that stays frozen with an autofilter, the column
// widths, numbers as numbers with their decimals, texts as strings (codes keep their leading
// zeros; a string cell is never a formula).
ExportResult WriteXlsx(const std::string& path, const ExportSource& source,
                       const ExportProgress& progress = {}, const std::string& sheetName = {});

// One CSV field as WriteCsv writes it.
std::string CsvField(const ExportCell& cell);

}  // namespace zo
