// TZoDBGrid: the dataset grid.
#include "host/forms/db_grid.h"

#include "host/data/text_util.h"
#include "host/forms/column_chooser.h"
#include "host/forms/grid_actions.h"
#include "host/session/sysinfo.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace zo {

// Shows a dataset in a table view and keeps the view's current cell and the dataset's cursor on
// the same row. A move by the person arrives in currentChanged, which posts the row being left and
// then moves the dataset; a move by the dataset arrives through the model in FollowCursor.
// syncing_ is set around cell changes the grid makes itself, so they are not taken for a person's
// move. Typed text has to reach its field before the row is posted. Text a field refuses waits in
// refusedText_ and refusedColumn_ until ReopenRefused puts it back in its cell.
TZoDBGrid::TZoDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TZoDataSetModel(this)), delegate_(new TZoGridDelegate(this)),
      footer_(new QLabel()) {
    setModel(model_);
    setItemDelegate(delegate_);
    // Fixed row heights: the view never measures rows, so large lists open at once.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("▶✎")) + 14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsMovable(true);
    // The last column takes what the window has left, so no blank band shows beside the
    // columns; the others keep their defined or stored widths.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget* from, QWidget* to) { FocusMoved(from, to); });
    actions_ = new TZoGridActions(this);
}

TZoDBGrid::~TZoDBGrid() {
    // Cut first: taking down the grid can move the focus, and FocusMoved must not run on a grid
    // half destroyed.
    disconnect(focusConnection_);
    // The footer is made without a parent for a window to place; once placed it belongs to its
    // parent, and only one never placed is deleted here.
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

// Names match without regard to case and the first match wins. The result is the column's index in
// the model, not its place on screen after columns were moved.
int TZoDBGrid::ColumnOfField(const std::string& field) const {
    const auto& cols = model_->Columns();
    for (int i = 0; i < int(cols.size()); ++i)
        if (!cols[i].Def.Field.empty() &&
            QString::compare(Q(cols[i].Def.Field), Q(field), Qt::CaseInsensitive) == 0)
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
            // Runs over the dataset's rows and not the shown ones, so a find does not change the
            // totals. Stored values 10, NULL and 2.5 add up to 12.5; a value that does not convert
            // to a number is passed over.
            for (int r = 0; r < ds->RecordCount(); ++r) {
                const Value v = ds->ValueAt(r, f->Index());
                if (v.IsNull()) continue;
                try {
                    sum = sum + v.AsDecimal();
                } catch (const std::exception&) {}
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
    // An open editor is closed without committing, so what was typed in it is dropped. The parent
    // test makes sure the remembered editor sits in this view.
    if (readOnly && state() == QAbstractItemView::EditingState) {
        QWidget* ed = delegate_->LastEditor();
        if (ed && ed->parent() == viewport())
            closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    }
    viewport()->update();
}

void TZoDBGrid::SetMultiSelect(bool on) {
    // Off: ranges of cells and whole rows (the row header) can still be selected for copying;
    // only a multi-select run chooses rows by their selection.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

std::vector<int> TZoDBGrid::SelectedRows() const {
    // The selection holds one index per cell, so a row selected across 5 columns comes up 5 times
    // and is reduced to one by the sort and unique. The results are dataset rows, which keep their
    // meaning when the grid is sorted; the row being inserted is not one yet and is left out.
    std::vector<int> rows;
    if (selectionModel() && selectionBehavior() == QAbstractItemView::SelectRows)
        for (const QModelIndex& i : selectionModel()->selectedIndexes())
            if (!model_->IsInsertRow(i.row())) rows.push_back(model_->DataRow(i.row()));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() && model_->CurrentRow() >= 0 && !model_->IsInsertRow(model_->CurrentRow()))
        rows.push_back(model_->DataRow(model_->CurrentRow()));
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
    actions_->ColumnChooser->ShowColumnOf(field);
    // Without a current row, row 0 is tried; in an empty grid that gives an invalid index and no
    // cell becomes current. syncing_ keeps the change of cell from posting or moving anything.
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
    if (!f || row < 0 || row >= model_->rowCount()) return {};
    // The row being inserted or edited is read from the record buffer, so the caller gets what was
    // written and not yet posted. Other rows are read from the stored data.
    const bool buffer = model_->IsInsertRow(row) ||
                        (ds->State() == DataSetState::Edit && row == model_->CurrentRow());
    if (buffer) return f->GetValue();
    const int dataRow = model_->DataRow(row);  // the grid's sort or find
    if (dataRow < 0 || dataRow >= ds->RecordCount()) return {};
    return ds->ValueAt(dataRow, f->Index());
}

bool TZoDBGrid::viewportEvent(QEvent* event) {
    // With a hint handler the tooltip event is consumed even when the hint is empty, so the view's
    // own tooltips do not appear. A handler that raises is only logged; hovering opens no error
    // box.
    if (event->type() == QEvent::ToolTip && OnCellHint) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        QString tip;
        if (at.isValid() && at.column() < int(model_->Columns().size())) {
            try {
                tip = OnCellHint(at.row(), model_->Columns()[at.column()]);
            } catch (const std::exception& e) {
                qWarning("grid %s: cell hint failed: %s", qPrintable(objectName()), e.what());
            }
        }
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(at));
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool TZoDBGrid::CurrentCellHasButton() const {
    const int col = SelectedIndex();
    if (col < 0 || col >= int(model_->Columns().size()) || !model_->Columns()[col].Def.Button)
        return false;
    const QModelIndex cur = currentIndex().isValid() ? currentIndex() : model_->index(0, col);
    return bool(OnEditButtonClick) && cur.isValid() && (model_->flags(cur) & Qt::ItemIsEditable);
}

QRect TZoDBGrid::EditButtonRect(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= int(model_->Columns().size())) return {};
    if (!model_->Columns()[index.column()].Def.Button || !OnEditButtonClick) return {};
    if (!(model_->flags(index) & Qt::ItemIsEditable)) return {};
    const QRect cell = visualRect(index);
    // The button is a little wider than high but takes at most half the cell: 24 high and 200 wide
    // gives 26, 24 high and 40 wide gives 20. QRect's right() is the last pixel inside, hence the
    // + 1: a cell from 0 to 199 gets its button at 174 to 199.
    const int w = std::min(cell.height() + 2, cell.width() / 2);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void TZoDBGrid::ClickEditButton() {
    if (!CurrentCellHasButton()) return;
    // Hand what is typed in the cell to the field first, as leaving the cell would.
    if (QWidget* ed = delegate_->LastEditor();
        state() == QAbstractItemView::EditingState && ed && ed->parent() == viewport())
        commitData(ed);
    // Read after the commit, so that it already holds the typed text and a later difference comes
    // from the handler. If nothing changed, the editor keeps its text and cursor.
    const QString before = currentIndex().data(Qt::EditRole).toString();
    try {
        OnEditButtonClick();
    } catch (const std::exception& e) {
        ReportError(e);
    }
    // What the button chose is what the open editor shows now; its typed text would otherwise
    // be written back over the choice when the cell is left.
    if (auto* le = qobject_cast<QLineEdit*>(delegate_->LastEditor());
        le && state() == QAbstractItemView::EditingState && le->parent() == viewport()) {
        const QString now = currentIndex().data(Qt::EditRole).toString();
        if (now != before) {
            le->setText(now);
            le->selectAll();
        }
    }
}

void TZoDBGrid::ReportError(const std::exception& e) { control_detail::Report(OnError, this, e); }

// True means the row may be left: nothing was pending, the untouched row was dropped, or the post
// went through. False means the error was already reported and the caller must stay on the row.
bool TZoDBGrid::PostPending() {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return true;
    if (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert) return true;
    const bool untouched = model_->UntouchedInsert();
    try {
        // A new row that nobody wrote into is dropped on leaving it instead of being posted
        // and refused for its empty values.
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
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }
    FocusNewRow();
}

void TZoDBGrid::FocusNewRow() {
    // A new row is typed from its start: its first cell one may type into.
    const int row = model_->CurrentRow();
    const QHeaderView* h = horizontalHeader();
    // Walks the columns as they stand on screen, since a person may have moved them, and maps each
    // place to its model column. If no shown column takes typing, the current cell is left as it
    // is.
    for (int v = 0; row >= 0 && v < h->count(); ++v) {
        const int col = h->logicalIndex(v);
        if (h->isSectionHidden(col) || !model_->ColumnEditable(col)) continue;
        syncing_ = true;
        setCurrentIndex(model_->index(row, col));
        syncing_ = false;
        break;
    }
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
}

void TZoDBGrid::FollowCursor() {
    const int row = model_->CurrentRow();
    if (row < 0) return;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() == row) return;
    // A model reset (a post, a reload) loses the current index: keep the person's column.
    const int col = cur.isValid()
                        ? cur.column()
                        : std::clamp(lastColumn_, 0, std::max(0, model_->columnCount() - 1));
    syncing_ = true;
    setCurrentIndex(model_->index(row, col));
    syncing_ = false;
}

void TZoDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) lastColumn_ = current.column();
    if (!preedit_.isEmpty()) ShowComposition({});
    if (syncing_ || !current.isValid()) return;
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    if (current.row() == model_->CurrentRow()) return;
    // The cell being left refused what was typed: stay on its row (ReopenRefused follows).
    if (refusedColumn_ >= 0) {
        syncing_ = true;
        setCurrentIndex(model_->index(std::max(0, model_->CurrentRow()), refusedColumn_));
        syncing_ = false;
        return;
    }
    // Leaving a row posts it; a refused post keeps the person on the row.
    if (!PostPending()) {
        // The view has already moved by now, so it is sent back; syncing_ keeps that from starting
        // the post a second time.
        syncing_ = true;
        const int back = std::max(0, model_->CurrentRow());
        setCurrentIndex(
            model_->index(back, previous.isValid() ? previous.column() : current.column()));
        syncing_ = false;
        return;
    }
    // Posting or dropping a row can change the rows, so the target is checked again before use. A
    // view row 3 that shows dataset row 8 sets RecNo to 9; the row being inserted has no number to
    // move to.
    if (!model_->IsInsertRow(current.row()) && model_->DataRow(current.row()) < ds->RecordCount()) {
        try {
            ds->SetRecNo(model_->DataRow(current.row()) + 1);
        } catch (const std::exception& e) {
            // The move was refused (a handler of the dataset raised): the grid shows the row
            // the dataset is still on.
            syncing_ = true;
            const int back = std::max(0, model_->CurrentRow());
            setCurrentIndex(
                model_->index(back, previous.isValid() ? previous.column() : current.column()));
            syncing_ = false;
            ReportError(e);
        }
    }
}

