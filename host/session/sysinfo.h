// The host session: named session values, the session cache, the two settings stores, bean
// creation, pack options and privilege checks. One per host session, owned by the host;
// the module reaches it through SysInfoObj.
#pragma once

#include "host/contracts/interfaces.h"
#include "host/data/code_table.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"

#include <map>
#include <memory>
#include <string>

namespace zo {

class TZoSettingsStore {
public:
    virtual ~TZoSettingsStore() = default;
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) = 0;
    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
};

class TSysInfo {
public:
    TSysInfo();
    ~TSysInfo();

    TZoCodeTable CodeTable;                      // "SESSION_ID", "UNIT_ID"
    TZoStringList Cache;                         // owns its objects; entries live with the session
    void* HostApplication = nullptr;             // the host's application object
    TZoSettingsStore* SettingsStore1 = nullptr;  // on the user's machine (INI file)
    TZoSettingsStore* SettingsStore2 = nullptr;  // per user, kept by the server

    // A new bean (one reference) by class name; raises TUserException for an unknown class or
    // when no bean server is registered.
    ZoIntf<IZoUnknown> CreateObject(const std::string& className);
    PackOptions GetPackOptions() const;
    void SetPackOptions(PackOptions options);
    bool Authorized(const std::string& privilege);

    // Host side set-up (not used by the module).
    void SetBeanFactory(IBeanFactory* factory);  // not owned
    // Logs in through TSysBean; on success sets SESSION_ID and UNIT_ID and empties the cache.
    bool Login(const std::string& login, const std::string& password, std::string& errorText);
    void Logout();
    void SetSettingsStores(std::unique_ptr<TZoSettingsStore> local,
                           std::unique_ptr<TZoSettingsStore> server);

private:
    IBeanFactory* factory_ = nullptr;
    PackOptions packOptions_ = poCompress | poEncode;
    std::unique_ptr<TZoSettingsStore> store1_, store2_;
    std::map<std::string, bool> privileges_;  // answers kept for the session
};

// The module-wide session reference. The host owns the object; the module only assigns it.
extern TSysInfo* SysInfoObj;

// The user-facing exception: a message and the caption of the window it belongs to.
class TUserException : public std::runtime_error {
public:
    TUserException(const std::string& message, const std::string& caption = "")
        : std::runtime_error(message), caption_(caption) {}
    ~TUserException() override;  // key function: one type identity for host and module
    const std::string& Caption() const { return caption_; }

private:
    std::string caption_;
};

}  // namespace zo
