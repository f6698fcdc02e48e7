// TFuncForm: privileges, the standard toolbar, closing with pending changes.
#include "host/forms/func_form.h"

#include "host/forms/db_grid.h"
#include "host/forms/form_internal.h"
#include "host/forms/form_util.h"
#include "host/forms/grid_actions.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/forms/window_geometry.h"
#include "host/session/sysinfo.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zo {

using namespace form_detail;

// Gives a window its rights, its standard toolbar, its status line and its way of closing.
// BuildStandardParts turns the StandardItems table into actions and buttons, and the button and
// action names in that table are the keys by which the other methods find, hide, enable or measure
// them. The toolbar must therefore be built before items are hidden or the window is fitted to its
// bars. Closing runs through reject(), which asks CanClose about pending changes and then stores
// grid layouts and window geometry; the first show event reads the geometry back.
TFuncForm::TFuncForm(QObject* owner) : TAncestorForm(owner) { atlAtions = actions_; }

// Starting rights: viewing and browsing are on, while inserting, deleting and modifying stay off
// until something grants them.
void TFuncForm::GetPrivileges() {
    CanView = true;
    CanInsert = false;
    CanDelete = false;
    CanModify = false;
    CanBrowse = true;
}

// Returns true only if the callback ran to its end and reported success. When Dispatch itself
// returns false, this method adds no message; when the callback returns false, its error text is
// shown, or kMsgSaveFailed if it left that text empty.
bool TFuncForm::RunSaveData(const std::function<bool(std::string&)>& saveData) {
    std::string error;
    bool ok = false;
    if (!Dispatch([&] { ok = saveData(error); })) return false;
    if (!ok) UiSeam().ShowError(this, Caption(), Q(error.empty() ? kMsgSaveFailed : error));
    return ok;
}

const std::vector<TFuncForm::StandardItem>& TFuncForm::StandardItems() {
    // The fixed order of the standard toolbar. With two toolbar rows, btnFirst and everything
    // after it go on the second row.
    static const std::vector<StandardItem> items = {
        {"btnFilter", "actFilter", "查询(&Q)", "Ctrl+F", "edit-find"},
        {"btnRefresh", "actRefresh", "刷新(&R)", "F5", "view-refresh"},
        {"btnSep1", nullptr, nullptr, nullptr, nullptr},
        {"btnInsert", "actInsert", "新增(&A)", "Ctrl+N", "document-new"},
        {"btnDetail", "actDetail", "明细(&D)", "Ctrl+D", "document-properties"},
        {"btnSave", "actSave", "保存(&S)", "Ctrl+S", "document-save"},
        {"btnCancel", "actCancel", "撤消(&U)", "", "edit-undo"},
        {"btnSep2", nullptr, nullptr, nullptr, nullptr},
        {"btnSelect", "actSelect", "选择(&O)", "Ctrl+Return", "go-jump"},
        {"btnFunctions", "actFunctions", "功能(&F)", "", "applications-system"},
        {"btnHistory", "actHistory", "历史记录(&H)", "Ctrl+H", "document-open-recent"},
        {"btnDeleted", "actDeleted", "已删除记录", "", "user-trash"},
        {"btnSep3", nullptr, nullptr, nullptr, nullptr},
        {"btnFirst", "actFirst", "首条", "Ctrl+Home", "go-first"},
        {"btnPrior", "actPrior", "上一条", "Ctrl+PgUp", "go-previous"},
        {"btnNext", "actNext", "下一条", "Ctrl+PgDown", "go-next"},
        {"btnLast", "actLast", "末条", "Ctrl+End", "go-last"},
        {"btnSep4", nullptr, nullptr, nullptr, nullptr},
        {"btnPrint", "actPrint", "打印(&P)", "Ctrl+P", "document-print"},
        {"btnDelete", "actDelete", "删除(&X)", "Ctrl+Del", "edit-delete"},
        {"btnSep5", nullptr, nullptr, nullptr, nullptr},
        {"btnClose", "actClose", "关闭(&C)", "", "system-log-out"},
    };
    return items;
}

