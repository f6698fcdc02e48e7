#include "sizes/sat_query_form.h"

#include "host/contracts/constants.h"
#include "host/forms/query_leaves.h"
#include "host/session/cshare.h"
#include "resources/window_definitions.h"

#include <QLineEdit>

namespace prodbase {

using namespace zo;

TSatQueryForm::TSatQueryForm(QObject* owner) : TQueryForm(owner) {
    LoadDefinition(resources::WindowDefinition("sat_query"));
}

TSatQueryForm::~TSatQueryForm() = default;

void TSatQueryForm::PrepareData() {
    std::string error;
    Cshare::GetCodeList(Constants::Class_SatType, cdsData, error);
    if (auto* types = FindControl<TZoComboBox>("cmbSatType")) LoadChoices(*types, cdsData);
}

void TSatQueryForm::BuildConditions() {
    TQueryForm::BuildConditions();
    if (auto* name = FindControl<QLineEdit>("edtSatName"))
        AddEditLeaf(*this, *name, "SAT_NAME", kOpContains, WriteBack::No);
    if (auto* types = FindControl<TZoComboBox>("cmbSatType"); types && types->currentIndex() > 0)
        AddLeaf(ConditionTree, "SAT_TYPE", "S", kOpEqual, types->GetCode(types->currentIndex()));
}

}  // namespace prodbase
