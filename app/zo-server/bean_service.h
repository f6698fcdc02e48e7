// What zo-server does with one request: decode it, refuse what a client must not send, call the
// bean method on a pooled database connection and encode the answer. No HTTP here.
#pragma once

#include "server/bean_server.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zo::serverapp {

struct Answer {
    int Status = 200;
    std::string Body;
    std::string Log;  // why a request was refused ("" when it was not); never a secret
};

class BeanService {
public:
    // Opens connections database connections (each with its own bean server).
    BeanService(const std::string& db, int connections);

    Answer Handle(const std::string& body, const std::string& peer);

    // Failed logins from one address before each further attempt must wait; the wait doubles
    // with each failure, up to kMaxWaitSeconds.
    static constexpr int kFreeFailures = 5;
    static constexpr int kMaxWaitSeconds = 300;

private:
    class Lease;
    std::unique_ptr<server::BeanServer> Take();
    void Give(std::unique_ptr<server::BeanServer> s);

    bool SessionBelongsTo(const std::string& session, const std::string& peer);
    Answer LoginThrottled(const std::string& peer);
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
