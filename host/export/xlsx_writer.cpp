// WriteXlsx: the spreadsheet form of an export, through libxlsxwriter.
#include "host/export/export_file.h"
#include "host/export/export_table.h"

#include <xlsxwriter.h>

#include <charconv>
#include <map>

namespace zo {

namespace {

struct Workbook {
    lxw_workbook* wb = nullptr;
    ~Workbook() {
        // Closing writes the file; a workbook abandoned on an error or a cancel still has to be
        // closed to free it, and the temporary it wrote is removed by TempTarget.
        if (wb) workbook_close(wb);
    }
};

std::string NumberFormat(int decimals) {
    if (decimals <= 0) return "0";
    return "0." + std::string(size_t(decimals), '0');
}

}  // namespace

ExportResult WriteXlsx(const std::string& path, const ExportSource& source,
                       const ExportProgress& progress, const std::string& sheetName) {
    export_detail::TempTarget target(path);
    // Rows are written in order and go to disk as they come: the memory does not grow with
    // the list.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    Workbook book;
    book.wb = workbook_new_opt(target.TempPath().c_str(), &options);
    if (!book.wb) throw ExportError(export_detail::CannotWrite(path));
    lxw_worksheet* ws =
        workbook_add_worksheet(book.wb, sheetName.empty() ? nullptr : sheetName.c_str());
    if (!ws) ws = workbook_add_worksheet(book.wb, nullptr);  // a name Excel does not take
    if (!ws) throw ExportError(export_detail::CannotWrite(path));

    lxw_format* header = workbook_add_format(book.wb);
    format_set_bold(header);
    format_set_bg_color(header, 0xE8E8E8);
    format_set_bottom(header, LXW_BORDER_THIN);
    lxw_format* text = workbook_add_format(book.wb);
    format_set_num_format(text, "@");
    std::map<int, lxw_format*> numbers;
    auto numberFormat = [&](int decimals) {
        if (decimals < 0) return static_cast<lxw_format*>(nullptr);
        auto it = numbers.find(decimals);
        if (it != numbers.end()) return it->second;
        lxw_format* f = workbook_add_format(book.wb);
        format_set_num_format(f, NumberFormat(decimals).c_str());
        return numbers[decimals] = f;
    };

    const auto& cols = source.Columns();
    for (size_t c = 0; c < cols.size(); ++c) {
        lxw_format* f = cols[c].Number ? numberFormat(cols[c].Decimals) : text;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), cols[c].Width > 0 ? cols[c].Width : 10,
                             f);
    }
    worksheet_freeze_panes(ws, 1, 0);
    const int total = source.RowCount();
    if (!cols.empty()) worksheet_autofilter(ws, 0, 0, lxw_row_t(total), lxw_col_t(cols.size() - 1));
    for (size_t c = 0; c < cols.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), cols[c].Title.c_str(), header);

    std::vector<ExportCell> cells(cols.size());
    for (int r = 0; r < total; ++r) {
        if (progress && r % export_detail::kProgressStep == 0 && !progress(r, total))
            return ExportResult::Cancelled;
        for (auto& cell : cells) cell = {};
        source.Row(r, cells);
        const lxw_row_t row = lxw_row_t(r + 1);
        for (size_t c = 0; c < cells.size() && c < cols.size(); ++c) {
            const ExportCell& cell = cells[c];
            if (cell.Type == CellKind::Empty) continue;
            if (cell.Type == CellKind::Number) {
                double v = 0;
                const char* end = cell.Text.data() + cell.Text.size();
                const auto [p, ec] = std::from_chars(cell.Text.data(), end, v);
                if (ec == std::errc() && p == end) {
                    worksheet_write_number(ws, row, lxw_col_t(c), v,
                                           numberFormat(cols[c].Decimals));
                    continue;
                }
            }
            // A string cell, never a formula, whatever it begins with.
            worksheet_write_string(ws, row, lxw_col_t(c), cell.Text.c_str(), text);
        }
    }
    lxw_workbook* wb = book.wb;
    book.wb = nullptr;
    if (workbook_close(wb) != LXW_NO_ERROR) throw ExportError(export_detail::CannotWrite(path));
    target.Commit();
    if (progress) progress(total, total);
    return ExportResult::Written;
}

}  // namespace zo
