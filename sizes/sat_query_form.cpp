#include "sizes/sat_query_form.h"

#include "host/contracts/constants.h"
#include "host/session/cshare.h"
#include "resources/window_definitions.h"

namespace prodbase {

using namespace zo;

// The name is searched for as trimmed, and the edit keeps what was typed.
TSatQueryForm::TSatQueryForm(QObject* owner)
    : TDeclaredQueryForm(owner, resources::WindowDefinition("sat_query"), Fields::Sat,
                         {{"edtSatName", "SAT_NAME", kOpContains, WriteBack::No},
                          {"cmbSatType", "SAT_TYPE", kOpEqual}}) {}

void TSatQueryForm::PrepareData() {
    std::string error;
    Cshare::GetCodeList(Constants::Class_SatType, cdsData, error);
    if (auto* types = FindControl<TZoComboBox>("cmbSatType")) LoadChoices(*types, cdsData);
}

}  // namespace prodbase
