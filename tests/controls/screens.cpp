// Renders the brand control and conversion windows, their query dialogs and the organization
// and personnel pickers as their grid buttons open them (demo data, temporary database) into
// PNG files: controls_screens <output folder>.
#include "tests/common/screens.h"
#include "controls/pb_ctrl_browse_form.h"
#include "controls/ub_ctrl_browse_form.h"
#include "controls/uom_ct_browse_form.h"
#include "host/contracts/privileges.h"
#include "host/forms/module_app.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/auth.h"
#include "server/bean_server.h"
#include "tests/common/fake_seam.h"

#include <QLineEdit>

// Builds a seeded database, logs a fully privileged user in to an in-process bean server and
// publishes that session through zo::SysInfoObj, then opens the three list windows one after
// another and saves pictures of them. The dialogs are modal, so a handler for each is queued in
// seam->Modals before the call that opens it, and the handler takes the picture. The two brand
// lists share the steps of brandList; the conversion list skips the picker step and is written
// out.
int main(int argc, char** argv) {
    return zo::test::RunScreens(argc, argv, "controls", [](zo::test::TScreens& screens) {
        zo::TZoModuleApplication::Instance().Synchronize(nullptr);
        auto db = zo::server::InitDatabase((screens.Temp() / "prodbase.db").string(), true);
        db->Prepare("INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH, UNIT_ID) VALUES (?, ?, 1)")
            .Bind(1, "clerk")
            .Bind(2, zo::server::HashPassword("screens-pass-1"))
            .Step();
        zo::server::Grant(*db, "clerk", {zo::Privileges::All.begin(), zo::Privileges::All.end()});
        zo::server::BeanServer server(db);
        zo::TSysInfo session;
        session.SetBeanFactory(&server);
        std::string error;
        // A failed login marks the run as failed and returns before SysInfoObj is set, so no
        // window is built without a session.
        if (!session.Login("clerk", "screens-pass-1", error)) {
            std::fprintf(stderr, "login: %s\n", error.c_str());
            screens.Fail();
            return;
        }
        zo::SysInfoObj = &session;
        zo::test::TFakeSeamScope seam;
        auto save = [&](QWidget& w, const char* name) { screens.Save(w, name); };
        // A list, its query dialog, and the picker of its number column narrowed by `search`.
        auto brandList = [&](zo::TBrowseForm& list, const char* prefix, const char* numField,
                             const char* search, auto editButton) {
            list.Open();
            save(list, (std::string(prefix) + "_browse.png").c_str());
            seam->Modals.push_back(
                [&](QDialog& q) { save(q, (std::string(prefix) + "_query.png").c_str()); });
            list.RunQuery();
            list.grdMain->SetSelectedField(numField);
            // `search` is copied while list and prefix are held by reference, which works as long
            // as the handler runs inside editButton(), before brandList returns.
            seam->Modals.push_back([&, search](QDialog& d) {
                if (auto* e = d.findChild<QLineEdit*>("edtSearch"))
                    e->setText(QString::fromUtf8(search));
                save(d, (std::string(prefix) + "_picker.png").c_str());
            });
            editButton();
            list.hide();
        };
        {
            prodbase::TUbCtrlBrowseForm list(nullptr);
            brandList(list, "ub_ctrl", "UNIT_NUM", "代理", [&] { list.grdMainEditButtonClick(); });
        }
        {
            prodbase::TPbCtrlBrowseForm list(nullptr);
            brandList(list, "pb_ctrl", "PRSNL_NUM", "", [&] { list.grdMainEditButtonClick(); });
        }
        {
            prodbase::TUomCtBrowseForm list(nullptr);
            list.Open();
            save(list, "uom_ct_browse.png");
            seam->Modals.push_back([&](QDialog& q) { save(q, "uom_ct_query.png"); });
            list.RunQuery();
            list.hide();
        }
        // session is a local of this callback, so the global pointer is cleared before it goes out
        // of scope. The inner blocks have destroyed their windows by now.
        zo::SysInfoObj = nullptr;
    });
}
