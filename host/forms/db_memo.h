// TZoDBMemo: the multi-line text bound to a field.
#pragma once

#include "host/forms/field_link.h"

#include <QPlainTextEdit>

namespace zo {

class TZoDBMemo : public QPlainTextEdit, public TZoDataControl {
    Q_OBJECT
public:
    explicit TZoDBMemo(QWidget* parent = nullptr);

private:
    void Refresh();
};

}  // namespace zo
