/*
 * Declares a search by scope name and spec type, both compared for equality, and fills the type
 * choices from the host.
 */
#include "sizes/spec_scope_query_form.h"

#include "host/session/cshare.h"
#include "host/session/sysinfo.h"
#include "resources/window_definitions.h"

namespace prodbase {

using namespace zo;

TSpecScopeQueryForm::TSpecScopeQueryForm(QObject* owner)
    : TDeclaredQueryForm(owner, resources::WindowDefinition("spec_scope_query"), Fields::SpecScp,
                         {{"edtSpecScpName", "SPEC_SCP_NAME", kOpEqual},
                          {"cmbSpecType", "SPEC_TYPE_ID", kOpEqual}}) {}

void TSpecScopeQueryForm::PrepareData() {
    TQueryForm::PrepareData();
    std::string error;
    // A refused read raises the host's text, unlike the size assortment query, which carries on
    // with the empty entry alone.
    if (!Cshare::GetProductSpecTypeList(cdsData, error)) throw TUserException(error, CaptionText());
    if (auto* types = FindControl<TZoComboBox>("cmbSpecType"))
        LoadChoices(*types, cdsData, "SPEC_TYPE_ID", "SPEC_TYPE_NAME");
}

}  // namespace prodbase
