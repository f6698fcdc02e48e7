// The real seam: Qt's own modal runs and dialogs.
#include "host/forms/ui_seam.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace zo {

namespace {

// The window a dialog belongs to: its parent's window, else the active window, else some
// visible top-level window of the application.
QWidget* OwnerWindow(const QWidget& dialog) {
    if (QWidget* p = dialog.parentWidget()) return p->window();
    if (QWidget* a = QApplication::activeWindow(); a && a != &dialog && a->isVisible()) return a;
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &dialog && w->isVisible() && !w->isMinimized()) found = w;
    return found;
}

// The height of a title bar: the owner's frame shows it once the window manager framed it.
int TitleHeight(const QWidget* owner, const QWidget& dialog) {
    if (owner) {
        const int framed = owner->geometry().top() - owner->frameGeometry().top();
        if (framed > 0) return framed;
    }
    return dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
}

}  // namespace

void PlaceDialog(QWidget& dialog) {
    if (dialog.isVisible() || !dialog.isWindow()) return;
    QWidget* owner = OwnerWindow(dialog);
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // The size it will show with: its layout's constraints applied, as show() would.
    dialog.ensurePolished();
    if (QLayout* l = dialog.layout()) l->activate();
    if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();
    // Before it is shown a window has no frame yet: count the title bar it will get.
    const int title =
        dialog.frameGeometry().height() > dialog.height() ? 0 : TitleHeight(owner, dialog);
    const QSize outer(dialog.frameGeometry().width(), dialog.frameGeometry().height() + title);
    const QPoint centre = owner ? owner->frameGeometry().center() : room.center();
    QPoint at(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
    dialog.move(at);
}

TUiSeam::~TUiSeam() = default;

int TUiSeam::ExecModal(QDialog& dialog) {
    PlaceDialog(dialog);
    return dialog.exec();
}

QMessageBox::StandardButton TUiSeam::MessageBox(QWidget* parent, const QString& caption,
                                                const QString& text, QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    PlaceDialog(box);
    const int r = box.exec();
    return QMessageBox::StandardButton(r);
}

bool TUiSeam::PickColor(QWidget* parent, QColor& color) {
    // The non-native dialog: translated with the rest of Qt and drivable without a desktop.
    QColorDialog dlg(color, parent);
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    // Run through ExecModal instead of dlg.exec(), so a derived seam that overrides ExecModal
    // answers this dialog too.
    if (ExecModal(dlg) == QDialog::Accepted) {
        // The caller's color is written only on acceptance; a cancelled dialog leaves the starting
        // color in place.
        color = dlg.selectedColor();
        return true;
    }
    return false;
}

QString TUiSeam::SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                              const QString& filters) {
    // The suggestion is split in two: its folder opens the dialog and its file name is preselected
    // below. A bare name such as "list.xlsx" resolves against the current working directory.
    QFileDialog dlg(parent, caption, QFileInfo(suggested).absolutePath(), filters);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.selectFile(QFileInfo(suggested).fileName());
    // The extension follows the chosen type when the person types a bare name.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& f) {
        // Decided by the pattern inside the filter text: one containing "*.csv" gives "csv", and
        // every other filter falls back to "xlsx". A further file type needs its own case here.
        dlg.setDefaultSuffix(f.contains(QStringLiteral("*.csv")) ? QStringLiteral("csv")
                                                                 : QStringLiteral("xlsx"));
    });
    // filterSelected fires only when the person picks a filter, so the suffix for an untouched
    // filter comes from the suggested name: "list.csv" gives "csv".
    dlg.setDefaultSuffix(QFileInfo(suggested).suffix());
    // Cancelling and accepting without a file both end in an empty QString, the one value callers
    // have to test for.
    if (ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().front();
}

QString TUiSeam::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filters) {
    QFileDialog dlg(parent, caption, dir, filters);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().front();
}

void TUiSeam::ShowError(QWidget* parent, const QString& caption, const QString& text) {
    // Ok is the only button, so the answer carries no information and is dropped.
    MessageBox(parent, caption, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

void TUiSeam::ShowInfo(QWidget* parent, const QString& caption, const QString& text) {
    MessageBox(parent, caption, text, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
}

bool TUiSeam::Confirm(QWidget* parent, const QString& caption, const QString& text) {
    // No is the default button, so a stray Enter does not confirm. Anything but Yes, NoButton
    // included, counts as a refusal.
    return MessageBox(parent, caption, text, QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton TUiSeam::AskYesNoCancel(QWidget* parent, const QString& caption,
                                                    const QString& text) {
    // The button itself is returned because callers have to tell No from Cancel, which a bool
    // could not carry.
    return MessageBox(parent, caption, text, QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

}  // namespace zo
