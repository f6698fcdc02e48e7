// The host session object, the module-wide session reference and the user exception's key
// function.
#include "host/session/sysinfo.h"

#include "host/session/bean_util.h"

namespace zo {

TSysInfo* SysInfoObj = nullptr;

TUserException::~TUserException() = default;

TSysInfo::TSysInfo() { Cache.OwnsObjects = true; }

TSysInfo::~TSysInfo() = default;

ZoIntf<IZoUnknown> TSysInfo::CreateObject(const std::string& className) {
    if (!factory_) throw TUserException("没有可用的业务对象服务器，无法创建 " + className + "。");
    ZoIntf<IZoUnknown> bean = factory_->CreateObject(className);
    if (!bean) throw TUserException("未知的业务对象类：" + className + "。");
    return bean;
}

PackOptions TSysInfo::GetPackOptions() const { return packOptions_; }

void TSysInfo::SetPackOptions(PackOptions options) { packOptions_ = options; }

bool TSysInfo::Authorized(const std::string& privilege) {
    if (auto it = privileges_.find(privilege); it != privileges_.end()) return it->second;
    auto bean = CreateBean<ISysBean>(*this);
    bool granted = false;
    std::string error;
    // A failed check denies and is not kept, so the next check asks again.
    if (!bean->Authorized(SessionId(*this), privilege, granted, error)) return false;
    privileges_[privilege] = granted;
    return granted;
}

void TSysInfo::SetBeanFactory(IBeanFactory* factory) { factory_ = factory; }

bool TSysInfo::Login(const std::string& login, const std::string& password,
                     std::string& errorText) {
    auto bean = CreateBean<ISysBean>(*this);
    std::string sessionId;
    std::int32_t unitId = 0;
    if (!bean->Login(login, password, sessionId, unitId, errorText)) return false;
    CodeTable.SetValue(kSessionIdName, sessionId);
    CodeTable.SetValue(kUnitIdName, std::to_string(unitId));
    CodeTable.SetValue(kUserLoginName, login);
    // A new login is a new session: nothing fetched under the previous one (perhaps another
    // user's, with other rights) may be served from the cache.
    privileges_.clear();
    Cache.Clear();
    return true;
}

void TSysInfo::Logout() {
    std::string sessionId = SessionId(*this);
    if (!sessionId.empty() && factory_) {
        std::string error;
        try {
            CreateBean<ISysBean>(*this)->Logout(sessionId, error);
        } catch (const std::exception&) {
            // The session ends on this side whatever the server answers.
        }
    }
    CodeTable.SetValue(kSessionIdName, "");
    CodeTable.SetValue(kUnitIdName, "");
    privileges_.clear();
    Cache.Clear();
}

void TSysInfo::SetSettingsStores(std::unique_ptr<TZoSettingsStore> local,
                                 std::unique_ptr<TZoSettingsStore> server) {
    store1_ = std::move(local);
    store2_ = std::move(server);
    SettingsStore1 = store1_.get();
    SettingsStore2 = store2_.get();
}

}  // namespace zo
