// Renders the spec type list, its query dialog and its detail window (demo data, temporary database) into PNG
// files: sizes_screens <output folder>. Runs on the offscreen platform unless told otherwise.
#include "host/forms/module_app.h"
#include "host/contracts/constants.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "sizes/prod_spec_browse_form.h"
#include "sizes/prod_spec_detail_form.h"
#include "tests/sizes/script_seam.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const auto dir = std::filesystem::temp_directory_path() / ("zo_sizes_screens_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    int rc = 0;
    {
        auto db = zo::server::InitDatabase((dir / "prodbase.db").string(), true);
        zo::server::AddUser(*db, "viewer", "screens-pass-1");
        zo::server::Grant(*db, "viewer", {zo::Constants::Priv_ViewProdSpec, zo::Constants::Priv_ModifyProdSpec});
        zo::server::BeanServer server(db);
        zo::TSysInfo session;
        session.SetBeanFactory(&server);
        std::string error;
        if (!session.Login("viewer", "screens-pass-1", error)) {
            std::fprintf(stderr, "login: %s\n", error.c_str());
            return 1;
        }
        zo::SysInfoObj = &session;
        sizes_test::ScriptSeam seam;

        auto save = [&](QWidget& w, const char* name) {
            w.show();
            QApplication::processEvents();
            const QString file = QString::fromStdString((out / name).string());
            if (!w.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", name);
                rc = 1;
            }
        };
        {
            prodbase::TProdSpecBrowseForm list;
            list.Open();
            save(list, "prod_spec_browse.png");
            list.cdsMain.Locate("SPEC_TYPE_NUM", {zo::Value("B")});
            seam.OnModal = [&](QDialog& dialog) {
                save(dialog, "prod_spec_detail.png");
                return int(QDialog::Rejected);
            };
            list.OpenDetail();
            seam.OnModal = [&](QDialog& dialog) {
                if (auto* edit = dialog.findChild<QLineEdit*>("edtSpecTypeName"))
                    edit->setText(QString::fromUtf8("号型"));
                save(dialog, "prod_spec_query.png");
                return int(QDialog::Rejected);
            };
            list.RunQuery();
            list.hide();
        }
        zo::SysInfoObj = nullptr;
    }
    std::filesystem::remove_all(dir);
    return rc;
}
