/*
 * Makes the object itself the application's UI seam for its lifetime, so modal runs go to OnModal
 * and message boxes are logged in Messages and answered with Answer.
 */
#include "tests/sizes/script_seam.h"

#include "host/forms/module_app.h"

namespace sizes_test {

ScriptSeam::ScriptSeam() { zo::TZoModuleApplication::Instance().SetSeam(this); }

// Clears the seam instead of restoring an earlier one, so instances must not overlap.
ScriptSeam::~ScriptSeam() { zo::TZoModuleApplication::Instance().SetSeam(nullptr); }

int ScriptSeam::ExecModal(QDialog& dialog) {
    if (!OnModal) return QDialog::Rejected;
    // Keep the callback alive even if it replaces OnModal for a nested dialog.
    auto run = OnModal;
    return run(dialog);
}

QMessageBox::StandardButton ScriptSeam::MessageBox(QWidget*, const QString& caption,
                                                   const QString& text, QMessageBox::Icon,
                                                   QMessageBox::StandardButtons,
                                                   QMessageBox::StandardButton) {
    Messages.push_back({caption.toStdString(), text.toStdString()});
    return Answer;
}

}  // namespace sizes_test
