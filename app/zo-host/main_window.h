// The host's main window: one menu entry per maintenance window of the module. Windows the
// module does not provide yet are listed, disabled.
#pragma once

#include <QMainWindow>

class QMenu;

#include <functional>

namespace zo::host {

class ModuleLoader;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ModuleLoader& module, const QString& status, QWidget* parent = nullptr);

    // Calls an export, showing a TUserException (or any other error) as a message box: the
    // module lets them pass to its caller, the host.
    static bool CallExport(QWidget* parent, const QString& what, const std::function<void()>& fn);
    // The module's visible windows, each bringing its window to the front.
    static void FillWindowMenu(QMenu& menu);

private:
    ModuleLoader& module_;
};

}  // namespace zo::host
