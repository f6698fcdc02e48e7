// Data-aware controls of the host's component library: the dataset grid (a QTableView over a
// model that reads the dataset in place), edits, combo boxes, memo, check box, labels, page
// control and the action list. Every control is bound by field name to a TZoDataSource.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/window_def.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace zo {

class TZoSettingsStore;

// Reports an exception raised by a control's write into its dataset (a refused value, a
// TUserException from a field handler). Controls call it instead of letting the exception leave
// a Qt event handler; forms install one that shows the message through the seam.
using ControlErrorHandler = std::function<void(const std::exception&)>;

// Keeps a control in step with one field of a data source's current record. A data source whose
// dataset becomes nullptr (as it does when the source is destroyed) releases its links; bind
// again after giving it a dataset.
class TZoFieldLink : public TZoDataSource::Listener {
public:
    explicit TZoFieldLink(std::function<void()> refresh) : refresh_(std::move(refresh)) {}
    ~TZoFieldLink() override;
    void Bind(TZoDataSource* source, const std::string& fieldName);
    TZoDataSource* Source() const { return source_; }
    const std::string& FieldName() const { return field_; }
    TZoClientDataSet* DataSet() const;
    TZoField* Field() const;                         // nullptr when unbound / inactive / absent
    // Lets go of a source that has lost its dataset (a dying source says so last); true if so.
    // Controls call it first thing in their refresh.
    bool ReleaseIfOrphaned();
    // Puts the dataset into edit mode when it is browsing; false when it cannot be edited.
    bool BeginEdit();
    bool CanEdit() const;
    // A control that writes a lookup field's key field (a lookup combo) may edit a row through
    // a lookup field.
    bool EditsLookupKey = false;

    void DataSetChanged() override { refresh_(); }
    void RecordChanged(int) override { refresh_(); }
    void DataSetScrolled() override { refresh_(); }
    void StateChanged() override { refresh_(); }

private:
    std::function<void()> refresh_;
    TZoDataSource* source_ = nullptr;
    std::string field_;
};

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
    // Writes into fields of the current record so far (tells an untouched new row).
    int FieldWrites() const { return fieldWrites_; }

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
    int rows_ = 0;
    int indicator_ = -1;
};

class TZoDBGrid;

class TZoGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TZoGridDelegate(TZoDBGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // Ctrl+Tab in a cell editor ends the edit and leaves the grid, as it does outside one.
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    TZoDBGrid* grid_;
};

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

    // Editing gates (set by the form from its flags): in-grid edit, append, delete.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return model_->ReadOnly; }
    bool AllowInsert = true;
    bool AllowDelete = true;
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

// Plain edit; with UpperCase the letters a-z become capitals as they are typed.
class TZoEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TZoEdit(QWidget* parent = nullptr);
    void SetUpperCase(bool on) { upper_ = on; }
    bool UpperCase() const { return upper_; }

private:
    bool upper_ = false;
};

// Edit bound to a field: shows the current record's text, writes what is typed through the
// field's SetText (putting a browsing dataset into edit mode); the maximum length is the
// field's size.
class TZoDBEdit : public TZoEdit {
    Q_OBJECT
public:
    explicit TZoDBEdit(QWidget* parent = nullptr);
    void SetDataSource(TZoDataSource* source, const std::string& field);
    TZoDataSource* DataSource() const { return link_.Source(); }
    const std::string& DataField() const { return link_.FieldName(); }
    TZoField* Field() const { return link_.Field(); }
    ControlErrorHandler OnError;

private:
    void Refresh();
    void Write(const QString& text);
    TZoFieldLink link_;
    bool refreshing_ = false;
};

// Combo box of codes with descriptions.
class TZoComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TZoComboBox(QWidget* parent = nullptr);
    // Replaces the entries with (code, description) of every visible row; the cursor of `ds`
    // does not move.
    void LoadFromDataSet(TZoClientDataSet& ds, const std::string& codeField,
                         const std::string& descriptionField);
    void InsertCode(int index, const std::string& code, const std::string& description);
    std::string GetCode(int index) const;                        // "" outside the range
    int IndexOfCode(const std::string& code) const;              // -1 if absent
};

// Code combo bound to a field: the chosen entry's code is written into the field.
class TZoDBComboBox : public TZoComboBox {
    Q_OBJECT
public:
    explicit TZoDBComboBox(QWidget* parent = nullptr);
    void SetDataSource(TZoDataSource* source, const std::string& field);
    TZoField* Field() const { return link_.Field(); }
    ControlErrorHandler OnError;

private:
    void Refresh();
    TZoFieldLink link_;
    bool refreshing_ = false;
};

// Lookup combo: lists `listField` of the list dataset, writes the matching `keyField` value
// into the bound field. Bound to a lookup field, it lists that field's lookup dataset (of
// whichever dataset the source shows) and writes the field's key field.
class TZoDBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TZoDBLookupComboBox(QWidget* parent = nullptr);
    ~TZoDBLookupComboBox() override;
    void SetDataSource(TZoDataSource* source, const std::string& field);
    void SetListSource(TZoClientDataSet* list, const std::string& keyField,
                       const std::string& listField);
    void RefreshList();                                          // after the list changed
    TZoField* Field() const { return link_.Field(); }
    Value KeyAt(int index) const;
    ControlErrorHandler OnError;

private:
    void Refresh();
    bool FollowLookupField();
    TZoFieldLink link_;
    TZoDataSource listSource_;
    TZoFieldLink listLink_;
    std::string keyField_, listField_;
    std::vector<Value> keys_;
    bool refreshing_ = false;
};

class TZoDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TZoDBMemo(QWidget* parent = nullptr);
    void SetDataSource(TZoDataSource* source, const std::string& field);
    TZoField* Field() const { return link_.Field(); }
    ControlErrorHandler OnError;

private:
    void Refresh();
    TZoFieldLink link_;
    bool refreshing_ = false;
};

// Check box bound to a field: writes true/false (Boolean fields) or "1"/"0" (others).
class TZoDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TZoDBCheckBox(QWidget* parent = nullptr);
    void SetDataSource(TZoDataSource* source, const std::string& field);
    TZoField* Field() const { return link_.Field(); }
    ControlErrorHandler OnError;

private:
    void Refresh();
    TZoFieldLink link_;
    bool refreshing_ = false;
};

// Label; highlighted labels (required values) use the palette's highlight colour.
class TZoLabel : public QLabel {
    Q_OBJECT
public:
    explicit TZoLabel(const QString& text = {}, QWidget* parent = nullptr);
    void SetHighlight(bool on);
    bool Highlight() const { return highlight_; }

private:
    bool highlight_ = false;
};

class TZoPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TZoPageControl(QWidget* parent = nullptr) : QTabWidget(parent) {}
};

// Named actions with captions and shortcuts; the window adds them to itself so that their
// shortcuts work anywhere in it.
class TZoActionList : public QObject {
    Q_OBJECT
public:
    explicit TZoActionList(QWidget* window);
    QAction* Add(const std::string& name, const QString& caption, const QKeySequence& shortcut = {});
    QAction* Find(const std::string& name) const;
    const std::vector<QAction*>& Actions() const { return actions_; }

private:
    QWidget* window_;
    std::vector<QAction*> actions_;
};

// Text of a value as grids and edits show it.
QString DisplayText(const Value& v);
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace zo
