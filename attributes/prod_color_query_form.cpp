#include "attributes/prod_color_query_form.h"

#include "resources/window_definitions.h"

#include <memory>

namespace prodbase {

std::string TrimBlanks(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

TProdColorQueryForm::TProdColorQueryForm(QObject* owner) : zo::TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("prod_color_query"));
    edtColorNum = FindControl<zo::TZoEdit>("edtColorNum");
    edtColorName = FindControl<zo::TZoEdit>("edtColorName");
}

TProdColorQueryForm::~TProdColorQueryForm() = default;

namespace {

// Trims the edit in place (the person sees what was searched for) and returns the text.
std::string TakeTrimmed(zo::TZoEdit* edit) {
    std::string text = TrimBlanks(zo::S(edit->text()));
    edit->setText(zo::Q(text));
    return text;
}

void AddLeaf(zo::TZoConditionTree& tree, const char* field, const char* op,
             const std::string& text) {
    auto leaf = std::make_unique<zo::TZoConditionLeafNode>(field, "S", op);
    leaf->SetAsString(1, text);
    tree.AddChild(tree.GetRoot(), std::move(leaf));
}

}  // namespace

void TProdColorQueryForm::BuildConditions() {
    zo::TQueryForm::BuildConditions();
    if (std::string num = TakeTrimmed(edtColorNum); !num.empty())
        AddLeaf(ConditionTree, "COLOR_NUM", "=", num);
    if (std::string name = TakeTrimmed(edtColorName); !name.empty())
        AddLeaf(ConditionTree, "COLOR_NAME", "LK", name);
}

}  // namespace prodbase
