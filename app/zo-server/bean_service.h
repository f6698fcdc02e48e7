// What zo-server does with one call: refuse what fits no bean method, call the method on a
// pooled database connection with the caller's address and request id, and fill the answer.
// It holds nothing a second server would need: sessions, failed logins and stored save outcomes
// are the database's. No transport here.
#pragma once

#include "app/common/bean_wire.pb.h"
#include "server/bean_server.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zo::serverapp {

// A call refused before any bean ran, and the text its client reads.
enum class Refusal { None, BadRequest, NoSuchMethod };

// A method's answer: its result, its outputs in interface order and its error text.
struct Answer {
    bool Ok = false;
    std::vector<std::string> Outs;
    std::string Error;
};

struct Outcome {
    Refusal Refused = Refusal::None;
    std::string Message;  // for the client (Chinese), when refused
    std::string Log;      // why, for the log ("" when nothing to log); never a secret
};

class BeanService {
public:
    // Opens connections database connections (each with its own bean server); log receives the
    // beans' login and refusal lines.
    BeanService(const std::string& db, int connections,
                std::function<void(std::string_view)> log = {});

    // peer: the client's address without its port.
    Outcome Handle(wire::BeanCall& call, const std::string& peer, Answer& answer);

private:
    class Lease;
    std::unique_ptr<server::BeanServer> Take();
    void Give(std::unique_ptr<server::BeanServer> s);

    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::vector<std::unique_ptr<server::BeanServer>> pool_;
};

}  // namespace zo::serverapp
