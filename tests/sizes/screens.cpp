// Renders the size system windows (demo data, temporary database) into PNG files: the spec
// type list, its query dialog and detail; the spec scope list and detail; the size assortment
// list and a detail with lines under two spec types: sizes_screens <output folder>.
#include "tests/common/screens.h"
#include "host/contracts/constants.h"
#include "host/forms/module_app.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "sizes/prod_spec_browse_form.h"
#include "sizes/prod_spec_detail_form.h"
#include "sizes/sat_browse_form.h"
#include "sizes/sat_detail_form.h"
#include "sizes/spec_scope_browse_form.h"
#include "sizes/spec_scope_detail_form.h"
#include "tests/common/fake_seam.h"

#include <QLineEdit>

// Each window lives in its own block, so it is destroyed before the next one opens and before the
// session pointer is cleared at the end.
int main(int argc, char** argv) {
    return zo::test::RunScreens(argc, argv, "sizes", [](zo::test::TScreens& screens) {
        auto db = zo::server::InitDatabase((screens.Temp() / "prodbase.db").string(), true);
        zo::server::AddUser(*db, "viewer", "screens-pass-1");
        // The view and modify rights of all three window groups go to one user, so a single login
        // can open every list and detail rendered below.
        zo::server::Grant(*db, "viewer",
                          {zo::Constants::Priv_ViewProdSpec, zo::Constants::Priv_ModifyProdSpec,
                           zo::Constants::Priv_ViewSpecScp, zo::Constants::Priv_ModifySpecScp,
                           zo::Constants::Priv_ViewSat, zo::Constants::Priv_ModifySat});
        zo::server::BeanServer server(db);
        zo::TSysInfo session;
        session.SetBeanFactory(&server);
        std::string error;
        // A failed login marks the run as failed and leaves before SysInfoObj is set, so the
        // global never points at a session that did not log in.
        if (!session.Login("viewer", "screens-pass-1", error)) {
            std::fprintf(stderr, "login: %s\n", error.c_str());
            screens.Fail();
            return;
        }
        zo::SysInfoObj = &session;
        zo::test::TFakeSeamScope seam;
        {
            prodbase::TProdSpecBrowseForm list;
            list.Open();
            screens.Save(list, "prod_spec_browse.png");
            list.cdsMain.Locate("SPEC_TYPE_NUM", {zo::Value("B")});
            // The handler has to be queued before OpenDetail, because the modal run happens inside
            // that call. The picture is taken while the dialog is still up.
            seam->Modals.push_back(
                [&](QDialog& dialog) { screens.Save(dialog, "prod_spec_detail.png"); });
            list.OpenDetail();
            seam->Modals.push_back([&](QDialog& dialog) {
                // A dialog without this edit is still rendered, just without the sample text in
                // it.
                if (auto* edit = dialog.findChild<QLineEdit*>("edtSpecTypeName"))
                    edit->setText(QString::fromUtf8("号型"));
                screens.Save(dialog, "prod_spec_query.png");
            });
            list.RunQuery();
            list.hide();
        }
        {
            prodbase::TSpecScopeBrowseForm list;
            list.Open();
            screens.Save(list, "spec_scope_browse.png");
            list.cdsMain.Locate("SPEC_SCP_NAME", {zo::Value("男装上衣")});
            seam->Modals.push_back(
                [&](QDialog& dialog) { screens.Save(dialog, "spec_scope_detail.png"); });
            list.OpenDetail();
            list.hide();
        }
        {
            prodbase::TSatBrowseForm list;
            list.Open();
            // Without this turn of the event loop the picture would show the list before its rows
            // arrive, and the Locate below would have nothing to find.
            QApplication::processEvents();  // the posted first load
            screens.Save(list, "sat_browse.png");
            list.cdsMain.Locate("SAT_NUM", {zo::Value("S01")});
            seam->Modals.push_back([&](QDialog& dialog) {
                // The cast is unchecked, so this handler must be the one consumed by the
                // OpenDetail below and by no other dialog.
                auto& form = static_cast<prodbase::TSatDetailForm&>(dialog);
                // The second spec type of the table on the left, its lines on the right.
                form.cdsSpecType.Locate("SPEC_TYPE_NUM", {zo::Value("W")});
                screens.Save(dialog, "sat_detail.png");
            });
            list.OpenDetail();
            list.hide();
        }
        // The global is cleared while the local session still exists, so nothing can reach it
        // through a dangling pointer afterwards.
        zo::SysInfoObj = nullptr;
    });
}
