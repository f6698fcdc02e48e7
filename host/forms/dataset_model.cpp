// TZoDataSetModel: the grid's model over a dataset's visible rows.
#include "host/forms/dataset_model.h"

#include <QApplication>
#include <QPalette>

namespace zo {

using control_detail::IsNumber;

TZoDataSetModel::TZoDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TZoDataSetModel::~TZoDataSetModel() {
    if (source_) source_->RemoveListener(this);
}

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
    for (const auto& c : columns) columns_.push_back(TZoGridColumn{c, {}, -1});
    Resolve();
    endResetModel();
}

TZoField* TZoDataSetModel::FieldOf(int column) const {
    if (column < 0 || column >= int(columns_.size()) || columns_[column].FieldIndex < 0) return nullptr;
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || columns_[column].FieldIndex >= ds->FieldCount()) return nullptr;
    return &ds->Field(columns_[column].FieldIndex);
}

namespace {
int VisibleRows(TZoClientDataSet* ds) {
    if (!ds || !ds->Active()) return 0;
    return ds->RecordCount() + (ds->State() == DataSetState::Insert ? 1 : 0);
}
}  // namespace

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

bool TZoDataSetModel::UntouchedInsert() const {
    TZoClientDataSet* ds = DataSet();
    return ds && ds->Active() && ds->State() == DataSetState::Insert && insertMark_ >= 0 &&
           insertMark_ == fieldWrites_;
}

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
            if (IsInsertRow(index.row())) return DisplayText(ds->Field(c.FieldIndex).GetValue());
            return DisplayText(ds->ValueAt(index.row(), c.FieldIndex));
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
            if (ds->State() == DataSetState::Insert) return tip ? QStringLiteral("正在新增，尚未保存") : QStringLiteral("*");
            if (ds->State() == DataSetState::Edit) return tip ? QStringLiteral("正在修改，尚未保存") : QStringLiteral("I");
        }
        // Rows posted but not saved keep a mark: * added, ✎ changed.
        const UpdateStatus st = IsInsertRow(section) || section >= ds->RecordCount()
                                    ? UpdateStatus::Unmodified
                                    : ds->UpdateStatusAt(section);
        const bool current = CurrentRow() == section;
        if (st == UpdateStatus::Inserted) return tip ? QStringLiteral("新增，尚未保存") : (current ? QStringLiteral("▶*") : QStringLiteral("*"));
        if (st == UpdateStatus::Modified) return tip ? QStringLiteral("已修改，尚未保存") : (current ? QStringLiteral("▶✎") : QStringLiteral("✎"));
        if (current) return tip ? QString() : QStringLiteral("▶");
        return QString();
    }
    return {};
}

Qt::ItemFlags TZoDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TZoGridColumn& c = columns_[index.column()];
    TZoClientDataSet* ds = DataSet();
    if (ReadOnly || c.Def.ReadOnly || c.FieldIndex < 0 || !ds || !ds->Active() || ds->ReadOnly)
        return f;
    TZoField& field = ds->Field(c.FieldIndex);
    if (field.ReadOnly) return f;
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
        TZoField* res = lookup && lookup->Active() ? lookup->FindField(d.LookupResultField) : nullptr;
        TZoField* lkey = lookup && lookup->Active() ? lookup->FindField(d.LookupKeyFields) : nullptr;
        if (res && lkey)
            for (int r = 0; r < lookup->RecordCount(); ++r)
                if (lookup->ValueAt(r, res->Index()).AsString() == text) {
                    key.SetValue(lookup->ValueAt(r, lkey->Index()));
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
    if (source_ && !source_->DataSet()) {
        // The source lost its dataset (or is going away): let go of it.
        source_->RemoveListener(this);
        source_ = nullptr;
    }
    Reset();
}

void TZoDataSetModel::RecordChanged(int field) {
    if (field >= 0) ++fieldWrites_;
    TZoClientDataSet* ds = DataSet();
    // The dataset announces a new row as a whole once OnNewRecord has filled its defaults.
    if (field < 0 && insertMark_ < 0 && ds && ds->Active() && ds->State() == DataSetState::Insert)
        insertMark_ = fieldWrites_;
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

void TZoDataSetModel::MarkIndicator() {
    const int now = CurrentRow();
    for (int r : {indicator_, now})
        if (r >= 0 && r < rows_) emit headerDataChanged(Qt::Vertical, r, r);
    indicator_ = now;
}

void TZoDataSetModel::StateChanged() {
    TZoClientDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    if (!active || ds->State() != DataSetState::Insert) insertMark_ = -1;
    const int count = VisibleRows(ds);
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
