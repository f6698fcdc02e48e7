// The grid's table model: a dataset's visible rows read in place, and the grid's column type.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/control_util.h"
#include "host/forms/grid_sort_find.h"
#include "host/forms/window_def.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace zo {

// One grid column, resolved to a field index whenever the dataset's structure changes.
struct TZoGridColumn {
    WindowColumn Def;
    QString Title;
    int FieldIndex = -1;
};

// Table model over a dataset's visible rows, read through ValueAt: no copy of the rows, so a
// list of 100,000 rows costs what its visible cells cost.
class TZoDataSetModel : public QAbstractTableModel, private TZoDataSource::Listener {
    Q_OBJECT
public:
    explicit TZoDataSetModel(QObject* parent = nullptr);
    ~TZoDataSetModel() override;
    void SetDataSource(TZoDataSource* source);
    TZoDataSource* DataSource() const { return source_; }
    TZoClientDataSet* DataSet() const;
    void SetColumns(const std::vector<WindowColumn>& columns);
    const std::vector<TZoGridColumn>& Columns() const { return columns_; }
    TZoField* FieldOf(int column) const;
    bool ReadOnly = false;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool ColumnEditable(int column) const;  // cells of the column take typing
    // Moves the cursor to the row, puts the dataset into edit mode and stores the text through
    // the field's SetText (so OnSetText handlers run). Raises what the dataset raises.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void Reset();  // re-resolve columns and rows
    // A row being inserted is not yet one of the dataset's rows: the model shows it as an
    // extra last row, read from the record buffer.
    int CurrentRow() const;  // the cursor's row, -1 if none
    bool IsInsertRow(int row) const;
    // Writes into fields of the current record so far.
    int FieldWrites() const { return fieldWrites_; }
    // A row being inserted that nobody wrote into since its own defaults (OnNewRecord) were
    // filled in, whoever appended it.
    bool UntouchedInsert() const;

    // The grid's own sort and find (grid_sort_find.h). Rows of the model are view rows; a
    // dataset row is DataRow(view row), and the cursor's view row is CurrentRow(). Changing
    // either keeps the cursor on its row; a find that does not match the current row moves the
    // cursor to the first row it leaves.
    void SetSort(int column, Qt::SortOrder order);  // column -1: the dataset's own order
    void SetFind(const QString& text);
    // Find texts ahead of the first keystroke, up to `rows` more rows; true once all are made.
    bool PrepareFind(int rows = INT_MAX) { return order_.PrepareFind(DataSet(), columns_, rows); }
    const TZoRowOrder& RowOrder() const { return order_; }
    // While held (a paste of many rows), rows the dataset gains are shown after the ordered
    // ones instead of sorting or finding again over every loaded row at each one; the release
    // does that once, as the last change would have, keeping the current row shown.
    void HoldOrder() { holding_ = true; }
    void ReleaseOrder();
    int DataRow(int viewRow) const;
    int ViewRow(int dataRow) const;  // -1 when the row is not shown
    // Stores text into a field as typing does: the field's SetText (so OnSetText handlers run);
    // for a lookup field the key of the lookup row whose description is the text. false when
    // no lookup row has that description.
    static bool WriteText(TZoClientDataSet& ds, TZoField& field, const std::string& text);

signals:
    void RowCountChanged(int rows);
    void RowOrderChanged();  // a sort or find was set or cleared
    void CursorMoved();
    void ContentChanged();  // any value or row change (footer)

private:
    void DataSetChanged() override;
    void RecordChanged(int field) override;
    void DataSetScrolled() override;
    void StateChanged() override;
    void Resolve(int keep = -2);  // keep: see TZoRowOrder::Rebuild; -2 the current row

    TZoDataSource* source_ = nullptr;
    void MarkIndicator();  // repaint the old and new current row's indicator

    std::vector<TZoGridColumn> columns_;
    TZoRowOrder order_;
    int VisibleRows() const;
    void ApplyOrder(int keep);
    bool holding_ = false;
    bool heldBack_ = false;  // a rebuild was skipped while held
    int fieldWrites_ = 0;
    int insertMark_ = -1;  // FieldWrites once the new row was filled
    int rows_ = 0;
    int indicator_ = -1;
};

}  // namespace zo
