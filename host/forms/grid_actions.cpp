// TZoGridActions: the grid's context menu, keys, header sort and find field.
#include "host/forms/grid_actions.h"

#include "host/forms/column_chooser.h"
#include "host/forms/db_grid.h"
#include "host/forms/grid_clipboard.h"
#include "host/forms/grid_export.h"

#include <QAction>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace zo {

namespace {

// Searches nested layouts for the box layout that holds w directly. Returns nullptr when w sits in
// another kind of layout, such as a grid layout, and the caller must then place its widget some
// other way.
QBoxLayout* LayoutHolding(QLayout* layout, QWidget* w) {
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (!layout) return nullptr;
    if (box && box->indexOf(w) >= 0) return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            if (QBoxLayout* found = LayoutHolding(inner, w)) return found;
    return nullptr;
}

// Escape in the find field closes it.
class FindKeys : public QObject {
public:
    // The parent is the edit being filtered, so the filter is destroyed together with it.
    FindKeys(TZoGridActions* owner, QObject* parent) : QObject(parent), owner_(owner) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) {
                owner_->CloseFind();
                return true;
            }
        }
        // Qt offers a key as ShortcutOverride before it tries shortcuts. Accepting it here makes
        // Escape arrive as an ordinary KeyPress, which the branch above turns into CloseFind; both
        // branches are needed.
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            e->accept();  // not the window's Escape
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    TZoGridActions* owner_;
};

}  // namespace

// Moves by displayed rows while a sort or find is in force. Returns false without moving when the
// model has no row order of its own, leaving the move to the caller. Steps -2 and 2 mean first and
// last; other steps are offsets held within the rows, so with 10 rows shown, step 1 from row 9
// stays on 9.
bool MoveInGridOrder(TZoDBGrid& grid, int step) {
    TZoDataSetModel* m = grid.Model();
    TZoClientDataSet* ds = grid.DataSet();
    if (!ds || !ds->Active() || !m->RowOrder().Active()) return false;
    const int count = m->RowOrder().Count(ds->RecordCount());
    // A find that matches nothing still counts as handled; otherwise the caller would move to a
    // row that is not shown.
    if (count == 0) return true;
    const int cur = std::max(0, m->CurrentRow());
    const int target = step == -2  ? 0
                       : step == 2 ? count - 1
                                   : std::clamp(cur + step, 0, count - 1);
    // The target is a displayed row: DataRow turns it into the dataset's row, counted from 0, and
    // SetRecNo counts from 1.
    ds->SetRecNo(m->DataRow(target) + 1);
    return true;
}

TZoGridActions::TZoGridActions(TZoDBGrid* grid) : QObject(grid), grid_(grid) {
    // Each action belongs to the grid and answers its key only while the focus is in the grid or
    // one of its children, so several grids in a window can use the same keys. Exceptions are
    // caught here because they must not leave a slot into Qt's event loop.
    auto add = [grid](const QString& text, const QKeySequence& key, auto fn) {
        auto* a = new QAction(text, grid);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid->addAction(a);
        QObject::connect(a, &QAction::triggered, grid, [grid, fn] {
            try {
                fn();
            } catch (const std::exception& e) {
                grid->ReportError(e);
            }
        });
        return a;
    };
    Copy = add(QStringLiteral("复制(&C)"), QKeySequence::Copy,
               [grid] { CopySelection(*grid, false); });
    CopyWithTitles =
        add(QStringLiteral("复制(含标题)"), QKeySequence(QStringLiteral("Ctrl+Shift+C")),
            [grid] { CopySelection(*grid, true); });
    Paste = add(QStringLiteral("粘贴(&V)"), QKeySequence::Paste, [grid] { PasteClipboard(*grid); });
    Export = add(QStringLiteral("导出(&E)…"), QKeySequence(QStringLiteral("Ctrl+E")),
                 [grid] { ExportGrid(*grid); });
    Find = add(QStringLiteral("查找(&F)"), QKeySequence(QStringLiteral("Ctrl+Shift+F")),
               [this] { ShowFind(); });

    ColumnChooser = new TZoColumnChooser(grid);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu* m = BuildContextMenu();
        // popup() returns at once, so the menu has to delete itself when it closes.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(grid_->viewport()->mapToGlobal(p));
    });

    QHeaderView* h = grid->horizontalHeader();
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(false);
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) { SortByColumn(logical); });
    // A sort, a find or a change in the number of rows can each make the count beside the find
    // field out of date.
    connect(grid->Model(), &TZoDataSetModel::RowOrderChanged, this, [this] { UpdateFindCount(); });
    connect(grid->Model(), &TZoDataSetModel::RowCountChanged, this, [this] { UpdateFindCount(); });
}

