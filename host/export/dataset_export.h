// An export of a dataset's rows: the columns are fields chosen by the caller (titles and widths
// of its own), the rows the dataset's visible rows or a caller's row order. Numbers go out as
// numbers with their field's decimals, every other value as its text.
#pragma once

#include "host/data/dataset.h"
#include "host/export/export_table.h"

#include <functional>

namespace zo {

class TDataSetExportSource : public ExportSource {
public:
    struct Column {
        int FieldIndex;
        std::string Title;
        double Width = 10;
    };
    // rowOrder(i) is the dataset row written as row i of rowCount; unset: the visible rows.
    TDataSetExportSource(TZoClientDataSet& ds, std::vector<Column> columns, int rowCount = -1,
                         std::function<int(int)> rowOrder = {});
    // Every field of ds in its order, titled by its display label.
    static std::vector<Column> AllFields(TZoClientDataSet& ds);

    const std::vector<ExportColumn>& Columns() const override { return columns_; }
    int RowCount() const override { return rows_; }
    void Row(int row, std::vector<ExportCell>& cells) const override;

    static ExportCell CellOf(const Value& v, FieldType type);

private:
    TZoClientDataSet& ds_;
    std::vector<int> fields_;
    std::vector<FieldType> types_;
    std::vector<ExportColumn> columns_;
    int rows_;
    std::function<int(int)> order_;
};

}  // namespace zo
