#include "sizes/spec_scope_query_form.h"

#include "host/forms/query_leaves.h"
#include "host/session/cshare.h"
#include "host/session/sysinfo.h"
#include "resources/window_definitions.h"

#include <QLineEdit>

namespace prodbase {

using namespace zo;

TSpecScopeQueryForm::TSpecScopeQueryForm(QObject* owner) : TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("spec_scope_query"));
}

TSpecScopeQueryForm::~TSpecScopeQueryForm() = default;

void TSpecScopeQueryForm::PrepareData() {
    TQueryForm::PrepareData();
    std::string error;
    if (!Cshare::GetProductSpecTypeList(cdsData, error)) throw TUserException(error, CaptionText());
    if (auto* types = FindControl<TZoComboBox>("cmbSpecType"))
        LoadChoices(*types, cdsData, "SPEC_TYPE_ID", "SPEC_TYPE_NAME");
}

void TSpecScopeQueryForm::BuildConditions() {
    TQueryForm::BuildConditions();
    if (auto* name = FindControl<QLineEdit>("edtSpecScpName"))
        AddEditLeaf(*this, *name, "SPEC_SCP_NAME", kOpEqual);
    if (auto* types = FindControl<TZoComboBox>("cmbSpecType"))
        AddComboLeaf(*this, *types, "SPEC_TYPE_ID", "N", kOpEqual);
}

}  // namespace prodbase
