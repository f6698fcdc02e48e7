// TZoDBEdit: the edit bound to a field.
#pragma once

#include "host/forms/edit.h"
#include "host/forms/field_link.h"

#include <string>

namespace zo {

// Edit bound to a field: shows the current record's text, writes what is typed through the
// field's SetText (putting a browsing dataset into edit mode); the maximum length is the
// field's size.
class TZoDBEdit : public TZoEdit, public TZoDataControl {
    Q_OBJECT
public:
    explicit TZoDBEdit(QWidget* parent = nullptr);
    TZoDataSource* DataSource() const { return link_.Source(); }
    const std::string& DataField() const { return link_.FieldName(); }

private:
    void Refresh();
    void Write(const QString& text);
};

}  // namespace zo
