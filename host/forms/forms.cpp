// The base forms: building from window definitions, the standard toolbar, the list and detail
// life cycles, and the display of exceptions escaping event handlers.
#include "host/forms/forms.h"

#include "host/forms/advanced_query.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zo {

namespace {

// Runs the life cycle of query, list and detail windows over client datasets. EnsureBuilt makes
// the standard parts first and then the definition's, so a definition can adapt actions and grids
// that already exist. Commands arrive as actions bound with OnAction, and their handlers run
// inside Dispatch, which turns exceptions into messages. A list lends its dataset to a detail
// window through ShowDetail, which swaps event handlers in and puts the old ones back when the
// modal window ends. Both kinds save alike: commit the grid editors, post, call SaveData, merge
// the change log. ShowStatus then works out again which commands are enabled.
const char* const kMsgSaveChanges = "数据已修改，是否保存？";
const char* const kMsgDiscard = "确定要放弃所有未保存的修改吗？";
const char* const kMsgDelete = "确定要删除当前记录吗？";
const char* const kMsgSaveFailed = "保存失败。";
const char* const kMsgNoView = "您没有查看此功能的权限。";

// Clones the children of one group under to. A subgroup is added to the tree before the recursion,
// because the recursion needs the pointer AddChild returns. The nodes are new objects handed to
// tree, so changing one tree later leaves the other alone.
void CopyNodes(const TZoConditionGroupNode& from, TZoConditionTree& tree, TZoConditionGroupNode* to) {
    for (const auto& child : from.Children()) {
        if (child->IsLeaf()) {
            const auto& leaf = static_cast<const TZoConditionLeafNode&>(*child);
            auto copy = std::make_unique<TZoConditionLeafNode>(leaf.FieldName(), leaf.TypeCode(), leaf.Operator());
            int i = 1;
            for (const Value& v : leaf.Values()) {
                if (v.Kind() == ValueKind::String || v.IsNull()) copy->SetAsString(i, v.AsString());
                else copy->SetAsFloat(i, v.AsFloat());
                ++i;
            }
            tree.AddChild(to, std::move(copy));
        } else {
            const auto& group = static_cast<const TZoConditionGroupNode&>(*child);
            auto* g = static_cast<TZoConditionGroupNode*>(
                tree.AddChild(to, std::make_unique<TZoConditionGroupNode>(group.GroupOp())));
            CopyNodes(group, tree, g);
        }
    }
}

// Adds to what the target already holds, so two calls with different sources join both sets under
// one root; BuildConditions relies on this. The sort order of from is not taken over.
void AppendTree(const TZoConditionTree& from, TZoConditionTree& to) {
    CopyNodes(*from.GetRoot(), to, to.GetRoot());
}

TZoConditionTree CopyTree(const TZoConditionTree& from) {
    TZoConditionTree t;
    AppendTree(from, t);
    t.Sort = from.Sort;
    return t;
}

}  // namespace

bool IsEditing(const TZoClientDataSet& ds) {
    return ds.Active() && (ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert);
}

void PostIfEditing(TZoClientDataSet& ds) {
    if (IsEditing(ds)) ds.Post();
}

// Null without a session object, and also when neither store is set, so callers pass on a pointer
// that may be null.
TZoSettingsStore* LayoutStore() {
    if (!SysInfoObj) return nullptr;
    return SysInfoObj->SettingsStore2 ? SysInfoObj->SettingsStore2 : SysInfoObj->SettingsStore1;
}

// Rows are indexes from 0 into src and are appended in the order given. A dst field that src does
// not have is left as Append made it. If no index is valid, dst is still created and opened, but
// its cursor is not moved.
void CopyRowsInto(TZoClientDataSet& src, const std::vector<int>& rows, TZoClientDataSet& dst) {
    if (dst.FieldCount() == 0) {
        for (int i = 0; i < src.FieldCount(); ++i) {
            TZoField& f = src.Field(i);
            if (f.Kind() != FieldKind::Data) continue;
            FieldDef d = f.Def();
            d.Kind = FieldKind::Data;
            // The value is copied, not looked up again, so dst must not depend on src's lookup
            // dataset.
            d.LookupDataSet = nullptr;
            dst.AddField(d).DisplayLabel = f.DisplayLabel;
        }
    }
    if (!dst.Active()) dst.CreateDataSet();
    int first = 0;
    for (int row : rows) {
        if (row < 0 || row >= src.RecordCount()) continue;
        dst.Append();
        for (int i = 0; i < dst.FieldCount(); ++i) {
            TZoField& f = dst.Field(i);
            if (f.Kind() != FieldKind::Data) continue;
            TZoField* s = src.FindField(f.FieldName());
            if (s) f.SetValue(src.ValueAt(row, s->Index()));
        }
        dst.Post();
        if (first == 0) first = dst.RecNo();
    }
    if (first > 0) dst.SetRecNo(first);
}

// --- TZoMessageEvent -----------------------------------------------------------------------------

