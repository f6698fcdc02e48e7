// The module application object: owns every window the module's exports create, holds the UI
// seam, and is tied to the host's application (Initialize -> Cshare.SynchronizeApp).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QTranslator;
class QWidget;

namespace zo {

class TUiSeam;

class TZoModuleApplication : public QObject {
    Q_OBJECT
public:
    // The one instance; created on first use (needs a QApplication). Its owned windows are
    // deleted before the QApplication goes away.
    static TZoModuleApplication& Instance();

    // The seam every window uses. SetSeam(nullptr) restores the real one; not owned.
    TUiSeam& Seam();
    void SetSeam(TUiSeam* seam);

    // Couples to the host's application object: remembers it and installs Qt's own Chinese
    // translation (qtbase_zh_CN) once, so standard buttons and dialogs read 确定/取消.
    void Synchronize(void* hostApplication);
    void* HostApplication() const { return host_; }
    bool TranslationLoaded() const { return translator_ != nullptr; }

    // The look every window shares, set once on the running QApplication (also by hosts that
    // are not zo-host, through Synchronize): one font for Chinese and Latin text alike, a CJK
    // UI family first, and an icon theme for the toolbar icons (the system's when it has
    // them, else the one the project installs).
    static void ApplyLook();
    static const char* IconThemeName() { return "Tango"; }

    // Ownership of top-level windows: an adopted window lives at the latest as long as this
    // object; deleting it earlier is fine (it leaves the list).
    void Adopt(QWidget* window);
    QList<QWidget*> Windows() const;
    void DeleteWindows();

private:
    TZoModuleApplication();
    ~TZoModuleApplication() override;
    static void Shutdown();

    TUiSeam* seam_ = nullptr;
    void* host_ = nullptr;
    QTranslator* translator_ = nullptr;
    QList<QPointer<QWidget>> windows_;
};

// Shorthand for TZoModuleApplication::Instance().Seam().
TUiSeam& UiSeam();

}  // namespace zo
