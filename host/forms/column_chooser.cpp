// TZoColumnChooser: which columns of a grid a person sees.
#include "host/forms/column_chooser.h"

#include "host/forms/control_util.h"
#include "host/forms/db_grid.h"
#include "host/forms/form_util.h"
#include "host/session/sysinfo.h"

#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>

namespace zo {

namespace {
const std::string kHead = "v1:";
}  // namespace

TZoColumnChooser::TZoColumnChooser(TZoDBGrid* grid) : QObject(grid), grid_(grid) {
    QHeaderView* h = grid->horizontalHeader();
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(h, &QWidget::customContextMenuRequested, this, [this, h](const QPoint& p) {
        QMenu* m = BuildMenu(grid_);
        // Each request builds a fresh menu whose parent is the grid, so without this every closed
        // menu would stay alive as long as the grid.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(h->mapToGlobal(p));
    });
}

QMenu* TZoColumnChooser::BuildMenu(QWidget* parent) {
    auto* m = new QMenu(QStringLiteral("显示的列(&L)"), parent);
    m->setObjectName("mnuColumns");
    QHeaderView* h = grid_->horizontalHeader();
    const auto& cols = grid_->Columns();
    int shown = 0;
    for (int l = 0; l < h->count(); ++l) shown += h->isSectionHidden(l) ? 0 : 1;
    // Walks visual positions and maps each to its logical index, so entries follow the order on
    // screen after columns were dragged. The action captures the logical index, which moving a
    // column does not change.
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (l < 0 || l >= int(cols.size())) continue;
        QAction* a = m->addAction(cols[l].Title);
        a->setCheckable(true);
        a->setChecked(!h->isSectionHidden(l));
        // A grid with no column left could not even offer this menu again.
        a->setEnabled(h->isSectionHidden(l) || shown > 1);
        connect(a, &QAction::toggled, this, [this, l](bool on) { SetColumnShown(l, on); });
    }
    m->addSeparator();
    QAction* reset = m->addAction(QStringLiteral("恢复默认列(&R)"));
    reset->setObjectName("actResetColumns");
    connect(reset, &QAction::triggered, this, [this] { Reset(); });
    return m;
}

// The key must survive reordered definitions, so it is a name and not an index. An index out of
// range gives an empty key.
std::string TZoColumnChooser::KeyOf(int column) const {
    const auto& cols = grid_->Columns();
    if (column < 0 || column >= int(cols.size())) return {};
    return cols[column].Def.Field.empty() ? S(cols[column].Title) : cols[column].Def.Field;
}

std::vector<std::string> TZoColumnChooser::HiddenKeys() const {
    std::vector<std::string> keys;
    QHeaderView* h = grid_->horizontalHeader();
    for (int l = 0; l < h->count(); ++l)
        if (h->isSectionHidden(l)) keys.push_back(KeyOf(l));
    return keys;
}

void TZoColumnChooser::SetColumnShown(int column, bool shown) {
    QHeaderView* h = grid_->horizontalHeader();
    // A column already in the wanted state ends here, so nothing is committed or written to the
    // store.
    if (column < 0 || column >= h->count() || h->isSectionHidden(column) == !shown) return;
    // Repeats the menu's rule for the last column, since callers other than the menu come through
    // here too.
    if (!shown && h->count() - h->hiddenSectionCount() <= 1) return;
    // An edit in progress is committed while its column is still visible.
    grid_->CommitEditor();
    h->setSectionHidden(column, !shown);
    if (!shown && grid_->currentIndex().column() == column) {
        // The cursor moves to the nearest column still shown, on the same row.
        const int row = std::max(0, grid_->currentIndex().row());
        // Searches outward from the hidden column, right before left: hidden at visual position 2,
        // it tries 3, 1, 4, 0. Positions outside the header give -1 and are skipped.
        for (int d = 1; d < h->count(); ++d) {
            const int v = h->visualIndex(column);
            for (int c : {h->logicalIndex(v + d), h->logicalIndex(v - d)})
                if (c >= 0 && !h->isSectionHidden(c)) {
                    grid_->setCurrentIndex(grid_->model()->index(row, c));
                    // The break leaves only the inner loop; this value ends the outer one.
                    d = h->count();
                    break;
                }
        }
    }
    Store();
}

// The grid is reset even when it has no store or LayoutID. With both, the hidden columns and the
// stored layout are blanked together, otherwise the old arrangement would return at the next
// restore.
void TZoColumnChooser::Reset() {
    grid_->ResetLayout();
    TZoSettingsStore* store = LayoutStore();
    if (!store || grid_->LayoutID.empty()) return;
    try {
        store->WriteString(kSection, grid_->LayoutID, "");
        store->WriteString("GridLayout", grid_->LayoutID, "");
    } catch (const std::exception&) {
        // As with layouts: a store that cannot write loses nothing else.
    }
}

// Writes the complete list each time, not just the change. With fields A and B hidden the text is
// v1:["A","B"]; with nothing hidden it is empty.
void TZoColumnChooser::Store() const {
    TZoSettingsStore* store = LayoutStore();
    if (!store || grid_->LayoutID.empty()) return;
    QJsonArray keys;
    for (const auto& k : HiddenKeys()) keys.append(Q(k));
    try {
        store->WriteString(
            kSection, grid_->LayoutID,
            keys.isEmpty()
                ? std::string()
                : kHead + QJsonDocument(keys).toJson(QJsonDocument::Compact).toStdString());
    } catch (const std::exception&) {}
}

void TZoColumnChooser::Restore(TZoSettingsStore* store) {
    if (!store || grid_->LayoutID.empty()) return;
    std::string text;
    try {
        text = store->ReadString(kSection, grid_->LayoutID, "");
    } catch (const std::exception&) {
        return;
    }
    // Text without the expected head, the empty text of a reset included, hides nothing. Malformed
    // JSON after the head yields an empty array and has the same result.
    if (text.rfind(kHead, 0) != 0) return;
    const QJsonArray keys =
        QJsonDocument::fromJson(QByteArray::fromStdString(text.substr(kHead.size()))).array();
    QHeaderView* h = grid_->horizontalHeader();
    // Hides through the header directly rather than SetColumnShown, so restoring writes nothing
    // back. The count is taken anew for each column: if all three columns of a grid are listed,
    // the first two are hidden and the third stays.
    for (int l = 0; l < h->count(); ++l) {
        // A column named no more (the definition changed) is simply not found; never all.
        if (keys.contains(Q(KeyOf(l))) && h->count() - h->hiddenSectionCount() > 1)
            h->setSectionHidden(l, true);
    }
}

void TZoColumnChooser::ShowColumnOf(const std::string& field) {
    const int col = grid_->ColumnOfField(field);
    // Going through SetColumnShown also stores the column as shown, so it stays visible the next
    // time.
    if (col >= 0 && grid_->horizontalHeader()->isSectionHidden(col)) SetColumnShown(col, true);
}

}  // namespace zo
