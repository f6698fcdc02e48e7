// --open and --screenshot: opens one export at start and, when asked, writes a PNG of the
// window it opened (or of the list's query dialog, or of the main window when nothing is
// opened) once it has painted and the event loop has nothing left to do (posted loads ran),
// then ends the program. --print-pdf writes what the window's 打印 prints into a PDF file instead.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QWidget;

namespace zo::host {

class ModuleLoader;

struct OpenRequest {
    QString exportName;      // "" -> nothing to open
    QString screenshotFile;  // "" -> keep running
    QString pdfFile;         // --print-pdf: the window's report instead
    bool query = false;      // open the list's query dialog too
    int id = 0;              // the record of ShowProdMtt
    int timeoutMs = 20000;   // a window that never settles fails
};

// Calls `ready` once `target()` names a window that has painted and the event loop is about to
// wait for events: the window's own posted work is done by then, however long it took.
class WhenPaintedAndIdle : public QObject {
    Q_OBJECT
public:
    WhenPaintedAndIdle(std::function<QWidget*()> target, std::function<void(QWidget*)> ready,
                       QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Idle();

    std::function<QWidget*()> target_;
    std::function<void(QWidget*)> ready_;
    QPointer<QWidget> watched_;
    bool painted_ = false;
    bool fired_ = false;
};

class StartupOpener : public QObject {
    Q_OBJECT
public:
    StartupOpener(ModuleLoader& module, OpenRequest request, QWidget* mainWindow);
    // Queues the work on the event loop; the program's exit code says how it went.
    void Start();

private:
    void Open();
    void Arm();
    void Settled(QWidget* target);
    void Capture(QWidget* target);
    QWidget* Target() const;
    QPixmap WithMenuOpen(const QPixmap& window) const;
    void Finish(int code);

    ModuleLoader& module_;
    OpenRequest request_;
    QWidget* main_;
    QSet<QWidget*> before_;
    QElapsedTimer started_;
    bool queryOpened_ = false;
    bool done_ = false;
};

}  // namespace zo::host
