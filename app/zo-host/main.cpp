// zo-host: the host application. Opens the database through the bean server, logs in, loads
// libprodbase.so with dlopen, binds the session with Initialize and offers the module's
// maintenance windows from a menu.
//
//   zo-host --db PATH [--login LOGIN --password-file FILE] [--open EXPORT]
//           [--screenshot FILE [--query]] [--module PATH] [--settings INI]
#include "app/zo-host/login_dialog.h"
#include "app/zo-host/main_window.h"
#include "app/zo-host/module_loader.h"
#include "app/zo-host/screenshot.h"
#include "host/forms/module_app.h"
#include "host/session/settings_stores.h"
#include "host/session/sysinfo.h"
#include "server/bean_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The first line of the file, without its line end. Passwords come only from files, so they
// never show in a process list.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        std::fprintf(stderr, "zo-host: warning: %s can be read by other users (chmod 600 it)\n",
                     path.c_str());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "无法读取密码文件：" + path;
        return false;
    }
    std::getline(in, password);
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
        password.pop_back();
    return true;
}

// A host runs for hours and loads lists of up to a million rows again and again. Large blocks
// come from the heap and freed memory stays with the process, so a reload reuses pages it
// already has instead of asking the kernel for fresh ones, whoever allocated them (packet text,
// unpacked copies, dataset cells, the parser's document). The price: the heap keeps the size of
// the largest list loaded, up to the trim threshold.
void KeepFreedMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
}

int Fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "zo-host: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    KeepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zo-host"));
    QApplication::setOrganizationName(QStringLiteral("prodbase"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("prodbase host application"));
    cli.addHelpOption();
    QCommandLineOption optDb("db", "Database file.", "PATH");
    QCommandLineOption optLogin("login", "Log in as LOGIN without the dialog.", "LOGIN");
    QCommandLineOption optPassword("password-file", "File holding the password.", "FILE");
    QCommandLineOption optOpen("open", "Window export to open at start.", "EXPORT");
    QCommandLineOption optShot("screenshot", "Write a PNG of the opened window (without --open: "
                                             "of the main window, or of the login dialog "
                                             "without --login), then exit.",
                               "FILE");
    QCommandLineOption optQuery("query", "With --screenshot: capture the list's query dialog.");
    QCommandLineOption optModule("module", "The module library (default: ../lib next to "
                                           "the program).", "PATH");
    QCommandLineOption optSettings("settings", "The local settings file (INI).", "PATH");
    for (auto* o : {&optDb, &optLogin, &optPassword, &optOpen, &optShot, &optQuery, &optModule,
                    &optSettings})
        cli.addOption(*o);
    cli.process(app);

    if (!cli.isSet(optDb)) return Fail("--db PATH is required", 2);
    if (cli.isSet(optLogin) != cli.isSet(optPassword))
        return Fail("--login and --password-file go together", 2);
    if (cli.isSet(optQuery) && !cli.isSet(optOpen)) return Fail("--query needs --open", 2);
    const std::string dbPath = cli.value(optDb).toStdString();

    std::unique_ptr<zo::server::BeanServer> server;
    try {
        server = zo::server::BeanServer::Open(dbPath);
    } catch (const std::exception& e) {
        return Fail(std::string("cannot open the database: ") + e.what());
    }

    zo::TSysInfo session;
    session.SetBeanFactory(server.get());
    // The beans run in this process: nothing to compress or make text-safe, and lists come as
    // binary packets, nothing to escape or parse.
    session.SetPackOptions(zo::poBinary);
    session.HostApplication = &app;

    if (cli.isSet(optLogin)) {
        std::string password, error;
        if (!ReadPasswordFile(cli.value(optPassword).toStdString(), password, error))
            return Fail(error);
        bool ok = session.Login(cli.value(optLogin).toStdString(), password, error);
        std::fill(password.begin(), password.end(), '\0');
        if (!ok) return Fail(error);
    } else {
        zo::host::LoginDialog login(session);
        if (cli.isSet(optShot) && !cli.isSet(optOpen)) {
            // Nobody to log in: the picture is of the login dialog itself.
            new zo::host::WhenPaintedAndIdle([&] { return static_cast<QWidget*>(&login); },
                                             [&](QWidget*) {
                                                 bool saved = login.grab().save(cli.value(optShot), "PNG");
                                                 login.done(saved ? 100 : 101);
                                             },
                                             &login);
            return login.exec() == 100 ? 0 : 1;
        }
        if (login.exec() != QDialog::Accepted) return 0;
    }

    QString ini = cli.value(optSettings);
    if (ini.isEmpty()) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(dir);
        ini = dir + QStringLiteral("/zo-host.ini");
    }
    session.SetSettingsStores(std::make_unique<zo::TZoIniSettingsStore>(ini.toStdString()),
                              std::make_unique<zo::TZoServerSettingsStore>(session));

    zo::host::ModuleLoader module;
    std::string error;
    std::string modulePath = cli.isSet(optModule) ? cli.value(optModule).toStdString()
                                                  : zo::host::ModuleLoader::DefaultPath();
    if (!module.Load(modulePath, error)) return Fail(error);
    module.Initialize(&session);

    QString status = QStringLiteral("数据库：%1").arg(QFileInfo(QString::fromStdString(dbPath)).fileName());
    zo::host::MainWindow window(module, status);
    zo::host::OpenRequest request{cli.value(optOpen), cli.value(optShot), cli.isSet(optQuery)};
    // Capturing an export's window leaves the main window out of the way.
    if (request.screenshotFile.isEmpty() || request.exportName.isEmpty()) window.show();
    auto* opener = new zo::host::StartupOpener(module, request, &window);
    opener->Start();

    int code = app.exec();
    // The module's windows may still write their grid layouts through the session: they go
    // before it does.
    zo::TZoModuleApplication::Instance().DeleteWindows();
    session.Logout();
    return code;
}