void TZoGridActions::SetPopupMenu(QMenu* menu) { popup_ = menu; }

// Built anew for each opening, so it picks up the current state of the window's own menu and of
// Import. The menu only refers to these actions, and deleting it leaves them alive.
QMenu* TZoGridActions::BuildContextMenu() {
    auto* m = new QMenu(grid_);
    if (popup_ && !popup_->actions().isEmpty()) {
        for (QAction* a : popup_->actions()) m->addAction(a);
        m->addSeparator();
    }
    Paste->setEnabled(CanPaste(*grid_));
    // The same action serves the menu and the paste key, and a disabled action ignores its key.
    // Disabling it for the menu must therefore end when the menu hides, so a caller has to show
    // the menu it gets.
    connect(m, &QMenu::aboutToHide, Paste, [p = QPointer<QAction>(Paste)] {
        if (p) p->setEnabled(true);  // the key checks on its own
    });
    for (QAction* a : {Copy, CopyWithTitles, Paste}) m->addAction(a);
    m->addSeparator();
    m->addAction(Find);
    m->addAction(Export);
    m->addMenu(ColumnChooser->BuildMenu(m));
    if (Import && Import->isVisible()) m->addAction(Import);
    m->setToolTipsVisible(true);  // a disabled 导入 says why
    return m;
}

// Clicks on one header go through ascending, descending and unsorted: for column 3 that is
// SetSort(3, ascending), SetSort(3, descending), then SetSort(-1). Clicking another column starts
// again at ascending.
void TZoGridActions::SortByColumn(int column) {
    TZoDataSetModel* m = grid_->Model();
    const TZoRowOrder& o = m->RowOrder();
    grid_->CommitEditor();
    // Rows must not be reordered under an unfinished edit; if the row can't be finished, the
    // present order stays.
    if (!grid_->FinishRow()) return;
    QHeaderView* h = grid_->horizontalHeader();
    if (o.SortColumn != column) {
        m->SetSort(column, Qt::AscendingOrder);
    } else if (o.SortOrder == Qt::AscendingOrder) {
        m->SetSort(column, Qt::DescendingOrder);
    } else {
        m->SetSort(-1, Qt::AscendingOrder);
    }
    // Read again after SetSort, so that the header arrow shows what the model now holds.
    const bool sorted = m->RowOrder().SortColumn >= 0;
    h->setSortIndicatorShown(sorted);
    if (sorted) h->setSortIndicator(column, m->RowOrder().SortOrder);
    const int row = m->CurrentRow();
    // The current record may have moved to another displayed row, so it is scrolled back into
    // view. Without a current cell the column is -1, hence the max with 0.
    if (row >= 0) grid_->scrollTo(m->index(row, std::max(0, grid_->currentIndex().column())));
}

// Returns early when no column is sorted, which spares the model a needless reorder; a find stays
// in force.
void TZoGridActions::ClearSort() {
    if (grid_->Model()->RowOrder().SortColumn < 0) return;
    grid_->Model()->SetSort(-1, Qt::AscendingOrder);
    grid_->horizontalHeader()->setSortIndicatorShown(false);
}

