// --open and --screenshot: opens one export at start and, when asked, writes a PNG of the
// window it opened (or of the list's query dialog, or of the main window when nothing is
// opened) once its rows are in, then ends the program. --print-pdf writes what the window's
// 打印 prints into a PDF file instead.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

class QWidget;

namespace zo::host {

class ModuleLoader;

struct OpenRequest {
    QString exportName;                              // "" -> nothing to open
    QString screenshotFile;                          // "" -> keep running
    QString pdfFile;                                 // --print-pdf: the window's report instead
    bool query = false;                              // open the list's query dialog too
    int settleMs = 400;                              // time given to posted loads and painting
    int id = 0;                                      // the record of ShowProdMtt
};

class StartupOpener : public QObject {
    Q_OBJECT
public:
    StartupOpener(ModuleLoader& module, OpenRequest request, QWidget* mainWindow);
    // Queues the work on the event loop; the program's exit code says how it went.
    void Start();

private:
    void Open();
    void Capture();
    QWidget* Target() const;
    QPixmap WithMenuOpen(const QPixmap& window) const;
    void Finish(int code);

    ModuleLoader& module_;
    OpenRequest request_;
    QWidget* main_;
    QSet<QWidget*> before_;
    bool done_ = false;
};

}  // namespace zo::host
