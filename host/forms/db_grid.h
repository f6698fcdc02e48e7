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
class TZoGridActions;

class TZoDBGrid : public QTableView {
    Q_OBJECT
public:
    // Called after the grid's own drawing of every data cell: row is the grid row being drawn
    // (read it with CellValue, which follows the grid's sort and find; the cursor does not
    // move while painting).
    using DrawCellEvent = std::function<void(QPainter& painter, const QRect& rect, int row,
                                             const TZoGridColumn& column)>;
    static constexpr int kLayoutVersion = 1;

    explicit TZoDBGrid(QWidget* parent = nullptr);
    ~TZoDBGrid() override;

    void SetDataSource(TZoDataSource* source);
    TZoDataSource* GetDataSource() const;
    TZoClientDataSet* DataSet() const;
    TZoDataSetModel* Model() const { return model_; }
    void SetColumns(const std::vector<WindowColumn>& columns);  // also the default widths
    const std::vector<TZoGridColumn>& Columns() const;
    int ColumnOfField(const std::string& field) const;  // -1 if none

    std::string LayoutID;
    void SetSumFields(const std::vector<std::string>& fields);
    const std::vector<std::string>& SumFields() const { return sumFields_; }
    QString FooterText() const;                 // "合计  数量: 12  ..."
    QLabel* Footer() const { return footer_; }  // shown when SumFields is set

    // Editing gates (set by the form from its flags): in-grid edit and append. Rows are
    // deleted by the form's actDelete, never by the grid itself.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return model_->ReadOnly; }
    bool AllowInsert = true;
    void SetMultiSelect(bool on);
    std::vector<int> SelectedRows() const;  // dataset rows, ascending

    // The field of the current column (nullptr for a column without a field).
    TZoField* SelectedField() const;
    int SelectedIndex() const;                        // current column, -1 if none
    void SetSelectedField(const std::string& field);  // moves to that cell, focuses
    // The value row `row` shows: the record buffer for the row being edited or inserted (so a
    // painting handler shows what is typed before it is posted), else the stored row.
    Value CellValue(int row, const std::string& field) const;
    // A cell's tooltip (empty: none), asked when the mouse rests on it.
    std::function<QString(int row, const TZoGridColumn& column)> OnCellHint;

    // Runs OnEditButtonClick for the current cell when its column has an ellipsis button and
    // the cell may be edited: a read-only grid (a read-only or selecting list, a user without
    // the right to modify) shows no button and changes nothing.
    void ClickEditButton();
    bool CurrentCellHasButton() const;
    // Where the ellipsis button of the cell at index sits (an empty rect when it has none).
    QRect EditButtonRect(const QModelIndex& index) const;

    // Shown in the grid when it has no rows: what the list is and what to do next.
    QString EmptyText = QStringLiteral("没有记录。");
    // The text of a composition held by the grid before any editor is open ("" when none).
    QString PendingComposition() const { return preedit_; }

    // Copy, paste, export, find and the header sort (grid_actions.h).
    TZoGridActions* Actions() const { return actions_; }

    std::function<void()> OnEditButtonClick;
    std::function<void()> OnDblClick;
    DrawCellEvent OnDrawColumnCell;
    ControlErrorHandler OnError;  // default: error box via the seam

    // Header state per LayoutID with a version; defaults come back when the stored state is
    // absent, of another version or does not restore.
    void SaveLayout(TZoSettingsStore* store) const;
    bool RestoreLayout(TZoSettingsStore* store);
    void ResetLayout();
    void ReportError(const std::exception& e);
    // Hands an open cell editor's text to the dataset and closes the editor; false when the
    // text was refused (reported, and given back to the person in its cell): callers that
    // would go on to save, leave or close the rows stop then.
    bool CommitEditor();
    // A new row that nobody wrote into is cancelled (on leaving the grid, before a save).
    void DropUntouchedInsert();
    // A cell whose painting handler failed: logged, reported once, the cell marked.
    void PaintFailed(const std::exception& e);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Posts the row being edited as leaving it would (an untouched appended row is dropped);
    // false when the post was refused (reported).
    bool FinishRow() { return PostPending(); }
    // Puts the focus on the current row's first cell one may type into (a row just appended,
    // whoever appended it).
    void FocusNewRow();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Ctrl+Home / Ctrl+End are the grid's while it has the focus, before window shortcuts of
    // the same keys; in a grid of one visible column Home / End go to the first / last row.
    bool event(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Input methods: a composition that starts on a cell not being edited stays with the grid
    // (shown over the cell) until the input method commits; the committed text then opens the
    // editor. Moving the focus into an editor mid-composition makes the input method drop
    // what it had, which lost the first pinyin letter.
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Tab leaves the grid from its last cell (Shift+Tab from its first) instead of wrapping.
    bool focusNextPrevChild(bool next) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // Held so the destructor can drop it: QWidget's own destructor moves the focus, and the
    // signal must not reach a grid that is already half gone.
    QMetaObject::Connection focusConnection_;
    friend class TZoGridDelegate;
    bool AtEdge(bool next) const;
    void LeaveGrid(bool next);
    void ShowComposition(const QString& text);
    // A refused value: the person stays in its cell, the editor open on what was typed,
    // selected, instead of the focus moving on with the text lost.
    void ReopenRefused();
    int refusedColumn_ = -1;
    QString refusedText_;
    void FocusMoved(QWidget* from, QWidget* to);
    void FollowCursor();
    void UpdateFooter();
    bool PostPending();
    void AppendRow();
    TZoDataSetModel* model_;
    TZoGridDelegate* delegate_;
    QPointer<QLabel> footer_;
    std::vector<std::string> sumFields_;
    std::vector<int> defaultWidths_;
    bool syncing_ = false;
    QString preedit_;
    bool paintFailureShown_ = false;
    int lastColumn_ = 0;
    QLabel* preeditLabel_ = nullptr;
    TZoGridActions* actions_ = nullptr;
};

}  // namespace zo
