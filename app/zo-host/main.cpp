// zo-host: the host application. Opens the database through the bean server, logs in, loads
// libprodbase.so with dlopen, binds the session with Initialize and offers the module's
// maintenance windows from a menu. Started without --db or --server (from a menu), it asks
// where to work and who logs in (connect_dialog.h, the servers from client.conf).
//
//   zo-host [--db PATH | --server https://HOST:PORT [--ca-file FILE]]
//           [--login LOGIN --password-file FILE] [--open EXPORT]
//           [--screenshot FILE [--query] | --print-pdf FILE] [--id ID] [--module PATH]
//           [--settings INI]
#include "app/common/program_paths.h"
#include "app/common/remote_factory.h"
#include "app/common/version.h"
#include "app/zo-host/client_config.h"
#include "app/zo-host/connect_dialog.h"
#include "app/zo-host/login_dialog.h"
#include "app/zo-host/main_window.h"
#include "app/zo-host/module_loader.h"
#include "app/zo-host/screenshot.h"
#include "host/forms/module_app.h"
#include "host/forms/window_def.h"
#include "host/session/settings_stores.h"
#include "host/session/sysinfo.h"
#include "resources/window_catalogue.h"
#include "resources/window_definitions.h"
#include "server/bean_server.h"
#include "server/password_file.h"
#include "server/storage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The first line of the file, without its line end. Passwords come only from files, so they
// never show in a process list.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        std::fprintf(stderr, "zo-host: 警告：其他用户可以读取 %s（请 chmod 600）\n", path.c_str());
    try {
        password = zo::server::ReadPasswordFile(path);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// QCommandLineParser's own words (usage line, headings, its help options, its errors).
class TParserChinese : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        static const std::map<std::string, const char*> words = {
            {"Usage: %1", "用法：%1"},
            {"[options]", "[选项]"},
            {"Options:", "选项："},
            {"Arguments:", "参数："},
            {"Displays help on commandline options.", "显示命令行选项的说明。"},
            {"Displays help including Qt specific options.", "显示说明，包括 Qt 自己的选项。"},
            {"Displays version information.", "显示版本信息。"},
            {"Unknown option '%1'.", "未知的选项“%1”。"},
            {"Unknown options: %1.", "未知的选项：%1。"},
            {"Missing value after '%1'.", "“%1”后面缺少值。"},
            {"Unexpected value after '%1'.", "“%1”后面不应有值。"},
        };
        if (std::string_view(context) != "QCommandLineParser") return {};
        auto it = words.find(source);
        return it == words.end() ? QString() : QString::fromUtf8(it->second);
    }
};

// Before the main window a person started from a menu sees no terminal: every error is also a
// message box, except where nobody could answer one (offscreen, --help without a display).
int Fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "zo-host: %s\n", message.c_str());
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("商品基础资料"),
                              QString::fromStdString(message));
    return code;
}

// Whether a window can be shown at all. Without this Qt aborts in English (status 134).
bool HaveDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;  // offscreen, minimal, vnc ...: no display needed
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

// A display that is named but cannot be reached ends in a fatal message of Qt's while the
// application is made: said in Chinese, with status 1. Qt's English warnings before it are held
// back, and passed on only when the application could be made after all.
QStringList& HeldMessages() {
    static QStringList held;
    return held;
}

void NoDisplayHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        HeldMessages() << text;
        return;
    }
    std::fprintf(stderr, "zo-host: 无法连接图形显示（DISPLAY=%s），不能打开窗口。\n",
                 qgetenv("DISPLAY").constData());
    std::_Exit(1);
}

