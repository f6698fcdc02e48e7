// The one seam through which a person answers the windows: modal runs, message boxes, the color
// dialog and pickers. Windows never call exec() or QMessageBox themselves, so a test installs a
// scripted seam (tests/common/fake_seam.h) and drives every window headless.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace zo {

class TUiSeam {
public:
    virtual ~TUiSeam();

    // Runs `dialog` modally and returns its result (QDialog::Accepted / Rejected, or the value
    // given to done()). The default places it (PlaceDialog), then runs dialog.exec().
    virtual int ExecModal(QDialog& dialog);

    // A message box; returns the button pressed (NoButton when it was closed otherwise).
    virtual QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& caption,
                                                   const QString& text, QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton);

    // The (non-native, hence translated) color dialog. `color` holds the starting color on entry
    // and, on return, the dialog's color when it ended: the chosen one when confirmed, the
    // starting one when cancelled. Returns true when the person confirmed.
    virtual bool PickColor(QWidget* parent, QColor& color);

    // The file to save to (the non-native file dialog, run through ExecModal): "" when the
    // person cancelled. filters as QFileDialog takes them ("Excel 工作簿 (*.xlsx);;...").
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                 const QString& filters);
    // The file to read (the non-native file dialog, run through ExecModal): "" when the person
    // cancelled. dir: where it opens.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filters);

    // Helpers over MessageBox.
    void ShowError(QWidget* parent, const QString& caption, const QString& text);
    void ShowInfo(QWidget* parent, const QString& caption, const QString& text);
    bool Confirm(QWidget* parent, const QString& caption, const QString& text);  // Yes -> true
    // Yes / No / Cancel, default Yes.
    QMessageBox::StandardButton AskYesNoCancel(QWidget* parent, const QString& caption,
                                               const QString& text);
};

// Where a dialog opens: centred on the window it belongs to (its parent's window, else the
// window the person is working in), moved inside that screen's free area so that its title bar
// can be seen, each time it is about to show (a dialog kept between runs follows its window).
// Qt alone leaves a dialog without a parent
// widget (every window the module application object owns) to the window manager, which may
// put it in a corner with its title bar off the screen.
void PlaceDialog(QWidget& dialog);

}  // namespace zo
