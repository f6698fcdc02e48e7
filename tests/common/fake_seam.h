// The scripted UI seam of every headless window test. Install it with TFakeSeamScope; every
// modal run takes the next queued script (the dialog is shown and pending events are delivered
// first), or OnModal when none is queued; every message box the next queued answer, else Answer,
// else the default button; every color dialog the next color answer (cancel when none is
// queued). Everything asked is recorded.
#pragma once

#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"

#include <QColor>
#include <QCoreApplication>
#include <QDialog>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zo::test {

class TFakeSeam : public TUiSeam {
public:
    struct Message {
        QString Caption, Text;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Buttons;
    };
    struct ColorAnswer {
        bool Accepted;
        QColor Color;
    };
    using Script = std::function<void(QDialog&)>;

    std::vector<Message> Messages;
    std::deque<QMessageBox::StandardButton> Answers;
    std::deque<Script> Modals;
    // Runs every modal dialog no queued script is left for; its return value is the result.
    // Unset: such a dialog ends as it stands (Rejected unless the dialog was accepted).
    std::function<int(QDialog&)> OnModal;
    // The answer to every message box when none is queued; unset: the default button.
    std::optional<QMessageBox::StandardButton> Answer;
    std::vector<QString> ModalTitles;
    std::deque<ColorAnswer> Colors;
    std::vector<QColor> ColorStarts;

    // The messages shown as errors (critical icon), in order.
    std::vector<Message> Errors() const {
        std::vector<Message> r;
        for (const auto& m : Messages)
            if (m.Icon == QMessageBox::Critical) r.push_back(m);
        return r;
    }

    int ExecModal(QDialog& dialog) override {
        ModalTitles.push_back(dialog.windowTitle());
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        QCoreApplication::processEvents();
        int r;
        if (!Modals.empty()) {
            Script s = std::move(Modals.front());
            Modals.pop_front();
            s(dialog);
            r = dialog.result();
        } else if (OnModal) {
            // A copy: the handler may replace OnModal for a dialog it opens itself.
            auto run = OnModal;
            r = run(dialog);
        } else {
            r = dialog.result();
        }
        dialog.hide();
        return r;
    }

    QMessageBox::StandardButton MessageBox(QWidget*, const QString& caption, const QString& text,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override {
        Messages.push_back({caption, text, icon, buttons});
        if (Answers.empty()) return Answer.value_or(defaultButton);
        const auto a = Answers.front();
        Answers.pop_front();
        return a;
    }

    bool PickColor(QWidget*, QColor& color) override {
        ColorStarts.push_back(color);
        if (Colors.empty()) return false;
        const ColorAnswer a = Colors.front();
        Colors.pop_front();
        if (a.Accepted) color = a.Color;
        return a.Accepted;
    }
};

// Installs a fake seam for the lifetime of the scope.
class TFakeSeamScope {
public:
    TFakeSeamScope() { TZoModuleApplication::Instance().SetSeam(&seam_); }
    ~TFakeSeamScope() { TZoModuleApplication::Instance().SetSeam(nullptr); }
    TFakeSeam& operator*() { return seam_; }
    TFakeSeam* operator->() { return &seam_; }

private:
    TFakeSeam seam_;
};

}  // namespace zo::test
