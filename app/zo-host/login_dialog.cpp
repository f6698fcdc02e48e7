/*
 * Builds a modal login form and leaves it only through a successful login or a cancel. The OK
 * button runs TryLogin, which asks the session to log in: success accepts the dialog, failure
 * keeps it open with the session's error text. The caller owns the session, which must outlive the
 * dialog, and reads the user name back through Login() after exec() returns.
 */
#include "app/zo-host/login_dialog.h"

#include "host/session/sysinfo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zo::host {

LoginDialog::LoginDialog(zo::TSysInfo& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("登录"));
    edtLogin_ = new QLineEdit(this);
    edtPassword_ = new QLineEdit(this);
    edtPassword_->setEchoMode(QLineEdit::Password);
    lblError_ = new QLabel(this);
    lblError_->setStyleSheet(QStringLiteral("color: #b00020"));
    lblError_->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名(&U)："), edtLogin_);
    form->addRow(QStringLiteral("密码(&P)："), edtPassword_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // OK goes to TryLogin instead of accept(), so a refused login cannot close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::TryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(lblError_);
    box->addWidget(buttons);
    resize(320, sizeHint().height());
}

void LoginDialog::TryLogin() {
    std::string error;
    std::string password = edtPassword_->text().toStdString();
    // Only the login name is trimmed; spaces in the password are sent as typed.
    bool ok = session_.Login(edtLogin_->text().trimmed().toStdString(), password, error);
    // The typed password is not kept anywhere once the server has answered.
    std::fill(password.begin(), password.end(), '\0');
    edtPassword_->clear();
    if (ok) {
        accept();
        return;
    }
    lblError_->setText(QString::fromStdString(error));
    edtPassword_->setFocus();
}

// Trims as TryLogin does, so the caller sees the same name the session was given.
QString LoginDialog::Login() const { return edtLogin_->text().trimmed(); }

}  // namespace zo::host
