// Data-aware controls: field links, the dataset model and grid, edits, combos, memo, labels.
#include "host/forms/controls.h"

#include "host/forms/ui_seam.h"
#include "host/forms/module_app.h"
#include "host/session/sysinfo.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace zo {

namespace {

// Ties Qt widgets to a dataset through a TZoDataSource: a field link serves a single-field
// control, and a table model serves the grid. Changes in the dataset make a control reread its
// field, and make the model reset or repaint. Input goes the other way: BeginEdit brings the
// dataset into edit or insert state, then the value is written to the field. The flags refreshing_
// and syncing_ mark updates that the code makes itself, so they are not taken for user input. The
// grid keeps its current cell and the dataset's cursor on the same row and posts a pending row
// before it moves to another.
QString AsciiUpper(const QString& t) {
    QString u = t;
    // Only a to z are shifted ('a' 97 becomes 'A' 65), so the text keeps its length and TZoEdit
    // can put the cursor back at the same position. A full Unicode upper-casing could lengthen it,
    // as when ß becomes SS.
    for (QChar& c : u)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return u;
}

bool IsText(FieldType t) { return t == FieldType::String || t == FieldType::FixedString; }
// Whatever is neither text nor Boolean counts as a number, and the grid aligns it to the right.
bool IsNumber(FieldType t) { return !IsText(t) && t != FieldType::Boolean; }

// The caption is the window's title unless a TUserException brings its own. A null widget is
// accepted and gives an empty caption and no parent window.
void DefaultReport(QWidget* w, const std::exception& e) {
    QString caption = w && w->window() ? w->window()->windowTitle() : QString();
    if (auto* u = dynamic_cast<const TUserException*>(&e); u && !u->Caption().empty())
        caption = Q(u->Caption());
    UiSeam().ShowError(w ? w->window() : nullptr, caption, QString::fromUtf8(e.what()));
}

// A handler that is set replaces the default error box entirely; nothing is shown in addition to
// it.
void Report(const ControlErrorHandler& h, QWidget* w, const std::exception& e) {
    if (h) h(e);
    else DefaultReport(w, e);
}

}  // namespace

QString DisplayText(const Value& v) {
    switch (v.Kind()) {
    case ValueKind::Null: return {};
    // Fifteen significant digits hide binary rounding: a stored 0.1 + 0.2 shows as 0.3, not as
    // 0.30000000000000004.
    case ValueKind::Float: return QString::number(v.AsFloat(), 'g', 15);
    default: return Q(v.AsString());
    }
}

// --- TZoFieldLink ------------------------------------------------------------------------------

TZoFieldLink::~TZoFieldLink() {
    // The source calls its listeners on changes, so a link that stayed registered would be called
    // after its destruction.
    if (source_) source_->RemoveListener(this);
}

// Leaves the old source before joining the new one, so a link listens to one source at most. A
// null source detaches the link. The refresh runs in either case, so the control drops what it
// showed of the old field.
void TZoFieldLink::Bind(TZoDataSource* source, const std::string& fieldName) {
    if (source_) source_->RemoveListener(this);
    source_ = source;
    field_ = fieldName;
    if (source_) source_->AddListener(this);
    refresh_();
}

// A control's Refresh calls this first and must return at once on true, because Bind has already
// run the refresh again without a source. That inner run finds source_ null and gets false, which
// ends the recursion. It also means that a source needs its dataset before a control is bound to
// it: without one, the first refresh lets go of the source again.
bool TZoFieldLink::ReleaseIfOrphaned() {
    if (!source_ || source_->DataSet()) return false;
    Bind(nullptr, field_);
    return true;
}

TZoClientDataSet* TZoFieldLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

// Looks the field up by name on each call and keeps no pointer, so a dataset that was closed or
// reopened with other fields leaves nothing stale here. Null means no dataset, a closed one, no
// field name or no such field.
TZoField* TZoFieldLink::Field() const {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || field_.empty()) return nullptr;
    return ds->FindField(field_);
}

bool TZoFieldLink::CanEdit() const {
    TZoClientDataSet* ds = DataSet();
    TZoField* f = Field();
    if (!ds || !f || ds->ReadOnly || f->ReadOnly) return false;
    if (f->Kind() == FieldKind::Data) return true;
    // A lookup field is edited through its one key field, by the controls that say so.
    if (!EditsLookupKey || f->Kind() != FieldKind::Lookup || f->Def().KeyFields.find(';') != std::string::npos)
        return false;
    // A pick is written into the key field, so the key must itself be a writable data field.
    // Several keys, as in "A;B", were refused above because one pick supplies one value.
    TZoField* key = ds->FindField(f->Def().KeyFields);
    return key && !key->ReadOnly && key->Kind() == FieldKind::Data;
}

// Must return true before a control writes to its field. On an empty dataset there is no row to
// edit, so the first input appends one; a dataset already in edit or insert state is left as it
// is. The state is checked again at the end, so a dataset that did not enter either state gives
// false.
bool TZoFieldLink::BeginEdit() {
    if (!CanEdit()) return false;
    TZoClientDataSet* ds = DataSet();
    if (ds->State() == DataSetState::Browse) {
        if (ds->IsEmpty()) ds->Append();
        else ds->Edit();
    }
    return ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
}


// --- TZoDataSetModel ---------------------------------------------------------------------------

TZoDataSetModel::TZoDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TZoDataSetModel::~TZoDataSetModel() {
    if (source_) source_->RemoveListener(this);
}

// Resets even for a null source, so the view empties instead of keeping the old rows.
void TZoDataSetModel::SetDataSource(TZoDataSource* source) {
    if (source_) source_->RemoveListener(this);
    source_ = source;
    if (source_) source_->AddListener(this);
    Reset();
}

