/*
 * Lets a person pick a server or a local database file and logs the session in through it. Each
 * attempt discards the beans of the previous one, creates new ones, hands them to the caller's
 * bind function and then calls the session's login. A refusal is shown in the dialog, which stays
 * open for another try. Success stores the choice in the user's configuration and closes the
 * dialog, after which the caller takes over the beans and asks where they lead. The data of the
 * selected combo box entry decides throughout between server and file.
 */
#include "app/zo-host/connect_dialog.h"

#include "app/common/remote_factory.h"
#include "host/session/sysinfo.h"
#include "server/bean_server.h"
#include "server/storage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace zo::host {

ConnectDialog::ConnectDialog(zo::TSysInfo& session, ClientConfig config, std::string userConfigPath,
                             Bind bind, QWidget* parent)
    : QDialog(parent), session_(session), config_(std::move(config)),
      userConfigPath_(std::move(userConfigPath)), bind_(std::move(bind)) {
    setWindowTitle(QStringLiteral("连接与登录"));
    cmbWhere_ = new QComboBox(this);
    cmbWhere_->setObjectName(QStringLiteral("cmbWhere"));
    for (const auto& s : config_.Servers) {
        const QString name = QString::fromStdString(s.Name), url = QString::fromStdString(s.Url);
        // The address travels as the entry's data, so the visible text can change freely without
        // affecting where the login goes.
        cmbWhere_->addItem(name == url ? url : QStringLiteral("%1（%2）").arg(name, url), url);
    }
    // The entry for a local file carries an empty string as data; LocalChosen recognizes it by
    // that. It is added last, whatever the number of servers.
    cmbWhere_->addItem(QStringLiteral("本机数据库文件"), QString());
    edtFile_ = new QLineEdit(this);
    edtFile_->setObjectName(QStringLiteral("edtFile"));
    edtFile_->setText(QString::fromStdString(config_.Database));
    btnBrowse_ = new QPushButton(QStringLiteral("浏览(&B)…"), this);
    // Otherwise Enter in a text field could press this button instead of the login button.
    btnBrowse_->setAutoDefault(false);
    edtLogin_ = new QLineEdit(this);
    edtLogin_->setObjectName(QStringLiteral("edtLogin"));
    edtLogin_->setText(QString::fromStdString(config_.Login));
    edtPassword_ = new QLineEdit(this);
    edtPassword_->setObjectName(QStringLiteral("edtPassword"));
    edtPassword_->setEchoMode(QLineEdit::Password);
    lblError_ = new QLabel(this);
    lblError_->setStyleSheet(QStringLiteral("color: #b00020"));
    lblError_->setWordWrap(true);

    // The choice made last time, else the first server.
    int last = cmbWhere_->count() - 1;
    if (config_.Last.rfind("https://", 0) == 0) {
        int i = cmbWhere_->findData(QString::fromStdString(config_.Last));
        // A remembered server that is no longer configured gives -1 from findData; the first entry
        // takes its place.
        last = i >= 0 ? i : 0;
    } else if (config_.Last.empty() && !config_.Servers.empty()) {
        last = 0;
    } else if (!config_.Last.empty()) {
        edtFile_->setText(QString::fromStdString(config_.Last));
    }
    // Set before the signal is connected, so ShowKind does not run yet, while lblFile_ is still
    // uninitialized.
    cmbWhere_->setCurrentIndex(last);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFile_, 1);
    fileRow->addWidget(btnBrowse_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("连接到(&C)："), cmbWhere_);
    // A row of two widgets has no buddy of its own: the label leads to the file field.
    lblFile_ = new QLabel(QStringLiteral("数据库文件(&F)："), this);
    lblFile_->setBuddy(edtFile_);
    form->addRow(lblFile_, fileRow);
    form->addRow(QStringLiteral("用户名(&U)："), edtLogin_);
    form->addRow(QStringLiteral("密码(&P)："), edtPassword_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectDialog::TryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmbWhere_, &QComboBox::currentIndexChanged, this, &ConnectDialog::ShowKind);
    connect(btnBrowse_, &QPushButton::clicked, this, &ConnectDialog::Browse);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(lblError_);
    box->addWidget(buttons);
    // Lines of client.conf that could not be read: the person who started zo-host from a menu
    // sees them here (main has written them to stderr).
    QStringList problems;
    for (const auto& p : config_.Problems) problems << QString::fromStdString(p);
    lblError_->setText(problems.join(QLatin1Char('\n')));
    // Called by hand, since the index was chosen before the connection existed.
    ShowKind();
    // Comes after the error text is set, so that the height allows for it.
    resize(460, sizeHint().height());
    (edtLogin_->text().isEmpty() ? edtLogin_ : edtPassword_)->setFocus();
}