// For --help: the names --open takes, with the windows' captions.
QString OpenNames() {
    QString text = QStringLiteral("--open 可用的名称：\n");
    for (const auto& w : prodbase::resources::kWindowCatalogue) {
        const std::string caption =
            zo::ParseWindowDef(prodbase::resources::WindowDefinition(w.Definition)).Caption;
        text += QStringLiteral("  %1  %2%3\n")
                    .arg(QString::fromUtf8(w.ExportName).leftJustified(20),
                         QString::fromStdString(caption),
                         w.Built ? QString() : QStringLiteral("（尚未提供）"));
    }
    const char* others[][2] = {
        {"ShowProdColorList", "商品颜色列表（模态）"},
        {"ShowProdMtt", "一个物料工艺类别的明细（须同时给出 --id ID）"},
        {"SelectProdColor", "选择商品颜色"},
        {"SelectProdSort", "选择商品类别"},
        {"SelectProdSpecType", "选择规格类别"},
    };
    for (const auto& o : others)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromUtf8(o[0]).leftJustified(20), QString::fromUtf8(o[1]));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (zo::WantsVersion(argc, argv))
        return std::printf("%s\n", zo::VersionLine("zo-host").c_str()), 0;
    QCoreApplication::setApplicationName(QStringLiteral("zo-host"));
    QCoreApplication::setOrganizationName(QStringLiteral("prodbase"));

    // --help needs no display: it is answered before the GUI application exists.
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        help = help || a == "--help" || a == "-h" || a == "-?" || a == "--help-all";
    }
    TParserChinese parserWords;  // outlives the application that uses it
    std::unique_ptr<QCoreApplication> core;
    if (help) {
        core = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        if (!HaveDisplay()) {
            std::fprintf(stderr,
                         "zo-host: 没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 都未设置），"
                         "不能打开窗口。\n");
            return 1;
        }
        QtMessageHandler previous = qInstallMessageHandler(NoDisplayHandler);
        core = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previous);
        for (const QString& m : HeldMessages()) std::fprintf(stderr, "%s\n", qPrintable(m));
        HeldMessages().clear();
    }
    QCoreApplication::installTranslator(&parserWords);
    // The parser's own texts are translated when they are made: after the translator is in.
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("prodbase 宿主程序。不带 --db 与 --server 时，显示连接与登录对话框（服务器"
                       "取自 /etc/prodbase/client.conf 与 ~/.config/prodbase/client.conf）。\n\n") +
        OpenNames());
    cli.addHelpOption();
    QCommandLineOption optDb("db", QStringLiteral("数据库文件或 postgresql:// URI。"), "PATH");
    QCommandLineOption optServer(
        "server", QStringLiteral("在这个 zo-server 上创建 bean，代替 --db。"), "URL");
    QCommandLineOption optCa("ca-file", QStringLiteral("签发服务器证书的证书。"), "FILE");
    QCommandLineOption optLogin("login", QStringLiteral("以 LOGIN 登录，不显示登录对话框。"),
                                "LOGIN");
    QCommandLineOption optPassword("password-file", QStringLiteral("存放密码的文件。"), "FILE");
    QCommandLineOption optOpen("open", QStringLiteral("启动时打开的窗口（导出名）。"), "EXPORT");
    QCommandLineOption optShot("screenshot",
                               QStringLiteral("把打开的窗口存为 PNG 图片后退出（没有 --open 时为"
                                              "主窗口，没有 --login 时为登录对话框）。"),
                               "FILE");
    QCommandLineOption optPdf(
        "print-pdf", QStringLiteral("把打开的窗口“打印”的内容写入 PDF 文件后退出。"), "FILE");
    QCommandLineOption optQuery("query",
                                QStringLiteral("与 --screenshot 同用：截取列表的查询对话框。"));
    QCommandLineOption optId(
        "id", QStringLiteral("与 --open ShowProdMtt 同用：要显示的类别的 ID。"), "ID");
    QCommandLineOption optModule(
        "module", QStringLiteral("模块库（默认：安装在程序旁的 libprodbase.so）。"), "PATH");
    QCommandLineOption optSettings("settings", QStringLiteral("本机设置文件（INI）。"), "PATH");
    QCommandLineOption optVersion("version", QStringLiteral("显示版本后退出。"));
    for (auto* o : {&optVersion, &optDb, &optServer, &optCa, &optLogin, &optPassword, &optOpen,
                    &optShot, &optPdf, &optQuery, &optId, &optModule, &optSettings})
        cli.addOption(*o);
    if (help) {
        cli.process(*core);  // prints the usage and exits 0
        return 0;
    }
    QApplication& app = static_cast<QApplication&>(*core);
    // Qt's own dialogs before the module is in (message boxes, the file dialog) in Chinese too.
    auto* qtWords = new QTranslator(&app);
    if (qtWords->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtWords);
    zo::TZoModuleApplication::ApplyLook();  // the login dialog already has the windows' look
    // Our icon as installed beside the program (../share/icons), also from an unpacked tree.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths()
                               << QString::fromStdString(zo::ProgramShareDir() + "/icons"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("prodbase")));
    cli.process(app);

    if (cli.isSet(optDb) && cli.isSet(optServer))
        return Fail("--db 与 --server 只能给出其中一个", 2);
    const bool ask = !cli.isSet(optDb) && !cli.isSet(optServer);
    if (ask && cli.isSet(optLogin)) return Fail("--login 须与 --db 或 --server 同用", 2);
    if (cli.isSet(optLogin) != cli.isSet(optPassword))
        return Fail("--login 与 --password-file 须同时给出", 2);
    if (cli.isSet(optQuery) && !cli.isSet(optOpen)) return Fail("--query 须与 --open 同用", 2);
    if (cli.isSet(optPdf) && (!cli.isSet(optOpen) || cli.isSet(optShot) || cli.isSet(optQuery)))
        return Fail("--print-pdf 须与 --open 同用，且不能与 --screenshot、--query 同用", 2);
    const bool byId = cli.value(optOpen) == QStringLiteral("ShowProdMtt");
    if (byId != cli.isSet(optId)) return Fail("--open ShowProdMtt 与 --id ID 须同时给出", 2);
    bool idOk = true;
    const int recordId = byId ? cli.value(optId).toInt(&idOk) : 0;
    if (!idOk) return Fail("--id 须为整数", 2);
    std::string dbPath = cli.value(optDb).toStdString();
    std::string serverUrl = cli.value(optServer).toStdString();
    std::unique_ptr<zo::IBeanFactory> server;
    zo::server::BeanServer* local = nullptr;  // the beans in this process (without --server)
    zo::TSysInfo session;
    session.HostApplication = &app;
    const zo::PackOptions remotePack = session.GetPackOptions() | zo::poBinary;
    // Lists come as binary packets, nothing to escape or parse. Beans in this process get
    // nothing compressed or made text-safe; zo-server keeps the session's own options.
    auto bind = [&](zo::IBeanFactory* beans, bool inProcess) {
        session.SetBeanFactory(beans);
        session.SetPackOptions(inProcess ? zo::PackOptions(zo::poBinary) : remotePack);
    };
    QString user = cli.value(optLogin);

    if (ask) {
        const std::string userConfig = zo::host::UserClientConfigPath();
        zo::host::ClientConfig config =
            zo::host::LoadClientConfig({zo::host::kSystemClientConfig, userConfig});
        for (const auto& p : config.Problems) std::fprintf(stderr, "zo-host: %s\n", p.c_str());
        zo::host::ConnectDialog connect(session, std::move(config), userConfig, bind);
        if (cli.isSet(optShot) && !cli.isSet(optOpen)) {
            new zo::host::WhenPaintedAndIdle(
                [&] { return static_cast<QWidget*>(&connect); },
                [&](QWidget*) {
                    connect.done(connect.grab().save(cli.value(optShot), "PNG") ? 100 : 101);
                },
                &connect);
            return connect.exec() == 100 ? 0 : 1;
        }
        if (connect.exec() != QDialog::Accepted) return 0;
        server = connect.TakeBeans();
        local = connect.Local();
        serverUrl = connect.ServerUrl();
        dbPath = connect.DatabasePath();
        user = connect.Login();
    } else {
        try {
            if (!serverUrl.empty()) {
                // A launcher that names only the server takes the CA of client.conf.
                std::string ca = cli.value(optCa).toStdString();
                if (ca.empty())
                    ca = zo::host::LoadClientConfig(
                             {zo::host::kSystemClientConfig, zo::host::UserClientConfigPath()})
                             .CaFile;
                server = std::make_unique<zo::remote::RemoteBeanFactory>(serverUrl, ca);
            } else {
                auto beans = zo::server::BeanServer::Open(dbPath);
                local = beans.get();
                server = std::move(beans);
            }
        } catch (const std::exception& e) {
            return Fail("无法打开数据库：" + zo::server::FailureMessage(e));
        }
        bind(server.get(), local != nullptr);
    }

    if (ask) {
        // Logged in through the dialog.
    } else if (cli.isSet(optLogin)) {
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
                                                 bool saved =
                                                     login.grab().save(cli.value(optShot), "PNG");
                                                 login.done(saved ? 100 : 101);
                                             },
                                             &login);
            return login.exec() == 100 ? 0 : 1;
        }
        if (login.exec() != QDialog::Accepted) return 0;
        user = login.Login();
    }

    QString ini = cli.value(optSettings);
    if (ini.isEmpty()) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(dir);
        ini = dir + QStringLiteral("/zo-host.ini");
    }
    try {
        session.SetSettingsStores(std::make_unique<zo::TZoIniSettingsStore>(ini.toStdString()),
                                  std::make_unique<zo::TZoServerSettingsStore>(session));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }

    zo::host::ModuleLoader module;
    std::string error;
    std::string modulePath = cli.isSet(optModule) ? cli.value(optModule).toStdString()
                                                  : zo::host::ModuleLoader::DefaultPath();
    if (!module.Load(modulePath, error)) return Fail(error);
    module.Initialize(&session);

    // Who works where, on which data: user, organization and database (or server).
    QString unit = QString::fromStdString(session.CodeTable.GetValue("UNIT_ID"));
    if (local) {
        try {
            auto st = local->Db().Prepare("SELECT UNIT_NAME FROM SYS_UNIT WHERE UNIT_ID = ?");
            st.Bind(1, unit.toStdString());
            if (st.Step()) unit = QString::fromStdString(st.Text(0));
        } catch (const std::exception&) {
            // The organization's name is a courtesy; its id stays.
        }
    }
    const QString where = !serverUrl.empty()
                              ? QStringLiteral("服务器：%1").arg(QString::fromStdString(serverUrl))
                          : zo::server::IsPostgresUri(dbPath)
                              ? QStringLiteral("数据库：%1")
                                    .arg(QString::fromStdString(zo::server::RedactedUri(dbPath)))
                              : QStringLiteral("数据库：%1")
                                    .arg(QFileInfo(QString::fromStdString(dbPath)).fileName());
    QString status = QStringLiteral("用户：%1    组织：%2    %3")
                         .arg(user, unit.isEmpty() ? QStringLiteral("（无）") : unit, where);
    zo::host::MainWindow window(module, status);
    zo::host::OpenRequest request;
    request.exportName = cli.value(optOpen);
    request.screenshotFile = cli.value(optShot);
    request.pdfFile = cli.value(optPdf);
    request.query = cli.isSet(optQuery);
    request.id = recordId;
    // Capturing an export's window leaves the main window out of the way.
    if ((request.screenshotFile.isEmpty() && request.pdfFile.isEmpty()) ||
        request.exportName.isEmpty())
        window.show();
    auto* opener = new zo::host::StartupOpener(module, request, &window);
    opener->Start();

    int code = app.exec();
    // The module's windows may still write their grid layouts through the session: they go
    // before it does.
    zo::TZoModuleApplication::Instance().DeleteWindows();
    session.Logout();
    return code;
}
