// Shared client functions of the host: application coupling, code lists, system parameters,
// the spec lists, and organization / personnel lookups by id or number. All of them reach the
// bean server through the session in SysInfoObj.
//
// Every function returning bool answers true on success; on false its error text holds a
// message for the user and the caller decides whether to raise it. Failures of the session
// itself (no session bound, no bean server, damaged packets) come back the same way, as false
// with their message: nothing here raises.
#pragma once

#include "host/data/value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zo {
class TZoClientDataSet;
}

namespace zo::Cshare {

// Couples the module's application object to the host's. Both are kept (HostApp / ModuleApp)
// and handed to the hook, if one is registered (the forms library registers one).
using SynchronizeHook = std::function<void(void* hostApp, void* moduleApp)>;
void SetSynchronizeHook(SynchronizeHook hook);
bool SynchronizeApp(void* hostApp, void* moduleApp);
void* HostApp();
void* ModuleApp();

// Codes of a code class (Constants::Class_*): the dataset receives CODE and DESCRIPTION.
bool GetCodeList(const std::string& codeClass, TZoClientDataSet& dataSet, std::string& errorText);
// The same codes as a variant array whose element 0 is the data packet (dataset XML).
bool GetCodeListSet(const std::string& codeClass, std::vector<Value>& data, std::string& errorText);

// A system parameter (Constants::SysParam_*) as text.
bool GetParameter(const std::string& name, std::string& value, std::string& errorText);

// All spec types, and all specs of all spec types (with SPEC_TYPE_NUM), fresh from the server.
bool GetProductSpecTypeList(TZoClientDataSet& dataSet, std::string& errorText);
bool GetProductSpecList(TZoClientDataSet& dataSet, std::string& errorText);

// Organizations under orgId whose type is one of unitTypes (Constants::UnitType_* joined with
// ";"; empty: any type), narrowed to unitId (Constants::Sys_UnknownID: any) and unitNum (empty:
// any). True when at least one matches: the dataset then holds the matches (UNIT_ID, UNIT_NUM,
// UNIT_NAME, ...) with the first one current; false with a message when none does.
bool GetUnit(std::int32_t orgId, std::int32_t unitId, const std::string& unitNum,
             const std::string& unitTypes, TZoClientDataSet& dataSet, std::string& errorText);
// Persons under orgId of personnelType, the same way (PRSNL_ID, PRSNL_NUM, FULL_NAME, ...).
bool GetPersonnel(std::int32_t orgId, std::int32_t personnelId, const std::string& personnelNum,
                  const std::string& personnelType, TZoClientDataSet& dataSet,
                  std::string& errorText);

}  // namespace zo::Cshare
