// The remote bean factory: creates every bean as a stand-in whose methods travel to zo-server
// over gRPC with TLS (bean_wire.proto, bean_methods.h), so that the module and its windows
// cannot tell a bean on the server from one in process. Only https:// is accepted: logins
// carry passwords.
#pragma once

#include "host/contracts/interfaces.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zo::remote {

class Channel;

class RemoteBeanFactory : public IBeanFactory {
public:
    // servers: "https://HOST:PORT", or several separated by commas; calls are spread over all
    // of them (and over every address of a name that has several), and go on through the
    // others when one stops. The servers' certificates are checked against the first URL's
    // host. caFile: the certificate (or authority) that signed the servers', when no system
    // authority did ("" = the system's). deadline: how long any call may take, retries
    // included (0 = kCallDeadline, and kSaveDeadline for a save). Raises std::invalid_argument
    // (with a Chinese text) for a URL that is not https, a name that does not resolve or a CA
    // file that cannot be read.
    RemoteBeanFactory(const std::string& servers, const std::string& caFile,
                      std::chrono::milliseconds deadline = {});
    ~RemoteBeanFactory() override;

    ZoIntf<IZoUnknown> CreateObject(const std::string& className) override;

    // One call as it travels, for any class and method names: false with E set when the method
    // said false, the server refused the request or could not be reached.
    bool Call(const std::string& cls, const std::string& method,
              const std::vector<std::string>& ins, std::vector<std::string>& outs, std::string& E);

private:
    std::shared_ptr<Channel> channel_;
};

}  // namespace zo::remote
