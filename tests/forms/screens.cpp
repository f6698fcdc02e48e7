// Renders the base list, its advanced query and the organization and personnel pickers (demo
// data, temporary database) into PNG files: forms_screens <output folder>.
#include "tests/common/screens.h"
#include "host/forms/advanced_query.h"
#include "host/forms/module_app.h"
#include "host/forms/pickers.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/auth.h"
#include "server/bean_server.h"
#include "server/storage.h"
#include "tests/common/fake_seam.h"
#include "tests/forms/test_forms.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMessageBox>

// Everything that needs a session runs in the inner block, where database, server, session and
// seam are created in the order they depend on each other and destroyed in reverse. The last two
// dialogs need none of them and are drawn after it. Modal windows are captured by handlers that
// must be queued before the call that opens the window.
int main(int argc, char** argv) {
    return zo::test::RunScreens(argc, argv, "forms", [](zo::test::TScreens& screens) {
        zo::TZoModuleApplication::Instance().Synchronize(nullptr);
        auto save = [&](QWidget& w, const char* name) { screens.Save(w, name); };
        {
            auto db = zo::server::InitDatabase((screens.Temp() / "prodbase.db").string(), true);
            // The account has to exist before Login. The table gets the hash, while Login below is
            // given the plain password.
            db->Prepare("INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH, UNIT_ID) VALUES (?, ?, 1)")
                .Bind(1, "viewer")
                .Bind(2, zo::server::HashPassword("screens-pass-1"))
                .Step();
            zo::server::BeanServer server(db);
            zo::TSysInfo session;
            session.SetBeanFactory(&server);
            std::string error;
            // Without a session no picture can be trusted to show data, so the run is marked
            // failed and the return skips the remaining pictures too, including the two dialogs at
            // the end.
            if (!session.Login("viewer", "screens-pass-1", error)) {
                std::fprintf(stderr, "login: %s\n", error.c_str());
                screens.Fail();
                return;
            }
            // The global points at a local object. It is set only after a successful login, so the
            // early return above leaves it untouched, and it is cleared before the block ends and
            // session is destroyed.
            zo::SysInfoObj = &session;
            zo::test::TFakeSeamScope seam;
            {
                zo::test::TTestBrowse list;
                list.Open();
                list.cdsMain.Next();
                save(list, "base_list.png");
                seam->Modals.push_back([&](QDialog& query) {
                    save(query, "base_query.png");
                    auto* q = static_cast<zo::TQueryForm*>(&query);
                    // The advanced dialog opens from inside this handler, so its own handler goes
                    // to the front, ahead of anything still waiting.
                    seam->Modals.push_front([&](QDialog& advanced) {
                        auto* a = static_cast<zo::TZoAdvancedQueryDialog*>(&advanced);
                        // Filled in before saving, so that the picture shows one condition and one
                        // sort, not an empty dialog.
                        a->AddCondition("COLOR_NAME", "LK", "红");
                        a->AddSort("COLOR_NUM", true);
                        save(advanced, "advanced_query.png");
                    });
                    // Opens the advanced dialog, which the handler just queued then saves.
                    q->RunAdvancedMode();
                });
                list.RunQuery();
                list.hide();
            }
            // Only the picture matters: the handler confirms nothing and the result of SelectUnit
            // is ignored.
            seam->Modals.push_back([&](QDialog& d) { save(d, "select_unit.png"); });
            zo::TZoClientDataSet chosen;
            zo::Cshare::SelectUnit(0, "", &chosen);
            seam->Modals.push_back([&](QDialog& d) {
                // The search text is set before saving, so the picture shows the list already
                // narrowed to 黄.
                if (auto* e = d.findChild<QLineEdit*>("edtSearch"))
                    e->setText(QString::fromUtf8("黄"));
                save(d, "select_personnel.png");
            });
            zo::Cshare::SelectPersonnel(0, "", &chosen);
            zo::SysInfoObj = nullptr;
        }
        // What the real seam shows: the non-native color dialog and the question on closing.
        QColorDialog colors(QColor(0x60, 0x20, 0x10));
        // A native dialog is drawn by the platform, so only Qt's own version can be rendered as a
        // widget.
        colors.setOption(QColorDialog::DontUseNativeDialog);
        save(colors, "color_dialog.png");
        QMessageBox ask(QMessageBox::Question, QString::fromUtf8("测试列表"),
                        QString::fromUtf8("数据已修改，是否保存？"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        save(ask, "save_question.png");
    });
}
