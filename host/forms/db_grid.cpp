// TZoDBGrid: the dataset grid.
#include "host/forms/db_grid.h"

#include "host/session/sysinfo.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace zo {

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
    connect(model_, &TZoDataSetModel::CursorMoved, this, [this] { FollowCursor(); });
    connect(model_, &TZoDataSetModel::ContentChanged, this, [this] { UpdateFooter(); });
}

TZoDBGrid::~TZoDBGrid() {
    if (footer_ && !footer_->parent()) delete footer_.data();
}

void TZoDBGrid::SetDataSource(TZoDataSource* source) { model_->SetDataSource(source); }
TZoDataSource* TZoDBGrid::GetDataSource() const { return model_->DataSource(); }
TZoClientDataSet* TZoDBGrid::DataSet() const { return model_->DataSet(); }

void TZoDBGrid::SetColumns(const std::vector<WindowColumn>& columns) {
    model_->SetColumns(columns);
    defaultWidths_.clear();
    for (const auto& c : columns) defaultWidths_.push_back(c.Width);
    ResetLayout();
}

const std::vector<TZoGridColumn>& TZoDBGrid::Columns() const { return model_->Columns(); }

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
    if (readOnly && state() == QAbstractItemView::EditingState) {
        QWidget* ed = delegate_->LastEditor();
        if (ed && ed->parent() == viewport()) closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    }
    viewport()->update();
}

void TZoDBGrid::SetMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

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

int TZoDBGrid::SelectedIndex() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : (model_->columnCount() > 0 ? 0 : -1);
}

void TZoDBGrid::SetSelectedField(const std::string& field) {
    const int col = ColumnOfField(field);
    if (col < 0) return;
    const int row = std::max(0, model_->CurrentRow());
    syncing_ = true;
    setCurrentIndex(model_->index(row, col));
    syncing_ = false;
    setFocus();
}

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
    if (QWidget* ed = delegate_->LastEditor();
        state() == QAbstractItemView::EditingState && ed && ed->parent() == viewport())
        commitData(ed);
    try {
        OnEditButtonClick();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TZoDBGrid::ReportError(const std::exception& e) { control_detail::Report(OnError, this, e); }

bool TZoDBGrid::PostPending() {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return true;
    if (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert) return true;
    const bool untouched = ds->State() == DataSetState::Insert && appendMark_ >= 0 &&
                           appendMark_ == model_->FieldWrites();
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
    if (current.row() == model_->CurrentRow()) return;
    // Leaving a row posts it; a refused post keeps the person on the row.
    if (!PostPending()) {
        syncing_ = true;
        const int back = std::max(0, model_->CurrentRow());
        setCurrentIndex(model_->index(back, previous.isValid() ? previous.column() : current.column()));
        syncing_ = false;
        return;
    }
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
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (!editing && ds && ds->Active()) {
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
            if (mods == Qt::NoModifier && OnDblClick && !(model_->flags(currentIndex()) & Qt::ItemIsEditable)) {
                try { OnDblClick(); } catch (const std::exception& e) { ReportError(e); }
                return;
            }
        }

    }
    QTableView::keyPressEvent(event);
}

void TZoDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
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
        delegate_->ForgetLastEditor();
        edit(cur, QAbstractItemView::AllEditTriggers, event);
        if (QWidget* ed = delegate_->LastEditor()) {
            if (auto* le = qobject_cast<QLineEdit*>(ed)) {
                // A fresh editor starts empty and keeps the composition that opened it.
                le->clear();
                le->setProperty("zoFilled", true);
            }
            ed->setFocus();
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
    if (query == Qt::ImEnabled) {
        const QModelIndex cur = currentIndex();
        return cur.isValid() && (model_->flags(cur) & Qt::ItemIsEditable);
    }
    return QTableView::inputMethodQuery(query);
}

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

void TZoDBGrid::CommitEditor() {
    if (state() != QAbstractItemView::EditingState) return;
    QWidget* ed = delegate_->LastEditor();
    if (!ed || ed->parent() != viewport()) return;
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
}

}  // namespace zo
