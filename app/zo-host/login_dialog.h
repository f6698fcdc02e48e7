// The login dialog of the host: login and password, checked through the session's system bean.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace zo {
class TSysInfo;
}

namespace zo::host {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(zo::TSysInfo& session, QWidget* parent = nullptr);
    QString Login() const;  // as typed, once accepted

private:
    void TryLogin();

    zo::TSysInfo& session_;
    QLineEdit* edtLogin_;
    QLineEdit* edtPassword_;
    QLabel* lblError_;
};

}  // namespace zo::host
