// TZoDBLookupComboBox: the lookup combo bound to a field.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/field_link.h"

#include <QComboBox>

#include <string>
#include <vector>

namespace zo {

// Lookup combo: lists `listField` of the list dataset, writes the matching `keyField` value
// into the bound field. Bound to a lookup field, it lists that field's lookup dataset (of
// whichever dataset the source shows) and writes the field's key field.
class TZoDBLookupComboBox : public QComboBox, public TZoDataControl {
    Q_OBJECT
public:
    explicit TZoDBLookupComboBox(QWidget* parent = nullptr);
    ~TZoDBLookupComboBox() override;
    void SetListSource(TZoClientDataSet* list, const std::string& keyField,
                       const std::string& listField);
    void RefreshList();  // after the list changed
    Value KeyAt(int index) const;

private:
    void Refresh();
    bool FollowLookupField();
    TZoDataSource listSource_;
    TZoFieldLink listLink_;
    std::string keyField_, listField_;
    std::vector<Value> keys_;
};

}  // namespace zo