void TZoDBGrid::keyPressEvent(QKeyEvent* event) {
    TZoClientDataSet* ds = DataSet();
    const bool editing = state() == QAbstractItemView::EditingState;
    const bool editable = ds && ds->Active() && !ds->ReadOnly && !model_->ReadOnly;
    const auto mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // Plain Tab walks the cells, so Ctrl+Tab and Ctrl+Shift+Tab are the way out from the middle of
    // the grid. Qt reports Shift+Tab as Backtab, which goes backward.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (mods & Qt::ControlModifier)) {
        LeaveGrid(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    }
    if (event->key() == Qt::Key_Down && mods == Qt::NoModifier && editable && AllowInsert && ds &&
        (ds->IsEmpty() || model_->CurrentRow() == model_->rowCount() - 1)) {
        // Down on the last row, also from an open editor and from a new row: what is typed
        // goes into the row, the row is posted (an untouched new one is dropped instead) and a
        // new row follows. Otherwise the next keys would land in the same row.
        if (editing) CommitEditor();
        if (refusedColumn_ >= 0) return;  // what was typed was refused: it stays in its cell
        // Read before PostPending, which cancels an untouched row and so ends the Insert state
        // tested here. Down on such a row just removes it; adding another would bring the same
        // empty row back.
        const bool dropped = ds->State() == DataSetState::Insert && model_->UntouchedInsert();
        if (PostPending() && !dropped) AppendRow();
        return;
    }
    if (!editing && ds && ds->Active()) {
        if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier && editable && AllowInsert) {
            // New rows are appended: a row being inserted shows as the last one.
            if (PostPending()) AppendRow();
            return;
        }
        // Without an open editor Escape gives up the whole row: its unposted changes, or the new
        // row itself.
        if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier &&
            (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)) {
            try {
                ds->Cancel();
            } catch (const std::exception& e) {
                ReportError(e);
            }
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (mods == Qt::ControlModifier) {
                ClickEditButton();
                return;
            }
            // On a cell that takes no typing Enter does what a double click does; an editable cell
            // leaves the key to the base class.
            if (mods == Qt::NoModifier && OnDblClick &&
                !(model_->flags(currentIndex()) & Qt::ItemIsEditable)) {
                try {
                    OnDblClick();
                } catch (const std::exception& e) {
                    ReportError(e);
                }
                return;
            }
        }
    }
    QTableView::keyPressEvent(event);
}

