// What zo-server does with one call: refuse what a client must not send, call the bean method
// on a pooled database connection and fill the answer. No transport here.
#pragma once

#include "app/common/bean_wire.pb.h"
#include "server/bean_server.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zo::serverapp {

// A call refused before any bean ran, and the text its client reads.
enum class Refusal { None, BadRequest, NoSuchMethod, Throttled };

struct Outcome {
    Refusal Refused = Refusal::None;
    std::string Message;  // for the client (Chinese), when refused
    std::string Log;      // why, for the log ("" when nothing to log); never a secret
};

class BeanService {
public:
    // Opens connections database connections (each with its own bean server).
    BeanService(const std::string& db, int connections);

    // peer: the client's address without its port.
    Outcome Handle(wire::BeanCall& call, const std::string& peer, wire::BeanAnswer& answer);

    // Failed logins from one address before each further attempt must wait; the wait doubles
    // with each failure, up to kMaxWaitSeconds.
    static constexpr int kFreeFailures = 5;
    static constexpr int kMaxWaitSeconds = 300;

private:
    class Lease;
    std::unique_ptr<server::BeanServer> Take();
    void Give(std::unique_ptr<server::BeanServer> s);

    bool SessionBelongsTo(const std::string& session, const std::string& peer);
    Outcome LoginThrottled(const std::string& peer);
    void LoginDone(const std::string& peer, bool ok, const std::string& session);

    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::vector<std::unique_ptr<server::BeanServer>> pool_;

    using Clock = std::chrono::steady_clock;
    struct Failures {
        int Count = 0;
        Clock::time_point Until{};
    };
    struct Owner {
        std::string Peer;
        Clock::time_point LastUse;
    };
    std::mutex mutex_;
    std::map<std::string, Failures> failures_;  // by address
    std::map<std::string, Owner> sessions_;     // session id -> the address that logged in
};

}  // namespace zo::serverapp