QEvent::Type TZoMessageEvent::EventType() {
    // registerEventType gives out a new number at each call. The static keeps one number for the
    // whole process, so that the poster and the receiver compare the same one.
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

// --- TAncestorForm -------------------------------------------------------------------------------

TAncestorForm::TAncestorForm(QObject* owner) : QDialog(qobject_cast<QWidget*>(owner)) {
    // The owner may be a widget or the application object. The cast in the base call gives a
    // non-widget owner no parent role, so the application is told about the form through Adopt
    // instead.
    if (auto* app = qobject_cast<TZoModuleApplication*>(owner)) app->Adopt(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    actions_ = new TZoActionList(this);
    // From top to bottom: toolbars, title, client area, grids, buttons, status line. Only the grid
    // area has a stretch factor, so it takes the spare height.
    main_ = new QVBoxLayout(this);
    main_->setContentsMargins(0, 0, 0, 0);
    main_->setSpacing(4);
    topArea_ = new QVBoxLayout();
    topArea_->setSpacing(0);
    main_->addLayout(topArea_);
    title_ = new TZoLabel(QString(), this);
    title_->setObjectName("lblTitle");
    QFont f = title_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    title_->setFont(f);
    title_->setContentsMargins(10, 6, 10, 0);
    // Stays hidden until LoadDefinition finds a title text, so that an untitled window loses no
    // height to an empty label.
    title_->setVisible(false);
    main_->addWidget(title_);
    client_ = new QWidget(this);
    client_->setObjectName("ClientArea");
    auto* grid = new QGridLayout(client_);
    grid->setContentsMargins(10, 6, 10, 6);
    main_->addWidget(client_);
    gridArea_ = new QVBoxLayout();
    gridArea_->setContentsMargins(4, 0, 4, 0);
    main_->addLayout(gridArea_, 1);
    bottomArea_ = new QHBoxLayout();
    bottomArea_->setContentsMargins(10, 4, 10, 8);
    main_->addLayout(bottomArea_);
    status_ = new QStatusBar(this);
    status_->setObjectName("StatusLine");
    status_->setSizeGripEnabled(false);
    status_->setVisible(false);
    main_->addWidget(status_);
}

TAncestorForm::~TAncestorForm() = default;

// List and detail forms call this from a zero timer, so it runs once the event loop turns. An
// exception from it is shown by Dispatch and does not close the window.
void TAncestorForm::PostOpen() {}
// Runs after the widgets exist and before the window first shows, the place to fill lists of
// choices. An exception from it stops the opening.
void TAncestorForm::PrepareData() {}

void TAncestorForm::LoadDefinition(std::string_view json) { LoadDefinition(ParseWindowDef(json)); }

// Must come before anything that builds the form, since a built form refuses a definition; the
// call itself builds. The size applies only if both width and height are positive, so a definition
// with just a width keeps Qt's size.
void TAncestorForm::LoadDefinition(const WindowDef& def) {
    if (built_) throw EWindowDefError("窗口定义只能加载一次");
    def_ = def;
    setWindowTitle(Q(def_.Caption));
    HelpContext = def_.HelpContext;
    if (def_.Width > 0 && def_.Height > 0) resize(def_.Width, def_.Height);
    if (!def_.Title.empty()) {
        title_->setText(Q(def_.Title));
        title_->setVisible(true);
    }
    EnsureBuilt();
}

// The flag is set before the work, so a nested call returns at once. The standard parts come first
// because BuildControls looks actions and grids up by name and adapts those it finds instead of
// making a second one.
void TAncestorForm::EnsureBuilt() {
    if (built_) return;
    built_ = true;
    BuildStandardParts();
    BuildControls();
}

// Register before the form is built: BuildControl and the grids look their source up by name and
// throw if it is not there. The same name again replaces the earlier entry.
void TAncestorForm::RegisterDataSource(const std::string& name, TZoDataSource* source) { sources_[name] = source; }
// Needed before building too, for the lists of lookup combos, which name a dataset and not a data
// source.
void TAncestorForm::RegisterDataSet(const std::string& name, TZoClientDataSet* ds) { dataSets_[name] = ds; }

TZoDataSource* TAncestorForm::FindDataSource(const std::string& name) const {
    auto it = sources_.find(name);
    return it == sources_.end() ? nullptr : it->second;
}

TZoClientDataSet* TAncestorForm::FindDataSet(const std::string& name) const {
    auto it = dataSets_.find(name);
    return it == dataSets_.end() ? nullptr : it->second;
}

QAction* TAncestorForm::FindAction(const std::string& name) const { return actions_->Find(name); }

TZoLabel* TAncestorForm::LabelOf(const std::string& controlName) const {
    auto it = labels_.find(controlName);
    return it == labels_.end() ? nullptr : it->second;
}

QMenu* TAncestorForm::FindMenu(const std::string& name) const {
    auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

// Bindings add up: a second call for the same action makes both handlers run. A missing action
// throws here, at binding time, so the standard actions must have been built already.
void TAncestorForm::OnAction(const std::string& actionName, std::function<void()> fn) {
    QAction* a = FindAction(actionName);
    if (!a) throw EWindowDefError("窗口定义错误: 没有动作 " + actionName);
    connect(a, &QAction::triggered, this, [this, fn = std::move(fn)] { Dispatch(fn); });
}

// The handler captures the form, so a control holding it must not outlive the form.
ControlErrorHandler TAncestorForm::ErrorHandler() {
    return [this](const std::exception& e) { ShowException(e); };
}

// The source lambda runs just for the bound kinds, so a plain edit or combo may leave DataSource
// empty, while a bound one with an unknown name throws. A width or height of 0 or less leaves that
// size to the layout.
QWidget* TAncestorForm::BuildControl(const WindowControl& c, QWidget* parent) {
    auto source = [&]() -> TZoDataSource* {
        TZoDataSource* s = FindDataSource(c.DataSource);
        if (!s) throw EWindowDefError("窗口定义错误: control " + c.Name + ": 没有数据源 " + c.DataSource);
        return s;
    };
    QWidget* w = nullptr;
    if (c.Kind == "edit") {
        auto* e = new TZoEdit(parent);
        e->SetUpperCase(c.UpperCase);
        e->setReadOnly(c.ReadOnly);
        w = e;
    } else if (c.Kind == "dbedit") {
        auto* e = new TZoDBEdit(parent);
        e->SetUpperCase(c.UpperCase);
        // The handler is set before the field is bound, so it is in place from the moment the
        // control is attached to data. The other bound kinds keep this order.
        e->OnError = ErrorHandler();
        e->SetDataSource(source(), c.Field);
        w = e;
    } else if (c.Kind == "combo") {
        auto* e = new TZoComboBox(parent);
        w = e;
    } else if (c.Kind == "dbcombo") {
        auto* e = new TZoDBComboBox(parent);
        e->OnError = ErrorHandler();
        e->SetDataSource(source(), c.Field);
        w = e;
    } else if (c.Kind == "lookupcombo") {
        auto* e = new TZoDBLookupComboBox(parent);
        e->OnError = ErrorHandler();
        // The list is attached before the edited field. Without a ListSource the combo gets no
        // list here.
        if (!c.ListSource.empty()) {
            TZoClientDataSet* list = FindDataSet(c.ListSource);
            if (!list) throw EWindowDefError("窗口定义错误: control " + c.Name + ": 没有数据集 " + c.ListSource);
            e->SetListSource(list, c.KeyField, c.ListField);
        }
        e->SetDataSource(source(), c.Field);
        w = e;
    } else if (c.Kind == "memo") {
        // A memo is the one kind that decides by Field: with a field it is bound, without one it
        // is a plain text box and needs no data source.
        if (!c.Field.empty()) {
            auto* e = new TZoDBMemo(parent);
            e->OnError = ErrorHandler();
            e->SetDataSource(source(), c.Field);
            w = e;
        } else {
            w = new QPlainTextEdit(parent);
        }
    } else if (c.Kind == "label") {
        auto* e = new TZoLabel(Q(c.Label), parent);
        e->SetHighlight(c.Required);
        w = e;
    } else if (c.Kind == "check") {
        auto* e = new TZoDBCheckBox(parent);
        e->setText(Q(c.Label));
        e->OnError = ErrorHandler();
        e->SetDataSource(source(), c.Field);
        w = e;
    }
    w->setObjectName(Q(c.Name));
    if (c.Width > 0) w->setFixedWidth(c.Width);
    if (c.Height > 0) w->setFixedHeight(c.Height);
    return w;
}

// Works in order of need: controls and grids go on pages, menus refer to actions, and grids refer
// to menus. A name that cannot be resolved throws EWindowDefError and ends the build at that
// point.
void TAncestorForm::BuildControls() {
    // Pages first, so that controls can go on them.
    std::map<std::string, QGridLayout*> pageLayouts;
    // The first free row of each layout, counted apart for the client area and each page. A layout
    // not seen yet starts at 0.
    std::map<QGridLayout*, int> nextRow;
    // The cast holds because the constructor gives the client area a QGridLayout.
    auto* clientGrid = static_cast<QGridLayout*>(client_->layout());
    if (!def_.Pages.empty()) {
        auto* pages = new TZoPageControl(client_);
        pages->setObjectName(Q(def_.PageControl));
        for (const auto& p : def_.Pages) {
            auto* page = new QWidget(pages);
            page->setObjectName(Q(p.Name));
            auto* g = new QGridLayout(page);
            pages->addTab(page, Q(p.Caption));
            pageLayouts[p.Name] = g;
        }
        // Row 1000 keeps the pages below the client area's own controls as long as those use lower
        // rows. The 8 grid columns are four pairs of label and control.
        clientGrid->addWidget(pages, 1000, 0, 1, 8);
    }
    bool any = false;
    for (const auto& c : def_.Controls) {
        QGridLayout* g = clientGrid;
        if (!c.Page.empty()) {
            auto it = pageLayouts.find(c.Page);
            if (it == pageLayouts.end()) throw EWindowDefError("窗口定义错误: control " + c.Name + ": 没有页 " + c.Page);
            g = it->second;
        }
        QWidget* parent = g->parentWidget();
        // A negative Row means the next free one. For three such controls with columns 0, 1 and 0,
        // the first takes row 0, the second starts from 1 and steps back to 0 beside it, and the
        // third takes row 1.
        int row = c.Row >= 0 ? c.Row : nextRow[g];
        if (c.Row < 0 && c.Column > 0 && row > 0) row -= 1;   // beside the previous control
        // The maximum keeps the free row from moving back: after an explicit row 5 it is 6, and a
        // later explicit row 2 leaves it at 6.
        nextRow[g] = std::max(nextRow[g], row + 1);
        // A definition column takes two grid columns, label then control: column 1 has its label
        // in 2 and its control in 3.
        const int col = c.Column * 2;
        QWidget* w = BuildControl(c, parent);
        // Labels and check boxes show the text themselves, so a second label beside them would
        // repeat it.
        if (c.Kind != "label" && c.Kind != "check" && !c.Label.empty()) {
            auto* l = new TZoLabel(Q(c.Label), parent);
            QString base = Q(c.Name);
            // Drops a three-character prefix when the name begins in lower case: edtName gives
            // lblName, and so does Name. A name of three characters or fewer is kept whole.
            if (base.size() > 3 && base[0].isLower()) base = base.mid(3);
            l->setObjectName(QStringLiteral("lbl") + base);
            l->SetHighlight(c.Required);
            // With a buddy set, an & shortcut in the label text moves the focus to the control.
            l->setBuddy(w);
            g->addWidget(l, row, col, Qt::AlignRight | Qt::AlignVCenter);
            labels_[c.Name] = l;
        }
        const bool wide = c.Kind == "memo";
        // A memo spans three grid columns: in definition column 0 it covers 1 to 3, which includes
        // the label and control places of column 1 in that row.
        g->addWidget(w, row, col + 1, 1, wide ? 3 : 1);
        any = true;
    }
    if (any || !def_.Pages.empty()) clientGrid->setColumnStretch(1, 1);
    client_->setVisible(any || !def_.Pages.empty());

    for (const auto& a : def_.Actions) {
        // A definition action with the name of a standard one changes that action in place, so its
        // button and handlers stay. An empty caption or shortcut keeps the standard value.
        QAction* act = actions_->Find(a.Name);
        if (!act) act = actions_->Add(a.Name, Q(a.Caption), QKeySequence(Q(a.Shortcut)));
        else {
            if (!a.Caption.empty()) act->setText(Q(a.Caption));
            if (!a.Shortcut.empty()) act->setShortcut(QKeySequence(Q(a.Shortcut)));
        }
    }
    for (const auto& m : def_.Menus) {
        auto* menu = new QMenu(this);
        menu->setObjectName(Q(m.Name));
        for (const auto& item : m.Items) {
            if (item == "-") {
                menu->addSeparator();
                continue;
            }
            QAction* act = actions_->Find(item);
            if (!act) throw EWindowDefError("窗口定义错误: menu " + m.Name + ": 没有动作 " + item);
            menu->addAction(act);
        }
        menus_[m.Name] = menu;
    }
    // Grids of one page stand side by side below its controls, each as wide as its columns
    // ask, sharing what is left in that proportion.
    std::map<std::string, QHBoxLayout*> pageGrids;
    for (const auto& gd : def_.Grids) {
        // A grid that already exists, such as grdMain of a list form, is only configured here; its
        // Page is then ignored, since it has its place already.
        auto* grid = FindControl<TZoDBGrid>(gd.Name);
        if (!grid && !gd.Page.empty()) {
            auto it = pageLayouts.find(gd.Page);
            if (it == pageLayouts.end()) throw EWindowDefError("窗口定义错误: grid " + gd.Name + ": 没有页 " + gd.Page);
            // The reference writes the new row back into pageGrids, which is how a second grid of
            // the same page finds it and lands beside the first.
            QHBoxLayout*& row = pageGrids[gd.Page];
            if (!row) {
                row = new QHBoxLayout();
                // The counter moves on while the row is used, hence the minus 1 for the stretch:
                // with free row 3, the grids go to row 3, the counter becomes 4, and row 4 - 1 = 3
                // takes the page's spare height.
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
            // The column widths serve as stretch factors: totals of 300 and 100 share the space 3
            // to 1. A grid whose total is 0 gets the factor 1.
            row->addLayout(column, std::max(1, width));
        } else if (!grid) {
            grid = new TZoDBGrid(this);
            grid->setObjectName(Q(gd.Name));
            gridArea_->addWidget(grid, 1);
            gridArea_->addWidget(grid->Footer());
        }
        TZoDataSource* s = FindDataSource(gd.DataSource);
        if (!s) throw EWindowDefError("窗口定义错误: grid " + gd.Name + ": 没有数据源 " + gd.DataSource);
        grid->OnError = ErrorHandler();
        grid->SetDataSource(s);
        grid->SetColumns(gd.Columns);
        grid->LayoutID = gd.LayoutId;
        grid->SetSumFields(gd.SumFields);
        if (gd.ReadOnly) grid->SetReadOnly(true);
        // TBrowseForm::ShowStatus sets the read-only state of grdMain again and again. This
        // property tells it to leave a grid alone that the definition made read-only.
        grid->setProperty("zoReadOnly", gd.ReadOnly);
        if (!gd.PopupMenu.empty()) {
            QMenu* menu = FindMenu(gd.PopupMenu);
            if (!menu) throw EWindowDefError("窗口定义错误: grid " + gd.Name + ": 没有菜单 " + gd.PopupMenu);
            grid->setContextMenuPolicy(Qt::CustomContextMenu);
            // The menu is the context object, so the connection ends with it. A scroll area
            // reports the position in viewport coordinates, so the viewport does the mapping to
            // the screen.
            connect(grid, &QWidget::customContextMenuRequested, menu,
                    [grid, menu](const QPoint& p) { menu->popup(grid->viewport()->mapToGlobal(p)); });
        }
        // Comes last because the saved layout belongs to a LayoutID and a set of columns, both of
        // which must be in place.
        grid->RestoreLayout(LayoutStore());
    }
}

void TAncestorForm::ApplyFirstFocus() {
    // No first focus, or a name that no control has, leaves the focus as it is.
    if (def_.FirstFocus.empty()) return;
    if (QWidget* w = FindControl(def_.FirstFocus)) FocusControl(w);
}

void TAncestorForm::FocusControl(QWidget* control) {
    if (!control) return;
    // Climbs from the control to the form and brings each tab page on the way to the front, so a
    // control on nested pages can be seen before it gets the focus.
    for (QWidget* p = control->parentWidget(); p && p != this; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr)) {
            // A tab page sits in the stack inside the QTabWidget, which is why the test looks two
            // parents up. indexOf gives -1 for a widget that is no page, and the tab then stays.
            const int i = tabs->indexOf(p);
            if (i >= 0) tabs->setCurrentIndex(i);
        }
    control->setFocus(Qt::OtherFocusReason);
    // Remembers the control asked for, whether or not Qt has given it the keyboard yet.
    focused_ = control->objectName();
}

// Tries edits, combos, lookup combos, memos and then grids, and stops at the first match. A field
// shown both in an edit and in a grid column therefore gets the edit. Without a match nothing
// happens.
void TAncestorForm::FocusField(TZoClientDataSet& ds, const std::string& field) {
    const QString name = Q(field);
    auto same = [&](TZoField* f) {
        // The dataset must be the very same object, since master and lines may have fields of one
        // name; the names are compared without regard to case.
        return f && &f->DataSet() == &ds && QString::compare(Q(f->FieldName()), name, Qt::CaseInsensitive) == 0;
    };
    for (auto* e : findChildren<TZoDBEdit*>())
        if (same(e->Field())) return FocusControl(e);
    for (auto* e : findChildren<TZoDBComboBox*>())
        if (same(e->Field())) return FocusControl(e);
    for (auto* e : findChildren<TZoDBLookupComboBox*>()) {
        // A combo on a lookup field edits the field's key.
        TZoField* f = e->Field();
        // For a combo on a lookup field CustomerName with the key field CustomerId, a request for
        // CustomerId finds the combo, because the second test compares the key field.
        if (same(f) || (f && f->Kind() == FieldKind::Lookup && same(ds.FindField(f->Def().KeyFields))))
            return FocusControl(e);
    }
    for (auto* e : findChildren<TZoDBMemo*>())
        if (same(e->Field())) return FocusControl(e);
    for (auto* g : findChildren<TZoDBGrid*>()) {
        if (g->DataSet() != &ds || g->ColumnOfField(field) < 0) continue;
        FocusControl(g);                     // its page in front
        g->SetSelectedField(field);
        // A grid cell is recorded as grid and field, such as grdMain.Amount.
        focused_ = g->objectName() + QLatin1Char('.') + name;
        return;
    }
}

// A TUserException may bring its own caption; other exceptions, or an empty caption, get the
// window's. The text of the exception is read as UTF-8.
void TAncestorForm::ShowException(const std::exception& e) {
    QString caption = Caption();
    if (auto* u = dynamic_cast<const TUserException*>(&e); u && !u->Caption().empty())
        caption = Q(u->Caption());
    UiSeam().ShowError(this, caption, QString::fromUtf8(e.what()));
}

// Handlers run through here so that exceptions do not cross Qt's signal code. True means fn ran to
// its end, not that its work succeeded, so Save keeps a flag of its own beside it. Only
// std::exception and its descendants are caught.
bool TAncestorForm::Dispatch(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}

// Posted, not sent: OnMessage runs in a later turn of the event loop, after the caller has
// finished. Qt owns the event from here and drops it if the form is destroyed first.
void TAncestorForm::PostMessage(int msg, long long wParam, long long lParam) {
    QCoreApplication::postEvent(this, new TZoMessageEvent(msg, wParam, lParam));
}

void TAncestorForm::OnMessage(int, long long, long long) {}

bool TAncestorForm::event(QEvent* e) {
    if (e->type() == TZoMessageEvent::EventType()) {
        auto* m = static_cast<TZoMessageEvent*>(e);
        Dispatch([&] { OnMessage(m->Msg, m->WParam, m->LParam); });
        // The event counts as handled even if OnMessage threw, since Dispatch has shown the error.
        return true;
    }
    return QDialog::event(e);
}

// --- TQueryForm ------------------------------------------------------------------------------------

TQueryForm::TQueryForm(QObject* owner) : TAncestorForm(owner) {
    // Replaces the flags of the base constructor, so a query dialog has no minimise and maximise
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

TQueryForm::~TQueryForm() = default;

void TQueryForm::BuildStandardParts() {
    btnAdvancedMode = new QPushButton(QStringLiteral("高级(&A)"), this);
    btnAdvancedMode->setObjectName("btnAdvancedMode");
    btnQuery = new QPushButton(QStringLiteral("查询(&Q)"), this);
    btnQuery->setObjectName("btnQuery");
    btnQuery->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName("btnCancel");
    bottomArea_->addWidget(btnAdvancedMode);
    bottomArea_->addStretch(1);
    bottomArea_->addWidget(btnQuery);
    bottomArea_->addWidget(btnCancel);
    // Query calls Dispatch itself and needs no wrapper here, unlike the advanced mode below.
    connect(btnQuery, &QPushButton::clicked, this, [this] { Query(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnAdvancedMode, &QPushButton::clicked, this, [this] { Dispatch([this] { RunAdvancedMode(); }); });
}

// Starts from an empty tree each time, so a second query does not add the same nodes again. The
// advanced sort order wins only if it is not empty: with a fixed sort by date and no advanced one,
// the date stays. The caller's fixed conditions remain part of the result whatever the user
// enters.
void TQueryForm::BuildConditions() {
    ConditionTree.Clear();
    ConditionTree.Sort.clear();
    if (Browse) {
        AppendTree(Browse->FixedConditions, ConditionTree);
        ConditionTree.Sort = Browse->FixedConditions.Sort;
    }
    AppendTree(AdvancedConditions, ConditionTree);
    if (!AdvancedConditions.Sort.empty()) ConditionTree.Sort = AdvancedConditions.Sort;
}

void TQueryForm::RunAdvancedMode() {
    // items holds plain pointers, and storage can own objects made for the dialog. Both are
    // declared before dlg, so they are destroyed after it.
    std::vector<std::unique_ptr<TZoConditionItem>> storage;
    std::vector<TZoConditionItem*> items;
    std::vector<TZoSortItem> sorts;
    if (Browse) {
        items = TZoAdvancedQueryDialog::OfferedItems(*Browse, storage);
        sorts = TZoAdvancedQueryDialog::OfferedSorts(*Browse);
    }
    TZoAdvancedQueryDialog dlg(this, items, sorts, AdvancedConditions);
    // Cancelling keeps the advanced conditions of the last accepted run.
    if (UiSeam().ExecModal(dlg) == QDialog::Accepted) AdvancedConditions = dlg.Result();
}

// If BuildConditions throws, accept is not reached: the error is shown and the dialog stays open
// with the user's input.
void TQueryForm::Query() {
    Dispatch([this] {
        BuildConditions();
        accept();
    });
}

// --- TFuncForm -------------------------------------------------------------------------------------

TFuncForm::TFuncForm(QObject* owner) : TAncestorForm(owner) { atlAtions = actions_; }

// The default rights allow looking and opening a record but no change. A form that edits has to
// override this; TBrowseForm::Open and TDetailForm::Prepare call it before they test CanView.
void TFuncForm::GetPrivileges() {
    CanView = true;
    CanInsert = false;
    CanDelete = false;
    CanModify = false;
    CanBrowse = true;
}

// An entry with a null Action is a separator. SetItemVisible also uses the table to get from an
// action to its button.
const std::vector<TFuncForm::StandardItem>& TFuncForm::StandardItems() {
    // The fixed order of the standard toolbar. With two toolbar rows, btnFirst and everything
    // after it go on the second row.
    static const std::vector<StandardItem> items = {
        {"btnFilter", "actFilter", "查询(&Q)", "Ctrl+F"},
        {"btnRefresh", "actRefresh", "刷新(&R)", "F5"},
        {"btnSep1", nullptr, nullptr, nullptr},
        {"btnInsert", "actInsert", "新增(&A)", "Ctrl+N"},
        {"btnDetail", "actDetail", "明细(&D)", "Ctrl+D"},
        {"btnSave", "actSave", "保存(&S)", "Ctrl+S"},
        {"btnCancel", "actCancel", "撤消(&U)", ""},
        {"btnSep2", nullptr, nullptr, nullptr},
        {"btnSelect", "actSelect", "选择(&O)", "Ctrl+Return"},
        {"btnFunctions", "actFunctions", "功能(&F)", ""},
        {"btnSep3", nullptr, nullptr, nullptr},
        {"btnFirst", "actFirst", "首条", "Ctrl+Home"},
        {"btnPrior", "actPrior", "上一条", "Ctrl+PgUp"},
        {"btnNext", "actNext", "下一条", "Ctrl+PgDown"},
        {"btnLast", "actLast", "末条", "Ctrl+End"},
        {"btnSep4", nullptr, nullptr, nullptr},
        {"btnPrint", "actPrint", "打印(&P)", "Ctrl+P"},
        {"btnDelete", "actDelete", "删除(&X)", "Ctrl+Del"},
        {"btnSep5", nullptr, nullptr, nullptr},
        {"btnClose", "actClose", "关闭(&C)", ""},
    };
    return items;
}

void TFuncForm::BuildStandardParts() {
    tlbStandard = new QToolBar(this);
    tlbStandard->setObjectName("tlbStandard");
    tlbStandard->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tlbStandard->setMovable(false);
    topArea_->addWidget(tlbStandard);
    QToolBar* bar = tlbStandard;
    for (const auto& item : StandardItems()) {
        if (def_.ToolbarRows == 2 && std::string(item.Button) == "btnFirst") {
            tlbSecond = new QToolBar(this);
            tlbSecond->setObjectName("tlbSecond");
            tlbSecond->setToolButtonStyle(Qt::ToolButtonTextOnly);
            tlbSecond->setMovable(false);
            topArea_->addWidget(tlbSecond);
            bar = tlbSecond;
        }
        if (!item.Action) {
            QAction* sep = bar->addSeparator();
            sep->setObjectName(item.Button);
            // A separator has no widget, so FindToolButton returns null for it, the same as for an
            // unknown name.
            toolButtons_[item.Button] = nullptr;
            sep->setProperty("zoButton", true);
            continue;
        }
        QAction* act = actions_->Add(item.Action, QString::fromUtf8(item.Caption),
                                     QKeySequence(QString::fromUtf8(item.Shortcut)));
        auto* button = new QToolButton(bar);
        button->setObjectName(item.Button);
        button->setDefaultAction(act);
        // A widget on a toolbar is shown and hidden through the action addWidget returns, not
        // through the widget. Its name ends in Holder, so SetItemVisible finds btnSave as
        // btnSaveHolder.
        QAction* holder = bar->addWidget(button);
        holder->setObjectName(QString::fromUtf8(item.Button) + "Holder");
        toolButtons_[item.Button] = button;
    }
    if (QAction* f = actions_->Find("actFunctions")) {
        // Starts empty; ShowStatus keeps the functions button disabled until the menu has entries.
        auto* menu = new QMenu(this);
        menu->setObjectName("mnuFunctions");
        f->setMenu(menu);
        if (auto* b = qobject_cast<QToolButton*>(toolButtons_["btnFunctions"]))
            b->setPopupMode(QToolButton::InstantPopup);
        menus_["mnuFunctions"] = menu;
    }
    // Closing goes through reject, so the question about unsaved changes is asked here too.
    OnAction("actClose", [this] { reject(); });
    status_->setVisible(true);
}

QWidget* TFuncForm::FindToolButton(const std::string& name) const {
    auto it = toolButtons_.find(name);
    return it == toolButtons_.end() ? nullptr : it->second;
}

// Takes the name of a button, a separator or an action. For actSave the second half hides the
// action and calls back with btnSave, which hides its toolbar entry. The recursion ends there, as
// no table entry has a button's name as its action. Separators are not adjusted, so call
// TidySeparators afterwards.
void TFuncForm::SetItemVisible(const std::string& name, bool visible) {
    // Buttons and separators are toolbar entries; an action hides its button too and, being
    // invisible, no longer answers its shortcut.
    for (QToolBar* bar : {tlbStandard, tlbSecond}) {
        if (!bar) continue;
        for (QAction* a : bar->actions())
            if (a->objectName() == Q(name) || a->objectName() == Q(name) + "Holder") a->setVisible(visible);
    }
    if (QAction* act = actions_->Find(name)) {
        act->setVisible(visible);
        for (const auto& item : StandardItems())
            if (item.Action && name == item.Action) SetItemVisible(item.Button, visible);
    }
}

void TFuncForm::ApplyHidden() {
    for (const auto& name : def_.Hidden) SetItemVisible(name, false);
    TidySeparators();
}

// Hides the separators and shows one again only if a visible button stands on both sides. For
// button, separator, hidden button, separator, button, the first separator waits, the second stays
// hidden because one is already waiting, and the last button brings the first one back. Run it
// after each change of visibility.
void TFuncForm::TidySeparators() {
    for (QToolBar* bar : {tlbStandard, tlbSecond}) {
        if (!bar) continue;
        const QList<QAction*> items = bar->actions();
        bool buttonBefore = false;
        QAction* pending = nullptr;              // a separator waiting for a button after it
        for (QAction* a : items) {
            if (a->isSeparator()) {
                a->setVisible(false);
                // A separator hidden by the definition is passed over, so the next one may stand
                // between the buttons instead.
                if (buttonBefore && !def_.IsHidden(S(a->objectName())) && !pending) pending = a;
                continue;
            }
            if (!a->isVisible()) continue;
            if (pending) pending->setVisible(true);
            pending = nullptr;
            buttonBefore = true;
        }
    }
}

void TFuncForm::UpdateStatusLine() {
    status_->showMessage(QStringLiteral("共 %1 条记录").arg(StatusRowCount()));
}

// Yes allows closing only if the save succeeds. No drops the changes and closes. Any other answer
// keeps the window open.
bool TFuncForm::CanClose() {
    if (!HasPendingChanges()) return true;
    switch (UiSeam().AskYesNoCancel(this, Caption(), QString::fromUtf8(kMsgSaveChanges))) {
    case QMessageBox::Yes: return DoSave();
    case QMessageBox::No:
        Dispatch([this] { DoCancel(); });
        return true;
    default: return false;
    }
}

// Escape, the close button and actClose end up here. ok starts as false, so an exception in
// CanClose keeps the window open. Grid layouts are stored only once closing is certain.
void TFuncForm::reject() {
    bool ok = false;
    Dispatch([&] { ok = CanClose(); });
    if (!ok) return;
    for (auto* g : findChildren<TZoDBGrid*>()) g->SaveLayout(LayoutStore());
    QDialog::reject();
}

// Does not ask about unsaved changes as reject does, so callers must have dealt with them before.
void TFuncForm::accept() {
    for (auto* g : findChildren<TZoDBGrid*>()) g->SaveLayout(LayoutStore());
    QDialog::accept();
}

// QDialog answers a close event by calling reject, and ignores the event if the window is still
// visible afterwards.
void TFuncForm::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

void TFuncForm::keyPressEvent(QKeyEvent* e) {
    // Swallows a plain Escape, which QDialog would turn into reject, unless the form allows it;
    // Select does.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !CloseOnEscape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// --- TBrowseForm -----------------------------------------------------------------------------------

TBrowseForm::TBrowseForm(QObject* owner) : TFuncForm(owner) {
    // Wired and registered in the constructor, because controls and grids of the definition look
    // dtsMain up by name during the build.
    dtsMain.SetDataSet(&cdsMain);
    RegisterDataSource("dtsMain", &dtsMain);
    RegisterDataSet("cdsMain", &cdsMain);
    ConditionItems.OwnsObjects = true;
    SortItems.OwnsObjects = true;
}

TBrowseForm::~TBrowseForm() {
    // The query dialog is kept between queries and points back to this form through Browse, so it
    // goes first, while the form is still whole.
    delete queryForm_.data();
    // Controls listen on dtsMain: let them go while it still exists.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// The base builds the toolbar first, as OnAction throws for an action that does not exist yet.
// grdMain is made before the definition's grids are read, so an entry of that name configures this
// grid.
void TBrowseForm::BuildStandardParts() {
    TFuncForm::BuildStandardParts();
    grdMain = new TZoDBGrid(this);
    grdMain->setObjectName("grdMain");
    grdMain->SetDataSource(&dtsMain);
    grdMain->OnError = ErrorHandler();
    gridArea_->addWidget(grdMain, 1);
    gridArea_->addWidget(grdMain->Footer());
    grdMain->OnDblClick = [this] {
        if (SelectMode) ConfirmSelection();
        else if (hasDetail_) OpenDetail();
    };
    // Rights may depend on the current row, so a cursor move updates the commands. Before Open has
    // settled the rights and modes, the signals are ignored.
    connect(grdMain->Model(), &TZoDataSetModel::CursorMoved, this, [this] { if (opened_) ShowStatus(); });
    connect(grdMain->Model(), &TZoDataSetModel::ContentChanged, this, [this] { if (opened_) ShowStatus(); });
    OnAction("actFilter", [this] { RunQuery(); });
    OnAction("actRefresh", [this] { Refresh(); });
    OnAction("actInsert", [this] { InsertRow(); });
    OnAction("actDetail", [this] { OpenDetail(); });
    OnAction("actDelete", [this] { DeleteRow(); });
    OnAction("actSave", [this] { Save(); });
    OnAction("actCancel", [this] { CancelChanges(); });
    OnAction("actSelect", [this] { ConfirmSelection(); });
    auto move = [this](void (TZoClientDataSet::*step)()) {
        // The editor text and the pending row are stored before the step. If posting throws, the
        // step does not happen and the cursor stays on the row with the error.
        return [this, step] {
            grdMain->CommitEditor();
            PostIfEditing(cdsMain);
            (cdsMain.*step)();
        };
    };
    OnAction("actFirst", move(&TZoClientDataSet::First));
    OnAction("actPrior", move(&TZoClientDataSet::Prior));
    OnAction("actNext", move(&TZoClientDataSet::Next));
    OnAction("actLast", move(&TZoClientDataSet::Last));
    SetItemVisible("actSelect", false);
}

// Takes over the item: the list owns the wrapper object, and the wrapper holds the item. Do not
// delete it elsewhere.
void TBrowseForm::AddConditionItem(TZoConditionItem* item) {
    ConditionItems.AddObject(item->FieldName(), new TZoConditionItemObject(item));
}

void TBrowseForm::AddSortItem(TZoSortItem* item) {
    SortItems.AddObject(item->FieldName, new TZoSortItemObject(item));
}

// Returns pointers into ConditionItems, valid only while its entries live; SortItemList returns
// copies instead.
std::vector<TZoConditionItem*> TBrowseForm::ConditionItemList() const {
    std::vector<TZoConditionItem*> r;
    for (int i = 0; i < ConditionItems.Count(); ++i)
        if (auto* o = dynamic_cast<TZoConditionItemObject*>(ConditionItems.GetObject(i))) r.push_back(o->Item.get());
    return r;
}

std::vector<TZoSortItem> TBrowseForm::SortItemList() const {
    std::vector<TZoSortItem> r;
    for (int i = 0; i < SortItems.Count(); ++i)
        if (auto* o = dynamic_cast<TZoSortItemObject*>(SortItems.GetObject(i))) r.push_back(*o->Item);
    return r;
}

// Overrides can decide per row. ShowStatus asks only when there is a current row, so they may read
// its fields.
bool TBrowseForm::GetRecordCanModify() { return CanModify; }
bool TBrowseForm::GetRecordCanDelete() { return CanDelete; }

// What the definition hides stays hidden even when the navigator is shown.
void TBrowseForm::ShowNavigator(bool visible) {
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"})
        if (!def_.IsHidden(n)) SetItemVisible(n, visible);
    TidySeparators();
}

// An override returns a new object that the caller owns and deletes. Null means the list has no
// detail window, so rows are added in the grid itself.
TDetailForm* TBrowseForm::CreateDetailForm() { return nullptr; }
TQueryForm* TBrowseForm::CreateQueryForm() { return nullptr; }
// Open does not call this. Rows are read by an accepted query, a refresh or the ZM_LOADDATA
// message. Throw on failure: ApplyQuery then puts the old condition back.
void TBrowseForm::LoadData() {}

void TBrowseForm::PostGetData() {
    ShowStatus();
    UpdateStatusLine();
}

// False refuses the save, with the reason in the string; an empty string gives the general
// message. True lets Save merge the change log.
bool TBrowseForm::SaveData(std::string&) { return true; }
void TBrowseForm::PostSave() {}

void TBrowseForm::ShowStatus() {
    if (!built_) return;
    const bool editable = !ReadOnlyMode && !SelectMode;
    const bool rowOk = cdsMain.Active() && !cdsMain.IsEmpty();
    const bool inserting = cdsMain.Active() && cdsMain.State() == DataSetState::Insert;
    const bool canModRow = rowOk && GetRecordCanModify();
    // An existing row needs the right to modify it, a row being inserted only the right to insert.
    // With CanInsert but not CanModify, the grid accepts typing while a new row is open and is
    // read-only on the others.
    const bool gridEdit = editable && (canModRow || (inserting && CanInsert));
    if (!grdMain->property("zoReadOnly").toBool()) grdMain->SetReadOnly(!gridEdit);
    // With a detail window, new records are entered there and not in the grid.
    grdMain->AllowInsert = editable && CanInsert && !hasDetail_;
    grdMain->AllowDelete = editable && CanDelete;
    const bool pending = editable && HasPendingChanges();
    auto enable = [this](const char* name, bool on) {
        if (QAction* a = FindAction(name)) a->setEnabled(on);
    };
    enable("actInsert", editable && CanInsert);
    enable("actDelete", editable && CanDelete && rowOk && GetRecordCanDelete());
    enable("actDetail", hasDetail_ && rowOk && CanBrowse);
    enable("actSave", pending);
    enable("actCancel", pending);
    enable("actSelect", SelectMode && rowOk);
    enable("actFilter", true);
    enable("actRefresh", true);
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"}) enable(n, rowOk);
    // Switched off at each run, so a form that prints has to enable it after calling this.
    enable("actPrint", false);
    QMenu* f = FindMenu("mnuFunctions");
    enable("actFunctions", f && !f->actions().isEmpty());
    UpdateStatusLine();
}

int TBrowseForm::StatusRowCount() const { return cdsMain.Active() ? cdsMain.RecordCount() : 0; }

// A row still under edit counts although it is not in the change log yet.
bool TBrowseForm::HasPendingChanges() const {
    return cdsMain.Active() && (IsEditing(cdsMain) || cdsMain.ChangeCount() > 0);
}

// The order counts: the modes take rights away after GetPrivileges has granted them, and a missing
// view right throws before the toolbar is arranged. PostGetData comes last, when the flags that
// ShowStatus reads are final.
void TBrowseForm::Open() {
    EnsureBuilt();
    GetPrivileges();
    if (ReadOnlyMode || SelectMode) {
        CanInsert = false;
        CanDelete = false;
        CanModify = false;
    }
    if (!CanView) throw TUserException(kMsgNoView, CaptionText());
    {
        // A detail form is made and destroyed at once just to learn whether there is one, so
        // CreateDetailForm has to cope with a form that is never shown.
        std::unique_ptr<TDetailForm> probe(CreateDetailForm());
        hasDetail_ = probe != nullptr;
    }
    ApplyHidden();
    if (!hasDetail_) SetItemVisible("actDetail", false);
    if (SelectMode) SetItemVisible("actSelect", true);
    TidySeparators();
    grdMain->SetMultiSelect(SelectMode && MultiSelect);
    ShowNavigator(true);
    PrepareData();
    opened_ = true;
    PostGetData();
}

void TBrowseForm::Run(bool modal) {
    ApplyFirstFocus();
    // Otherwise the keyboard starts in the rows, not on the first toolbar button.
    if (def_.FirstFocus.empty() && grdMain) grdMain->setFocus(Qt::OtherFocusReason);
    // Started before the modal loop but run inside it, so PostOpen finds the window open. With the
    // form as context, the call is dropped if the form is gone by then.
    QTimer::singleShot(0, this, [this] { Dispatch([this] { PostOpen(); }); });
    if (!modal) {
        // A modeless form deletes itself after closing, so it must come from new, and its pointer
        // must not be used afterwards.
        setAttribute(Qt::WA_DeleteOnClose);
        connect(this, &QDialog::finished, this, &QObject::deleteLater);
        show();
        return;
    }
    UiSeam().ExecModal(*this);
}

void TBrowseForm::Show() {
    Open();
    Run(false);
}

// The flag means read-only, and the call returns when the window closes. The conditions are copied
// twice: FixedConditions goes into each later query, and ConditionTable holds the condition in
// force now. A null pointer leaves both as they are.
void TBrowseForm::Show(TZoConditionTree* conditions, bool flag) {
    if (conditions) {
        FixedConditions = CopyTree(*conditions);
        ConditionTable.Conditions() = CopyTree(*conditions);
    }
    ReadOnlyMode = flag;
    Open();
    Run(true);
}

// The flag allows several rows. The result is true only after ConfirmSelection; closing the window
// gives false. With a null dataSet the rows are not copied. ReadOnlyMode makes Open take the
// editing rights away.
bool TBrowseForm::Select(TZoConditionTree* conditions, bool flag, TZoClientDataSet* dataSet) {
    if (conditions) {
        FixedConditions = CopyTree(*conditions);
        ConditionTable.Conditions() = CopyTree(*conditions);
    }
    SelectMode = true;
    MultiSelect = flag;
    ReadOnlyMode = true;
    CloseOnEscape = true;
    selectTarget_ = dataSet;
    selected_ = false;
    Open();
    Run(true);
    return selected_;
}

void TBrowseForm::ConfirmSelection() {
    if (!SelectMode) return;
    grdMain->CommitEditor();
    const std::vector<int> rows = grdMain->SelectedRows();
    // With nothing chosen, the window stays open and waits for a row.
    if (rows.empty() || !cdsMain.Active() || cdsMain.IsEmpty()) return;
    // Copied before selected_ is set: if copying throws, the window stays open and nothing counts
    // as chosen.
    if (selectTarget_) CopyRowsInto(cdsMain, rows, *selectTarget_);
    selected_ = true;
    accept();
}

// True means the caller may go on. The editor is committed first, so that text still in a cell
// counts as a change. A failed save returns false, which stops the query or refresh.
bool TBrowseForm::AskSavePending() {
    grdMain->CommitEditor();
    if (!HasPendingChanges()) return true;
    switch (UiSeam().AskYesNoCancel(this, Caption(), QString::fromUtf8(kMsgSaveChanges))) {
    case QMessageBox::Yes: return Save();
    case QMessageBox::No: DoCancel(); return true;
    default: return false;
    }
}

void TBrowseForm::ApplyQuery(TQueryForm& query) {
    // A load that fails keeps the rows shown, so it keeps the condition they were read with.
    TZoConditionTree previous = CopyTree(ConditionTable.Conditions());
    ConditionTable.Conditions() = CopyTree(query.ConditionTree);
    try {
        LoadData();
    } catch (...) {
        ConditionTable.Conditions() = std::move(previous);
        throw;
    }
    // Outside the try: an error here keeps the new condition, because the rows already match it.
    PostGetData();
}

void TBrowseForm::RunQuery() {
    if (!AskSavePending()) return;
    if (!queryForm_) {
        TQueryForm* q = CreateQueryForm();
        if (!q) {
            // No dialog of its own: a bare one, whose advanced mode is the whole query.
            q = new TQueryForm(this);
            q->setWindowTitle(Caption());
            q->EnsureBuilt();
        }
        std::unique_ptr<TQueryForm> owned(q);
        q->Browse = this;
        q->EnsureBuilt();
        // Once, before the dialog first shows (its lists of choices); a dialog that cannot
        // prepare is not kept.
        q->PrepareData();
        // Kept for later queries, so the user's entries and advanced conditions are there next
        // time. If PrepareData throws, queryForm_ stays null and the next query makes a new
        // dialog.
        queryForm_ = owned.release();
    }
    queryForm_->ApplyFirstFocus();
    if (UiSeam().ExecModal(*queryForm_) == QDialog::Accepted) ApplyQuery(*queryForm_);
}

void TBrowseForm::Refresh() {
    if (!AskSavePending()) return;
    LoadData();
    PostGetData();
}

void TBrowseForm::InsertRow() {
    if (ReadOnlyMode || SelectMode || !CanInsert) return;
    grdMain->CommitEditor();
    if (hasDetail_) {
        std::unique_ptr<TDetailForm> df(CreateDetailForm());
        if (!df) return;
        // The detail window appends to this list's own dataset, so a saved record is in the list
        // without a reload.
        df->ShowDetail(cdsMain, true, false);
        ShowStatus();
        return;
    }
    PostIfEditing(cdsMain);
    if (!cdsMain.Active()) cdsMain.CreateDataSet();
    cdsMain.Append();
    // Puts the cursor into the first column that can be edited and has a field, ready for typing.
    for (const auto& c : grdMain->Columns())
        if (!c.Def.ReadOnly && c.FieldIndex >= 0) {
            grdMain->SetSelectedField(c.Def.Field);
            break;
        }
}

void TBrowseForm::DeleteRow() {
    if (ReadOnlyMode || SelectMode || !CanDelete || !cdsMain.Active() || cdsMain.IsEmpty()) return;
    if (!GetRecordCanDelete()) return;
    grdMain->CommitEditor();
    if (!UiSeam().Confirm(this, Caption(), QString::fromUtf8(kMsgDelete))) return;
    // A row that was never posted is simply dropped; there is nothing to delete or save.
    if (cdsMain.State() == DataSetState::Insert) {
        cdsMain.Cancel();
        return;
    }
    if (cdsMain.State() == DataSetState::Edit) cdsMain.Cancel();
    // The deletion goes into the change log and can still be undone by CancelChanges until Save
    // merges the log.
    cdsMain.Delete();
    // A list without its own save command saves a deletion at once.
    QAction* save = FindAction("actSave");
    if (save && !save->isVisible()) Save();
}

void TBrowseForm::OpenDetail() {
    if (!cdsMain.Active() || cdsMain.IsEmpty() || !CanBrowse) return;
    grdMain->CommitEditor();
    // The detail window works on the same dataset and cancels a row still under edit when it ends,
    // so pending input is posted first.
    PostIfEditing(cdsMain);
    std::unique_ptr<TDetailForm> df(CreateDetailForm());
    if (!df) return;
    df->ShowDetail(cdsMain, false, ReadOnlyMode || SelectMode);
    ShowStatus();
}

bool TBrowseForm::Save() {
    grdMain->CommitEditor();
    try {
        PostIfEditing(cdsMain);
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
    // Nothing to save counts as success, so callers that ask before going on are not stopped.
    if (!HasPendingChanges()) return true;
    std::string error;
    bool ok = false;
    // False here means SaveData threw and the message has been shown. A refusal without an
    // exception leaves ok false and is reported below.
    if (!Dispatch([&] { ok = SaveData(error); })) return false;
    if (!ok) {
        UiSeam().ShowError(this, Caption(), Q(error.empty() ? kMsgSaveFailed : error));
        return false;
    }
    // Merging ends the pending state, so it waits for success: after a failed save the changes are
    // still in the log and can be saved again.
    cdsMain.MergeChangeLog();
    // The data is stored by now, so an error here is shown but the save still counts as done.
    Dispatch([this] { PostSave(); });
    ShowStatus();
    return true;
}

void TBrowseForm::DoCancel() {
    if (!cdsMain.Active()) return;
    // Drops the open row first, then CancelUpdates undoes the changes already posted.
    if (IsEditing(cdsMain)) cdsMain.Cancel();
    cdsMain.CancelUpdates();
    ShowStatus();
}

void TBrowseForm::CancelChanges() {
    grdMain->CommitEditor();
    if (!HasPendingChanges()) return;
    if (!UiSeam().Confirm(this, Caption(), QString::fromUtf8(kMsgDiscard))) return;
    DoCancel();
}

void TBrowseForm::OnMessage(int msg, long long wParam, long long lParam) {
    // A load asked for by message does not ask about unsaved changes, as Refresh does.
    if (msg == ZM_LOADDATA) {
        LoadData();
        PostGetData();
        return;
    }
    TFuncForm::OnMessage(msg, wParam, lParam);
}

void TBrowseForm::closeEvent(QCloseEvent* e) { TFuncForm::closeEvent(e); }

// --- TDetailForm -----------------------------------------------------------------------------------

struct TDetailForm::MasterWatch : TZoDataSource::Listener {
    // Listens from construction to destruction, so it has to go before dtsMain does.
    explicit MasterWatch(TDetailForm& form) : Form(form) { Form.dtsMain.AddListener(this); }
    ~MasterWatch() override { Form.dtsMain.RemoveListener(this); }
    void StateChanged() override {
        // Loading, emptying and cancelling change the state many times over. They keep the watch
        // quiet and leave it to a single ShowStatus at the end.
        if (Form.prepared_ && !Form.loading_ && !Form.InternalUpdate) Form.ShowStatus();
    }
    TDetailForm& Form;
};

TDetailForm::TDetailForm(QObject* owner) : TFuncForm(owner) {
    dtsMain.SetDataSet(&cdsMain);
    RegisterDataSource("dtsMain", &dtsMain);
    RegisterDataSet("cdsMain", &cdsMain);
    masterWatch_ = std::make_unique<MasterWatch>(*this);
}

TDetailForm::~TDetailForm() {
    // The watch and then the controls listen on dtsMain, so both go while that member still
    // exists.
    masterWatch_.reset();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TDetailForm::BuildStandardParts() {
    TFuncForm::BuildStandardParts();
    for (const char* n : {"actFilter", "actRefresh", "actDetail", "actSelect"}) SetItemVisible(n, false);
    // Ctrl+Delete belongs to the lines of a detail window.
    if (QAction* d = FindAction("actDelete")) d->setShortcut({});
    OnAction("actInsert", [this] { New(); });
    OnAction("actDelete", [this] { DeleteRecord(); });
    OnAction("actSave", [this] { Save(); });
    OnAction("actCancel", [this] { CancelChanges(); });
    // Navigate takes 0 for first, 1 for prior, 2 for next and 3 for last.
    OnAction("actFirst", [this] { Navigate(0); });
    OnAction("actPrior", [this] { Navigate(1); });
    OnAction("actNext", [this] { Navigate(2); });
    OnAction("actLast", [this] { Navigate(3); });
}

// FormStatus is 1 for read-only, 2 for an existing record and 3 for a new one. A new record can be
// filled in without CanModify.
bool TDetailForm::GetRecordCanModify() { return FormStatus == 3 || (FormStatus == 2 && CanModify); }
bool TDetailForm::GetRecordCanDelete() { return FormStatus == 2 && CanDelete; }
void TDetailForm::NewData() {}

void TDetailForm::SaveHandlers(TZoClientDataSet& ds) {
    // The braces fill saved_ by position, so this list must keep the order of its fields.
    saved_ = {ds.BeforeInsert, ds.AfterInsert, ds.OnNewRecord, ds.BeforeEdit, ds.AfterEdit,
              ds.BeforePost, ds.AfterPost, ds.BeforeCancel, ds.AfterCancel, ds.BeforeDelete,
              ds.AfterDelete, ds.BeforeScroll, ds.AfterScroll};
}

// Puts the handlers of the form's own cdsMain on the borrowed dataset, so that its events run the
// detail form's code. Handlers that are unset here clear the list's as well, which is why
// SaveHandlers must have run before. Nothing is done when the form uses its own dataset.
void TDetailForm::BindHandlers(TZoClientDataSet& ds) {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || m == &cdsMain) return;
    (void)ds;
    m->BeforeInsert = cdsMain.BeforeInsert;
    m->AfterInsert = cdsMain.AfterInsert;
    m->OnNewRecord = cdsMain.OnNewRecord;
    m->BeforeEdit = cdsMain.BeforeEdit;
    m->AfterEdit = cdsMain.AfterEdit;
    m->BeforePost = cdsMain.BeforePost;
    m->AfterPost = cdsMain.AfterPost;
    m->BeforeCancel = cdsMain.BeforeCancel;
    m->AfterCancel = cdsMain.AfterCancel;
    m->BeforeDelete = cdsMain.BeforeDelete;
    m->AfterDelete = cdsMain.AfterDelete;
    m->BeforeScroll = cdsMain.BeforeScroll;
    m->AfterScroll = cdsMain.AfterScroll;
}

void TDetailForm::RestoreHandlers(TZoClientDataSet& ds) {
    ds.BeforeInsert = saved_.BeforeInsert;
    ds.AfterInsert = saved_.AfterInsert;
    ds.OnNewRecord = saved_.OnNewRecord;
    ds.BeforeEdit = saved_.BeforeEdit;
    ds.AfterEdit = saved_.AfterEdit;
    ds.BeforePost = saved_.BeforePost;
    ds.AfterPost = saved_.AfterPost;
    ds.BeforeCancel = saved_.BeforeCancel;
    ds.AfterCancel = saved_.AfterCancel;
    ds.BeforeDelete = saved_.BeforeDelete;
    ds.AfterDelete = saved_.AfterDelete;
    ds.BeforeScroll = saved_.BeforeScroll;
    ds.AfterScroll = saved_.AfterScroll;
    // Lets go of the copied handlers and whatever they captured.
    saved_ = {};
}

// An override puts the line datasets into DetailSets. Prepare calls it once the form is built,
// then adds the id handler to each.
void TDetailForm::RegisterDetailSets() {}

void TDetailForm::ShowNavigator(bool visible) {
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"})
        if (!def_.IsHidden(n)) SetItemVisible(n, visible);
    TidySeparators();
}

// Counts the rows of the first line dataset, or of the master when the form has no lines.
int TDetailForm::StatusRowCount() const {
    if (!DetailSets.empty()) return DetailSets.front()->Active() ? DetailSets.front()->RecordCount() : 0;
    TZoClientDataSet* m = MasterDataSet();
    return m && m->Active() ? m->RecordCount() : 0;
}

void TDetailForm::GetData() {
    // A borrowed master already holds the record; only a form on its own dataset reads it by its
    // keys.
    if (StandAlone && !Keys.empty()) LoadByKeys();
    PostGetData();
    TZoClientDataSet* m = MasterDataSet();
    // A new record has no stored lines, and without a master row there is nothing to load lines
    // for.
    if (FormStatus != 3 && m && m->Active() && !m->IsEmpty()) RunLoadDetail();
    ShowStatus();
}

// Loading has to write into line datasets that may be locked, so their read-only flags are lifted
// and put back afterwards, after an exception too. The flags are matched by position, so
// LoadDetail must not change DetailSets.
void TDetailForm::RunLoadDetail() {
    std::vector<bool> readOnly;
    for (TZoClientDataSet* d : DetailSets) {
        readOnly.push_back(d->ReadOnly);
        d->ReadOnly = false;
    }
    loading_ = true;
    auto restore = [&] {
        loading_ = false;
        for (size_t i = 0; i < DetailSets.size(); ++i) DetailSets[i]->ReadOnly = readOnly[i];
    };
    try {
        LoadDetail();
        PostGetDetail();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TDetailForm::LoadByKeys() {}
void TDetailForm::PostGetData() {}
void TDetailForm::LoadDetail() {}
void TDetailForm::PostGetDetail() {}
bool TDetailForm::SaveData(std::string&) { return true; }
void TDetailForm::PostSave() {}

// Does its work once. prepared_ is set last, so after an exception the next call goes through the
// steps again.
void TDetailForm::Prepare() {
    if (prepared_) return;
    EnsureBuilt();
    GetPrivileges();
    if (!CanView) throw TUserException(kMsgNoView, CaptionText());
    ApplyHidden();
    // Line actions follow the detail rows (a row being appended enables deleting it).
    for (auto* g : findChildren<TZoDBGrid*>())
        connect(g->Model(), &TZoDataSetModel::ContentChanged, this, [this] { if (prepared_ && !loading_) ShowStatus(); });
    PrepareData();
    DetailSets.clear();
    RegisterDetailSets();
    // Must follow the registration, since it wraps the OnNewRecord handler of each registered
    // dataset.
    AttachDetailIds();
    prepared_ = true;
}

void TDetailForm::AttachDetailIds() {
    for (TZoClientDataSet* d : DetailSets) {
        auto previous = d->OnNewRecord;
        d->OnNewRecord = [this, previous](TZoClientDataSet& ds) {
            // The master's id is set before the earlier handler runs, so that handler can read it
            // or replace it.
            CopyMasterId(ds);
            if (previous) previous(ds);
        };
    }
}

// The field must have the same name in master and lines. Without MasterIdField the master's first
// field is used: if that is OrderId, a new line gets its OrderId. A missing field or an id that is
// still null leaves the line as it is.
void TDetailForm::CopyMasterId(TZoClientDataSet& detail) {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || m->FieldCount() == 0 || m->IsEmpty()) return;
    const std::string name = MasterIdField.empty() ? m->Field(0).FieldName() : MasterIdField;
    TZoField* mf = m->FindField(name);
    TZoField* df = detail.FindField(name);
    if (!mf || !df || mf->IsNull()) return;
    df->SetValue(mf->GetValue());
}

void TDetailForm::ApplyReadOnly() {
    TZoClientDataSet* m = MasterDataSet();
    if (!m) return;
    // A dataset the list had already made read-only stays so, whatever this form would allow.
    const bool base = outside_ ? savedReadOnly_ : false;
    m->ReadOnly = base || !GetRecordCanModify();
    // Lines of a record that cannot be changed cannot be changed either.
    if (FormStatus == 1 || (FormStatus == 2 && !CanModify))
        for (TZoClientDataSet* d : DetailSets) d->ReadOnly = true;
}

void TDetailForm::ShowStatus() {
    if (!built_) return;
    TZoClientDataSet* m = MasterDataSet();
    const bool masterOk = m && m->Active() && !m->IsEmpty();
    const bool writable = FormStatus == 2 || FormStatus == 3;
    const bool pending = writable && HasPendingChanges();
    // The lock depends on FormStatus, which New, Save, DoCancel and Navigate change, so it is
    // worked out again at each run.
    ApplyReadOnly();
    auto enable = [this](const char* name, bool on) {
        if (QAction* a = FindAction(name)) a->setEnabled(on);
    };
    enable("actSave", pending);
    enable("actCancel", pending);
    enable("actInsert", writable && CanInsert);
    enable("actDelete", masterOk && GetRecordCanDelete());
    // A form on its own dataset has no list to move through, and a new record must be saved or
    // cancelled first.
    const bool nav = !StandAlone && masterOk && FormStatus != 3;
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"}) enable(n, nav);
    enable("actPrint", false);
    QMenu* f = FindMenu("mnuFunctions");
    enable("actFunctions", f && !f->actions().isEmpty());
    UpdateStatusLine();
}

bool TDetailForm::HasPendingChanges() const {
    TZoClientDataSet* m = MasterDataSet();
    if (m && m->Active() && (IsEditing(*m) || m->ChangeCount() > 0)) return true;
    for (TZoClientDataSet* d : DetailSets)
        if (d->Active() && (IsEditing(*d) || d->ChangeCount() > 0)) return true;
    return false;
}

void TDetailForm::New() {
    Prepare();
    for (auto* g : findChildren<TZoDBGrid*>()) g->CommitEditor();
    // Unsaved input is settled first: a failed save or a cancelled question leaves the form on the
    // current record.
    if (HasPendingChanges()) {
        switch (UiSeam().AskYesNoCancel(this, Caption(), QString::fromUtf8(kMsgSaveChanges))) {
        case QMessageBox::Yes:
            if (!Save()) return;
            break;
        case QMessageBox::No: DoCancel(); break;
        default: return;
        }
    }
    TZoClientDataSet* m = MasterDataSet();
    if (!m->Active()) m->CreateDataSet();
    // The status is set before ApplyReadOnly, which opens the master for status 3 even without
    // CanModify; otherwise Append could meet a locked dataset.
    FormStatus = 3;
    ApplyReadOnly();
    InternalUpdate = true;
    try {
        for (TZoClientDataSet* d : DetailSets) {
            if (d->Active()) {
                // Emptying needs a writable dataset, so the flag is lifted for just that call.
                const bool ro = d->ReadOnly;
                d->ReadOnly = false;
                d->EmptyDataSet();
                d->ReadOnly = ro;
            } else {
                d->CreateDataSet();
            }
        }
    } catch (...) {
        InternalUpdate = false;
        throw;
    }
    InternalUpdate = false;
    // Appended after the lines are emptied, so the new record does not show those of the previous
    // one. NewData then finds the row open and can fill in defaults.
    m->Append();
    NewData();
    ShowStatus();
}

// Works directly in the caller's dataset. For the time of the modal window dtsMain points at
// master, with this form's handlers on it; release undoes this on the normal path and after an
// exception.
void TDetailForm::ShowDetail(TZoClientDataSet& master, bool newRecord, bool readOnly) {
    Prepare();
    openedReadOnly_ = readOnly;
    if (readOnly) {
        CanInsert = false;
        CanDelete = false;
        CanModify = false;
    }
    // Passing the form's own cdsMain counts as standing alone, and then nothing is borrowed or
    // given back.
    outside_ = &master != &cdsMain;
    StandAlone = !outside_;
    if (outside_) {
        savedReadOnly_ = master.ReadOnly;
        // The list's handlers are saved before BindHandlers overwrites them, and dtsMain is
        // switched in between because binding writes to the current master dataset.
        SaveHandlers(master);
        dtsMain.SetDataSet(&master);
        BindHandlers(master);
    }
    auto release = [&] {
        if (!outside_) return;
        // A row still under edit is dropped while this form's handlers are still bound. After that
        // the read-only flag, handlers and data source go back.
        if (IsEditing(master)) master.Cancel();
        master.ReadOnly = savedReadOnly_;
        RestoreHandlers(master);
        dtsMain.SetDataSet(&cdsMain);
        outside_ = false;
    };
    try {
        // Read-only wins over a new record: with both set the status is 1 and the existing record
        // is shown.
        FormStatus = readOnly ? 1 : (newRecord ? 3 : 2);
        if (newRecord && !readOnly) New();
        else GetData();
        Show();
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TDetailForm::Show() {
    Prepare();
    ShowNavigator(!StandAlone);
    ShowStatus();
    ApplyFirstFocus();
    QTimer::singleShot(0, this, [this] { Dispatch([this] { PostOpen(); }); });
    UiSeam().ExecModal(*this);
}

void TDetailForm::ShowAlone() {
    Prepare();
    StandAlone = true;
    dtsMain.SetDataSet(&cdsMain);
    if (!cdsMain.Active()) cdsMain.CreateDataSet();
    FormStatus = 3;
    // New appends the record and sets the status again; Show then runs the window modally.
    New();
    Show();
}

void TDetailForm::ShowByKeys(const std::vector<Value>& keys) {
    Prepare();
    StandAlone = true;
    dtsMain.SetDataSet(&cdsMain);
    // Keys must be set before GetData, which calls LoadByKeys only for a form standing alone with
    // at least one key.
    Keys = keys;
    FormStatus = 2;
    GetData();
    Show();
}

bool TDetailForm::Save() {
    for (auto* g : findChildren<TZoDBGrid*>()) g->CommitEditor();
    TZoClientDataSet* m = MasterDataSet();
    try {
        // The master is posted before its lines. A row that fails to post ends the save before
        // SaveData is called.
        if (m) PostIfEditing(*m);
        for (TZoClientDataSet* d : DetailSets) PostIfEditing(*d);
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
    if (!HasPendingChanges()) return true;
    std::string error;
    bool ok = false;
    if (!Dispatch([&] { ok = SaveData(error); })) return false;
    if (!ok) {
        UiSeam().ShowError(this, Caption(), Q(error.empty() ? kMsgSaveFailed : error));
        return false;
    }
    // Master and lines are merged together after a save that covers them all, so a failure leaves
    // all of them pending.
    if (m) m->MergeChangeLog();
    for (TZoClientDataSet* d : DetailSets) d->MergeChangeLog();
    // A stored new record is an existing one from here on, so the rights of status 2 apply, and
    // PostSave already sees that.
    if (FormStatus == 3) FormStatus = 2;
    Dispatch([this] { PostSave(); });
    ShowStatus();
    return true;
}

void TDetailForm::DoCancel() {
    TZoClientDataSet* m = MasterDataSet();
    InternalUpdate = true;
    try {
        for (TZoClientDataSet* d : DetailSets) {
            if (!d->Active()) continue;
            if (IsEditing(*d)) d->Cancel();
            d->CancelUpdates();
        }
        if (m && m->Active()) {
            if (IsEditing(*m)) m->Cancel();
            m->CancelUpdates();
        }
    } catch (...) {
        InternalUpdate = false;
        throw;
    }
    InternalUpdate = false;
    // Cancelling a new record within a list puts the form back on an existing row, so the status
    // returns to 2, or 1 if opened read-only. Standing alone or with an empty list it stays 3.
    if (FormStatus == 3 && m && m->Active() && !m->IsEmpty() && !StandAlone) FormStatus = openedReadOnly_ ? 1 : 2;
    ShowStatus();
}

void TDetailForm::CancelChanges() {
    for (auto* g : findChildren<TZoDBGrid*>()) g->CommitEditor();
    if (!HasPendingChanges()) return;
    if (!UiSeam().Confirm(this, Caption(), QString::fromUtf8(kMsgDiscard))) return;
    DoCancel();
}

void TDetailForm::Navigate(int where) {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || m->IsEmpty()) return;
    for (auto* g : findChildren<TZoDBGrid*>()) g->CommitEditor();
    // As in New, the move happens only after the changes are saved or dropped.
    if (HasPendingChanges()) {
        switch (UiSeam().AskYesNoCancel(this, Caption(), QString::fromUtf8(kMsgSaveChanges))) {
        case QMessageBox::Yes:
            if (!Save()) return;
            break;
        case QMessageBox::No: DoCancel(); break;
        default: return;
        }
    }
    const int before = m->RecNo();
    switch (where) {
    case 0: m->First(); break;
    case 1: m->Prior(); break;
    case 2: m->Next(); break;
    default: m->Last(); break;
    }
    FormStatus = openedReadOnly_ ? 1 : 2;
    (void)before;
    // The lines belong to the master row, so they are loaded again after the move.
    RunLoadDetail();
    ShowStatus();
}

void TDetailForm::DeleteRecord() {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || m->IsEmpty() || !GetRecordCanDelete()) return;
    if (!UiSeam().Confirm(this, Caption(), QString::fromUtf8(kMsgDelete))) return;
    const bool ro = m->ReadOnly;
    // The master may be locked although deleting is allowed, as with CanDelete but no CanModify,
    // so the lock is lifted for the deletion.
    m->ReadOnly = false;
    try {
        if (IsEditing(*m)) m->Cancel();
        // The lines are removed before their master. An edit still open is cancelled first, as its
        // row is going too.
        for (TZoClientDataSet* d : DetailSets) {
            if (!d->Active()) continue;
            if (IsEditing(*d)) d->Cancel();
            d->ReadOnly = false;
            d->Last();
            while (!d->IsEmpty()) d->Delete();
        }
        m->Delete();
    } catch (...) {
        m->ReadOnly = ro;
        throw;
    }
    m->ReadOnly = ro;
    // The deletions are stored at once. If that fails, they stay pending and the window stays
    // open.
    if (!Save()) return;
    // With no record left to show the window closes; otherwise the lines of the row now current
    // are loaded.
    if (StandAlone || m->IsEmpty()) {
        accept();
        return;
    }
    RunLoadDetail();
    ShowStatus();
}

}  // namespace zo
