// The grid's table model: a dataset's visible rows read in place, and the grid's column type.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/control_util.h"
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
    // Moves the cursor to the row, puts the dataset into edit mode and stores the text through
    // the field's SetText (so OnSetText handlers run). Raises what the dataset raises.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void Reset();                                    // re-resolve columns and rows
    // A row being inserted is not yet one of the dataset's rows: the model shows it as an
    // extra last row, read from the record buffer.
    int CurrentRow() const;                          // the cursor's row, -1 if none
    bool IsInsertRow(int row) const;
    // Writes into fields of the current record so far.
    int FieldWrites() const { return fieldWrites_; }
    // A row being inserted that nobody wrote into since its own defaults (OnNewRecord) were
    // filled in, whoever appended it.
    bool UntouchedInsert() const;

signals:
    void RowCountChanged(int rows);
    void CursorMoved();
    void ContentChanged();                           // any value or row change (footer)

private:
    void DataSetChanged() override;
    void RecordChanged(int field) override;
    void DataSetScrolled() override;
    void StateChanged() override;
    void Resolve();

    TZoDataSource* source_ = nullptr;
    void MarkIndicator();                            // repaint the old and new current row's indicator

    std::vector<TZoGridColumn> columns_;
    int fieldWrites_ = 0;
    int insertMark_ = -1;                            // FieldWrites once the new row was filled
    int rows_ = 0;
    int indicator_ = -1;
};

}  // namespace zo