bool TZoDBGrid::event(QEvent* event) {
    // Accepting the override makes Ctrl+Home and Ctrl+End arrive as key presses here, even where
    // the window has a shortcut on the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Home || k->key() == Qt::Key_End) &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

QModelIndex TZoDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // QTableView goes to the first or last row when Control is held and along the row otherwise.
    // With one shown column Home is therefore handled as Ctrl+Home; with two or more it keeps its
    // meaning.
    if (action == MoveHome || action == MoveEnd) {
        int shown = 0;
        for (int c = 0; c < horizontalHeader()->count(); ++c) shown += isColumnHidden(c) ? 0 : 1;
        // Along a row of one cell Home and End would go nowhere.
        if (shown == 1) modifiers |= Qt::ControlModifier;
    }
    return QTableView::moveCursor(action, modifiers);
}

void TZoDBGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex at = indexAt(pos);
    // The button works only on the cell that is already current, so a first click just selects the
    // cell. The press is not passed on, as the SelectedClicked trigger would open the editor.
    if (event->button() == Qt::LeftButton && at.isValid() && at == currentIndex() &&
        EditButtonRect(at).contains(pos)) {
        event->accept();
        ClickEditButton();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TZoDBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // rowCount gives the shown rows, so the text also appears when a find matches nothing. It is
    // drawn after the base class so that the view does not paint over it.
    if (model_->rowCount() > 0 || model_->columnCount() == 0 || EmptyText.isEmpty()) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(12, 12, -12, -12);
    p.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, EmptyText);
}

void TZoDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick && indexAt(event->position().toPoint()).isValid()) {
        try {
            OnDblClick();
        } catch (const std::exception& e) {
            ReportError(e);
        }
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TZoDBGrid::inputMethodEvent(QInputMethodEvent* event) {
    if (state() == QAbstractItemView::EditingState) {
        QTableView::inputMethodEvent(event);
        return;
    }
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || !(model_->flags(cur) & Qt::ItemIsEditable)) {
        ShowComposition({});
        event->ignore();
        return;
    }
    event->accept();
    // A code column shows the composition and takes the committed text in capitals.
    const bool upper = cur.column() < int(model_->Columns().size()) &&
                       model_->Columns()[cur.column()].Def.UpperCase;
    auto cased = [upper](const QString& t) { return upper ? Q(UpperAscii(S(t))) : t; };
    // While the text is still being composed it is only shown over the cell; no editor opens until
    // the input method commits something.
    if (event->commitString().isEmpty()) {
        ShowComposition(cased(event->preeditString()));
        return;
    }
    ShowComposition({});
    // Forgotten first, so that LastEditor afterwards can only be one that this edit call made.
    delegate_->ForgetLastEditor();
    if (!edit(cur, QAbstractItemView::AllEditTriggers, nullptr)) return;
    QWidget* ed = delegate_->LastEditor();
    if (!ed) return;
    if (auto* le = qobject_cast<QLineEdit*>(ed)) {
        // What is typed into a cell not being edited replaces its text, as a typed key does.
        le->setText(cased(event->commitString()));
        le->setCursorPosition(int(le->text().size()));
    }
    ed->setFocus();
    // One event may commit text and begin the next composition, so the new editor gets the rest to
    // go on composing. An editor that is no line edit also gets the committed text this way; a
    // line edit already has it from setText and would show it twice.
    if (!event->preeditString().isEmpty() || !qobject_cast<QLineEdit*>(ed)) {
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        if (!qobject_cast<QLineEdit*>(ed)) rest.setCommitString(event->commitString());
        QCoreApplication::sendEvent(ed, &rest);
    }
}

