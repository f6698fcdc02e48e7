// The help window.
#include "host/forms/help_viewer.h"

#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zo {

namespace {
// One source for the whole process; until SetHelpSource is called every page is empty.
HelpSource g_source = nullptr;
}

void SetHelpSource(HelpSource source) { g_source = source; }

QString HelpPage(int helpContext) {
    if (!g_source) return {};
    const std::string_view text = g_source(helpContext);
    // A string_view need not end in a zero byte, so the length is passed along. The QString is a
    // copy of its own.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void ShowHelp(QWidget* parent, const QString& caption, int helpContext) {
    QString page = HelpPage(helpContext);
    if (page.isEmpty()) page = QStringLiteral("# %1\n\n这个窗口没有帮助页。").arg(caption);
    // The dialog lives on the stack and owns the widgets below, so all of it is gone once
    // ExecModal returns.
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("HelpWindow"));
    dlg.setWindowTitle(QStringLiteral("帮助 - %1").arg(caption));
    dlg.resize(560, 480);
    auto* layout = new QVBoxLayout(&dlg);
    auto* text = new QTextBrowser(&dlg);
    text->setObjectName(QStringLiteral("txtHelp"));
    // A web link in a page does not start the browser.
    text->setOpenExternalLinks(false);
    text->setMarkdown(page);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // Close has the reject role, so its click arrives as rejected; without this connection the
    // button would do nothing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    UiSeam().ExecModal(dlg);
}

}  // namespace zo
