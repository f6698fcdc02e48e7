// The bean server: creates the nine entity beans and the system bean by class name over one
// open database. The host registers it with TSysInfo::SetBeanFactory. Beans run in the
// caller's process and thread; one server (one SQLite connection) serves one thread.
#pragma once

#include "host/contracts/beans.h"
#include "host/contracts/interfaces.h"
#include "host/data/pack.h"
#include "server/storage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zo::server {

struct ServerCore;

// Who is calling, as the transport knows it. Sessions are bound to the address that opened them,
// and a save sent again under the same request id answers what the first one stored.
struct CallContext {
    std::string ClientAddress;  // the peer's IP address as the transport saw it, without its
                                // port ("" in process)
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
    // Applies to the calls made next on this server (a pooled server gets one before each call).
    void SetCallContext(CallContext c);
    // Receives one line per login (login name, address, outcome) and per refused call: a single
    // line without a newline, beginning with its syslog priority ("<6>" a login, "<5>" a refusal)
    // so that it can go to stderr under systemd as it is. Never a password or a session id.
    // Default: none.
    void SetAuthLog(std::function<void(std::string_view line)> log);
    // The clock of sessions, login delays and stored save outcomes, in Unix seconds (tests).
    void SetClock(std::function<std::int64_t()> now);

private:
    std::shared_ptr<ServerCore> core_;
};

// Opens (create: making the file) and migrates. Raises SqlError.
std::shared_ptr<Database> OpenDatabase(const std::string& path, bool create);

}  // namespace zo::server
