// Failed logins, counted in the database so that every server on it and every restart sees
// them. Each failure is counted for the account (the login name as typed, known or not) and for
// the address it came from; past a few free failures each further one delays that account or
// address, the delay doubling up to kMaxDelaySeconds. Only the account's own success clears its
// count; an address's count is forgotten a day after its last failure.
#pragma once

#include "server/storage.h"

#include <cstdint>
#include <string>

namespace zo::server {

class LoginThrottle {
public:
    static constexpr int kAccountFreeFailures = 5;
    // Higher: an office behind one address shares it.
    static constexpr int kAddressFreeFailures = 20;
    static constexpr std::int64_t kMaxDelaySeconds = 15 * 60;
    static constexpr std::int64_t kForgetSeconds = 24 * 3600;
    // Attempts of one account checked at once while it has failures to spare; once it is past
    // them, one at a time. Each costs a password check's memory on the server.
    static constexpr int kConcurrentAttempts = 8;
    // An attempt under way this long is taken as lost (its server stopped during the check).
    static constexpr std::int64_t kAttemptSeconds = 30;

    // The delay after `failures` failures of a subject allowed `free` of them (0: none).
    static std::int64_t DelayAfter(std::int64_t failures, int free);

    explicit LoginThrottle(Database& db) : db_(db) {}

    // The first step of a login attempt. Returns the seconds the account or the address must
    // still wait, or 1 when as many attempts of the account as it may have are under way
    // (nothing is counted then); or 0 after counting the attempt as under way, before the
    // password is checked, so that guesses made at the same moment cannot all be checked
    // before any of them is counted. Exactly one of Failed, Succeeded and Abandoned follows.
    std::int64_t Begin(const std::string& login, const std::string& address, std::int64_t now);
    // The password was wrong (or the account unknown or disabled): a failure of the account
    // and of the address.
    void Failed(const std::string& login, const std::string& address, std::int64_t now);
    // The account logged in: its failures are cleared, the address's stay.
    void Succeeded(const std::string& login);
    // The attempt ended without an answer (the store failed during it).
    void Abandoned(const std::string& login);
    // An administrator lifts an account's delay.
    void Unlock(const std::string& login);
    // An administrator lifts an address's delay; false when the address had no failures.
    bool UnlockAddress(const std::string& address);
    // Seconds the account must still wait at `now` (0: none), for listings.
    std::int64_t AccountWait(const std::string& login, std::int64_t now);

private:
    Database& db_;
};

// "3 秒", "2 分 5 秒", for the message of a refused login.
std::string WaitText(std::int64_t seconds);

}  // namespace zo::server
