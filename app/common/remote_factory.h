// The remote bean factory: creates every bean as a stand-in whose methods travel to zo-server
// over HTTPS (see bean_wire.h), so that the module and its windows cannot tell a bean on the
// server from one in process. Only https:// is accepted: logins carry passwords.
#pragma once

#include "host/contracts/interfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace zo::remote {

class Channel;

class RemoteBeanFactory : public IBeanFactory {
public:
    // url: https://HOST:PORT. caFile: the certificate (or authority) that signed the server's,
    // when no system authority did ("" = the system's). Raises std::invalid_argument for a URL
    // that is not https.
    RemoteBeanFactory(const std::string& url, const std::string& caFile);
    ~RemoteBeanFactory() override;

    ZoIntf<IZoUnknown> CreateObject(const std::string& className) override;

    // One call as it travels: false with E set when the method said false, the request was
    // refused or the server could not be reached.
    bool Call(const std::string& cls, const std::string& method,
              const std::vector<std::string>& ins, std::vector<std::string>& outs, std::string& E);

private:
    std::shared_ptr<Channel> channel_;
};

}  // namespace zo::remote
