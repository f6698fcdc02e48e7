#include "sizes/prod_spec_browse_form.h"

#include "host/forms/module_app.h"
#include "host/session/bean_util.h"
#include "host/contracts/constants.h"
#include "resources/window_definitions.h"
#include "sizes/prod_spec_detail_form.h"
#include "sizes/prod_spec_fields.h"
#include "sizes/prod_spec_query_form.h"

namespace prodbase {

using namespace zo;

TProdSpecBrowseForm::TProdSpecBrowseForm(QObject* owner) : TBrowseForm(owner) {
    DeclareSpecTypeFields(cdsMain, "类别名称");
    LoadDefinition(resources::WindowDefinition("prod_spec_browse"));
}

TProdSpecBrowseForm::~TProdSpecBrowseForm() = default;

void TProdSpecBrowseForm::PrepareData() {
    LoadData();
}

void TProdSpecBrowseForm::GetPrivileges() {
    CanView = SysInfoObj->Authorized(Constants::Priv_ViewProdSpec);
    CanInsert = SysInfoObj->Authorized(Constants::Priv_ModifyProdSpec);
    // Rows are edited in the detail window only.
    CanModify = false;
    CanDelete = CanInsert;
    CanBrowse = CanView;
}

TDetailForm* TProdSpecBrowseForm::CreateDetailForm() {
    return new TProdSpecDetailForm(&TZoModuleApplication::Instance());
}

TQueryForm* TProdSpecBrowseForm::CreateQueryForm() {
    return new TProdSpecQueryForm(&TZoModuleApplication::Instance());
}

void TProdSpecBrowseForm::LoadData() {
    TSysInfo& session = *SysInfoObj;
    const std::string conditions = ZoPack(ConditionTable.GetXML(), session.GetPackOptions());
    std::string data, errorText;
    {
        auto bean = CreateBean<IProdSpecBean>(session);
        if (!bean->GetList(SessionId(session), conditions, data, errorText))
            throw TUserException(errorText, CaptionText());
    }
    cdsMain.SetXMLData(ZoUnpack(data));
}

bool TProdSpecBrowseForm::SaveData(std::string& errorText) {
    if (cdsMain.ChangeCount() == 0) return true;
    TSysInfo& session = *SysInfoObj;
    const PackOptions options = session.GetPackOptions();
    const std::string specTypeDelta = ZoPack(cdsMain.GetXMLDelta(), options);
    const std::string specDelta = ZoPack("", options);
    std::string specTypeResult, specResult;
    auto bean = CreateBean<IProdSpecBean>(session);
    // The list only sends deletes (rows are added and edited in the detail window), so there is
    // nothing the server assigns that would have to come back into these rows.
    return bean->Save(SessionId(session), specTypeDelta, specDelta, specTypeResult, specResult,
                      errorText);
}

}  // namespace prodbase
