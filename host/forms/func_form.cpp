// TFuncForm: privileges, the standard toolbar, closing with pending changes.
#include "host/forms/func_form.h"

#include "host/forms/db_grid.h"
#include "host/forms/form_util.h"
#include "host/forms/form_internal.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zo {

using namespace form_detail;

TFuncForm::TFuncForm(QObject* owner) : TAncestorForm(owner) { atlAtions = actions_; }

void TFuncForm::GetPrivileges() {
    CanView = true;
    CanInsert = false;
    CanDelete = false;
    CanModify = false;
    CanBrowse = true;
}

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
            toolButtons_[item.Button] = nullptr;
            sep->setProperty("zoButton", true);
            continue;
        }
        QAction* act = actions_->Add(item.Action, QString::fromUtf8(item.Caption),
                                     QKeySequence(QString::fromUtf8(item.Shortcut)));
        auto* button = new QToolButton(bar);
        button->setObjectName(item.Button);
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
    status_->setVisible(true);
}

QWidget* TFuncForm::FindToolButton(const std::string& name) const {
    auto it = toolButtons_.find(name);
    return it == toolButtons_.end() ? nullptr : it->second;
}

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

void TFuncForm::TidySeparators() {
    for (QToolBar* bar : {tlbStandard, tlbSecond}) {
        if (!bar) continue;
        const QList<QAction*> items = bar->actions();
        bool buttonBefore = false;
        QAction* pending = nullptr;              // a separator waiting for a button after it
        for (QAction* a : items) {
            if (a->isSeparator()) {
                a->setVisible(false);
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

void TFuncForm::reject() {
    bool ok = false;
    Dispatch([&] { ok = CanClose(); });
    if (!ok) return;
    for (auto* g : findChildren<TZoDBGrid*>()) g->SaveLayout(LayoutStore());
    QDialog::reject();
}

void TFuncForm::accept() {
    for (auto* g : findChildren<TZoDBGrid*>()) g->SaveLayout(LayoutStore());
    QDialog::accept();
}

void TFuncForm::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

void TFuncForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !CloseOnEscape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace zo