void TZoDBGrid::ShowComposition(const QString& text) {
    // Kept so that currentChanged can tell whether a composition has to be taken down.
    preedit_ = text;
    if (text.isEmpty()) {
        if (preeditLabel_) preeditLabel_->hide();
        return;
    }
    if (!preeditLabel_) {
        preeditLabel_ = new QLabel(viewport());
        preeditLabel_->setObjectName("Composition");
        preeditLabel_->setAutoFillBackground(true);
        preeditLabel_->setBackgroundRole(QPalette::Base);
        preeditLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = preeditLabel_->font();
        f.setUnderline(true);
        preeditLabel_->setFont(f);
        preeditLabel_->setContentsMargins(3, 0, 3, 0);
    }
    preeditLabel_->setText(text);
    preeditLabel_->setGeometry(visualRect(currentIndex()));
    preeditLabel_->show();
    preeditLabel_->raise();
}

QVariant TZoDBGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QModelIndex cur = currentIndex();
    if (query == Qt::ImEnabled) return cur.isValid() && (model_->flags(cur) & Qt::ItemIsEditable);
    // visualRect counts from the viewport, while the input method asks in the grid's own
    // coordinates. With headers 40 wide and 25 high, a cell at (100, 50) is reported at (140, 75),
    // so the candidate window opens beside it.
    if (query == Qt::ImCursorRectangle && cur.isValid())
        return visualRect(cur).translated(viewport()->geometry().topLeft());
    return QTableView::inputMethodQuery(query);
}

bool TZoDBGrid::AtEdge(bool next) const {
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || model_->rowCount() == 0) return true;
    const QHeaderView* h = horizontalHeader();
    int first = -1, last = -1;
    // First and last are places on screen among the shown columns: if the rightmost of 6 is
    // hidden, the last is the fifth, at visual index 4.
    for (int v = 0; v < h->count(); ++v) {
        if (h->isSectionHidden(h->logicalIndex(v))) continue;
        if (first < 0) first = v;
        last = v;
    }
    const int visual = h->visualIndex(cur.column());
    return next ? (cur.row() == model_->rowCount() - 1 && visual == last)
                : (cur.row() == 0 && visual == first);
}

void TZoDBGrid::LeaveGrid(bool next) {
    // The typed text goes to its field before the focus leaves. If it is refused, ReopenRefused
    // runs later and takes the focus back to the cell.
    if (state() == QAbstractItemView::EditingState) CommitEditor();
    QWidget::focusNextPrevChild(next);
}

bool TZoDBGrid::focusNextPrevChild(bool next) {
    // At the first or last cell the table view would wrap round to the other end; the QWidget call
    // leaves the grid instead.
    if (tabKeyNavigation() && hasFocus() && AtEdge(next)) return QWidget::focusNextPrevChild(next);
    return QTableView::focusNextPrevChild(next);
}

void TZoDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The delegate hands over a refused text here along with its column. From now until
    // ReopenRefused, refusedColumn_ is not negative, which stops currentChanged from leaving the
    // row and makes CommitEditor return false. NoHint keeps the view from opening the next cell.
    if (QString typed; delegate_->TakeRefused(typed, refusedColumn_)) {
        refusedText_ = typed;
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        // After the view has done with the move that closed the editor (a click elsewhere
        // changes the current cell first).
        QTimer::singleShot(0, this, [this] { ReopenRefused(); });
        return;
    }
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    // Tab in the editor of the last cell, or Shift+Tab in that of the first, closes the editor and
    // passes the focus on; with the hint the view would go on to another cell.
    if ((next || hint == QAbstractItemDelegate::EditPreviousItem) && AtEdge(next)) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        QWidget::focusNextPrevChild(next);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void TZoDBGrid::ReopenRefused() {
    const int col = refusedColumn_;
    // Cleared before the cell is set and the editor opened, so the new attempt starts without a
    // pending refusal.
    refusedColumn_ = -1;
    const int row = model_->CurrentRow();
    if (col < 0 || row < 0 || col >= model_->columnCount()) return;
    syncing_ = true;
    setCurrentIndex(model_->index(row, col));
    syncing_ = false;
    setFocus();
    delegate_->ForgetLastEditor();
    if (!edit(currentIndex(), QAbstractItemView::AllEditTriggers, nullptr)) return;
    if (auto* le = qobject_cast<QLineEdit*>(delegate_->LastEditor())) {
        le->setText(refusedText_);
        le->selectAll();
        le->setFocus();
    }
}

