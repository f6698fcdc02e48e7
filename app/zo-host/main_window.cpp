#include "app/zo-host/main_window.h"

#include "app/zo-host/module_loader.h"
#include "host/session/sysinfo.h"
#include "resources/strings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

namespace zo::host {

MainWindow::MainWindow(ModuleLoader& module, const QString& status, QWidget* parent)
    : QMainWindow(parent), module_(module) {
    setWindowTitle(QStringLiteral("商品基础资料"));
    auto* menu = menuBar()->addMenu(QStringLiteral("基础资料(&B)"));
    for (auto& w : module_.Windows()) {
        QAction* act = menu->addAction(QString::fromStdString(w.caption));
        act->setObjectName(QStringLiteral("mnu") + QString::fromUtf8(w.exportName));
        act->setEnabled(w.available);
        if (!w.available) act->setToolTip(QString::fromUtf8(prodbase::resources::kNotAvailableText));
        prodbase::WindowFn fn = w.fn;
        QString caption = QString::fromStdString(w.caption);
        connect(act, &QAction::triggered, this, [this, fn, caption] {
            CallExport(this, caption, fn);
        });
    }
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("退出(&X)"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    auto* label = new QLabel(QStringLiteral("请从“基础资料”菜单打开维护窗口。"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    statusBar()->showMessage(status);
    resize(640, 360);
}

bool MainWindow::CallExport(QWidget* parent, const QString& what,
                            const std::function<void()>& fn) {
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
