// WriteCsv: the CSV form of an export.
#include "host/export/export_file.h"
#include "host/export/export_table.h"

#include <cstdio>

namespace zo {

// Writes a table as UTF-8 CSV: a byte order mark, a title row, then the source's rows, with CR LF
// after each. Rows are fetched one at a time, CsvField turns each cell into text, and the lines
// gather in one buffer that is written out in pieces. The data goes to a temporary path, and
// Commit runs only after the file has closed without error.
ExportSource::~ExportSource() = default;

bool LooksLikeFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
    }
}

std::string CsvField(const ExportCell& cell) {
    if (cell.Type == CellKind::Empty) return {};
    // Numbers bypass the formula guard: -5 stays bare as a number, but as text it is written as
    // "'-5".
    if (cell.Type == CellKind::Number) return cell.Text;
    const bool guard = LooksLikeFormula(cell.Text);
    const bool quote = guard || cell.Text.find_first_of(",\"\r\n") != std::string::npos;
    if (!quote) return cell.Text;
    std::string out = "\"";
    if (guard) out += '\'';
    for (char c : cell.Text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

ExportResult WriteCsv(const std::string& path, const ExportSource& source,
                      const ExportProgress& progress) {
    export_detail::TempTarget target(path);
    std::FILE* f = std::fopen(target.TempPath().c_str(), "wb");
    if (!f) throw ExportError(export_detail::CannotWrite(path));
    std::string line;
    auto flush = [&] {
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) {
            std::fclose(f);
            throw ExportError(export_detail::CannotWrite(path));
        }
        line.clear();
    };
    line = "\xEF\xBB\xBF";
    const auto& cols = source.Columns();
    for (size_t c = 0; c < cols.size(); ++c) {
        if (c) line += ',';
        line += CsvField({CellKind::Text, cols[c].Title});
    }
    line += "\r\n";
    std::vector<ExportCell> cells(cols.size());
    const int total = source.RowCount();
    for (int r = 0; r < total; ++r) {
        // The callback runs before row 0 as well. When it returns false, the function leaves
        // without Commit.
        if (progress && r % export_detail::kProgressStep == 0 && !progress(r, total)) {
            std::fclose(f);
            return ExportResult::Cancelled;
        }
        // The vector is reused, so a cell the source leaves unset must not keep the previous row's
        // value.
        for (auto& cell : cells) cell = {};
        source.Row(r, cells);
        for (size_t c = 0; c < cells.size(); ++c) {
            if (c) line += ',';
            line += CsvField(cells[c]);
        }
        line += "\r\n";
        if (line.size() > 1 << 16) flush();
    }
    flush();
    // Closing writes out what the C library still buffers, so a full disk may show only here.
    if (std::fclose(f) != 0) throw ExportError(export_detail::CannotWrite(path));
    target.Commit();
    if (progress) progress(total, total);
    return ExportResult::Written;
}

}  // namespace zo
