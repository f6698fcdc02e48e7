// Users, passwords, sessions and privileges. Passwords are kept as argon2id hashes; a session
// id is 128 random bits shown to the client once and stored only as its hash. Every session
// lives in SYS_SESSION with the address that opened it, so that any server on the database
// serves it and a restart ends none. Nothing here logs a password or a session id.
#pragma once

#include "server/bean_server.h"
#include "server/storage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zo::server {

// Hashes a password with argon2id (libsodium's string form, salt and limits included).
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& hash, const std::string& password);

// The system parameters that bound a session, in seconds: unused for the idle time, or older
// than the lifetime, it has ended.
inline constexpr const char* kSessionIdleParam = "SysParam_SessionIdleSeconds";
inline constexpr const char* kSessionLifetimeParam = "SysParam_SessionLifetimeSeconds";
// Live sessions one user may hold; a login beyond it ends that user's least recently used one.
inline constexpr const char* kSessionsPerUserParam = "SysParam_SessionsPerUser";

struct SessionPolicy {
    static constexpr std::int64_t kDefaultIdleSeconds = 8 * 3600;
    static constexpr std::int64_t kDefaultLifetimeSeconds = 7 * 24 * 3600;
    // A clerk's programs on a few workstations, with room for some closed without logging out.
    static constexpr std::int64_t kDefaultSessionsPerUser = 20;
    std::int64_t IdleSeconds = kDefaultIdleSeconds;
    std::int64_t LifetimeSeconds = kDefaultLifetimeSeconds;
    std::int64_t SessionsPerUser = kDefaultSessionsPerUser;  // read by Read only

    // The parameters' values; one that is unset or not a positive number: its default.
    static SessionPolicy Read(Database& db);
    static SessionPolicy FromTexts(const std::string& idle, const std::string& lifetime);
    // When a session created, last used and stored with an absolute end at those times ends.
    std::int64_t EndOf(std::int64_t created, std::int64_t lastSeen, std::int64_t expiresAt) const;
    // A session's last use is written at most once per this many seconds.
    std::int64_t TouchSeconds() const;
};

// A parameter value the server reads as a number of seconds: a positive integer, else false.
bool ParseSeconds(const std::string& text, std::int64_t& seconds);

struct SessionInfo {
    std::int64_t UserId = 0;
    std::int64_t UnitId = 0;
    std::string Login;
};

class Sessions {
public:
    // Kept for callers that prune what they remember of sessions.
    static constexpr std::int64_t kLifetimeSeconds = SessionPolicy::kDefaultLifetimeSeconds;

    explicit Sessions(Database& db) : db_(db) {}
    void SetCallContext(CallContext c) { call_ = std::move(c); }
    const CallContext& Context() const { return call_; }
    void SetAuthLog(std::function<void(std::string_view)> log) { log_ = std::move(log); }
    void SetClock(std::function<std::int64_t()> now) { clock_ = std::move(now); }
    std::int64_t Now() const;

    // A new session for valid credentials, bound to the caller's address; raises UserError
    // otherwise. An unknown login, a wrong password and a disabled account read alike; an
    // account or address delayed by its failures is refused at once, saying how long to wait.
    // A user at the cap of live sessions keeps the newest ones: the least recently used ends.
    std::string Login(const std::string& login, const std::string& password, SessionInfo& info);
    void Logout(const std::string& sessionId);
    // The session's user; raises UserError for an unknown, ended or expired id, and for one
    // opened from another address.
    SessionInfo Check(const std::string& sessionId);
    bool Granted(std::int64_t userId, const std::string& privilege);
    // Check + Granted; raises UserError naming what is missing.
    SessionInfo Require(const std::string& sessionId, const std::string& privilege);

private:
    // One auth log line: what happened, then quoted fields.
    void Log(int priority, const std::string& what,
             std::initializer_list<std::pair<const char*, std::string_view>> fields) const;

    Database& db_;
    CallContext call_;
    std::function<void(std::string_view)> log_;
    std::function<std::int64_t()> clock_;
};

// Sessions of a user that are live at now, newest first (for administrators).
struct LiveSession {
    std::int64_t CreatedAt = 0, LastSeen = 0, EndsAt = 0;
    std::string ClientAddress;
};
std::vector<LiveSession> LiveSessions(Database& db, std::int64_t userId, std::int64_t now);
// Ends every session of a user at once; returns how many were live or not yet ended.
int EndSessions(Database& db, std::int64_t userId);

// A text from outside as a quoted log field: control characters, quotes and bytes that are not
// UTF-8 escaped, cut to a length that keeps a line a line.
std::string LogField(std::string_view text);

}  // namespace zo::server