void TZoDBGrid::DropUntouchedInsert() {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !model_->UntouchedInsert()) return;
    try {
        ds->Cancel();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TZoDBGrid::PaintFailed(const std::exception& e) {
    qWarning("grid %s: cell painting failed: %s", qPrintable(objectName()), e.what());
    // Each failure is logged, but a cell that cannot be painted fails again at the next repaint,
    // so only the first one opens a message.
    if (paintFailureShown_) return;
    paintFailureShown_ = true;
    // Not from inside the paint: a message box there would paint the grid again.
    const bool user = dynamic_cast<const TUserException*>(&e) != nullptr;
    const std::string text =
        user ? std::string(e.what()) : std::string("表格中有单元格无法显示，已用红框标出。");
    // The text is copied into the timer's function because the exception is gone by then. Wrapped
    // in a TUserException it is shown as it stands.
    QTimer::singleShot(0, this, [this, text] { ReportError(TUserException(text)); });
}

void TZoDBGrid::FocusMoved(QWidget* from, QWidget* to) {
    // A cell's editor is a descendant of the grid, so moving between a cell and its editor does
    // not count as leaving.
    auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    if (!inside(from) || inside(to)) return;
    ShowComposition({});
    // Only a move within the window: switching to another window leaves the row as it is.
    if (!to || to->window() != window()) return;
    DropUntouchedInsert();
}

void TZoDBGrid::SaveLayout(TZoSettingsStore* store) const {
    if (!store || LayoutID.empty()) return;
    const QByteArray state = horizontalHeader()->saveState().toBase64();
    // The stored text is version, column count and header state: with version 1 and 8 columns it
    // would begin "v1:8:". RestoreLayout accepts only a text with the beginning it expects.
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
    // A layout saved with 8 columns does not fit a grid that now has 9, so it is given up for the
    // default one.
    const std::string head =
        "v" + std::to_string(kLayoutVersion) + ":" + std::to_string(model_->columnCount()) + ":";
    if (text.rfind(head, 0) != 0) {
        ResetLayout();
        return false;
    }
    const QByteArray state =
        QByteArray::fromBase64(QByteArray::fromStdString(text.substr(head.size())));
    if (state.isEmpty() || !horizontalHeader()->restoreState(state) ||
        horizontalHeader()->count() != model_->columnCount()) {
        ResetLayout();
        return false;
    }
    // A restored state may carry resize modes or hidden sections we do not use.
    for (int i = 0; i < horizontalHeader()->count(); ++i)
        horizontalHeader()->setSectionHidden(i, false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    return true;
}

void TZoDBGrid::ResetLayout() {
    QHeaderView* h = horizontalHeader();
    // Works from left to right: with the order C, A, B the first step gives A, C, B and the second
    // A, B, C. A section moves in from the right, so the places already done stay put.
    for (int logical = 0; logical < h->count(); ++logical) {
        const int visual = h->visualIndex(logical);
        if (visual != logical) h->moveSection(visual, logical);
    }
    for (int i = 0; i < int(defaultWidths_.size()) && i < h->count(); ++i) {
        h->setSectionHidden(i, false);
        h->resizeSection(i, defaultWidths_[i]);
    }
}

// True when no refusal is pending, also when no editor is open. commitData comes first because it
// writes the text through the delegate, and closeEditor then collects a refusal; the other way
// round the typed text would be lost.
bool TZoDBGrid::CommitEditor() {
    if (state() != QAbstractItemView::EditingState) return refusedColumn_ < 0;
    QWidget* ed = delegate_->LastEditor();
    if (!ed || ed->parent() != viewport()) return refusedColumn_ < 0;
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
    return refusedColumn_ < 0;
}

}  // namespace zo
