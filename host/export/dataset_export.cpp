// TDataSetExportSource: dataset rows as export cells.
#include "host/export/dataset_export.h"

#include <algorithm>

namespace zo {

namespace {
// Presents dataset rows as export cells. The constructor records each chosen column's layout,
// field index and type in parallel vectors, and Row uses them to fetch each value and pass it
// through CellOf. AllFields builds a column list covering every field, for callers without a
// selection of their own.
bool IsNumber(FieldType t) {
    return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float ||
           t == FieldType::Decimal;
}
}  // namespace

// A negative rowCount stands for all records, counted at construction.
TDataSetExportSource::TDataSetExportSource(TZoClientDataSet& ds, std::vector<Column> columns,
                                           int rowCount, std::function<int(int)> rowOrder)
    : ds_(ds), rows_(rowCount < 0 ? ds.RecordCount() : rowCount), order_(std::move(rowOrder)) {
    for (const auto& c : columns) {
        TZoField& f = ds.Field(c.FieldIndex);
        ExportColumn e;
        e.Title = c.Title;
        e.Width = c.Width;
        e.Number = IsNumber(f.DataType());
        // Floats keep the spreadsheet's general format; the others their own decimals.
        e.Decimals = f.DataType() == FieldType::Float     ? -1
                     : f.DataType() == FieldType::Decimal ? f.Scale()
                                                          : 0;
        columns_.push_back(std::move(e));
        fields_.push_back(c.FieldIndex);
        types_.push_back(f.DataType());
    }
}

std::vector<TDataSetExportSource::Column> TDataSetExportSource::AllFields(TZoClientDataSet& ds) {
    std::vector<Column> r;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TZoField& f = ds.Field(i);
        // The width comes from the display width, else the field size, else 12. Two are added and
        // the sum is capped: size 100 gives 60, no width at all gives 14.
        const int chars = f.DisplayWidth > 0 ? f.DisplayWidth : f.Size() > 0 ? f.Size() : 12;
        r.push_back({i, f.DisplayLabel.empty() ? f.FieldName() : f.DisplayLabel,
                     double(std::min(chars + 2, 60))});
    }
    return r;
}

// Column type and value kind must both be numeric for a number cell. Text stored in a numeric
// column falls through and is exported as text.
ExportCell TDataSetExportSource::CellOf(const Value& v, FieldType type) {
    if (v.IsNull()) return {};
    if (IsNumber(type)) {
        try {
            if (v.Kind() == ValueKind::Decimal) return {CellKind::Number, v.AsDecimal().ToString()};
            if (v.Kind() == ValueKind::Integer || v.Kind() == ValueKind::Float)
                return {CellKind::Number, v.AsString()};
        } catch (const std::exception&) {}
    }
    if (v.Kind() == ValueKind::Boolean) return {CellKind::Text, v.AsBoolean() ? "是" : "否"};
    return {CellKind::Text, v.AsString()};
}

void TDataSetExportSource::Row(int row, std::vector<ExportCell>& cells) const {
    // row is the position in the export; order_, when set, maps it to the dataset row, so sorting
    // or selecting needs no change to the dataset.
    const int r = order_ ? order_(row) : row;
    cells.resize(fields_.size());
    for (size_t c = 0; c < fields_.size(); ++c)
        cells[c] = CellOf(ds_.ValueAt(r, fields_[c]), types_[c]);
}

}  // namespace zo
