// The real seam: Qt's own modal runs and dialogs.
#include "host/forms/ui_seam.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace zo {

TUiSeam::~TUiSeam() = default;

int TUiSeam::ExecModal(QDialog& dialog) { return dialog.exec(); }

QMessageBox::StandardButton TUiSeam::MessageBox(QWidget* parent, const QString& caption,
                                                const QString& text, QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    const int r = box.exec();
    // exec() returns the pressed standard button as an int, so the cast only restores its type.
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
