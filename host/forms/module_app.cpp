// The module application object.
#include "host/forms/module_app.h"

#include "host/forms/ui_seam.h"
#include "host/session/cshare.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

namespace zo {

namespace {
TZoModuleApplication* g_instance = nullptr;
TUiSeam& RealSeam() {
    static TUiSeam seam;
    return seam;
}
}  // namespace

TZoModuleApplication& TZoModuleApplication::Instance() {
    if (!g_instance) {
        g_instance = new TZoModuleApplication();
        // Owned windows go before the QApplication does (post routines run in its destructor
        // while widgets may still be deleted).
        qAddPostRoutine(&TZoModuleApplication::Shutdown);
        // Cshare.SynchronizeApp(host, module) reaches this object through the hook.
        Cshare::SetSynchronizeHook([](void* host, void* module) {
            if (g_instance && module == static_cast<void*>(g_instance))
                g_instance->Synchronize(host);
        });
    }
    return *g_instance;
}

void TZoModuleApplication::Shutdown() {
    delete g_instance;
    g_instance = nullptr;
}

TZoModuleApplication::TZoModuleApplication() {
    setObjectName("ModuleApplication");
    Synchronize(nullptr);
}

TZoModuleApplication::~TZoModuleApplication() {
    DeleteWindows();
    if (translator_) {
        QCoreApplication::removeTranslator(translator_);
        delete translator_;
    }
}

TUiSeam& TZoModuleApplication::Seam() { return seam_ ? *seam_ : RealSeam(); }

void TZoModuleApplication::SetSeam(TUiSeam* seam) { seam_ = seam; }

void TZoModuleApplication::ApplyLook() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || app->property("zoLook").toBool()) return;
    app->setProperty("zoLook", true);
    // A CJK family first: its Latin letters and digits then match the Chinese text instead of
    // coming from another family glyph by glyph.
    QStringList families;
    const QStringList known = QFontDatabase::families();
    for (const char* f : {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
                          "Microsoft YaHei", "PingFang SC"})
        if (known.contains(QString::fromUtf8(f))) families << QString::fromUtf8(f);
    QFont font = QApplication::font();
    if (!families.isEmpty()) {
        families << font.families();
        font.setFamilies(families);
        QApplication::setFont(font);
    }
    // Offscreen and bare X sessions have no icon theme, and offscreen not even the places
    // where themes live: look where the system keeps them, and use ours for the toolbar.
    QStringList paths = QIcon::themeSearchPaths();
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!paths.contains(dir + QStringLiteral("/icons")))
            paths << dir + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QString::fromUtf8(IconThemeName()));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor") ||
        !QIcon::hasThemeIcon(QStringLiteral("document-save")))
        QIcon::setThemeName(QString::fromUtf8(IconThemeName()));
}

void TZoModuleApplication::Synchronize(void* hostApplication) {
    if (hostApplication) host_ = hostApplication;
    ApplyLook();
    if (translator_ || !QCoreApplication::instance()) return;
    auto* t = new QTranslator(this);
    if (t->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        translator_ = t;
    } else {
        delete t;
    }
}

void TZoModuleApplication::Adopt(QWidget* window) {
    if (!window) return;
    windows_.removeAll(QPointer<QWidget>());
    for (const auto& w : windows_)
        if (w == window) return;
    windows_.append(window);
}

QList<QWidget*> TZoModuleApplication::Windows() const {
    QList<QWidget*> r;
    for (const auto& w : windows_)
        if (w) r.append(w.data());
    return r;
}

void TZoModuleApplication::DeleteWindows() {
    const auto list = windows_;
    windows_.clear();
    for (const auto& w : list) delete w.data();
}

TUiSeam& UiSeam() { return TZoModuleApplication::Instance().Seam(); }

}  // namespace zo
