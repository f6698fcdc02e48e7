// TZoComboBox: a combo box of codes with descriptions.
#include "host/forms/combo_box.h"

#include "host/forms/control_util.h"

namespace zo {

// Fills a Qt combo box whose entries show a description and carry the code as item user data.
// GetCode and IndexOfCode work on that user data, so the shown text plays no part in finding a
// code.
TZoComboBox::TZoComboBox(QWidget* parent) : QComboBox(parent) {}

void TZoComboBox::LoadFromDataSet(TZoClientDataSet& ds, const std::string& codeField,
                                  const std::string& descriptionField) {
    // Old entries go first, so a closed dataset leaves the box empty.
    clear();
    if (!ds.Active()) return;
    TZoField& code = ds.FieldByName(codeField);
    TZoField& desc = ds.FieldByName(descriptionField);
    for (int r = 0; r < ds.RecordCount(); ++r)
        addItem(DisplayText(ds.ValueAt(r, desc.Index())),
                Q(ds.ValueAt(r, code.Index()).AsString()));
}

void TZoComboBox::InsertCode(int index, const std::string& code, const std::string& description) {
    insertItem(index, Q(description), Q(code));
}

std::string TZoComboBox::GetCode(int index) const {
    if (index < 0 || index >= count()) return {};
    return S(itemData(index).toString());
}

int TZoComboBox::IndexOfCode(const std::string& code) const { return findData(Q(code)); }

}  // namespace zo
