/*
 * Turns the module's window list into a menu and runs the chosen export through CallExport, which
 * shows exceptions as message boxes. The list is read once, in the constructor, so the module must
 * be loaded by then. The second menu is refilled from the module application's windows each time
 * it is about to show.
 */
#include "app/zo-host/main_window.h"

#include "app/zo-host/module_loader.h"
#include "host/forms/module_app.h"
#include "host/session/sysinfo.h"
#include "resources/strings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

namespace zo::host {

MainWindow::MainWindow(ModuleLoader& module, const QString& status, QWidget* parent)
    : QMainWindow(parent), module_(module) {
    setWindowTitle(QStringLiteral("商品基础资料"));
    auto* menu = menuBar()->addMenu(QStringLiteral("基础资料(&B)"));
    // Disabled entries say why in their tooltip.
    menu->setToolTipsVisible(true);
    // Every entry gets a key: 1-9, then the letters the menu does not use itself.
    QString keys = QStringLiteral("123456789ACDEFGHIJKLMNOPQRSTUVYZ");
    int next = 0;
    for (auto& w : module_.Windows()) {
        QString text = QString::fromStdString(w.caption);
        // The tenth entry gets "(&A)"; B, W and X are left out because the two menu titles and the
        // quit entry use them. Entries beyond the end of the string get no key.
        if (next < keys.size()) text += QStringLiteral("(&%1)").arg(keys[next++]);
        QAction* act = menu->addAction(text);
        act->setObjectName(QStringLiteral("mnu") + QString::fromUtf8(w.exportName));
        act->setEnabled(w.available);
        if (!w.available)
            act->setToolTip(QString::fromUtf8(prodbase::resources::kNotAvailableText));
        // The lambda takes copies, since w refers to an element of the loader's list and the click
        // comes long after this loop.
        prodbase::WindowFn fn = w.fn;
        QString caption = QString::fromStdString(w.caption);
        connect(act, &QAction::triggered, this,
                [this, fn, caption] { CallExport(this, caption, fn); });
    }
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("退出(&X)"));
    quit->setShortcut(QKeySequence::Quit);
    // Closing the windows, unlike quitting outright, lets each one handle its close event and
    // refuse.
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    // The module's open windows, to bring one back to the front.
    QMenu* windows = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    windows->setObjectName("mnuWindows");
    windows->setToolTipsVisible(true);
    connect(windows, &QMenu::aboutToShow, this, [windows] { FillWindowMenu(*windows); });
    FillWindowMenu(*windows);

    auto* label = new QLabel(QStringLiteral("请从“基础资料”菜单打开维护窗口。"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    // A label of its own: a temporary message would give way to every menu entry's status tip.
    auto* who = new QLabel(status, this);
    who->setObjectName("lblSession");
    statusBar()->addWidget(who, 1);
    resize(640, 360);
}

// Clearing deletes the old actions, which the menu owns. Hidden windows are skipped before
// counting, so the numbers have no gaps: the third visible window gets "&3", the tenth only its
// title.
void MainWindow::FillWindowMenu(QMenu& menu) {
    menu.clear();
    int n = 0;
    for (QWidget* w : zo::TZoModuleApplication::Instance().Windows()) {
        if (!w->isVisible()) continue;
        ++n;
        QString text = w->windowTitle();
        if (n <= 9) text = QStringLiteral("&%1 %2").arg(n).arg(text);
        QAction* act = menu.addAction(text);
        // The window may be destroyed while its entry still exists; the guarded pointer then reads
        // null.
        QPointer<QWidget> target(w);
        connect(act, &QAction::triggered, w, [target] {
            if (!target) return;
            // Raising alone would not restore a minimized window.
            if (target->isMinimized()) target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
    if (n == 0) {
        QAction* none = menu.addAction(QStringLiteral("（没有打开的窗口）"));
        none->setEnabled(false);
        none->setToolTip(QStringLiteral("从“基础资料”菜单打开维护窗口"));
    }
}

// Returns true only if fn came back without throwing; otherwise false, once the message box is
// dismissed. The TUserException handler stands first so that such an error gets a warning under
// its own caption, or under `what` if that is empty, and not the critical box.
bool MainWindow::CallExport(QWidget* parent, const QString& what, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const zo::TUserException& e) {
        QString caption = e.Caption().empty() ? what : QString::fromStdString(e.Caption());
        QMessageBox::warning(parent, caption, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, what, QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace zo::host