TZoClientDataSet* TZoDataSetModel::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void TZoDataSetModel::SetColumns(const std::vector<WindowColumn>& columns) {
    beginResetModel();
    columns_.clear();
    // The index -1 means "no field found yet". Resolve has to fill it in before endResetModel,
    // because views read the columns again from that moment.
    for (const auto& c : columns) columns_.push_back(TZoGridColumn{c, {}, -1});
    Resolve();
    endResetModel();
}

// The index dates from the last Resolve, so it is checked against the present field count before
// use. Null covers a bad column, an unresolved one and a closed dataset.
TZoField* TZoDataSetModel::FieldOf(int column) const {
    if (column < 0 || column >= int(columns_.size()) || columns_[column].FieldIndex < 0) return nullptr;
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || columns_[column].FieldIndex >= ds->FieldCount()) return nullptr;
    return &ds->Field(columns_[column].FieldIndex);
}

namespace {
// RecordCount leaves out a row still being inserted, so that row is added here: 3 records plus an
// insert give 4 rows, and the new one is row 3.
int VisibleRows(TZoClientDataSet* ds) {
    if (!ds || !ds->Active()) return 0;
    return ds->RecordCount() + (ds->State() == DataSetState::Insert ? 1 : 0);
}
}  // namespace

// Rows count from 0 and RecNo from 1, so RecNo 1 is row 0. During an insert the new row is the
// last one shown, whatever the position of the cursor. The result is -1 without an open dataset.
int TZoDataSetModel::CurrentRow() const {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return -1;
    if (ds->State() == DataSetState::Insert) return rows_ - 1;
    return ds->RecNo() - 1;
}

bool TZoDataSetModel::IsInsertRow(int row) const {
    TZoClientDataSet* ds = DataSet();
    return ds && ds->Active() && ds->State() == DataSetState::Insert && row == rows_ - 1;
}

// Recomputes the row count and ties each column to its field. It changes what views have already
// been told, so callers run it between beginResetModel and endResetModel. A column without a
// matching field keeps index -1: it shows empty cells and cannot be edited. The title is the
// column's own, else the field's label, else the field name.
void TZoDataSetModel::Resolve() {
    TZoClientDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    rows_ = VisibleRows(ds);
    for (auto& c : columns_) {
        c.FieldIndex = -1;
        TZoField* f = active && !c.Def.Field.empty() ? ds->FindField(c.Def.Field) : nullptr;
        if (f) c.FieldIndex = f->Index();
        if (!c.Def.Title.empty()) c.Title = Q(c.Def.Title);
        else if (f && !f->DisplayLabel.empty()) c.Title = Q(f->DisplayLabel);
        else c.Title = Q(c.Def.Field);
    }
}

void TZoDataSetModel::Reset() {
    const int before = rows_;
    beginResetModel();
    Resolve();
    endResetModel();
    // The signals come after endResetModel because their receivers read the model: a reset clears
    // the view's current cell, and the grid's FollowCursor sets it again on CursorMoved.
    indicator_ = CurrentRow();
    if (before != rows_) emit RowCountChanged(rows_);
    emit ContentChanged();
    emit CursorMoved();
}

int TZoDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TZoDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TZoDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const TZoGridColumn& c = columns_[index.column()];
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || c.FieldIndex < 0) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        try {
            // A row being inserted is not among the records yet, so its values come from the
            // fields of the current record instead of ValueAt.
            if (IsInsertRow(index.row())) return DisplayText(ds->Field(c.FieldIndex).GetValue());
            return DisplayText(ds->ValueAt(index.row(), c.FieldIndex));
        } catch (const std::exception&) {
            // Views ask for data while painting, so a value that cannot be read shows as an empty
            // cell instead of throwing into Qt.
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole) {
        if (IsNumber(ds->Field(c.FieldIndex).DataType()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant TZoDataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal) {
        if (section < 0 || section >= int(columns_.size())) return {};
        if (role == Qt::DisplayRole) return columns_[section].Title;
        if (role == Qt::ForegroundRole && columns_[section].Def.Required)
            return QApplication::palette().color(QPalette::Highlight);
        return {};
    }
    if (role == Qt::DisplayRole) {
        TZoClientDataSet* ds = DataSet();
        if (ds && ds->Active() && CurrentRow() == section) {
            switch (ds->State()) {
            case DataSetState::Insert: return QStringLiteral("*");
            case DataSetState::Edit: return QStringLiteral("I");
            default: return QStringLiteral("▶");
            }
        }
        return QString();
    }
    return {};
}

Qt::ItemFlags TZoDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TZoGridColumn& c = columns_[index.column()];
    TZoClientDataSet* ds = DataSet();
    // Read-only at any level wins: the grid, the column, the dataset or, just below, the field.
    // The cell can still be selected.
    if (ReadOnly || c.Def.ReadOnly || c.FieldIndex < 0 || !ds || !ds->Active() || ds->ReadOnly)
        return f;
    TZoField& field = ds->Field(c.FieldIndex);
    if (field.ReadOnly) return f;
    // A lookup cell can be edited only when it has exactly one key field, since setData writes the
    // pick into that one key.
    if (field.Kind() == FieldKind::Data ||
        (field.Kind() == FieldKind::Lookup && !field.Def().KeyFields.empty() &&
         field.Def().KeyFields.find(';') == std::string::npos))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TZoDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    TZoClientDataSet* ds = DataSet();
    TZoField* field = FieldOf(index.column());
    if (!ds || !field) return false;
    // Fields write into the dataset's current record, so the cursor must stand on the edited row
    // first: a write to row 4 needs RecNo 5. The row being inserted is already current and skips
    // this.
    if (!IsInsertRow(index.row())) {
        if (ds->State() == DataSetState::Insert) return false;   // the grid posts before moving
        if (ds->RecNo() != index.row() + 1) ds->SetRecNo(index.row() + 1);
        if (ds->State() == DataSetState::Browse) ds->Edit();
    }
    const std::string text = S(value.toString());
    if (field->Kind() == FieldKind::Lookup) {
        // A pick from the lookup list: write the key of the row whose result is the text.
        const FieldDef& d = field->Def();
        TZoClientDataSet* lookup = d.LookupDataSet;
        TZoField& key = ds->FieldByName(d.KeyFields);
        // The blank first entry of the editor's list arrives here as empty text and means "no
        // value".
        if (text.empty()) {
            key.Clear();
            return true;
        }
        TZoField* res = lookup ? lookup->FindField(d.LookupResultField) : nullptr;
        TZoField* lkey = lookup ? lookup->FindField(d.LookupKeyFields) : nullptr;
        if (!res || !lkey) return false;
        // The first lookup row with this text supplies the key, even when later rows show the same
        // text. If none matches, the key stays unchanged and the result is false.
        for (int r = 0; r < lookup->RecordCount(); ++r)
            if (lookup->ValueAt(r, res->Index()).AsString() == text) {
                key.SetValue(lookup->ValueAt(r, lkey->Index()));
                return true;
            }
        return false;
    }
    // A refused value throws out of here; TZoGridDelegate::setModelData catches it and reports it
    // through the grid.
    field->SetText(text);
    return true;
}

