// TZoDataSetModel: the grid's model over a dataset's visible rows.
#include "host/forms/dataset_model.h"

#include <QApplication>
#include <QPalette>

namespace zo {

using control_detail::IsNumber;

// Feeds a table view straight from a live dataset and carries typed cells back into its record
// buffer. Resolve binds the columns to field indexes, applies the sort and find, and caches the
// number of shown rows in rows_. The data source's callbacks for writes, moves and state changes
// then recount: a different count leads to a full Reset, an equal one to a repaint of the current
// row or its mark. Rows here are view rows, which differ from dataset rows once a sort or find is
// active; DataRow and ViewRow translate between the two.
TZoDataSetModel::TZoDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// The source holds a pointer to this model as its listener, so the model has to be taken off
// before it dies.
TZoDataSetModel::~TZoDataSetModel() {
    if (source_) source_->RemoveListener(this);
}

void TZoDataSetModel::SetDataSource(TZoDataSource* source) {
    if (source_) source_->RemoveListener(this);
    source_ = source;
    if (source_) source_->AddListener(this);
    Reset();
}

TZoClientDataSet* TZoDataSetModel::DataSet() const {
    return source_ ? source_->DataSet() : nullptr;
}

void TZoDataSetModel::SetColumns(const std::vector<WindowColumn>& columns) {
    beginResetModel();
    columns_.clear();
    for (const auto& c : columns) columns_.push_back(TZoGridColumn{c, {}, -1});
    Resolve();
    endResetModel();
}

TZoField* TZoDataSetModel::FieldOf(int column) const {
    if (column < 0 || column >= int(columns_.size()) || columns_[column].FieldIndex < 0)
        return nullptr;
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || columns_[column].FieldIndex >= ds->FieldCount()) return nullptr;
    return &ds->Field(columns_[column].FieldIndex);
}

// With 10 records and a find that leaves 3, the result is 3, and 4 while a new row is being
// inserted. If the order was built over 10 records and there are now 11, a browsing dataset gives
// -1, which no cached count of shown rows equals, so the callbacks reset the model.
int TZoDataSetModel::VisibleRows() const {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return 0;
    // An order built over another number of rows is stale: the count tells a change apart.
    const int n = ds->RecordCount();
    const int shown = order_.Active() && order_.BuiltFor() == n ? order_.Count(n)
                      : order_.Active()                         ? -1
                                                                : n;
    return shown + (ds->State() == DataSetState::Insert ? 1 : 0);
}

// RecNo counts from 1: RecNo 5 is dataset row 4, which ViewRow turns into its place on screen, or
// -1 if a find hides it. A row being inserted uses the cached rows_, so the result is right only
// once a reset has counted that row.
int TZoDataSetModel::CurrentRow() const {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return -1;
    if (ds->State() == DataSetState::Insert) return rows_ - 1;
    return ViewRow(ds->RecNo() - 1);
}

int TZoDataSetModel::DataRow(int viewRow) const {
    TZoClientDataSet* ds = DataSet();
    return order_.DataRow(viewRow, ds && ds->Active() ? ds->RecordCount() : 0);
}

int TZoDataSetModel::ViewRow(int dataRow) const {
    return dataRow < 0 ? -1 : order_.ViewRow(dataRow);
}

// An order can be extended only when one exists already, so a first sort or find made while held
// still gets a full Rebuild. Extending sets heldBack_, which tells ReleaseOrder that a rebuild is
// owed.
void TZoDataSetModel::ApplyOrder(int keep) {
    TZoClientDataSet* ds = DataSet();
    if (holding_ && order_.Active() && order_.Wanted()) {
        order_.Extend(ds, columns_);
        heldBack_ = true;
    } else if (order_.Wanted()) {
        order_.Rebuild(ds, columns_, keep);
    } else {
        order_.Clear();
    }
}

// holding_ is cleared before Reset, because Reset ends in ApplyOrder, which would otherwise only
// extend the order again.
void TZoDataSetModel::ReleaseOrder() {
    holding_ = false;
    if (!heldBack_) return;
    heldBack_ = false;
    Reset();
}

void TZoDataSetModel::SetSort(int column, Qt::SortOrder order) {
    order_.SortColumn = column;
    order_.SortOrder = order;
    Reset();
    emit RowOrderChanged();
}

