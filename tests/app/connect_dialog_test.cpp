// The connect-and-login dialog on a real database file: a wrong password or a missing file
// keeps the dialog open with the reason, a good login accepts it with the session logged in,
// and the next start offers the same choice and login name.
#include "app/zo-host/connect_dialog.h"
#include "app/zo-host/client_config.h"
#include "host/contracts/privileges.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/bean_server.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class ConnectDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zo_connect_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        db_ = (dir_ / "a.db").string();
        auto db = zo::server::InitDatabase(db_, false);
        zo::server::AddUser(*db, "li", "a-long-password");
        zo::server::Grant(*db, "li", {zo::Privileges::All.begin(), zo::Privileges::All.end()});
        userConf_ = (dir_ / "user" / "client.conf").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Fills the dialog, presses 登录 and says whether it was accepted.
    bool Attempt(zo::host::ConnectDialog& d, int where, const QString& file, const QString& login,
                 const QString& password) {
        d.findChild<QComboBox*>("cmbWhere")->setCurrentIndex(where);
        if (!file.isNull()) d.findChild<QLineEdit*>("edtFile")->setText(file);
        d.findChild<QLineEdit*>("edtLogin")->setText(login);
        d.findChild<QLineEdit*>("edtPassword")->setText(password);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return d.result() == QDialog::Accepted;
    }
    QString Error(zo::host::ConnectDialog& d) {
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->styleSheet().contains("color")) return l->text();
        return {};
    }

    fs::path dir_;
    std::string db_, userConf_;
};

TEST_F(ConnectDialogTest, RefusalsStayThenLoginIsRemembered) {
    zo::host::ClientConfig cfg;
    cfg.Servers.push_back({"总部", "https://127.0.0.1:1"});
    zo::TSysInfo session;
    int binds = 0;
    zo::host::ConnectDialog d(session, cfg, userConf_, [&](zo::IBeanFactory* f, bool local) {
        ++binds;
        session.SetBeanFactory(f);
    });
    const int local = 1;  // after the one server
    struct Case {
        const char* Name;
        QString File, Password, Says;
    } refusals[] = {
        {"no file chosen", "", "a-long-password", "请选择数据库文件"},
        {"file missing", QString::fromStdString((dir_ / "none.db").string()), "a-long-password",
         "无法打开数据库"},
        {"wrong password", QString::fromStdString(db_), "wrong", ""},
    };
    for (const auto& c : refusals) {
        EXPECT_FALSE(Attempt(d, local, c.File, "li", c.Password)) << c.Name;
        EXPECT_FALSE(Error(d).isEmpty()) << c.Name;
        EXPECT_TRUE(Error(d).contains(c.Says)) << c.Name << ": " << Error(d).toStdString();
        // Once the server has answered, the typed password is gone.
        if (c.Says.isEmpty()) {
            EXPECT_TRUE(d.findChild<QLineEdit*>("edtPassword")->text().isEmpty()) << c.Name;
        }
    }
    EXPECT_FALSE(fs::exists(dir_ / "none.db")) << "a mistyped file is not created";
    // A server nobody answers at: its reason, and nothing remembered.
    EXPECT_FALSE(Attempt(d, 0, QString(), "li", "a-long-password"));
    EXPECT_FALSE(Error(d).isEmpty());
    EXPECT_FALSE(fs::exists(userConf_));
    ASSERT_TRUE(Attempt(d, local, QString::fromStdString(db_), "li", "a-long-password"))
        << Error(d).toStdString();
    EXPECT_NE(d.Local(), nullptr);
    EXPECT_EQ(d.DatabasePath(), db_);
    EXPECT_TRUE(d.ServerUrl().empty());
    EXPECT_FALSE(session.CodeTable.GetValue("SESSION_ID").empty());
    auto beans = d.TakeBeans();
    ASSERT_NE(beans, nullptr);
    session.Logout();

    // The next start: the same file, the same login, the focus on the password.
    zo::host::ClientConfig again = zo::host::LoadClientConfig({userConf_});
    again.Servers = cfg.Servers;
    zo::TSysInfo session2;
    zo::host::ConnectDialog d2(session2, again, userConf_, [](zo::IBeanFactory*, bool) {});
    EXPECT_EQ(d2.findChild<QComboBox*>("cmbWhere")->currentIndex(), local);
    EXPECT_EQ(d2.findChild<QLineEdit*>("edtFile")->text().toStdString(), db_);
    EXPECT_EQ(d2.findChild<QLineEdit*>("edtLogin")->text(), "li");
    EXPECT_TRUE(d2.findChild<QLineEdit*>("edtFile")->isEnabled());
}

TEST_F(ConnectDialogTest, LastServerIsChosenAndItsFileFieldIsOff) {
    zo::host::ClientConfig cfg;
    cfg.Servers = {{"总部", "https://hq.example:8443"}, {"分部", "https://b.example:8443"}};
    cfg.Last = "https://b.example:8443";
    cfg.Problems = {"client.conf 第 3 行：未知的设置“colour”"};
    zo::TSysInfo session;
    zo::host::ConnectDialog d(session, cfg, userConf_, [](zo::IBeanFactory*, bool) {});
    auto* where = d.findChild<QComboBox*>("cmbWhere");
    EXPECT_EQ(where->currentIndex(), 1);
    EXPECT_EQ(where->count(), 3);
    EXPECT_FALSE(d.findChild<QLineEdit*>("edtFile")->isEnabled());
    EXPECT_EQ(d.ServerUrl(), "https://b.example:8443");
    // A line of the configuration that could not be read is shown, not only on stderr.
    EXPECT_TRUE(Error(d).contains("第 3 行")) << Error(d).toStdString();
}

}  // namespace
