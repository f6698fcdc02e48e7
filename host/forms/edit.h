// TZoEdit: the plain edit.
#pragma once

#include <QLineEdit>

class QInputMethodEvent;
class QKeyEvent;

namespace zo {

// Plain edit; with UpperCase the letters a-z become capitals as they are typed, also in what an
// input method is still composing. With a limit text, typing or pasting beyond the maximum
// length shows that text beside the edit instead of stopping without a word.
class TZoEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TZoEdit(QWidget* parent = nullptr);
    void SetUpperCase(bool on) { upper_ = on; }
    bool UpperCase() const { return upper_; }
    void SetLimitText(const QString& text) { limitText_ = text; }
    const QString& LimitText() const { return limitText_; }

protected:
    // Ctrl+Insert and Ctrl+Delete are a window's line actions (添加明细, 删除明细) where it has
    // them enabled: the edit does not take them as copy and delete-word then.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void WarnIfTooLong(const QString& inserted);
    bool upper_ = false;
    QString limitText_;
};

}  // namespace zo
