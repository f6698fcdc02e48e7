// A UI seam answered from a script: colors for the color dialog, results for modal runs, and a
// record of every message box, so the color window runs headless.
#pragma once

#include "host/forms/ui_seam.h"

#include <QDialog>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace prodbase::testing {

class ScriptedSeam : public zo::TUiSeam {
public:
    struct ColorAnswer {
        bool confirm = false;
        QColor chosen;                               // used when confirmed
    };
    std::deque<ColorAnswer> colors;
    std::vector<QColor> colorStarts;                 // the color each dialog opened with
    // Runs instead of a modal dialog; the default rejects.
    std::function<int(QDialog&)> onModal;
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> boxes;
    QMessageBox::StandardButton boxAnswer = QMessageBox::Yes;

    int ExecModal(QDialog& dialog) override {
        return onModal ? onModal(dialog) : int(QDialog::Rejected);
    }
    QMessageBox::StandardButton MessageBox(QWidget*, const QString& caption, const QString& text,
                                           QMessageBox::Icon, QMessageBox::StandardButtons,
                                           QMessageBox::StandardButton) override {
        boxes.push_back({caption.toStdString(), text.toStdString()});
        return boxAnswer;
    }
    bool PickColor(QWidget*, QColor& color) override {
        colorStarts.push_back(color);
        if (colors.empty()) return false;
        ColorAnswer a = colors.front();
        colors.pop_front();
        if (a.confirm) color = a.chosen;
        return a.confirm;
    }
};

}  // namespace prodbase::testing
