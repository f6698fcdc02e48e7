// TZoDBLookupComboBox: the lookup combo bound to a field.
#include "host/forms/db_lookup_combo_box.h"

namespace zo {

TZoDBLookupComboBox::TZoDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), TZoDataControl(this, [this] { Refresh(); }),
      listLink_([this] { RefreshList(); }) {
    link_.EditsLookupKey = true;
    // Qt emits activated only when the user picks an item, so the setCurrentIndex call in Refresh
    // never writes back to the field.
    connect(this, &QComboBox::activated, this, [this](int i) {
        // For a lookup field the chosen key is written to its KeyFields field in the same dataset,
        // not to the lookup field itself.
        WriteField([&](TZoField& f) {
            if (f.Kind() == FieldKind::Lookup)
                SetChosenKey(f.DataSet().FieldByName(f.Def().KeyFields), KeyAt(i));
            else SetChosenKey(f, KeyAt(i));
        });
    });
}

TZoDBLookupComboBox::~TZoDBLookupComboBox() = default;

void TZoDBLookupComboBox::SetListSource(TZoClientDataSet* list, const std::string& keyField,
                                        const std::string& listField) {
    keyField_ = keyField;
    listField_ = listField;
    listSource_.SetDataSet(list);
    listLink_.Bind(&listSource_, listField);
}

// An index outside the list, such as the -1 of a combo with no selection, gives an empty Value.
Value TZoDBLookupComboBox::KeyAt(int index) const {
    if (index < 0 || index >= int(keys_.size())) return {};
    return keys_[index];
}

void TZoDBLookupComboBox::RefreshList() {
    refreshing_ = true;
    // Items and keys_ are emptied and filled together, because KeyAt and Refresh rely on item i
    // having its key in keys_[i].
    clear();
    keys_.clear();
    TZoClientDataSet* list = listSource_.DataSet();
    if (list && list->Active()) {
        TZoField* k = list->FindField(keyField_);
        TZoField* l = list->FindField(listField_);
        if (k && l)
            for (int r = 0; r < list->RecordCount(); ++r) {
                keys_.push_back(list->ValueAt(r, k->Index()));
                addItem(DisplayText(list->ValueAt(r, l->Index())));
            }
    }
    refreshing_ = false;
    // Rebuilding the items loses the selection, so it is worked out again from the field's value.
    Refresh();
}

// Returns true only when it switched lists; RefreshList has then already run a nested Refresh, so
// the caller stops. The nested call finds the three settings equal and gets false, which ends the
// recursion.
bool TZoDBLookupComboBox::FollowLookupField() {
    TZoField* f = link_.Field();
    if (!f || f->Kind() != FieldKind::Lookup) return false;
    const FieldDef& d = f->Def();
    if (listSource_.DataSet() == d.LookupDataSet && keyField_ == d.LookupKeyFields &&
        listField_ == d.LookupResultField)
        return false;
    SetListSource(d.LookupDataSet, d.LookupKeyFields, d.LookupResultField);
    RefreshList();
    return true;
}

void TZoDBLookupComboBox::Refresh() {
    if (link_.ReleaseIfOrphaned()) return;
    // Bound to a lookup field: its lookup dataset is the list (whichever dataset the field
    // belongs to now), and the key field holds the value shown.
    if (FollowLookupField()) return;
    refreshing_ = true;
    TZoField* f = link_.Field();
    if (f && f->Kind() == FieldKind::Lookup) f = f->DataSet().FindField(f->Def().KeyFields);
    int index = -1;
    if (f && !f->IsNull()) {
        const Value v = f->GetValue();
        // The first equal key wins: with keys 10, 20, 20 and value 20, index becomes 1. A null or
        // unlisted value leaves -1, which shows no selection.
        for (int i = 0; i < int(keys_.size()); ++i)
            if (Value::Compare(keys_[i], v) == 0) {
                index = i;
                break;
            }
    }
    setCurrentIndex(index);
    refreshing_ = false;
}

}  // namespace zo