void TZoDataSetModel::DataSetChanged() {
    if (source_ && !source_->DataSet()) {
        // The source lost its dataset (or is going away): let go of it.
        source_->RemoveListener(this);
        source_ = nullptr;
    }
    Reset();
}

void TZoDataSetModel::RecordChanged(int field) {
    // Counts writes to single fields; a negative index is not counted. TZoDBGrid compares the
    // counter with a mark to see whether anyone wrote into a row it appended.
    if (field >= 0) ++fieldWrites_;
    TZoClientDataSet* ds = DataSet();
    // A started or ended insert changes the number of rows. dataChanged can only announce changes
    // in existing rows, so this needs a full reset.
    if (VisibleRows(ds) != rows_) {
        Reset();
        return;
    }
    const int row = CurrentRow();
    if (row >= 0 && row < rows_ && !columns_.empty())
        emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    emit ContentChanged();
}

void TZoDataSetModel::DataSetScrolled() {
    if (VisibleRows(DataSet()) != rows_) {
        Reset();
        return;
    }
    MarkIndicator();
    emit CursorMoved();
}

// Repaints two row headers, the one that loses the mark and the one that gets it: a move from row
// 2 to row 5 touches headers 2 and 5. indicator_ is updated last because the old row is needed for
// the repaint.
void TZoDataSetModel::MarkIndicator() {
    const int now = CurrentRow();
    for (int r : {indicator_, now})
        if (r >= 0 && r < rows_) emit headerDataChanged(Qt::Vertical, r, r);
    indicator_ = now;
}

void TZoDataSetModel::StateChanged() {
    TZoClientDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    const int count = VisibleRows(ds);
    bool structure = false;
    // True when the columns no longer fit the dataset's open state: it has opened while a column
    // has no field index, or has closed while a column still holds one. Either way the indexes
    // must be resolved again.
    for (const auto& c : columns_)
        if (!c.Def.Field.empty() && (c.FieldIndex < 0) == active) structure = true;
    if (count != rows_ || structure) {
        Reset();
        return;
    }
    if (rows_ > 0) {
        MarkIndicator();
        const int row = CurrentRow();
        if (row >= 0 && row < rows_ && !columns_.empty())
            emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    }
    emit ContentChanged();
}

// --- TZoGridDelegate ---------------------------------------------------------------------------

namespace {
// The editor most recently made by any grid's delegate. It is shared by all grids, so a grid
// either checks that the editor's parent is its own viewport or clears this before opening one.
// The QPointer becomes null when Qt deletes the editor.
QPointer<QWidget> g_lastEditor;
}

TZoGridDelegate::TZoGridDelegate(TZoDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Handles Ctrl+Tab while a cell editor has the focus. The text is committed, the editor closes,
// and the same key is posted to the grid, whose keyPressEvent moves the focus on. Posting instead
// of sending lets this event finish first.
bool TZoGridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            if (auto* editor = qobject_cast<QWidget*>(object)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
            QCoreApplication::postEvent(grid_, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers()));
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QWidget* TZoGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const TZoGridColumn& c = grid_->model_->Columns()[index.column()];
    TZoField* field = grid_->model_->FieldOf(index.column());
    QWidget* editor = nullptr;
    if (field && (field->Kind() == FieldKind::Lookup || c.Def.PickList)) {
        auto* combo = new QComboBox(parent);
        // The blank entry at index 0 lets a person clear the value, and setEditorData falls back
        // to it when the cell's text is not in the list.
        combo->addItem(QString());
        const FieldDef& d = field->Def();
        if (field->Kind() == FieldKind::Lookup && d.LookupDataSet && d.LookupDataSet->Active()) {
            if (TZoField* res = d.LookupDataSet->FindField(d.LookupResultField))
                for (int r = 0; r < d.LookupDataSet->RecordCount(); ++r)
                    combo->addItem(DisplayText(d.LookupDataSet->ValueAt(r, res->Index())));
        }
        editor = combo;
    } else {
        auto* edit = new TZoEdit(parent);
        edit->setFrame(false);
        // The limit applies to text fields with a known size; a size of 0 leaves Qt's default
        // length.
        if (field && IsText(field->DataType()) && field->Size() > 0) edit->setMaxLength(field->Size());
        if (c.Def.Button) {
            QAction* dots = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            dots->setText(QStringLiteral("…"));
            dots->setObjectName("EditButton");
            TZoDBGrid* grid = grid_;
            QObject::connect(dots, &QAction::triggered, grid, [grid] { grid->ClickEditButton(); });
        }
        editor = edit;
    }
    g_lastEditor = editor;
    return editor;
}

void TZoGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int i = combo->findText(text);
        combo->setCurrentIndex(i < 0 ? 0 : i);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Keep what an input method already put into a fresh editor.
        if (edit->property("zoFilled").toBool()) return;
        edit->setText(text);
        // Marks the editor as filled. A view calls setEditorData again when the cell's data
        // changes, and a second fill would overwrite what is being typed.
        edit->setProperty("zoFilled", true);
    }
}

void TZoGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) text = combo->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(editor)) text = edit->text();
    else return;
    if (text == index.data(Qt::EditRole).toString()) return;   // nothing typed: no edit state
    try {
        model->setData(index, text, Qt::EditRole);
    } catch (const std::exception& e) {
        grid_->ReportError(e);
    }
}

void TZoGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (!grid_->OnDrawColumnCell) return;
    const auto& cols = grid_->model_->Columns();
    if (index.column() >= int(cols.size())) return;
    // Save and restore enclose the handler so that its pen, brush or clipping does not carry over
    // into the next cell. The restore is reached after an exception too.
    painter->save();
    try {
        grid_->OnDrawColumnCell(*painter, option.rect, index.row(), cols[index.column()]);
    } catch (...) {
        // A painting handler must not take the grid down; the cell keeps the grid's look.
    }
    painter->restore();
}

// --- TZoDBGrid ---------------------------------------------------------------------------------

TZoDBGrid::TZoDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TZoDataSetModel(this)), delegate_(new TZoGridDelegate(this)),
      footer_(new QLabel()) {
    setModel(model_);
    setItemDelegate(delegate_);
    // Fixed row heights: the view never measures rows, so large lists open at once.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("▶")) + 14);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    footer_->setObjectName("Footer");
    footer_->setVisible(false);
    // CursorMoved also follows a model reset, so the current cell comes back after a reload.
    connect(model_, &TZoDataSetModel::CursorMoved, this, [this] { FollowCursor(); });
    connect(model_, &TZoDataSetModel::ContentChanged, this, [this] { UpdateFooter(); });
}

TZoDBGrid::~TZoDBGrid() {
    // The footer is created without a parent. A widget that adopted it deletes it itself, so only
    // an unadopted footer is deleted here.
    if (footer_ && !footer_->parent()) delete footer_.data();
}

void TZoDBGrid::SetDataSource(TZoDataSource* source) { model_->SetDataSource(source); }
TZoDataSource* TZoDBGrid::GetDataSource() const { return model_->DataSource(); }
TZoClientDataSet* TZoDBGrid::DataSet() const { return model_->DataSet(); }

// The model takes the columns first, so the header has its sections when ResetLayout applies the
// widths. The widths are kept in definition order as the defaults for later resets.
void TZoDBGrid::SetColumns(const std::vector<WindowColumn>& columns) {
    model_->SetColumns(columns);
    defaultWidths_.clear();
    for (const auto& c : columns) defaultWidths_.push_back(c.Width);
    ResetLayout();
}

const std::vector<TZoGridColumn>& TZoDBGrid::Columns() const { return model_->Columns(); }

