// Initialize: binds the host's session to the module and couples the module's application
// object to the host's. Loading the library does nothing else of the module's own.
#include "module/exports.h"

#include "host/forms/help_viewer.h"
#include "host/forms/module_app.h"
#include "host/session/cshare.h"
#include "host/session/sysinfo.h"
#include "resources/help_texts.h"

#include <QCoreApplication>

extern "C" PB_EXPORT void Initialize(zo::TSysInfo* Session) {
    zo::SysInfoObj = Session;
    if (!Session) return;  // nothing bound: every export refuses
    // The application object is a Qt one; a host without a Qt application (a command-line
    // caller of the data services) has none to couple, and opens no windows.
    void* moduleApp =
        QCoreApplication::instance() ? &zo::TZoModuleApplication::Instance() : nullptr;
    zo::Cshare::SynchronizeApp(Session->HostApplication, moduleApp);
    zo::SetHelpSource(&prodbase::resources::HelpText);
}