void TZoDataSetModel::SetFind(const QString& text) {
    // Blanks at the ends do not count, so typing "ab " after "ab" skips the rebuild.
    const QString t = text.trimmed();
    if (t == order_.Find) return;
    order_.Find = t;
    TZoClientDataSet* ds = DataSet();
    const bool browsing = ds && ds->Active() && ds->State() == DataSetState::Browse;
    // Reset is not used here: a browsing dataset passes -1 so that the find may drop the cursor's
    // row, and the cursor has to be moved before the signals go out.
    beginResetModel();
    Resolve(browsing ? -1 : -2);
    endResetModel();
    // The cursor goes to the first row found when the find leaves its row out.
    if (browsing && order_.Active() && order_.Count(0) > 0 && ViewRow(ds->RecNo() - 1) < 0) {
        try {
            ds->SetRecNo(DataRow(0) + 1);
        } catch (const std::exception&) {}
    }
    indicator_ = CurrentRow();
    emit RowCountChanged(rows_);
    emit ContentChanged();
    emit CursorMoved();
    emit RowOrderChanged();
}

bool TZoDataSetModel::IsInsertRow(int row) const {
    TZoClientDataSet* ds = DataSet();
    return ds && ds->Active() && ds->State() == DataSetState::Insert && row == rows_ - 1;
}

// If the counter stands at 3 once the defaults are filled, the mark is 3; the first typed value
// makes the counter 4 and the two differ from then on. A mark of -1 means the new row has not been
// announced yet.
bool TZoDataSetModel::UntouchedInsert() const {
    TZoClientDataSet* ds = DataSet();
    return ds && ds->Active() && ds->State() == DataSetState::Insert && insertMark_ >= 0 &&
           insertMark_ == fieldWrites_;
}

void TZoDataSetModel::Resolve(int keep) {
    TZoClientDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    for (auto& c : columns_) {
        // Unbound first: a closed dataset or an unknown field name leaves -1, and the cells of
        // that column stay empty. The title falls back from the definition to the field's label
        // and then to the field name.
        c.FieldIndex = -1;
        TZoField* f = active && !c.Def.Field.empty() ? ds->FindField(c.Def.Field) : nullptr;
        if (f) c.FieldIndex = f->Index();
        if (!c.Def.Title.empty()) c.Title = Q(c.Def.Title);
        else if (f && !f->DisplayLabel.empty()) c.Title = Q(f->DisplayLabel);
        else c.Title = Q(c.Def.Field);
    }
    // The row under the cursor stays shown through a re-sort or a find (a row just posted).
    if (keep == -2) keep = active && ds->State() != DataSetState::Insert ? ds->RecNo() - 1 : -1;
    ApplyOrder(keep);
    rows_ = VisibleRows();
}

void TZoDataSetModel::Reset() {
    const int before = rows_;
    beginResetModel();
    Resolve();
    endResetModel();
    indicator_ = CurrentRow();
    if (before != rows_) emit RowCountChanged(rows_);
    emit ContentChanged();
    emit CursorMoved();
}

// Returns the cached count and not a live one: a Qt view must not see the number of rows change
// outside a begin/end reset.
int TZoDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TZoDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TZoDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const TZoGridColumn& c = columns_[index.column()];
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || c.FieldIndex < 0) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // The row being inserted exists only in the record buffer, so it is read through the
        // field; other rows come from ValueAt. A value that cannot be read gives an empty cell, as
        // an exception must not leave a view's painting.
        try {
            if (IsInsertRow(index.row())) return DisplayText(ds->Field(c.FieldIndex).GetValue());
            return DisplayText(ds->ValueAt(DataRow(index.row()), c.FieldIndex));
        } catch (const std::exception&) {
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
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        TZoClientDataSet* ds = DataSet();
        if (!ds || !ds->Active() || section < 0 || section >= rows_) return QString();
        const bool tip = role == Qt::ToolTipRole;
        if (CurrentRow() == section) {
            if (ds->State() == DataSetState::Insert)
                return tip ? QStringLiteral("正在新增，尚未保存") : QStringLiteral("*");
            if (ds->State() == DataSetState::Edit)
                return tip ? QStringLiteral("正在修改，尚未保存") : QStringLiteral("I");
        }
        // Rows posted but not saved keep a mark: * added, ✎ changed.
        const UpdateStatus st = IsInsertRow(section) || section >= ds->RecordCount()
                                    ? UpdateStatus::Unmodified
                                    : ds->UpdateStatusAt(section);
        const bool current = CurrentRow() == section;
        if (st == UpdateStatus::Inserted)
            return tip ? QStringLiteral("新增，尚未保存")
                       : (current ? QStringLiteral("▶*") : QStringLiteral("*"));
        if (st == UpdateStatus::Modified)
            return tip ? QStringLiteral("已修改，尚未保存")
                       : (current ? QStringLiteral("▶✎") : QStringLiteral("✎"));
        if (current) return tip ? QString() : QStringLiteral("▶");
        return QString();
    }
    return {};
}

