// The dialog zo-host shows when it is started without --db or --server (from a menu): where to
// work (a server from the configuration, or a local database file), login and password. The
// choice and the login name are remembered in the user's client.conf.
#pragma once

#include "app/zo-host/client_config.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zo {
class IBeanFactory;
class TSysInfo;
namespace server {
class BeanServer;
}
}  // namespace zo

namespace zo::host {

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    // bind is called with the beans each attempt logs in through (in process for a local file)
    // before the login, so that the session is set up for them.
    using Bind = std::function<void(zo::IBeanFactory*, bool local)>;
    ConnectDialog(zo::TSysInfo& session, ClientConfig config, std::string userConfigPath, Bind bind,
                  QWidget* parent = nullptr);
    ~ConnectDialog() override;

    // Once accepted: the beans the session is logged in through, and what they are.
    std::unique_ptr<zo::IBeanFactory> TakeBeans();
    zo::server::BeanServer* Local() const { return local_; }
    std::string ServerUrl() const;     // "" for a local file
    std::string DatabasePath() const;  // "" for a server
    QString Login() const;

private:
    void TryLogin();
    void ShowKind();
    void Browse();
    void Refuse(const QString& message);
    bool LocalChosen() const;

    zo::TSysInfo& session_;
    ClientConfig config_;
    std::string userConfigPath_;
    Bind bind_;
    std::unique_ptr<zo::IBeanFactory> beans_;
    zo::server::BeanServer* local_ = nullptr;
    QComboBox* cmbWhere_;
    QLineEdit* edtFile_;
    QPushButton* btnBrowse_;
    QLabel* lblFile_;
    QLineEdit* edtLogin_;
    QLineEdit* edtPassword_;
    QLabel* lblError_;
};

}  // namespace zo::host