// Defined here, where IBeanFactory is a complete type; the header only declares it, and destroying
// beans_ needs the full class.
ConnectDialog::~ConnectDialog() = default;

bool ConnectDialog::LocalChosen() const { return cmbWhere_->currentData().toString().isEmpty(); }

// The file widgets are only disabled for a server, so a typed path survives switching back and
// forth.
void ConnectDialog::ShowKind() {
    const bool local = LocalChosen();
    edtFile_->setEnabled(local);
    btnBrowse_->setEnabled(local);
    lblFile_->setEnabled(local);
}

void ConnectDialog::Browse() {
    QString f =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择数据库文件"), edtFile_->text(),
                                     QStringLiteral("数据库文件 (*.db);;所有文件 (*)"));
    // A cancelled file dialog returns an empty string and leaves the field as it was.
    if (!f.isEmpty()) edtFile_->setText(f);
}

// Tells the person in the dialog and also writes to stderr. It does not close the dialog; callers
// return after it.
void ConnectDialog::Refuse(const QString& message) {
    lblError_->setText(message);
    std::fprintf(stderr, "zo-host: %s\n", message.toStdString().c_str());
}

void ConnectDialog::TryLogin() {
    const bool local = LocalChosen();
    // Read once: the same text opens the beans and is remembered after the login.
    const std::string where = local ? edtFile_->text().trimmed().toStdString()
                                    : cmbWhere_->currentData().toString().toStdString();
    if (where.empty()) {
        Refuse(QStringLiteral("请选择数据库文件。"));
        edtFile_->setFocus();
        return;
    }
    // A new attempt starts from nothing: the beans of a failed one go.
    session_.SetBeanFactory(nullptr);
    beans_.reset();
    local_ = nullptr;
    try {
        if (local) {
            auto beans = zo::server::BeanServer::Open(where);
            // Taken before the move, while the pointer still has its concrete type. It does not
            // own the server and is valid only while the owner of the beans keeps them.
            local_ = beans.get();
            beans_ = std::move(beans);
        } else {
            beans_ = std::make_unique<zo::remote::RemoteBeanFactory>(where, config_.CaFile);
        }
    } catch (const std::exception& e) {
        Refuse(QString::fromStdString("无法打开数据库：" + zo::server::FailureMessage(e)));
        return;
    }
    // Passes a plain pointer; the dialog remains the owner until TakeBeans.
    bind_(beans_.get(), local);
    std::string error;
    std::string password = edtPassword_->text().toStdString();
    const std::string login = edtLogin_->text().trimmed().toStdString();
    bool ok = session_.Login(login, password, error);
    // The typed password is not kept anywhere once the server has answered.
    std::fill(password.begin(), password.end(), '\0');
    edtPassword_->clear();
    if (!ok) {
        Refuse(QString::fromStdString(error));
        edtPassword_->setFocus();
        return;
    }
    std::string why;
    // The login has already succeeded, so a file that cannot be written costs only the remembered
    // choice and earns a line on stderr.
    if (!RememberChoice(userConfigPath_, where, local, login, why))
        std::fprintf(stderr, "zo-host: %s\n", why.c_str());
    accept();
}

// Hands over ownership, so a second call returns null. The object itself does not move, and the
// pointer from Local() stays good as long as the new owner keeps it.
std::unique_ptr<zo::IBeanFactory> ConnectDialog::TakeBeans() { return std::move(beans_); }

// Read from the widgets, which still hold the accepted choice after the dialog closes. At most one
// of this and DatabasePath is non-empty.
std::string ConnectDialog::ServerUrl() const {
    return LocalChosen() ? std::string() : cmbWhere_->currentData().toString().toStdString();
}

std::string ConnectDialog::DatabasePath() const {
    return LocalChosen() ? edtFile_->text().trimmed().toStdString() : std::string();
}

// Trimmed just as in TryLogin, so the caller gets the name that was logged in.
QString ConnectDialog::Login() const { return edtLogin_->text().trimmed(); }

}  // namespace zo::host
