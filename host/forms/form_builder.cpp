// TFormBuilder: a window definition's controls, actions, menus and grids.
#include "host/forms/form_builder.h"

#include "host/forms/ancestor_form.h"
#include "host/forms/column_chooser.h"
#include "host/forms/combo_box.h"
#include "host/forms/control_kinds.h"
#include "host/forms/db_check_box.h"
#include "host/forms/db_combo_box.h"
#include "host/forms/db_edit.h"
#include "host/forms/db_grid.h"
#include "host/forms/db_lookup_combo_box.h"
#include "host/forms/db_memo.h"
#include "host/forms/edit.h"
#include "host/forms/form_util.h"
#include "host/forms/grid_actions.h"
#include "host/forms/label.h"
#include "host/forms/page_control.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>

namespace zo {

// Makes the widget for one definition entry and binds it; placing it and adding a caption label
// beside it is left to BuildControls. An unknown kind, data source or list dataset throws
// EWindowDefError. A widget created before such a throw already belongs to parent, which deletes
// it.
QWidget* TFormBuilder::BuildControl(const WindowControl& c, QWidget* parent) {
    // Looked up only when a bound kind calls it, so plain edits, combos, labels and buttons need
    // no data source in the definition.
    auto source = [&]() -> TZoDataSource* {
        TZoDataSource* s = form_.FindDataSource(c.DataSource);
        if (!s)
            throw EWindowDefError("窗口定义错误: control " + c.Name + ": 没有数据源 " +
                                  c.DataSource);
        return s;
    };
    const std::optional<ControlKind> kind = ControlKindOf(c.Kind);
    if (!kind)
        throw EWindowDefError("窗口定义错误: control " + c.Name + ": unknown kind \"" + c.Kind +
                              "\"");
    QWidget* w = nullptr;
    switch (*kind) {
    case ControlKind::Edit: {
        auto* e = new TZoEdit(parent);
        e->SetUpperCase(c.UpperCase);
        e->setReadOnly(c.ReadOnly);
        w = e;
        break;
    }
    case ControlKind::DBEdit: {
        auto* e = new TZoDBEdit(parent);
        e->SetUpperCase(c.UpperCase);
        // Set before SetDataSource, because binding refreshes the control at once; the other bound
        // kinds keep the same order.
        e->OnError = form_.ErrorHandler();
        e->SetDataSource(source(), c.Field);
        w = e;
        break;
    }
    case ControlKind::Combo: {
        auto* e = new TZoComboBox(parent);
        w = e;
        break;
    }
    case ControlKind::DBCombo: {
        auto* e = new TZoDBComboBox(parent);
        e->OnError = form_.ErrorHandler();
        e->SetDataSource(source(), c.Field);
        w = e;
        break;
    }
    case ControlKind::LookupCombo: {
        auto* e = new TZoDBLookupComboBox(parent);
        e->OnError = form_.ErrorHandler();
        // The list is optional, but when named it is attached before the field is bound, so the
        // first refresh already has it.
        if (!c.ListSource.empty()) {
            TZoClientDataSet* list = form_.FindDataSet(c.ListSource);
            if (!list)
                throw EWindowDefError("窗口定义错误: control " + c.Name + ": 没有数据集 " +
                                      c.ListSource);
            e->SetListSource(list, c.KeyField, c.ListField);
        }
        e->SetDataSource(source(), c.Field);
        w = e;
        break;
    }
    case ControlKind::Memo: {
        // The field name decides the case: with one the memo is bound to data, without one it is a
        // plain text box and the data source is not looked up.
        if (!c.Field.empty()) {
            auto* e = new TZoDBMemo(parent);
            e->OnError = form_.ErrorHandler();
            e->SetDataSource(source(), c.Field);
            w = e;
        } else {
            w = new QPlainTextEdit(parent);
        }
        break;
    }
    case ControlKind::Label: {
        auto* e = new TZoLabel(Q(c.Label), parent);
        e->SetHighlight(c.Required);
        w = e;
        break;
    }
    case ControlKind::Check: {
        auto* e = new TZoDBCheckBox(parent);
        e->setText(Q(c.Label));
        e->OnError = form_.ErrorHandler();
        e->SetDataSource(source(), c.Field);
        w = e;
        break;
    }
    case ControlKind::Button: {
        auto* e = new QPushButton(Q(c.Label), parent);
        e->setAutoDefault(false);  // Enter in a dialog's edit still runs the dialog's default
        w = e;
        break;
    }
    }
    w->setObjectName(Q(c.Name));
    // A width or height of 0 or less leaves that size to the layout.
    if (c.Width > 0) w->setFixedWidth(c.Width);
    if (c.Height > 0) w->setFixedHeight(c.Height);
    return w;
}

// Builds in the order pages, controls, actions, menus, grids, because later steps look up what
// earlier ones made: controls and grids need the page layouts, menus need the actions, and grids
// need the menus. The first name that cannot be found throws and stops the build, with the earlier
// parts already in place.
void TFormBuilder::BuildControls() {
    // Pages first, so that controls can go on them.
    std::map<std::string, QGridLayout*> pageLayouts;
    // Next free row of each layout; a layout not seen yet starts at 0.
    std::map<QGridLayout*, int> nextRow;
    // The client area must already have a QGridLayout, as the cast does not check it.
    auto* clientGrid = static_cast<QGridLayout*>(form_.client_->layout());
    if (!form_.def_.Pages.empty()) {
        auto* pages = new TZoPageControl(form_.client_);
        pages->setObjectName(Q(form_.def_.PageControl));
        for (const auto& p : form_.def_.Pages) {
            auto* page = new QWidget(pages);
            page->setObjectName(Q(p.Name));
            auto* g = new QGridLayout(page);
            pages->addTab(page, Q(p.Caption));
            pageLayouts[p.Name] = g;
        }
        // Row 1000 keeps the pages below the controls that sit directly on the client area, as
        // long as their rows stay under it; the unused rows between take no height. The span of 8
        // covers four pairs of label and control.
        clientGrid->addWidget(pages, 1000, 0, 1, 8);
    }
    bool any = false;
    for (const auto& c : form_.def_.Controls) {
        QGridLayout* g = clientGrid;
        if (!c.Page.empty()) {
            auto it = pageLayouts.find(c.Page);
            if (it == pageLayouts.end())
                throw EWindowDefError("窗口定义错误: control " + c.Name + ": 没有页 " + c.Page);
            g = it->second;
        }
        QWidget* parent = g->parentWidget();
        // A negative Row means automatic placement. Three such controls in columns 0, 1 and 0 get
        // rows 0, 0 and 1: the second would take row 1 but steps back beside the first, and the
        // third starts the next row.
        int row = c.Row >= 0 ? c.Row : nextRow[g];
        if (c.Row < 0 && c.Column > 0 && row > 0) row -= 1;  // beside the previous control
        // The maximum keeps the counter from falling back when a control is given an explicit row
        // further up.
        nextRow[g] = std::max(nextRow[g], row + 1);
        // Each definition column takes two layout columns, label then control, so Column 1 uses 2
        // and 3.
        const int col = c.Column * 2;
        QWidget* w = BuildControl(c, parent);
        const std::optional<ControlKind> kind = ControlKindOf(c.Kind);
        // Labels, checks and buttons carry their caption themselves; the others get a separate
        // label, if the definition has a text for it.
        if (kind != ControlKind::Label && kind != ControlKind::Check &&
            kind != ControlKind::Button && !c.Label.empty()) {
            auto* l = new TZoLabel(Q(c.Label), parent);
            QString base = Q(c.Name);
            // Swaps a three-letter lower-case prefix for lbl: "edtName" gives "lblName", while
            // "Code" starts with a capital and gives "lblCode".
            if (base.size() > 3 && base[0].isLower()) base = base.mid(3);
            l->setObjectName(QStringLiteral("lbl") + base);
            l->SetHighlight(c.Required);
            l->setBuddy(w);
            g->addWidget(l, row, col, Qt::AlignRight | Qt::AlignVCenter);
            // Filed under the control's name, not the label's own.
            form_.labels_[c.Name] = l;
        }
        const bool wide = kind == ControlKind::Memo;
        // A memo also covers the label and control columns of the neighbour on its right, so a
        // control placed there in the same row would overlap it.
        g->addWidget(w, row, col + 1, 1, wide ? 3 : 1);
        any = true;
    }
    if (any || !form_.def_.Pages.empty()) clientGrid->setColumnStretch(1, 1);
    // With neither controls nor pages the client area is hidden and takes no space from the grids.
    form_.client_->setVisible(any || !form_.def_.Pages.empty());

    for (const auto& a : form_.def_.Actions) {
        // An action the form already has is adjusted, not duplicated, and an empty caption or
        // shortcut in the definition keeps the present one.
        QAction* act = form_.actions_->Find(a.Name);
        if (!act) act = form_.actions_->Add(a.Name, Q(a.Caption), QKeySequence(Q(a.Shortcut)));
        else {
            if (!a.Caption.empty()) act->setText(Q(a.Caption));
            if (!a.Shortcut.empty()) act->setShortcut(QKeySequence(Q(a.Shortcut)));
        }
        // Made last, once caption and shortcut are settled.
        act->setToolTip(TZoActionList::Tip(*act));
    }
    for (const auto& m : form_.def_.Menus) {
        auto* menu = new QMenu(&form_);
        menu->setObjectName(Q(m.Name));
        for (const auto& item : m.Items) {
            if (item == "-") {
                menu->addSeparator();
                continue;
            }
            QAction* act = form_.actions_->Find(item);
            if (!act) throw EWindowDefError("窗口定义错误: menu " + m.Name + ": 没有动作 " + item);
            // The menu shares the form's own QAction, so enabling, disabling or renaming it shows
            // in the menu too.
            menu->addAction(act);
        }
        form_.menus_[m.Name] = menu;
    }
    // Grids of one page stand side by side below its controls, each as wide as its columns
    // ask, sharing what is left in that proportion.
    std::map<std::string, QHBoxLayout*> pageGrids;
    for (const auto& gd : form_.def_.Grids) {
        // A grid the form has already built under this name stays where it is and only receives
        // the settings below.
        auto* grid = form_.FindControl<TZoDBGrid>(gd.Name);
        if (!grid && !gd.Page.empty()) {
            auto it = pageLayouts.find(gd.Page);
            if (it == pageLayouts.end())
                throw EWindowDefError("窗口定义错误: grid " + gd.Name + ": 没有页 " + gd.Page);
            // A reference into the map, so the row layout created below is stored for the page's
            // next grid; it is null only for the first.
            QHBoxLayout*& row = pageGrids[gd.Page];
            if (!row) {
                row = new QHBoxLayout();
                // Takes the first row below the page's controls. If they fill rows 0 to 2, the
                // grids go into row 3 and the counter moves to 4, which is why the stretch goes to
                // the counter minus 1.
                it->second->addLayout(row, nextRow[it->second]++, 0, 1, 8);
                it->second->setRowStretch(nextRow[it->second] - 1, 1);
            }
            grid = new TZoDBGrid(it->second->parentWidget());
            grid->setObjectName(Q(gd.Name));
            auto* column = new QVBoxLayout();
            column->addWidget(grid, 1);
            column->addWidget(grid->Footer());
            int width = 0;
            for (const auto& c : gd.Columns) width += c.Width;
            // The total column width serves as the stretch factor: grids of 600 and 300 share the
            // space 2 to 1. The minimum of 1 gives a grid without widths a share as well.
            row->addLayout(column, std::max(1, width));
        } else if (!grid) {
            grid = new TZoDBGrid(&form_);
            grid->setObjectName(Q(gd.Name));
            form_.gridArea_->addWidget(grid, 1);
            form_.gridArea_->addWidget(grid->Footer());
        }
        TZoDataSource* s = form_.FindDataSource(gd.DataSource);
        if (!s)
            throw EWindowDefError("窗口定义错误: grid " + gd.Name + ": 没有数据源 " +
                                  gd.DataSource);
        grid->OnError = form_.ErrorHandler();
        grid->SetDataSource(s);
        grid->SetColumns(gd.Columns);
        grid->LayoutID = gd.LayoutId;
        grid->SetSumFields(gd.SumFields);
        // Only ever switched on here, so a reused grid that is already read-only stays so when the
        // definition does not ask for it; the property records the definition's own value either
        // way.
        if (gd.ReadOnly) grid->SetReadOnly(true);
        grid->setProperty("zoReadOnly", gd.ReadOnly);
        if (!gd.PopupMenu.empty()) {
            QMenu* menu = form_.FindMenu(gd.PopupMenu);
            if (!menu)
                throw EWindowDefError("窗口定义错误: grid " + gd.Name + ": 没有菜单 " +
                                      gd.PopupMenu);
            grid->Actions()->SetPopupMenu(menu);  // its items first, then the grid's own
        }
        // Comes after SetColumns and LayoutID, so that the stored layout is applied to the final
        // columns under the right id.
        grid->RestoreLayout(LayoutStore());
        grid->Actions()->ColumnChooser->Restore(LayoutStore());  // the layout showed them all
    }
}

}  // namespace zo