// Compares names without regard to case and returns the column's index in the definition, which
// does not change when a person drags columns around.
int TZoDBGrid::ColumnOfField(const std::string& field) const {
    const auto& cols = model_->Columns();
    for (int i = 0; i < int(cols.size()); ++i)
        if (!cols[i].Def.Field.empty() && QString::compare(Q(cols[i].Def.Field), Q(field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TZoDBGrid::SetSumFields(const std::vector<std::string>& fields) {
    sumFields_ = fields;
    if (footer_) footer_->setVisible(!fields.empty());
    UpdateFooter();
}

// Reads every record once for each sum field, and UpdateFooter runs it on each ContentChanged, so
// 2 sum fields over 1,000 records cost 2,000 reads per change. A row still being inserted is not
// among the records and counts only once posted.
QString TZoDBGrid::FooterText() const {
    TZoClientDataSet* ds = DataSet();
    if (sumFields_.empty()) return {};
    QString t = QStringLiteral("合计");
    for (const auto& name : sumFields_) {
        TZoField* f = ds && ds->Active() ? ds->FindField(name) : nullptr;
        Decimal sum;
        if (f) {
            for (int r = 0; r < ds->RecordCount(); ++r) {
                const Value v = ds->ValueAt(r, f->Index());
                if (v.IsNull()) continue;
                try {
                    // A null was skipped above, and a value that does not convert to a decimal is
                    // left out in the same way, so one odd value does not cost the whole total.
                    sum = sum + v.AsDecimal();
                } catch (const std::exception&) {
                }
            }
        }
        const QString label = f && !f->DisplayLabel.empty() ? Q(f->DisplayLabel) : Q(name);
        t += QStringLiteral("  %1: %2").arg(label, Q(sum.ToString()));
    }
    return t;
}

void TZoDBGrid::UpdateFooter() {
    if (footer_ && !sumFields_.empty()) footer_->setText(FooterText());
}

void TZoDBGrid::SetReadOnly(bool readOnly) {
    model_->ReadOnly = readOnly;
    // Tab walks the cells of a grid one types into; from a grid one only looks at, it goes on
    // to the next control.
    setTabKeyNavigation(!readOnly);
    // An open editor is closed without a commit, so text typed before the switch does not reach
    // the dataset afterwards. The parent check makes sure that the editor belongs to this grid.
    if (readOnly && state() == QAbstractItemView::EditingState) {
        QWidget* ed = g_lastEditor;
        if (ed && ed->parent() == viewport()) closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    }
    viewport()->update();
}

void TZoDBGrid::SetMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// Returns distinct rows in ascending order. Each selected cell gives an index, so rows 5 and 2
// with three columns give six entries, reduced to 2 and 5; the sort must come first because unique
// only drops neighbours. With nothing selected, the dataset's current row is used, and the list is
// empty only when there is none.
std::vector<int> TZoDBGrid::SelectedRows() const {
    std::vector<int> rows;
    if (selectionModel())
        for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() && model_->CurrentRow() >= 0) rows.push_back(model_->CurrentRow());
    return rows;
}

TZoField* TZoDBGrid::SelectedField() const { return model_->FieldOf(SelectedIndex()); }

// Without a current cell, column 0 stands in when there are columns, so an edit button or field
// query still has a target; -1 means that there are no columns.
int TZoDBGrid::SelectedIndex() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : (model_->columnCount() > 0 ? 0 : -1);
}

void TZoDBGrid::SetSelectedField(const std::string& field) {
    const int col = ColumnOfField(field);
    if (col < 0) return;
    const int row = std::max(0, model_->CurrentRow());
    // Marks the move as the program's own, so currentChanged neither posts the row nor moves the
    // dataset's cursor.
    syncing_ = true;
    setCurrentIndex(model_->index(row, col));
    syncing_ = false;
    setFocus();
}

// Covers existing records only: for the row being inserted, or any other row outside the records,
// the result is a null value.
Value TZoDBGrid::CellValue(int row, const std::string& field) const {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return {};
    TZoField* f = ds->FindField(field);
    if (!f || row < 0 || row >= ds->RecordCount()) return {};
    return ds->ValueAt(row, f->Index());
}

void TZoDBGrid::ClickEditButton() {
    const int col = SelectedIndex();
    if (col < 0 || col >= int(model_->Columns().size()) || !model_->Columns()[col].Def.Button) return;
    if (!OnEditButtonClick) return;
    // Hand what is typed in the cell to the field first, as leaving the cell would.
    if (state() == QAbstractItemView::EditingState && g_lastEditor && g_lastEditor->parent() == viewport())
        commitData(g_lastEditor);
    try {
        OnEditButtonClick();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TZoDBGrid::ReportError(const std::exception& e) { Report(OnError, this, e); }

// Settles the current row before the grid leaves it. True means that the move may go on: nothing
// was pending, the row was posted, or an untouched new row was dropped. False means that the post
// was refused and already reported, so callers must stay on the row.
bool TZoDBGrid::PostPending() {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return true;
    if (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert) return true;
    // AppendRow stores the write counter after the new row has its defaults. If the mark is 7 and
    // the counter is still 7, nobody wrote into the row and it is cancelled; at 8 it is posted.
    const bool untouched = ds->State() == DataSetState::Insert && appendMark_ >= 0 &&
                           appendMark_ == model_->FieldWrites();
    // The mark serves one attempt only, so it cannot match the counter for a later row.
    appendMark_ = -1;
    try {
        // A row the grid appended (Down on the last row, Insert) that nobody wrote into is
        // dropped on leaving it instead of being posted and refused for its empty values.
        if (untouched) {
            ds->Cancel();
            return true;
        }
        ds->Post();
        return true;
    } catch (const std::exception& e) {
        ReportError(e);
        return false;
    }
}

void TZoDBGrid::AppendRow() {
    TZoClientDataSet* ds = DataSet();
    if (!ds) return;
    try {
        ds->Append();
        appendMark_ = model_->FieldWrites();     // after OnNewRecord's own defaults
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

// Brings the grid's current cell to the dataset's row and keeps the column. This is one half of
// the tie between the two; currentChanged carries a person's move back to the dataset.
void TZoDBGrid::FollowCursor() {
    const int row = model_->CurrentRow();
    if (row < 0) return;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() == row) return;
    syncing_ = true;
    setCurrentIndex(model_->index(row, cur.isValid() ? cur.column() : 0));
    syncing_ = false;
}

void TZoDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid()) return;
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // A move within the row changes only the column, so the pending edit stays open and is not
    // posted.
    if (current.row() == model_->CurrentRow()) return;
    // Leaving a row posts it; a refused post keeps the person on the row.
    if (!PostPending()) {
        syncing_ = true;
        const int back = std::max(0, model_->CurrentRow());
        setCurrentIndex(model_->index(back, previous.isValid() ? previous.column() : current.column()));
        syncing_ = false;
        return;
    }
    // PostPending may have dropped an untouched new row, leaving fewer rows than before the move,
    // so the target is checked against the records. Row 2 then becomes RecNo 3.
    if (current.row() < ds->RecordCount()) {
        try {
            ds->SetRecNo(current.row() + 1);
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
}

void TZoDBGrid::keyPressEvent(QKeyEvent* event) {
    TZoClientDataSet* ds = DataSet();
    const bool editing = state() == QAbstractItemView::EditingState;
    const bool editable = ds && ds->Active() && !ds->ReadOnly && !model_->ReadOnly;
    // The keypad flag is left out, so Enter on the number pad counts as a key without modifiers.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // Ctrl+Tab leaves a grid whose Tab walks its cells (Ctrl+Shift+Tab backwards), as in a
    // text area.
    if ((mods & Qt::ControlModifier) && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        if (editing) CommitEditor();
        // Called on QWidget by name because the item view's own version steps to the next cell
        // while Tab navigation is on. With Shift held, Qt usually reports Tab as Backtab; both
        // forms go backwards.
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    }
    if (!editing && ds && ds->Active()) {
        // Down adds a row only from the last row or in an empty dataset, and not while a new row
        // is already being inserted. Elsewhere it falls through to the view and moves down as
        // usual.
        if (event->key() == Qt::Key_Down && mods == Qt::NoModifier && editable && AllowInsert &&
            (ds->IsEmpty() || model_->CurrentRow() == model_->rowCount() - 1) &&
            ds->State() != DataSetState::Insert) {
            if (PostPending()) AppendRow();
            return;
        }
        if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier && editable && AllowInsert) {
            // New rows are appended: a row being inserted shows as the last one.
            if (PostPending()) AppendRow();
            return;
        }
        // Reached only without an open cell editor, so Escape inside an editor ends just that
        // editor, and a further Escape gives up the changes of the whole row.
        if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier &&
            (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)) {
            try { ds->Cancel(); } catch (const std::exception& e) { ReportError(e); }
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (mods == Qt::ControlModifier) {
                ClickEditButton();
                return;
            }
            // Plain Enter stands in for a double-click only where the cell cannot be edited; on an
            // editable cell the view handles the key itself.
            if (mods == Qt::NoModifier && OnDblClick && !(model_->flags(currentIndex()) & Qt::ItemIsEditable)) {
                try { OnDblClick(); } catch (const std::exception& e) { ReportError(e); }
                return;
            }
        }

    }
    QTableView::keyPressEvent(event);
}

void TZoDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click on the empty area below the rows does not count as choosing a row.
    if (OnDblClick && indexAt(event->position().toPoint()).isValid()) {
        try { OnDblClick(); } catch (const std::exception& e) { ReportError(e); }
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TZoDBGrid::inputMethodEvent(QInputMethodEvent* event) {
    const QModelIndex cur = currentIndex();
    if (state() != QAbstractItemView::EditingState && cur.isValid() &&
        (model_->flags(cur) & Qt::ItemIsEditable) &&
        (!event->preeditString().isEmpty() || !event->commitString().isEmpty())) {
        // Cleared so that a value after edit() proves that this call opened an editor, and not an
        // earlier one.
        g_lastEditor = nullptr;
        edit(cur, QAbstractItemView::AllEditTriggers, event);
        if (QWidget* ed = g_lastEditor) {
            if (auto* le = qobject_cast<QLineEdit*>(ed)) {
                // A fresh editor starts empty and keeps the composition that opened it.
                le->clear();
                le->setProperty("zoFilled", true);
            }
            ed->setFocus();
            // The event that opened the editor already holds the first piece of the composition. A
            // copy goes to the editor so that the input continues there.
            QInputMethodEvent copy(event->preeditString(), event->attributes());
            copy.setCommitString(event->commitString(), event->replacementStart(),
                                 event->replacementLength());
            QCoreApplication::sendEvent(ed, &copy);
            event->accept();
            return;
        }
    }
    QTableView::inputMethodEvent(event);
}

QVariant TZoDBGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Qt asks the focused widget whether it takes input methods. Answering yes for an editable
    // cell, before any editor is open, lets the first composition reach inputMethodEvent, which
    // opens one.
    if (query == Qt::ImEnabled) {
        const QModelIndex cur = currentIndex();
        return cur.isValid() && (model_->flags(cur) & Qt::ItemIsEditable);
    }
    return QTableView::inputMethodQuery(query);
}

// Stores the header's state in Base64 behind a prefix of layout version and column count; a grid
// of five columns has ":5:" after the version. RestoreLayout compares this prefix before it uses
// the state. Without a store or a LayoutID nothing is saved.
void TZoDBGrid::SaveLayout(TZoSettingsStore* store) const {
    if (!store || LayoutID.empty()) return;
    const QByteArray state = horizontalHeader()->saveState().toBase64();
    const std::string text = "v" + std::to_string(kLayoutVersion) + ":" +
                             std::to_string(model_->columnCount()) + ":" + state.toStdString();
    try {
        store->WriteString("GridLayout", LayoutID, text);
    } catch (const std::exception&) {
        // Layouts are a convenience; a store that cannot write loses nothing else.
    }
}

// Returns true only when a saved layout was applied. A missing text or a failed read leaves the
// present layout alone, whereas a text for another version or column count, or one the header
// rejects, brings back the defaults.
bool TZoDBGrid::RestoreLayout(TZoSettingsStore* store) {
    if (!store || LayoutID.empty()) return false;
    std::string text;
    try {
        text = store->ReadString("GridLayout", LayoutID, "");
    } catch (const std::exception&) {
        return false;
    }
    if (text.empty()) return false;
    const std::string head = "v" + std::to_string(kLayoutVersion) + ":" +
                             std::to_string(model_->columnCount()) + ":";
    if (text.rfind(head, 0) != 0) {
        ResetLayout();
        return false;
    }
    const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(text.substr(head.size())));
    // The section count is checked again after the restore, because the header must still match
    // the model's columns.
    if (state.isEmpty() || !horizontalHeader()->restoreState(state) ||
        horizontalHeader()->count() != model_->columnCount()) {
        ResetLayout();
        return false;
    }
    // A restored state may carry resize modes or hidden sections we do not use.
    for (int i = 0; i < horizontalHeader()->count(); ++i) horizontalHeader()->setSectionHidden(i, false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return true;
}

// Puts the columns back in definition order, from the left, so a placed column is not moved again.
// From the visual order 2, 0, 1, moving column 0 gives 0, 2, 1, and moving column 1 gives 0, 1, 2.
// Then the default widths are applied, as far as both widths and sections exist.
void TZoDBGrid::ResetLayout() {
    QHeaderView* h = horizontalHeader();
    for (int logical = 0; logical < h->count(); ++logical) {
        const int visual = h->visualIndex(logical);
        if (visual != logical) h->moveSection(visual, logical);
    }
    for (int i = 0; i < int(defaultWidths_.size()) && i < h->count(); ++i) {
        h->setSectionHidden(i, false);
        h->resizeSection(i, defaultWidths_[i]);
    }
}

// --- edits -------------------------------------------------------------------------------------

TZoEdit::TZoEdit(QWidget* parent) : QLineEdit(parent) {
    // Reacts to typing only, because setText does not emit textEdited; for the same reason the
    // correction does not call this handler again. setText moves the cursor to the end, so its
    // position is saved and put back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!upper_) return;
        const QString u = AsciiUpper(t);
        if (u == t) return;
        const int pos = cursorPosition();
        setText(u);
        setCursorPosition(pos);
    });
}

TZoDBEdit::TZoDBEdit(QWidget* parent) : TZoEdit(parent), link_([this] { Refresh(); }) {
    // Reads text() instead of the signal's argument: TZoEdit connected its handler first, so the
    // text may have been upper-cased by the time this one runs.
    connect(this, &QLineEdit::textEdited, this, [this](const QString&) { Write(text()); });
}

void TZoDBEdit::SetDataSource(TZoDataSource* source, const std::string& field) { link_.Bind(source, field); }

void TZoDBEdit::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    if (refreshing_) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    QString t;
    if (f) {
        try { t = Q(f->AsString()); } catch (const std::exception&) {}
        // The length limit is set before the text, since a shorter limit from an earlier field
        // would cut the new value. 32767 is QLineEdit's own default and serves fields without a
        // text size.
        setMaxLength(IsText(f->DataType()) && f->Size() > 0 ? f->Size() : 32767);
    }
    setReadOnly(!link_.CanEdit());
    // Only a different text is set. When the field hands back what was just typed, the edit keeps
    // its undo history and selection.
    if (t != text()) {
        const int pos = cursorPosition();
        setText(t);
        setCursorPosition(std::min(pos, int(t.size())));
    }
    refreshing_ = false;
}

