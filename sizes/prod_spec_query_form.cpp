#include "sizes/prod_spec_query_form.h"

#include "resources/window_definitions.h"

#include <memory>

namespace prodbase {

namespace {
// Trims the edit's text, writes the trimmed text back and, when something is left, adds a
// text leaf under the root.
void AddTrimmedLeaf(zo::TQueryForm& form, const char* control, const char* field,
                    const char* op) {
    auto* edit = form.FindControl<QLineEdit>(control);
    if (!edit) return;
    const QString text = edit->text().trimmed();
    edit->setText(text);
    if (text.isEmpty()) return;
    auto leaf = std::make_unique<zo::TZoConditionLeafNode>(field, "S", op);
    leaf->SetAsString(1, text.toStdString());
    form.ConditionTree.AddChild(form.ConditionTree.GetRoot(), std::move(leaf));
}
}  // namespace

TProdSpecQueryForm::TProdSpecQueryForm(QObject* owner) : TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("prod_spec_query"));
}

TProdSpecQueryForm::~TProdSpecQueryForm() = default;

void TProdSpecQueryForm::BuildConditions() {
    TQueryForm::BuildConditions();
    AddTrimmedLeaf(*this, "edtSpecTypeNum", "SPEC_TYPE_NUM", "=");
    AddTrimmedLeaf(*this, "edtSpecTypeName", "SPEC_TYPE_NAME", "LK");
}

}  // namespace prodbase
