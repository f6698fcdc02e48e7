// Shared client functions over the session's beans. Each turns every failure, the session's own
// included, into false with a message, as its callers expect.
#include "host/session/cshare.h"

#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/session/bean_util.h"

#include <exception>

namespace zo::Cshare {
namespace {

// A function-local static is built on first use, so a hook can be registered from another file's
// static initializer whatever the initialization order.
SynchronizeHook& Hook() {
    static SynchronizeHook hook;
    return hook;
}
// Both pointers are borrowed: they are stored and handed on here, never dereferenced or freed.
void* g_hostApp = nullptr;
void* g_moduleApp = nullptr;

constexpr const char* kNoSessionText = "会话尚未建立。";

// Runs body with the bound session; a missing session or an exception becomes false + text.
template <class Body>
bool WithSession(std::string& errorText, Body&& body) {
    // A false returned by body passes through with the text body left in errorText. This function
    // writes text itself only for a missing session or an exception, such as the TUserException
    // that CreateObject throws when there is no bean factory.
    try {
        if (!SysInfoObj) {
            errorText = kNoSessionText;
            return false;
        }
        return body(*SysInfoObj);
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

// Loads a packed dataset answer into dataSet; false (dataSet untouched) when it holds no row
// and `needRow` is set.
bool LoadAnswer(const std::string& packed, TZoClientDataSet& dataSet, bool needRow) {
    std::string xml = ZoUnpack(packed);
    if (!needRow) {
        dataSet.SetXMLData(xml);
        return true;
    }
    // The row count is known only once the XML is parsed, so a scratch dataset takes the answer
    // first and the caller's rows are replaced only if there is something to show.
    TZoClientDataSet answer;
    answer.SetXMLData(xml);
    if (answer.RecordCount() == 0) return false;
    dataSet.SetData(answer.Data());
    dataSet.First();
    return true;
}

// The server calls take 0 where the client uses Sys_UnknownID; other ids pass unchanged.
std::int32_t AnyId(std::int32_t id) { return id == Constants::Sys_UnknownID ? 0 : id; }

// Lists of types are joined with ";" on the client and with "," in the server's contract.
std::string ServerTypeList(std::string types) {
    // The parameter is a copy, so the caller's string keeps its semicolons: "A;B" goes out as
    // "A,B", and an empty list stays empty.
    for (char& c : types)
        if (c == ';') c = ',';
    return types;
}

// Both spec lists differ only in the bean method called, so it comes in as a member pointer. A
// smart pointer's -> does not cover ->*, hence the dereference of get(). An empty list counts as
// success here.
template <class Method>
bool SpecList(TZoClientDataSet& dataSet, std::string& errorText, Method method) {
    return WithSession(errorText, [&](TSysInfo& s) {
        auto bean = CreateBean<IProdSpecBean>(s);
        std::string data;
        if (!((*bean.get()).*method)(SessionId(s), ZoPack("", s.GetPackOptions()), data, errorText))
            return false;
        return LoadAnswer(data, dataSet, false);
    });
}

}  // namespace

void SetSynchronizeHook(SynchronizeHook hook) { Hook() = std::move(hook); }

bool SynchronizeApp(void* hostApp, void* moduleApp) {
    // The pointers are stored before the hook runs, so a hook that calls HostApp or ModuleApp sees
    // the new pair. A hook registered later is not called for a coupling already made.
    g_hostApp = hostApp;
    g_moduleApp = moduleApp;
    if (Hook()) Hook()(hostApp, moduleApp);
    return true;
}

void* HostApp() { return g_hostApp; }
void* ModuleApp() { return g_moduleApp; }

bool GetCodeList(const std::string& codeClass, TZoClientDataSet& dataSet, std::string& errorText) {
    return WithSession(errorText, [&](TSysInfo& s) {
        std::string data;
        if (!CreateBean<ISysBean>(s)->GetCodeList(SessionId(s), codeClass, data, errorText))
            return false;
        return LoadAnswer(data, dataSet, false);
    });
}

bool GetCodeListSet(const std::string& codeClass, std::vector<Value>& data,
                    std::string& errorText) {
    return WithSession(errorText, [&](TSysInfo& s) {
        std::string packed;
        if (!CreateBean<ISysBean>(s)->GetCodeList(SessionId(s), codeClass, packed, errorText))
            return false;
        // Drops whatever the vector held and leaves exactly one element. When the call fails, the
        // vector is not touched.
        data.assign(1, Value(ZoUnpack(packed)));
        return true;
    });
}

bool GetParameter(const std::string& name, std::string& value, std::string& errorText) {
    return WithSession(errorText, [&](TSysInfo& s) {
        return CreateBean<ISysBean>(s)->GetParameter(SessionId(s), name, value, errorText);
    });
}

bool GetProductSpecTypeList(TZoClientDataSet& dataSet, std::string& errorText) {
    return SpecList(dataSet, errorText, &IProdSpecBean::GetList);
}

bool GetProductSpecList(TZoClientDataSet& dataSet, std::string& errorText) {
    return SpecList(dataSet, errorText, &IProdSpecBean::GetSpecList);
}

bool GetUnit(std::int32_t orgId, std::int32_t unitId, const std::string& unitNum,
             const std::string& unitTypes, TZoClientDataSet& dataSet, std::string& errorText) {
    return WithSession(errorText, [&](TSysInfo& s) {
        std::string data;
        if (!CreateBean<ISysBean>(s)->GetUnitList(SessionId(s), orgId, AnyId(unitId), unitNum,
                                                  ServerTypeList(unitTypes), data, errorText))
            return false;
        // An answer without rows is still a successful call, so the text for it has to be made
        // here; when the bean itself returns false, its own errorText is kept. With a number
        // given, the message names it.
        if (LoadAnswer(data, dataSet, true)) return true;
        errorText = unitNum.empty() ? std::string("没有符合条件的组织。")
                                    : "没有编号为“" + unitNum + "”的组织。";
        return false;
    });
}

bool GetPersonnel(std::int32_t orgId, std::int32_t personnelId, const std::string& personnelNum,
                  const std::string& personnelType, TZoClientDataSet& dataSet,
                  std::string& errorText) {
    return WithSession(errorText, [&](TSysInfo& s) {
        std::string data;
        // personnelType goes to the server as given; only unit types pass through ServerTypeList.
        if (!CreateBean<ISysBean>(s)->GetPersonnelList(SessionId(s), orgId, AnyId(personnelId),
                                                       personnelNum, personnelType, data,
                                                       errorText))
            return false;
        if (LoadAnswer(data, dataSet, true)) return true;
        errorText = personnelNum.empty() ? std::string("没有符合条件的人员。")
                                         : "没有编号为“" + personnelNum + "”的人员。";
        return false;
    });
}

}  // namespace zo::Cshare