// Writes on each keystroke, so the field follows the typing without waiting for the focus to
// leave. When the dataset cannot be edited, or the field refuses the text, Refresh puts the
// field's value back; a refusal is reported first.
void TZoDBEdit::Write(const QString& t) {
    if (refreshing_) return;
    try {
        if (!link_.BeginEdit()) {
            Refresh();
            return;
        }
        if (TZoField* f = link_.Field()) f->SetText(S(t));
    } catch (const std::exception& e) {
        Report(OnError, this, e);
        Refresh();
    }
}

// --- combos ------------------------------------------------------------------------------------

TZoComboBox::TZoComboBox(QWidget* parent) : QComboBox(parent) {}

// Qt selects the first entry when an empty box is filled, and this method does not restore a
// selection. A TZoDBComboBox is therefore best filled before SetDataSource, whose Refresh then
// selects the field's code.
void TZoComboBox::LoadFromDataSet(TZoClientDataSet& ds, const std::string& codeField,
                                  const std::string& descriptionField) {
    clear();
    if (!ds.Active()) return;
    TZoField& code = ds.FieldByName(codeField);
    TZoField& desc = ds.FieldByName(descriptionField);
    for (int r = 0; r < ds.RecordCount(); ++r)
        addItem(DisplayText(ds.ValueAt(r, desc.Index())), Q(ds.ValueAt(r, code.Index()).AsString()));
}