// ShowFind calls this once, and later openings reuse the same bar with its widgets.
void TZoGridActions::CreateFindBar() {
    QWidget* host = grid_->parentWidget();
    findBar_ = new QWidget(host);
    findBar_->setObjectName(grid_->objectName() + QStringLiteral("Find"));
    auto* row = new QHBoxLayout(findBar_);
    row->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(QStringLiteral("查找:"), findBar_);
    findEdit_ = new QLineEdit(findBar_);
    findEdit_->setObjectName(QStringLiteral("edtFind"));
    findEdit_->setPlaceholderText(QStringLiteral("任一列包含的文字，或拼音首字母"));
    findEdit_->setClearButtonEnabled(true);
    findEdit_->setMaximumWidth(320);
    label->setBuddy(findEdit_);
    findCount_ = new QLabel(findBar_);
    auto* close = new QToolButton(findBar_);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭查找 (Esc)"));
    close->setAutoRaise(true);
    row->addWidget(label);
    row->addWidget(findEdit_);
    row->addWidget(findCount_);
    row->addStretch(1);
    row->addWidget(close);
    findEdit_->installEventFilter(new FindKeys(this, findEdit_));
    connect(findEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
        grid_->CommitEditor();
        // When the row can't be finished, the previous find stays in force although the field
        // already shows the new text.
        if (!grid_->FinishRow()) return;
        grid_->Model()->SetFind(t);
        const int r = grid_->Model()->CurrentRow();
        if (r >= 0)
            grid_->scrollTo(grid_->Model()->index(r, std::max(0, grid_->currentIndex().column())));
    });
    // Enter or Down goes to the rows found.
    connect(findEdit_, &QLineEdit::returnPressed, grid_, [this] { grid_->setFocus(); });
    connect(close, &QToolButton::clicked, this, [this] { CloseFind(); });
    // The bar goes directly above the grid in the same box layout. Without such a layout it
    // becomes a child of the grid, laid over its top right corner: in a grid 1000 wide it starts
    // at 640.
    if (QBoxLayout* box = host ? LayoutHolding(host->layout(), grid_) : nullptr) {
        box->insertWidget(box->indexOf(grid_), findBar_);
    } else {
        findBar_->setParent(grid_);
        findBar_->move(grid_->width() - 360, 0);
        findBar_->resize(360, findBar_->sizeHint().height());
    }
}

void TZoGridActions::ShowFind() {
    if (!findBar_) CreateFindBar();
    findBar_->show();
    if (!findPrep_) {
        findPrep_ = new QTimer(this);
        // A zero interval fires whenever the event loop has nothing else to do. Each tick prepares
        // one slice, and the timer runs until PrepareFind returns true.
        findPrep_->setInterval(0);
        // A slice takes a few milliseconds, so typing is never held up by more.
        connect(findPrep_, &QTimer::timeout, this, [this] {
            if (grid_->Model()->PrepareFind(20000)) findPrep_->stop();
        });
        // Rows reloaded or posted while the find is open drop the texts: made again while idle.
        connect(grid_->Model(), &QAbstractItemModel::modelReset, findPrep_, [this] {
            if (findBar_ && findBar_->isVisible()) findPrep_->start();
        });
    }
    findPrep_->start();
    findEdit_->setFocus();
    findEdit_->selectAll();
    UpdateFindCount();
}

// Also works when the find was never opened, hence the null checks.
void TZoGridActions::CloseFind() {
    if (findPrep_) findPrep_->stop();
    if (findEdit_) findEdit_->clear();
    // Clearing the field normally lifts the find through textChanged, but that handler stops early
    // when the row can't be finished, and an already empty field sends no signal. This call lifts
    // it in those cases too.
    grid_->Model()->SetFind(QString());
    if (findBar_) findBar_->hide();
    const int r = grid_->Model()->CurrentRow();
    if (r >= 0)
        grid_->scrollTo(grid_->Model()->index(r, std::max(0, grid_->currentIndex().column())));
    grid_->setFocus();
}

// Empty without a find, which tells UpdateStatusLine to add nothing for this grid.
QString TZoGridActions::FindNote() const {
    const TZoRowOrder& o = grid_->Model()->RowOrder();
    if (o.Find.isEmpty()) return {};
    TZoClientDataSet* ds = grid_->DataSet();
    const int shown = o.Count(ds && ds->Active() ? ds->RecordCount() : 0);
    return QStringLiteral("查找“%1”：显示 %2 条").arg(o.Find).arg(shown);
}

void TZoGridActions::UpdateFindCount() {
    // The model's signals are connected in the constructor, so they can arrive before the find bar
    // exists.
    if (!findCount_) return;
    const TZoRowOrder& o = grid_->Model()->RowOrder();
    TZoClientDataSet* ds = grid_->DataSet();
    const int all = ds && ds->Active() ? ds->RecordCount() : 0;
    // Matches come first, then all rows: 3 found among 120 reads "3 / 120 条".
    findCount_->setText(o.Find.isEmpty() ? QString()
                                         : QStringLiteral("%1 / %2 条").arg(o.Count(all)).arg(all));
}

}  // namespace zo
