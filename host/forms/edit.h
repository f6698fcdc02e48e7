// TZoEdit: the plain edit.
#pragma once

#include <QLineEdit>

namespace zo {

// Plain edit; with UpperCase the letters a-z become capitals as they are typed.
class TZoEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TZoEdit(QWidget* parent = nullptr);
    void SetUpperCase(bool on) { upper_ = on; }
    bool UpperCase() const { return upper_; }

private:
    bool upper_ = false;
};

}  // namespace zo