void TZoComboBox::InsertCode(int index, const std::string& code, const std::string& description) {
    insertItem(index, Q(description), Q(code));
}

// An index outside the list gives an empty code, which TZoDBComboBox writes as a cleared field.
std::string TZoComboBox::GetCode(int index) const {
    if (index < 0 || index >= count()) return {};
    return S(itemData(index).toString());
}

// A code that is not in the list gives -1, which TZoDBComboBox::Refresh passes on as "nothing
// selected".
int TZoComboBox::IndexOfCode(const std::string& code) const { return findData(Q(code)); }

TZoDBComboBox::TZoDBComboBox(QWidget* parent) : TZoComboBox(parent), link_([this] { Refresh(); }) {
    // activated fires for a person's choice and not for setCurrentIndex, so a refresh does not
    // write back to the field.
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (refreshing_) return;
        try {
            if (!link_.BeginEdit()) {
                Refresh();
                return;
            }
            if (TZoField* f = link_.Field()) {
                const std::string code = GetCode(i);
                if (code.empty()) f->Clear();
                else f->SetAsString(code);
            }
        } catch (const std::exception& e) {
            Report(OnError, this, e);
            Refresh();
        }
    });
}

void TZoDBComboBox::SetDataSource(TZoDataSource* source, const std::string& field) { link_.Bind(source, field); }

void TZoDBComboBox::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    setCurrentIndex(f && !f->IsNull() ? IndexOfCode(f->AsString()) : -1);
    // Without a field the box stays enabled and can serve as a plain combo box; with one, it is
    // enabled only while the field can be edited.
    setEnabled(link_.CanEdit() || !f);
    refreshing_ = false;
}

TZoDBLookupComboBox::TZoDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), link_([this] { Refresh(); }), listLink_([this] { RefreshList(); }) {
    // Makes CanEdit accept a lookup field with a single key. This control may ask for that because
    // it writes the chosen key and not the lookup result.
    link_.EditsLookupKey = true;
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (refreshing_) return;
        try {
            if (!link_.BeginEdit()) {
                Refresh();
                return;
            }
            if (TZoField* f = link_.Field()) {
                // A lookup field only shows its result; the choice is stored in the key field of
                // the same dataset.
                if (f->Kind() == FieldKind::Lookup) f->DataSet().FieldByName(f->Def().KeyFields).SetValue(KeyAt(i));
                else f->SetValue(KeyAt(i));
            }
        } catch (const std::exception& e) {
            Report(OnError, this, e);
            Refresh();
        }
    });
}

TZoDBLookupComboBox::~TZoDBLookupComboBox() = default;

void TZoDBLookupComboBox::SetDataSource(TZoDataSource* source, const std::string& field) {
    link_.Bind(source, field);
}

// The names and the dataset are set before Bind, because Bind runs RefreshList at once and that
// reads all three.
void TZoDBLookupComboBox::SetListSource(TZoClientDataSet* list, const std::string& keyField,
                                        const std::string& listField) {
    keyField_ = keyField;
    listField_ = listField;
    listSource_.SetDataSet(list);
    listLink_.Bind(&listSource_, listField);
}

// An index without an entry gives a null value.
Value TZoDBLookupComboBox::KeyAt(int index) const {
    if (index < 0 || index >= int(keys_.size())) return {};
    return keys_[index];
}

