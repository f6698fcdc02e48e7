// The dataset grid: a QTableView over a TZoDataSetModel with in-place editing, a sum footer,
// multi-selection and saved header layouts.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/control_util.h"
#include "host/forms/dataset_model.h"
#include "host/forms/grid_delegate.h"
#include "host/forms/window_def.h"

#include <QLabel>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace zo {

class TZoSettingsStore;

class TZoDBGrid : public QTableView {
    Q_OBJECT
public:
    // Called after the grid's own drawing of every data cell: row is the visible dataset row
    // being drawn (read it with CellValue / ValueAt; the cursor does not move while painting).
    using DrawCellEvent = std::function<void(QPainter& painter, const QRect& rect, int row,
                                             const TZoGridColumn& column)>;
    static constexpr int kLayoutVersion = 1;

    explicit TZoDBGrid(QWidget* parent = nullptr);
    ~TZoDBGrid() override;

    void SetDataSource(TZoDataSource* source);
    TZoDataSource* GetDataSource() const;
    TZoClientDataSet* DataSet() const;
    TZoDataSetModel* Model() const { return model_; }
    void SetColumns(const std::vector<WindowColumn>& columns);   // also the default widths
    const std::vector<TZoGridColumn>& Columns() const;
    int ColumnOfField(const std::string& field) const;          // -1 if none

    std::string LayoutID;
    void SetSumFields(const std::vector<std::string>& fields);
    const std::vector<std::string>& SumFields() const { return sumFields_; }
    QString FooterText() const;                                  // "合计  数量: 12  ..."
    QLabel* Footer() const { return footer_; }                   // shown when SumFields is set

    // Editing gates (set by the form from its flags): in-grid edit and append. Rows are
    // deleted by the form's actDelete, never by the grid itself.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return model_->ReadOnly; }
    bool AllowInsert = true;
    void SetMultiSelect(bool on);
    std::vector<int> SelectedRows() const;                       // visible rows, ascending

    // The field of the current column (nullptr for a column without a field).
    TZoField* SelectedField() const;
    int SelectedIndex() const;                                   // current column, -1 if none
    void SetSelectedField(const std::string& field);            // moves to that cell, focuses
    Value CellValue(int row, const std::string& field) const;

    // Runs OnEditButtonClick for the current cell when its column has an ellipsis button.
    void ClickEditButton();

    std::function<void()> OnEditButtonClick;
    std::function<void()> OnDblClick;
    DrawCellEvent OnDrawColumnCell;
    ControlErrorHandler OnError;                                 // default: error box via the seam

    // Header state per LayoutID with a version; defaults come back when the stored state is
    // absent, of another version or does not restore.
    void SaveLayout(TZoSettingsStore* store) const;
    bool RestoreLayout(TZoSettingsStore* store);
    void ResetLayout();
    void ReportError(const std::exception& e);
    // Hands an open cell editor's text to the dataset and closes the editor.
    void CommitEditor();
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Input methods: a composition that starts on a cell not being edited opens the editor and
    // goes on in it, so the first pinyin letter is not lost.
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    friend class TZoGridDelegate;
    void FollowCursor();
    void UpdateFooter();
    bool PostPending();
    void AppendRow();
    TZoDataSetModel* model_;
    int appendMark_ = -1;                    // FieldWrites right after the grid's own append
    TZoGridDelegate* delegate_;
    QPointer<QLabel> footer_;
    std::vector<std::string> sumFields_;
    std::vector<int> defaultWidths_;
    bool syncing_ = false;
};

}  // namespace zo
