// TZoComboBox: a combo box of codes with descriptions.
#pragma once

#include "host/data/dataset.h"

#include <QComboBox>

#include <string>

namespace zo {

// Combo box of codes with descriptions.
class TZoComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TZoComboBox(QWidget* parent = nullptr);
    // Replaces the entries with (code, description) of every visible row; the cursor of `ds`
    // does not move.
    void LoadFromDataSet(TZoClientDataSet& ds, const std::string& codeField,
                         const std::string& descriptionField);
    void InsertCode(int index, const std::string& code, const std::string& description);
    std::string GetCode(int index) const;            // "" outside the range
    int IndexOfCode(const std::string& code) const;  // -1 if absent
};

}  // namespace zo