// Each row adds one key and one entry together, so index i means the same row in keys_ and in the
// box. Clearing the box lost the selection, so Refresh runs at the end to find it again.
void TZoDBLookupComboBox::RefreshList() {
    refreshing_ = true;
    clear();
    keys_.clear();
    TZoClientDataSet* list = listSource_.DataSet();
    if (list && list->Active()) {
        TZoField* k = list->FindField(keyField_);
        TZoField* l = list->FindField(listField_);
        if (k && l)
            for (int r = 0; r < list->RecordCount(); ++r) {
                keys_.push_back(list->ValueAt(r, k->Index()));
                addItem(DisplayText(list->ValueAt(r, l->Index())));
            }
    }
    refreshing_ = false;
    Refresh();
}

// Takes the list from the lookup field's own definition. True tells Refresh to stop, because
// RefreshList has already run it with the new list. In that inner run the list matches the
// definition, the result is false, and the recursion ends.
bool TZoDBLookupComboBox::FollowLookupField() {
    TZoField* f = link_.Field();
    if (!f || f->Kind() != FieldKind::Lookup) return false;
    const FieldDef& d = f->Def();
    if (listSource_.DataSet() == d.LookupDataSet && keyField_ == d.LookupKeyFields &&
        listField_ == d.LookupResultField)
        return false;
    SetListSource(d.LookupDataSet, d.LookupKeyFields, d.LookupResultField);
    RefreshList();
    return true;
}

void TZoDBLookupComboBox::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    // Bound to a lookup field: its lookup dataset is the list (whichever dataset the field
    // belongs to now), and the key field holds the value shown.
    if (FollowLookupField()) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    if (f && f->Kind() == FieldKind::Lookup) f = f->DataSet().FindField(f->Def().KeyFields);
    int index = -1;
    if (f && !f->IsNull()) {
        const Value v = f->GetValue();
        // Matches by key value and not by shown text, so entries with equal descriptions stay
        // apart. A key that is not in the list leaves the box without a selection.
        for (int i = 0; i < int(keys_.size()); ++i)
            if (Value::Compare(keys_[i], v) == 0) {
                index = i;
                break;
            }
    }
    setCurrentIndex(index);
    refreshing_ = false;
}

// --- memo, check box, label, actions -----------------------------------------------------------

TZoDBMemo::TZoDBMemo(QWidget* parent) : QPlainTextEdit(parent), link_([this] { Refresh(); }) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Unlike textEdited, textChanged also fires when the program sets the text, so without
        // this check a refresh would put the dataset into edit state.
        if (refreshing_) return;
        try {
            if (!link_.BeginEdit()) {
                Refresh();
                return;
            }
            if (TZoField* f = link_.Field()) f->SetText(S(toPlainText()));
        } catch (const std::exception& e) {
            Report(OnError, this, e);
            Refresh();
        }
    });
}

void TZoDBMemo::SetDataSource(TZoDataSource* source, const std::string& field) { link_.Bind(source, field); }

void TZoDBMemo::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    if (refreshing_) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    const QString t = f ? Q(f->AsString()) : QString();
    // Setting the text resets the cursor and the undo history, so an unchanged text is left alone.
    if (t != toPlainText()) setPlainText(t);
    setReadOnly(!link_.CanEdit());
    refreshing_ = false;
}

TZoDBCheckBox::TZoDBCheckBox(QWidget* parent) : QCheckBox(parent), link_([this] { Refresh(); }) {
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        if (refreshing_) return;
        try {
            if (!link_.BeginEdit()) {
                Refresh();
                return;
            }
            if (TZoField* f = link_.Field()) {
                // A field that is not Boolean stores the state as "1" or "0".
                if (f->DataType() == FieldType::Boolean) f->SetAsBoolean(on);
                else f->SetAsString(on ? "1" : "0");
            }
        } catch (const std::exception& e) {
            Report(OnError, this, e);
            Refresh();
        }
    });
}

void TZoDBCheckBox::SetDataSource(TZoDataSource* source, const std::string& field) { link_.Bind(source, field); }

void TZoDBCheckBox::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    bool on = false;
    // A null, or a text that does not read as true or false, shows as unchecked; the field itself
    // is not changed.
    if (f && !f->IsNull()) {
        try {
            on = f->DataType() == FieldType::Boolean ? f->AsBoolean() : ZoStrToBool(f->AsString());
        } catch (const std::exception&) {
        }
    }
    setChecked(on);
    setEnabled(link_.CanEdit() || !f);
    refreshing_ = false;
}

TZoLabel::TZoLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TZoLabel::SetHighlight(bool on) {
    highlight_ = on;
    // The colour is a palette role and not a fixed value, so it follows a change of palette.
    setForegroundRole(on ? QPalette::Highlight : QPalette::WindowText);
}

TZoActionList::TZoActionList(QWidget* window) : QObject(window), window_(window) {
    setObjectName("atlAtions");
}

// The window is the action's parent and deletes it; the list keeps plain pointers for Find.
QAction* TZoActionList::Add(const std::string& name, const QString& caption, const QKeySequence& shortcut) {
    auto* a = new QAction(caption, window_);
    a->setObjectName(Q(name));
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only when its action is added to a widget; being the action's parent is not
    // enough.
    window_->addAction(a);
    actions_.push_back(a);
    return a;
}

// Returns the first action with this name, or null, so callers must check the result.
QAction* TZoActionList::Find(const std::string& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == Q(name)) return a;
    return nullptr;
}

}  // namespace zo

namespace zo {

// Writes the open cell editor's text through the delegate and closes it. A refused value is
// reported there, and the editor closes all the same. Does nothing when no editor of this grid is
// open.
void TZoDBGrid::CommitEditor() {
    if (state() != QAbstractItemView::EditingState) return;
    QWidget* ed = g_lastEditor;
    if (!ed || ed->parent() != viewport()) return;
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
}

}  // namespace zo
