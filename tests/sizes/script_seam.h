// A seam that answers the windows from a script: modal runs call a test's function (or are
// rejected), message boxes are recorded and answered with a fixed button.
#pragma once

#include "host/forms/ui_seam.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

namespace sizes_test {

class ScriptSeam : public zo::TUiSeam {
public:
    struct Message {
        std::string Caption, Text;
    };
    ScriptSeam();
    ~ScriptSeam() override;

    // Runs while a dialog is "modal"; its result is the dialog's result. Unset: Rejected.
    std::function<int(QDialog&)> OnModal;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    std::vector<Message> Messages;

    int ExecModal(QDialog& dialog) override;
    QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& caption,
                                           const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
    bool PickColor(QWidget*, QColor&) override { return false; }
};

}  // namespace sizes_test
