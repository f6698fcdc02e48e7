// The bean server: creates the nine entity beans and the system bean by class name over one
// open database. The host registers it with TSysInfo::SetBeanFactory. Beans run in the
// caller's process and thread; one server (one SQLite connection) serves one thread.
#pragma once

#include "host/contracts/beans.h"
#include "host/contracts/interfaces.h"
#include "host/data/pack.h"
#include "server/storage.h"

#include <memory>
#include <string>

namespace zo::server {

struct ServerCore;

// Who makes the calls that follow on a server, as the transport saw them.
struct CallContext {
    std::string ClientAddress;  // the peer as the transport saw it ("" in process)
    std::string RequestId;      // a client-chosen id of one Save; "" = none
};

class BeanServer : public IBeanFactory {
public:
    // Uses an open database whose schema is current (see OpenDatabase).
    explicit BeanServer(std::shared_ptr<Database> db);
    ~BeanServer() override;
    // Opens an existing database file and brings its schema up to date.
    static std::unique_ptr<BeanServer> Open(const std::string& path);

    ZoIntf<IZoUnknown> CreateObject(const std::string& className) override;

    Database& Db();
    // Options the beans pack their answers with (ZoUnpack reads any of them). Default: none,
    // since the text never leaves the process.
    void SetPackOptions(PackOptions options);
    // Applies to the calls made next on this server.
    void SetCallContext(CallContext c) { callContext_ = std::move(c); }

private:
    std::shared_ptr<ServerCore> core_;
    CallContext callContext_;
};

// Opens (create: making the file) and migrates. Raises SqlError.
std::shared_ptr<Database> OpenDatabase(const std::string& path, bool create);

}  // namespace zo::server
