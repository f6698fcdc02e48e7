// TAncestorForm: definitions, controls by name, focus, Dispatch and posted messages.
#include "host/forms/ancestor_form.h"

#include "host/forms/control_util.h"
#include "host/forms/db_check_box.h"
#include "host/forms/db_combo_box.h"
#include "host/forms/db_edit.h"
#include "host/forms/db_grid.h"
#include "host/forms/db_lookup_combo_box.h"
#include "host/forms/db_memo.h"
#include "host/forms/form_builder.h"
#include "host/forms/help_viewer.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zo {

// --- TZoMessageEvent -----------------------------------------------------------------------------

QEvent::Type TZoMessageEvent::EventType() {
    // The static is set on the first call, so one type number is registered per process, and the
    // constructor of the event and event() compare against the same value.
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

// --- TAncestorForm -------------------------------------------------------------------------------

TAncestorForm::TAncestorForm(QObject* owner) : QDialog(qobject_cast<QWidget*>(owner)) {
    // An owner that is not a widget leaves the dialog without a Qt parent, so the application
    // object is told of the form through Adopt; a form as owner becomes the ordinary Qt parent.
    if (auto* app = qobject_cast<TZoModuleApplication*>(owner)) app->Adopt(this);
    // setWindowFlags replaces the whole set, so every title bar button the window should have must
    // be listed here.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    actions_ = new TZoActionList(this);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // Caption and HelpContext are read when F1 is pressed, so the values LoadDefinition sets after
    // this constructor are the ones used.
    connect(help, &QShortcut::activated, this, [this] { ShowHelp(this, Caption(), HelpContext); });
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
    title_->setVisible(false);
    main_->addWidget(title_);
    client_ = new QWidget(this);
    client_->setObjectName("ClientArea");
    auto* grid = new QGridLayout(client_);
    grid->setContentsMargins(10, 6, 10, 6);
    main_->addWidget(client_);
    gridArea_ = new QVBoxLayout();
    gridArea_->setContentsMargins(4, 0, 4, 0);
    // Stretch 1 gives the rows the spare height; the other parts of the column are added without
    // any.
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

// Members die before QObject's destructor deletes the child widgets, so without this body owned_
// would be freed while controls still point into it. A form that owns no datasets needs no early
// deletion and leaves the children to Qt.
TAncestorForm::~TAncestorForm() {
    if (owned_.empty()) return;
    // The controls read the owned datasets: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    while (!owned_.empty()) owned_.pop_back();
}

TZoClientDataSet& TAncestorForm::OwnDataSet(const std::string& name) {
    auto ds = std::make_shared<TZoClientDataSet>();
    // shared_ptr<void> remembers how to destroy the real type, which lets datasets and data
    // sources share one vector in creation order. The name maps hold plain pointers and own
    // nothing.
    owned_.push_back(ds);
    RegisterDataSet(name, ds.get());
    return *ds;
}

TZoDataSource& TAncestorForm::OwnDataSource(const std::string& name, TZoClientDataSet& dataSet) {
    auto source = std::make_shared<TZoDataSource>();
    source->SetDataSet(&dataSet);
    // A source made after its dataset also stands after it in owned_, so the destructor, popping
    // from the back, frees the source first.
    owned_.push_back(source);
    RegisterDataSource(name, source.get());
    return *source;
}

void TAncestorForm::PostOpen() {}
void TAncestorForm::PrepareData() {}

void TAncestorForm::LoadDefinition(std::string_view json) { LoadDefinition(ParseWindowDef(json)); }

void TAncestorForm::LoadDefinition(const WindowDef& def) {
    // built_ is also set by a bare EnsureBuilt, so a form built without a definition refuses a
    // later one as well.
    if (built_) throw EWindowDefError("窗口定义只能加载一次");
    def_ = def;
    setWindowTitle(Q(def_.Caption));
    HelpContext = def_.HelpContext;
    HelpFile = def_.HelpFile;
    // Both sizes must be positive to count: 800 by 0 leaves the size as it was.
    if (def_.Width > 0 && def_.Height > 0) resize(def_.Width, def_.Height);
    if (!def_.Title.empty()) {
        title_->setText(Q(def_.Title));
        title_->setVisible(true);
    }
    EnsureBuilt();
}

void TAncestorForm::EnsureBuilt() {
    if (built_) return;
    // Set before the parts are built, so a nested EnsureBuilt call returns at once instead of
    // building twice.
    built_ = true;
    // This is a virtual call: when LoadDefinition runs inside a constructor, it reaches the
    // override of the class being constructed or of its bases, not one of a class derived further.
    BuildStandardParts();
    BuildControls();
}

void TAncestorForm::RegisterDataSource(const std::string& name, TZoDataSource* source) {
    // Registering a name again replaces the earlier pointer. The map does not own the source, so
    // it must live as long as it can be looked up.
    sources_[name] = source;
}
void TAncestorForm::RegisterDataSet(const std::string& name, TZoClientDataSet* ds) {
    dataSets_[name] = ds;
}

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

void TAncestorForm::OnAction(const std::string& actionName, std::function<void()> fn) {
    QAction* a = FindAction(actionName);
    // A name without an action fails here, while the window is being wired, instead of leaving a
    // button that does nothing.
    if (!a) throw EWindowDefError("窗口定义错误: 没有动作 " + actionName);
    // With the form as context the connection ends with it. A second OnAction for the same name
    // adds a handler; it does not replace the first.
    connect(a, &QAction::triggered, this, [this, fn = std::move(fn)] { Dispatch(fn); });
}

ControlErrorHandler TAncestorForm::ErrorHandler() {
    // The handler captures the form, so whoever stores it must not call it after the form is gone.
    return [this](const std::exception& e) { ShowException(e); };
}

QWidget* TAncestorForm::BuildControl(const WindowControl& c, QWidget* parent) {
    return TFormBuilder(*this).BuildControl(c, parent);
}

void TAncestorForm::BuildControls() { TFormBuilder(*this).BuildControls(); }

void TAncestorForm::ApplyFirstFocus() {
    if (def_.FirstFocus.empty()) return;
    if (QWidget* w = FindControl(def_.FirstFocus)) FocusControl(w);
}

void TAncestorForm::FocusControl(QWidget* control) {
    if (!control) return;
    // A tab page sits in a stacked widget inside its QTabWidget, so the tab widget is the
    // grandparent of the page. The walk continues up to the form, which brings nested pages to the
    // front at every level before the focus is set.
    for (QWidget* p = control->parentWidget(); p && p != this; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(
                p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr)) {
            const int i = tabs->indexOf(p);
            if (i >= 0) tabs->setCurrentIndex(i);
        }
    control->setFocus(Qt::OtherFocusReason);
    // Qt grants real focus only in an active window, so the name is kept separately.
    focused_ = control->objectName();
}

void TAncestorForm::FocusField(TZoClientDataSet& ds, const std::string& field) {
    const QString name = Q(field);
    // Every data-aware control (edits, combos, lookup combos, memos, check boxes) in the order
    // the window holds them.
    for (auto* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<TZoDataControl*>(w); c && c->Edits(ds, field))
            return FocusControl(w);
    for (auto* g : findChildren<TZoDBGrid*>()) {
        // The grid must show this very dataset and have a column for the field; with no match in
        // any control or grid the focus stays where it is.
        if (g->DataSet() != &ds || g->ColumnOfField(field) < 0) continue;
        FocusControl(g);  // its page in front
        g->SetSelectedField(field);
        // Replaces the bare grid name FocusControl stored: field Qty in grdMain is remembered as
        // grdMain.Qty.
        focused_ = g->objectName() + QLatin1Char('.') + name;
        return;
    }
}

void TAncestorForm::ShowException(const std::exception& e) {
    QString caption = Caption();
    if (auto* u = dynamic_cast<const TUserException*>(&e); u && !u->Caption().empty())
        caption = Q(u->Caption());
    UiSeam().ShowError(this, caption, UserMessage(e));
}

// Only std::exception and its descendants are turned into a message; anything else thrown passes
// through to the caller.
bool TAncestorForm::Dispatch(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}

void TAncestorForm::PostMessage(int msg, long long wParam, long long lParam) {
    // postEvent takes ownership and deletes the event after delivery, so it must come from the
    // heap. Qt drops events still queued when the form is destroyed.
    QCoreApplication::postEvent(this, new TZoMessageEvent(msg, wParam, lParam));
}

void TAncestorForm::OnMessage(int, long long, long long) {}

bool TAncestorForm::event(QEvent* e) {
    if (e->type() == TZoMessageEvent::EventType()) {
        auto* m = static_cast<TZoMessageEvent*>(e);
        // Run through Dispatch because an exception must not escape into Qt's event loop; the
        // event counts as handled even when the hook failed.
        Dispatch([&] { OnMessage(m->Msg, m->WParam, m->LParam); });
        return true;
    }
    return QDialog::event(e);
}

void TAncestorForm::showEvent(QShowEvent* e) {
    // Everything that can own an Alt letter exists by now (controls a subclass added too).
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QTabBar*>(w) || qobject_cast<QGroupBox*>(w))
            w->installEventFilter(this);
    QDialog::showEvent(e);
}

QAbstractButton* TAncestorForm::MnemonicCommand(const QKeySequence& key) const {
    QAbstractButton* found = nullptr;
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons are abstract buttons too, but they do not count as
        // commands.
        if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) continue;
        // isVisibleTo leaves out buttons on a page that is not in front. Disabled buttons still
        // match, which lets eventFilter swallow their letter.
        if (!b->isVisibleTo(this) || QKeySequence::mnemonic(b->text()) != key) continue;
        if (found) return nullptr;  // two commands of one letter: Qt's own cycling
        found = b;
    }
    return found;
}

bool TAncestorForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Shortcut) {
        auto* se = static_cast<QShortcutEvent*>(e);
        QAbstractButton* command = MnemonicCommand(se->key());
        // The command's own unambiguous letter clicks it the usual way.
        if (command && (se->isAmbiguous() || watched != command)) {
            // The event is consumed even when the command is disabled; otherwise Qt would move the
            // focus to a label or page with the same letter.
            if (command->isEnabled()) command->animateClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace zo