void TFuncForm::BuildStandardParts() {
    TZoModuleApplication::ApplyLook();
    tlbStandard = new QToolBar(this);
    tlbStandard->setObjectName("tlbStandard");
    tlbStandard->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tlbStandard->setIconSize(QSize(16, 16));
    tlbStandard->setMovable(false);
    topArea_->addWidget(tlbStandard);
    QToolBar* bar = tlbStandard;
    for (const auto& item : StandardItems()) {
        if (def_.ToolbarRows == 2 && std::string(item.Button) == "btnFirst") {
            tlbSecond = new QToolBar(this);
            tlbSecond->setObjectName("tlbSecond");
            tlbSecond->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            tlbSecond->setIconSize(QSize(16, 16));
            tlbSecond->setMovable(false);
            topArea_->addWidget(tlbSecond);
            bar = tlbSecond;
        }
        if (!item.Action) {
            QAction* sep = bar->addSeparator();
            sep->setObjectName(item.Button);
            toolButtons_[item.Button] = nullptr;
            sep->setProperty("zoButton", true);
            continue;
        }
        QAction* act = actions_->Add(item.Action, QString::fromUtf8(item.Caption),
                                     QKeySequence(QString::fromUtf8(item.Shortcut)));
        // An icon text of its own keeps the "&": the button then answers Alt+letter, as the
        // caption it shows promises.
        act->setIconText(act->text());
        if (item.Icon) act->setIcon(QIcon::fromTheme(QString::fromUtf8(item.Icon)));
        SetActionState(item.Action, act->isEnabled());
        auto* button = new QToolButton(bar);
        button->setObjectName(item.Button);
        // A widget of the toolbar's own does not follow its style: set it here.
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(bar->iconSize());
        button->setAutoRaise(true);
        // Reached by its keys and the mouse, never by Tab: Tab out of a grid's last cell
        // landed on 新增, and the Space that commits pinyin pressed it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setDefaultAction(act);
        QAction* holder = bar->addWidget(button);
        holder->setObjectName(QString::fromUtf8(item.Button) + "Holder");
        toolButtons_[item.Button] = button;
    }
    if (QAction* f = actions_->Find("actFunctions")) {
        auto* menu = new QMenu(this);
        menu->setObjectName("mnuFunctions");
        f->setMenu(menu);
        if (auto* b = qobject_cast<QToolButton*>(toolButtons_["btnFunctions"]))
            b->setPopupMode(QToolButton::InstantPopup);
        menus_["mnuFunctions"] = menu;
    }
    OnAction("actClose", [this] { reject(); });
    OnAction("actHistory", [this] { OpenHistory(); });
    OnAction("actDeleted", [this] { OpenDeleted(); });
    // Shown once the window's privileges name its entity (ShowHistoryItems).
    SetItemVisible("actHistory", false);
    SetItemVisible("actDeleted", false);
    status_->setVisible(true);
}

QWidget* TFuncForm::FindToolButton(const std::string& name) const {
    auto it = toolButtons_.find(name);
    return it == toolButtons_.end() ? nullptr : it->second;
}

// Takes a button, separator or action name. "actSave" hides the action, then calls this method
// again with "btnSave", which matches the entry "btnSaveHolder"; the recursion ends there because
// no table action bears a button name. Given "btnSave" directly, only the toolbar entry changes.
void TFuncForm::SetItemVisible(const std::string& name, bool visible) {
    // Buttons and separators are toolbar entries; an action hides its button too and, being
    // invisible, no longer answers its shortcut.
    for (QToolBar* bar : {tlbStandard, tlbSecond}) {
        if (!bar) continue;
        for (QAction* a : bar->actions())
            if (a->objectName() == Q(name) || a->objectName() == Q(name) + "Holder")
                a->setVisible(visible);
    }
    if (QAction* act = actions_->Find(name)) {
        act->setVisible(visible);
        for (const auto& item : StandardItems())
            if (item.Action && name == item.Action) SetItemVisible(item.Button, visible);
    }
}

void TFuncForm::ApplyHidden() {
    // Hiding comes first, since which separators are needed depends on the buttons left visible.
    for (const auto& name : def_.Hidden) SetItemVisible(name, false);
    TidySeparators();
}

// Shows a separator only between two visible buttons of the same bar. If everything from btnInsert
// to btnCancel is hidden, btnSep1 waits after btnRefresh, btnSep2 stays hidden because one is
// already waiting, and btnSelect brings btnSep1 back. Leading and trailing separators stay hidden,
// as do those the definition hides.
void TFuncForm::TidySeparators() {
    for (QToolBar* bar : {tlbStandard, tlbSecond}) {
        if (!bar) continue;
        const QList<QAction*> items = bar->actions();
        bool buttonBefore = false;
        QAction* pending = nullptr;  // a separator waiting for a button after it
        for (QAction* a : items) {
            if (a->isSeparator()) {
                a->setVisible(false);
                if (buttonBefore && !def_.IsHidden(S(a->objectName())) && !pending) pending = a;
                continue;
            }
            // This is the action's own flag, not whether it is on screen, so the result is right
            // before the window shows.
            if (!a->isVisible()) continue;
            if (pending) pending->setVisible(true);
            pending = nullptr;
            buttonBefore = true;
        }
    }
}

