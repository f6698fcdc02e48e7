// The real seam: Qt's own modal runs and dialogs.
#include "host/forms/ui_seam.h"

#include <QColorDialog>
#include <QDialog>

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
    return QMessageBox::StandardButton(r);
}

bool TUiSeam::PickColor(QWidget* parent, QColor& color) {
    // The non-native dialog: translated with the rest of Qt and drivable without a desktop.
    QColorDialog dlg(color, parent);
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    if (ExecModal(dlg) == QDialog::Accepted) {
        color = dlg.selectedColor();
        return true;
    }
    return false;
}

void TUiSeam::ShowError(QWidget* parent, const QString& caption, const QString& text) {
    MessageBox(parent, caption, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

void TUiSeam::ShowInfo(QWidget* parent, const QString& caption, const QString& text) {
    MessageBox(parent, caption, text, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
}

bool TUiSeam::Confirm(QWidget* parent, const QString& caption, const QString& text) {
    return MessageBox(parent, caption, text, QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton TUiSeam::AskYesNoCancel(QWidget* parent, const QString& caption,
                                                    const QString& text) {
    return MessageBox(parent, caption, text, QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

}  // namespace zo