bool TZoDataSetModel::ColumnEditable(int column) const {
    if (column < 0 || column >= int(columns_.size())) return false;
    const TZoGridColumn& c = columns_[size_t(column)];
    TZoClientDataSet* ds = DataSet();
    if (ReadOnly || c.Def.ReadOnly || c.FieldIndex < 0 || !ds || !ds->Active() || ds->ReadOnly)
        return false;
    TZoField& field = ds->Field(c.FieldIndex);
    if (field.ReadOnly) return false;
    // A lookup cell can be typed into only with a single key field, because WriteText writes one
    // key: KeyFields "A" passes, "A;B" does not.
    return field.Kind() == FieldKind::Data ||
           (field.Kind() == FieldKind::Lookup && !field.Def().KeyFields.empty() &&
            field.Def().KeyFields.find(';') == std::string::npos);
}

Qt::ItemFlags TZoDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (ColumnEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TZoDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    TZoClientDataSet* ds = DataSet();
    TZoField* field = FieldOf(index.column());
    if (!ds || !field) return false;
    if (!IsInsertRow(index.row())) {
        if (ds->State() == DataSetState::Insert) return false;  // the grid posts before moving
        // View row 0 may show dataset row 7, which is RecNo 8. The move comes before Edit, which
        // opens the record the cursor is on.
        const int row = DataRow(index.row());
        if (ds->RecNo() != row + 1) ds->SetRecNo(row + 1);
        if (ds->State() == DataSetState::Browse) ds->Edit();
    }
    return WriteText(*ds, *field, S(value.toString()));
}

bool TZoDataSetModel::WriteText(TZoClientDataSet& ds, TZoField& fieldRef, const std::string& text) {
    TZoField* field = &fieldRef;
    if (field->Kind() == FieldKind::Lookup) {
        // A pick from the lookup list: write the key of the row whose result is the text.
        const FieldDef& d = field->Def();
        TZoClientDataSet* lookup = d.LookupDataSet;
        TZoField& key = ds.FieldByName(d.KeyFields);
        TZoField* res =
            lookup && lookup->Active() ? lookup->FindField(d.LookupResultField) : nullptr;
        TZoField* lkey =
            lookup && lookup->Active() ? lookup->FindField(d.LookupKeyFields) : nullptr;
        // The first lookup row showing the text wins when several share it. With a closed lookup
        // or a missing field the search is skipped, and only an empty text can still be stored.
        if (res && lkey)
            for (int r = 0; r < lookup->RecordCount(); ++r)
                if (lookup->ValueAt(r, res->Index()).AsString() == text) {
                    SetChosenKey(key, lookup->ValueAt(r, lkey->Index()));
                    return true;
                }
        // The blank entry of the pick list: a lookup row of its own (an empty code) wins above.
        if (text.empty()) {
            key.Clear();
            return true;
        }
        return false;
    }
    SetTypedText(*field, text);
    return true;
}

void TZoDataSetModel::DataSetChanged() {
    order_.DropFindTexts();
    if (source_ && !source_->DataSet()) {
        // The source lost its dataset (or is going away): let go of it.
        source_->RemoveListener(this);
        source_ = nullptr;
    }
    Reset();
}

void TZoDataSetModel::RecordChanged(int field) {
    // A field number counts as one write; a negative one stands for the whole record and only sets
    // the mark, once per new row, after its defaults were counted.
    if (field >= 0) ++fieldWrites_;
    order_.DropFindTexts();
    TZoClientDataSet* ds = DataSet();
    // The dataset announces a new row as a whole once OnNewRecord has filled its defaults.
    if (field < 0 && insertMark_ < 0 && ds && ds->Active() && ds->State() == DataSetState::Insert)
        insertMark_ = fieldWrites_;
    if (VisibleRows() != rows_) {
        Reset();
        return;
    }
    // With the same number of rows only the current row is repainted and the order is left alone,
    // so a row in a sorted grid does not jump while it is typed into.
    const int row = CurrentRow();
    if (row >= 0 && row < rows_ && !columns_.empty())
        emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    emit ContentChanged();
}

void TZoDataSetModel::DataSetScrolled() {
    if (VisibleRows() != rows_) {
        Reset();
        return;
    }
    MarkIndicator();
    emit CursorMoved();
}

void TZoDataSetModel::MarkIndicator() {
    const int now = CurrentRow();
    for (int r : {indicator_, now})
        if (r >= 0 && r < rows_) emit headerDataChanged(Qt::Vertical, r, r);
    indicator_ = now;
}

void TZoDataSetModel::StateChanged() {
    TZoClientDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    // Leaving Insert clears the mark, so the next new row takes its own.
    if (!active || ds->State() != DataSetState::Insert) insertMark_ = -1;
    const int count = VisibleRows();
    // A column unbound in an open dataset, or bound in a closed one, calls for a new Resolve.
    // Starting an insert also resets, since 10 shown rows become 11.
    bool structure = false;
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

}  // namespace zo