void TFuncForm::UpdateStatusLine() {
    const int rows = StatusRowCount();
    const int current = StatusCurrentRow();
    // Row numbers count from 1; zero or less means no current row, and only the total is given.
    // Row 3 of 20 reads "第 3 条，共 20 条".
    QString t = current > 0 ? QStringLiteral("第 %1 条，共 %2 条").arg(current).arg(rows)
                            : QStringLiteral("共 %1 条记录").arg(rows);
    if (const int pending = StatusPendingCount(); pending > 0)
        t += QStringLiteral("    未保存的修改：%1 处").arg(pending);
    if (StatusFiltered()) t += QStringLiteral("    已按条件筛选");
    if (StatusReadOnly()) t += QStringLiteral("    只读");
    // A find narrows what a grid shows: the line says so.
    for (auto* g : findChildren<TZoDBGrid*>())
        if (const QString note = g->Actions()->FindNote(); !note.isEmpty())
            t += QStringLiteral("    ") + note;
    status_->showMessage(t);
}

// An unknown name is ignored. The reason in whyNot reaches the tooltip only while the action is
// disabled.
void TFuncForm::SetActionState(const char* name, bool enabled, const QString& whyNot) {
    QAction* a = actions_->Find(name);
    if (!a) return;
    a->setEnabled(enabled);
    a->setToolTip(TZoActionList::Tip(*a, enabled ? QString() : whyNot));
}

// Widens the window to its widest toolbar and never narrows it: bars needing 640 and 410 turn a
// width of 500 into 640, but leave 800 alone.
void TFuncForm::FitToolbars() {
    int need = 0;
    for (QToolBar* bar : {tlbStandard, tlbSecond}) {
        // isVisibleTo also holds for a bar whose window has not been shown yet, where isVisible
        // would be false.
        if (!bar || !bar->isVisibleTo(this)) continue;
        int w = bar->contentsMargins().left() + bar->contentsMargins().right() + 8;
        for (QAction* a : bar->actions()) {
            if (!a->isVisible()) continue;
            if (QWidget* b = bar->widgetForAction(a))
                w += b->sizeHint().width() + bar->layout()->spacing();
            else if (a->isSeparator()) w += 8;
        }
        need = std::max(need, w);
    }
    // A window without a size of its own would take its layout's size when shown, which can be
    // narrower: take that size now and widen it. Buttons in the overflow menu answer no Alt key.
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    if (need > width()) resize(need, height());
}

bool TFuncForm::CanClose() {
    // What is typed in an open cell counts: a new row is untouched until it is handed over.
    for (auto* g : findChildren<TZoDBGrid*>())
        if (!g->CommitEditor()) return false;  // a refused value stays to be corrected
    if (!HasPendingChanges()) return true;
    switch (UiSeam().AskYesNoCancel(this, Caption(), QString::fromUtf8(kMsgSaveChanges))) {
    case QMessageBox::Yes: return DoSave();
    case QMessageBox::No: Dispatch([this] { DoCancel(); }); return true;
    default: return false;
    }
}

void TFuncForm::reject() {
    // Starts as false, so the window stays open if Dispatch ends before CanClose has answered.
    bool ok = false;
    Dispatch([&] { ok = CanClose(); });
    if (!ok) return;
    for (auto* g : findChildren<TZoDBGrid*>()) g->SaveLayout(LayoutStore());
    SaveWindowGeometry(*this, LayoutStore());
    QDialog::reject();
}

// Stores the same layout as reject(), but does not call CanClose.
void TFuncForm::accept() {
    for (auto* g : findChildren<TZoDBGrid*>()) g->SaveLayout(LayoutStore());
    SaveWindowGeometry(*this, LayoutStore());
    QDialog::accept();
}

void TFuncForm::showEvent(QShowEvent* e) {
    // The size and place the person left the window in, once, when it first shows.
    if (!geometryRestored_) {
        geometryRestored_ = true;
        // A stored width may be too small for the present buttons, so the toolbars are fitted
        // again after a restore.
        if (RestoreWindowGeometry(*this, LayoutStore())) FitToolbars();
    }
    TAncestorForm::showEvent(e);
}

// QDialog answers a close event by calling reject(), so the title bar's close button also asks
// about pending changes.
void TFuncForm::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

void TFuncForm::keyPressEvent(QKeyEvent* e) {
    // QDialog would treat Escape as reject(). Accepting the event here stops it from travelling on
    // to a parent widget.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !CloseOnEscape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace zo
