#include "app/zo-host/screenshot.h"

#include "app/zo-host/main_window.h"
#include "app/zo-host/module_loader.h"
#include "host/data/dataset.h"
#include "host/forms/forms.h"
#include "host/forms/print_report.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace zo::host {

WhenPaintedAndIdle::WhenPaintedAndIdle(std::function<QWidget*()> target,
                                       std::function<void(QWidget*)> ready, QObject* parent)
    : QObject(parent), target_(std::move(target)), ready_(std::move(ready)) {
    // Paint events of every widget pass here: a window has painted when any of its widgets did.
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &WhenPaintedAndIdle::Idle);
}

bool WhenPaintedAndIdle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == watched_)
        painted_ = true;
    return false;
}

void WhenPaintedAndIdle::Idle() {
    if (fired_) return;
    QWidget* t = target_();
    if (t != watched_) {
        // A new window to wait for (a modal dialog over its list, say): its paint counts.
        watched_ = t;
        painted_ = false;
        if (t) t->update();
        return;
    }
    if (!t || !painted_) return;
    fired_ = true;
    // Out of the dispatcher's own call: the callback may paint, open a modal loop or quit.
    QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(t)] {
        fired_ = false;
        watched_ = nullptr;
        painted_ = false;
        if (w) ready_(w);
    });
}

StartupOpener::StartupOpener(ModuleLoader& module, OpenRequest request, QWidget* mainWindow)
    : QObject(mainWindow), module_(module), request_(std::move(request)), main_(mainWindow) {}

void StartupOpener::Start() {
    if (request_.exportName.isEmpty()) {
        // Only a picture of the main window itself was asked for.
        if (!request_.screenshotFile.isEmpty()) Arm();
        return;
    }
    QTimer::singleShot(0, this, &StartupOpener::Open);
}

// Watches for the window to capture; a window that never settles ends the program with an error.
void StartupOpener::Arm() {
    started_.start();
    new WhenPaintedAndIdle([this] { return Target(); }, [this](QWidget* w) { Settled(w); }, this);
    QTimer::singleShot(request_.timeoutMs, this, [this] {
        if (done_) return;
        std::fprintf(stderr, "zo-host: 窗口在 %d 毫秒内没有显示完成\n", request_.timeoutMs);
        Finish(1);
    });
}

void StartupOpener::Settled(QWidget* target) {
    if (done_) return;
    if (request_.query && !queryOpened_) {
        // The list's query action opens its dialog modally; the watcher then waits for it.
        if (auto* list = qobject_cast<zo::TBrowseForm*>(target)) {
            queryOpened_ = true;
            list->RunQuery();
            return;
        }
    }
    Capture(target);
}

void StartupOpener::Open() {
    const std::string name = request_.exportName.toStdString();
    for (QWidget* w : QApplication::topLevelWidgets()) before_.insert(w);
    const bool capture = !request_.screenshotFile.isEmpty() || !request_.pdfFile.isEmpty();
    // Modal exports run their window inside the call: the watcher is armed before it.
    if (capture) Arm();

    // Unattended (capturing), a failure goes to stderr instead of a message box that would
    // wait for a person and end up in the picture.
    auto call = [&](const std::function<void()>& fn) {
        if (!capture) return MainWindow::CallExport(main_, request_.exportName, fn);
        try {
            fn();
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zo-host: %s: %s\n", name.c_str(), e.what());
            return false;
        }
    };
    bool ok = false;
    if (WindowEntry* w = module_.FindWindow(name)) {
        ok = call([&] { w->fn(); });
    } else if (name == "ShowProdColorList") {
        auto fn = reinterpret_cast<prodbase::ShowListFn>(module_.Symbol("ShowProdColorList"));
        ok = call([&] { fn(nullptr, false); });
    } else if (name == "ShowProdMtt") {
        auto fn = reinterpret_cast<prodbase::ShowByIdFn>(module_.Symbol("ShowProdMtt"));
        ok = call([&] { fn(request_.id); });
    } else if (name == "SelectProdColor" || name == "SelectProdSort" ||
               name == "SelectProdSpecType") {
        auto fn = reinterpret_cast<prodbase::SelectFn>(module_.Symbol(name.c_str()));
        zo::TZoClientDataSet chosen;
        ok = call([&] { fn(false, &chosen); });
    } else {
        std::fprintf(stderr, "zo-host: --open：模块没有打开窗口的导出函数 %s\n", name.c_str());
        Finish(2);
        return;
    }
    if (!ok && capture) Finish(1);
}

QWidget* StartupOpener::Target() const {
    if (request_.exportName.isEmpty()) return main_;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    // The newest visible window the export made; query dialogs win over their lists.
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == main_ || before_.contains(w) || !w->isVisible()) continue;
        if (qobject_cast<zo::TQueryForm*>(w)) return w;
        found = w;
    }
    return found;
}

// The main window with its first menu dropped down, as a person sees it when choosing a window:
// a popup is a window of its own, so it is drawn into the picture at its place.
QPixmap StartupOpener::WithMenuOpen(const QPixmap& window) const {
    auto* mw = qobject_cast<QMainWindow*>(main_);
    if (!mw || mw->menuBar()->actions().isEmpty()) return window;
    QAction* first = mw->menuBar()->actions().first();
    QMenu* menu = first->menu();
    if (!menu) return window;
    menu->ensurePolished();
    menu->adjustSize();
    QPoint at = mw->menuBar()->mapTo(mw, mw->menuBar()->actionGeometry(first).bottomLeft());
    QPixmap out = window;
    QPainter p(&out);
    p.drawPixmap(at, menu->grab());
    return out;
}

void StartupOpener::Capture(QWidget* target) {
    if (done_) return;
    if (!request_.pdfFile.isEmpty()) {
        auto* form = qobject_cast<zo::TAncestorForm*>(target);
        if (!form) {
            std::fprintf(stderr, "zo-host: --print-pdf：打开的窗口不是可打印的窗体\n");
            Finish(1);
            return;
        }
        try {
            zo::PrintFormToPdf(*form, request_.pdfFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zo-host: %s\n", e.what());
            Finish(1);
            return;
        }
        Finish(0);
        return;
    }
    QPixmap picture = target->grab();
    if (target == main_) picture = WithMenuOpen(picture);
    if (!picture.save(request_.screenshotFile, "PNG")) {
        std::fprintf(stderr, "zo-host: 无法写入“%s”\n",
                     request_.screenshotFile.toLocal8Bit().constData());
        Finish(1);
        return;
    }
    Finish(0);
}

void StartupOpener::Finish(int code) {
    done_ = true;
    // Leaves every event loop, nested modal ones included; the modal calls then return.
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        d->done(QDialog::Rejected);
    QApplication::exit(code);
}

}  // namespace zo::host
