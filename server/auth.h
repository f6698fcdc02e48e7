// Users, passwords, sessions and privileges. Passwords are kept as argon2id hashes; a session
// id is 128 random bits shown to the client once and stored only as a keyed hash. Nothing here
// logs a password or a session id.
#pragma once

#include "server/bean_server.h"
#include "server/storage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zo::server {

// Hashes a password with argon2id (libsodium's string form, salt and limits included).
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& hash, const std::string& password);

struct SessionInfo {
    std::int64_t UserId = 0;
    std::int64_t UnitId = 0;
};

class Sessions {
public:
    static constexpr std::int64_t kLifetimeSeconds = 12 * 3600;

    explicit Sessions(Database& db) : db_(db) {}
    void SetCallContext(CallContext c) { call_ = std::move(c); }
    const CallContext& Context() const { return call_; }
    void SetAuthLog(std::function<void(std::string_view)> log) { log_ = std::move(log); }
    void SetClock(std::function<std::int64_t()> now) { clock_ = std::move(now); }
    std::int64_t Now() const;
    // A new session for valid credentials; raises UserError otherwise. The same message for an
    // unknown login and a wrong password.
    std::string Login(const std::string& login, const std::string& password, SessionInfo& info);
    void Logout(const std::string& sessionId);
    // The session's user; raises UserError for an unknown, ended or expired id.
    SessionInfo Check(const std::string& sessionId);
    bool Granted(std::int64_t userId, const std::string& privilege);
    // Check + Granted; raises UserError naming what is missing.
    SessionInfo Require(const std::string& sessionId, const std::string& privilege);

private:
    Database& db_;
    CallContext call_;
    std::function<void(std::string_view)> log_;
    std::function<std::int64_t()> clock_;
};

}  // namespace zo::server
