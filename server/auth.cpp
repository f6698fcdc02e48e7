// Password hashing, sessions (in SYS_SESSION, bound to their address), logins with the delays
// of failed ones, and privilege checks.
#include "server/auth.h"

#include "server/engine.h"
#include "server/login_throttle.h"

#include "host/contracts/privileges.h"
#include "host/data/utf8.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <semaphore>
#include <thread>

namespace zo::server {

namespace {

// Hashes passwords and keeps sessions as rows of SYS_SESSION, with no session state in memory.
// Login verifies the password, stores a new row under the hash of a random id and returns the id
// itself; Check turns that id back into user and unit, and Logout and Require both start with
// Check. The password functions and Login call InitSodium first. Its static result makes
// sodium_init run once, and a failure is raised again on every later call.
void InitSodium() {
    static const int rc = sodium_init();
    if (rc < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Two digits per byte, high half first: 0xAF becomes "af". The 16 bytes of a session id thus give
// the 32 characters that Check expects.
std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The stored form of a session id.
std::string SessionHash(const std::string& id) {
    // The digest must be the same for the same id, since SESSION_HASH is what Check and Logout
    // search by; a salted password hash could not serve here.
    unsigned char h[32];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(id.data()), id.size(),
                       nullptr, 0);
    return Hex(h, sizeof h);
}

// What each privilege lets one do, for the refusal message.
std::string PrivilegeText(const std::string& p) {
    for (const auto& e : Privileges::Entities) {
        if (p == e.View) return std::string("查看") + e.Label;
        if (p == e.Modify) return std::string("修改") + e.Label;
    }
    return "“" + p + "”";
}

const char* kRefused = "用户名或密码错误。";
const char* kInvalid = "会话无效或已过期，请重新登录。";

// The account a login attempt is counted against: the name as typed, or, for a name no user
// can have (not UTF-8, a NUL, very long), its hash, so that any bytes can be stored and
// compared on either store.
std::string AccountSubject(const std::string& login) {
    if (login.size() <= 1024 && IsValidUtf8(login) && login.find('\0') == std::string::npos)
        return login;
    return "#" + SessionHash(login);
}

}  // namespace

// Each call draws a new salt, so two hashes of one password differ and can be compared only
// through VerifyPassword.
std::string HashPassword(const std::string& password) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    InitSodium();
    // Each check takes 64 MiB and saturates memory bandwidth: a server's workers all checking at
    // once (hundreds of clerks logging in at nine) would take gigabytes and starve the TLS
    // handshakes of the connections still coming, which then time out. Checks take turns on
    // half the cores instead; the logins wait, well within their deadline.
    static std::counting_semaphore<> turns(
        std::ptrdiff_t(std::max(2u, std::thread::hardware_concurrency() / 2)));
    turns.acquire();
    const int r = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size());
    turns.release();
    return r == 0;
}

bool ParseSeconds(const std::string& text, std::int64_t& seconds) {
    if (text.empty() || text.size() > 12) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v <= 0) return false;
    seconds = v;
    return true;
}

SessionPolicy SessionPolicy::FromTexts(const std::string& idle, const std::string& lifetime) {
    SessionPolicy p;
    ParseSeconds(idle, p.IdleSeconds);
    ParseSeconds(lifetime, p.LifetimeSeconds);
    return p;
}

SessionPolicy SessionPolicy::Read(Database& db) {
    Stmt st = db.Prepare(
        "SELECT (SELECT PARAM_VALUE FROM SYS_PARAM WHERE PARAM_NAME = ?1), (SELECT PARAM_VALUE "
        "FROM SYS_PARAM WHERE PARAM_NAME = ?2), (SELECT PARAM_VALUE FROM SYS_PARAM WHERE "
        "PARAM_NAME = ?3)");
    st.Bind(1, kSessionIdleParam).Bind(2, kSessionLifetimeParam).Bind(3, kSessionsPerUserParam);
    st.Step();
    SessionPolicy p =
        FromTexts(st.IsNull(0) ? "" : st.Text(0), st.IsNull(1) ? "" : st.Text(1));
    if (!st.IsNull(2)) ParseSeconds(st.Text(2), p.SessionsPerUser);
    return p;
}

std::int64_t SessionPolicy::EndOf(std::int64_t created, std::int64_t lastSeen,
                                  std::int64_t expiresAt) const {
    // The stored end is the lifetime when the session began; a lifetime shortened since then
    // ends it sooner.
    return std::min({expiresAt, created + LifetimeSeconds, lastSeen + IdleSeconds});
}

std::int64_t SessionPolicy::TouchSeconds() const {
    return std::clamp<std::int64_t>(IdleSeconds / 8, 1, 60);
}

std::string LogField(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    const bool utf8 = IsValidUtf8(text);
    std::string out = "\"";
    size_t i = 0;
    for (; i < text.size() && out.size() < 200; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && !utf8)) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    if (i < text.size()) {
        // Cut on a character's first byte, so that the line stays UTF-8.
        while (utf8 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            out += text[i];
            ++i;
        }
        if (i < text.size()) out += "…";
    }
    return out + "\"";
}

std::int64_t Sessions::Now() const { return clock_ ? clock_() : std::int64_t(std::time(nullptr)); }

void Sessions::Log(int priority, const std::string& what,
                   std::initializer_list<std::pair<const char*, std::string_view>> fields) const {
    if (!log_) return;
    std::string line = "<" + std::to_string(priority) + ">" + what;
    for (const auto& [name, value] : fields)
        line += std::string(" ") + name + "=" + LogField(value);
    log_(line);
}

std::string Sessions::Login(const std::string& login, const std::string& password,
                            SessionInfo& info) {
    InitSodium();
    const std::string& address = call_.ClientAddress;
    const std::string account = AccountSubject(login);
    const std::int64_t now = Now();
    LoginThrottle throttle(db_);
    if (const std::int64_t wait = throttle.Begin(account, address, now); wait > 0) {
        Log(5, "登录被拒绝",
            {{"用户", login},
             {"地址", address},
             {"原因", "登录失败次数过多"},
             {"等待", WaitText(wait)}});
        throw UserError("登录失败次数过多，请 " + WaitText(wait) + "后再试。");
    }
    // The attempt under way ends however the login goes.
    struct AttemptEnds {
        LoginThrottle& throttle;
        const std::string& account;
        bool ended = false;
        ~AttemptEnds() {
            if (ended) return;
            try {
                throttle.Abandoned(account);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zoserver: %s\n", e.what());
            }
        }
    } attempt{throttle, account};
    Stmt st = db_.Prepare(
        "SELECT USER_ID, PASSWORD_HASH, COALESCE(UNIT_ID, 0), ENABLED FROM SYS_USER WHERE LOGIN = "
        "?");
    st.Bind(1, account);
    const bool known = st.Step();
    std::int64_t userId = 0, unitId = 0;
    bool enabled = false, verified = false;
    if (known) {
        userId = st.Int(0);
        std::string hash = st.Text(1);
        unitId = st.Int(2);
        enabled = st.Int(3) != 0;
        st = Stmt();
        verified = VerifyPassword(hash, password);
    } else {
        st = Stmt();
        // Spend the time a real check takes, so that the answer's delay does not tell which
        // logins exist.
        static const std::string dummy = HashPassword("not a password of anyone");
        VerifyPassword(dummy, password);
    }
    if (!verified || !enabled) {
        // A disabled account reads like a wrong password: the answer tells nobody which
        // accounts exist or were stopped. The log tells the administrator.
        attempt.ended = true;
        throttle.Failed(account, address, now);
        Log(5, "登录失败",
            {{"用户", login},
             {"地址", address},
             {"原因", !known      ? "没有这个用户"
                      : !verified ? "密码错误"
                                  : "用户已停用"}});
        throw UserError(kRefused);
    }

    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    std::string id = Hex(raw, sizeof raw);
    const SessionPolicy policy = SessionPolicy::Read(db_);
    // Statements of their own, no transaction: logins at the same moment never collide.
    Stmt ins = db_.Prepare(
        "INSERT INTO SYS_SESSION(SESSION_HASH, USER_ID, CLIENT_ADDR, CREATED_AT, LAST_SEEN, "
        "EXPIRES_AT) VALUES(?, ?, ?, ?, ?, ?)");
    ins.Bind(1, SessionHash(id))
        .Bind(2, userId)
        .Bind(3, address)
        .Bind(4, now)
        .Bind(5, now)
        .Bind(6, now + policy.LifetimeSeconds);
    ins.Step();
    attempt.ended = true;
    throttle.Succeeded(account);
    // Ended and expired sessions are dropped as new ones come, so the table does not grow
    // without bound.
    Stmt old = db_.Prepare(
        "DELETE FROM SYS_SESSION WHERE ENDED <> 0 OR EXPIRES_AT <= ? OR CREATED_AT <= ? OR "
        "LAST_SEEN <= ?");
    old.Bind(1, now).Bind(2, now - policy.LifetimeSeconds).Bind(3, now - policy.IdleSeconds);
    old.Step();
    old = Stmt();
    // At the cap the least recently used sessions end rather than the login being refused: a
    // session left by a program closed without logging out (a crash, a workstation switched
    // off) would otherwise lock the clerk out until it expired.
    std::vector<std::pair<std::string, std::string>> beyond;  // hash, address
    {
        Stmt live = db_.Prepare(
            "SELECT SESSION_HASH, CLIENT_ADDR FROM SYS_SESSION WHERE USER_ID = ? AND ENDED = 0 AND "
            "SESSION_HASH <> ? ORDER BY LAST_SEEN DESC, CREATED_AT DESC");
        live.Bind(1, userId).Bind(2, SessionHash(id));
        for (std::int64_t kept = 1; live.Step();)
            if (++kept > policy.SessionsPerUser) beyond.emplace_back(live.Text(0), live.Text(1));
    }
    for (const auto& [hash, from] : beyond) {
        Stmt end = db_.Prepare("UPDATE SYS_SESSION SET ENDED = 1 WHERE SESSION_HASH = ?");
        end.Bind(1, hash);
        end.Step();
        Log(5, "会话被结束", {{"用户", login}, {"地址", from}, {"原因", "超过每个用户的会话上限"}});
    }
    Log(6, "登录成功", {{"用户", login}, {"地址", address}});
    info.UserId = userId;
    info.UnitId = unitId;
    info.Login = login;
    return id;
}

void Sessions::Logout(const std::string& sessionId) {
    SessionInfo s = Check(sessionId);
    Stmt st = db_.Prepare("UPDATE SYS_SESSION SET ENDED = 1 WHERE SESSION_HASH = ?");
    st.Bind(1, SessionHash(sessionId));
    st.Step();
    Log(6, "退出登录", {{"用户", s.Login}, {"地址", call_.ClientAddress}});
}

SessionInfo Sessions::Check(const std::string& sessionId) {
    const std::string& address = call_.ClientAddress;
    auto refuse = [&](const std::string& login, const char* why) {
        if (login.empty()) Log(5, "会话被拒绝", {{"地址", address}, {"原因", why}});
        else Log(5, "会话被拒绝", {{"用户", login}, {"地址", address}, {"原因", why}});
        return UserError(kInvalid);
    };
    if (sessionId.size() != 32) throw refuse("", "会话编号格式不对");
    const std::string hash = SessionHash(sessionId);
    Stmt st = db_.Prepare(
        "SELECT s.USER_ID, COALESCE(u.UNIT_ID, 0), u.LOGIN, s.CREATED_AT, s.LAST_SEEN, "
        "s.EXPIRES_AT, s.ENDED, u.ENABLED, s.CLIENT_ADDR, "
        "(SELECT PARAM_VALUE FROM SYS_PARAM WHERE PARAM_NAME = ?2), "
        "(SELECT PARAM_VALUE FROM SYS_PARAM WHERE PARAM_NAME = ?3) "
        "FROM SYS_SESSION s JOIN SYS_USER u ON u.USER_ID = s.USER_ID WHERE s.SESSION_HASH = ?1");
    st.Bind(1, hash).Bind(2, kSessionIdleParam).Bind(3, kSessionLifetimeParam);
    if (!st.Step()) throw refuse("", "没有这个会话");
    SessionInfo info{st.Int(0), st.Int(1), st.Text(2)};
    const std::int64_t now = Now(), lastSeen = st.Int(4);
    const SessionPolicy policy =
        SessionPolicy::FromTexts(st.IsNull(9) ? "" : st.Text(9), st.IsNull(10) ? "" : st.Text(10));
    if (st.Int(6) != 0) throw refuse(info.Login, "会话已结束");
    if (st.Int(7) == 0) throw refuse(info.Login, "用户已停用");
    // A session id copied to another workstation is worth nothing there.
    if (st.TextView(8) != address) throw refuse(info.Login, "会话不属于这个地址");
    if (now >= policy.EndOf(st.Int(3), lastSeen, st.Int(5))) throw refuse(info.Login, "会话已过期");
    st = Stmt();
    // The last use is written once per TouchSeconds, not once per call; a failure to write it
    // (a file busy with a long save) costs the call nothing.
    if (now - lastSeen >= policy.TouchSeconds() && !db_.InTransaction()) {
        try {
            Stmt up = db_.Prepare(
                "UPDATE SYS_SESSION SET LAST_SEEN = ?1 WHERE SESSION_HASH = ?2 AND LAST_SEEN < ?1");
            up.Bind(1, now).Bind(2, hash);
            up.Step();
        } catch (const SqlError& e) {
            std::fprintf(stderr, "zoserver: %s\n", e.what());
        }
    }
    return info;
}

bool Sessions::Granted(std::int64_t userId, const std::string& privilege) {
    Stmt st = db_.Prepare("SELECT 1 FROM SYS_USER_PRIV WHERE USER_ID = ? AND PRIV_NAME = ?");
    st.Bind(1, userId).Bind(2, privilege);
    return st.Step();
}

SessionInfo Sessions::Require(const std::string& sessionId, const std::string& privilege) {
    SessionInfo s = Check(sessionId);
    if (!Granted(s.UserId, privilege)) {
        Log(5, "权限不足", {{"用户", s.Login}, {"地址", call_.ClientAddress}, {"权限", privilege}});
        throw UserError("您没有" + PrivilegeText(privilege) + "的权限。");
    }
    return s;
}

std::vector<LiveSession> LiveSessions(Database& db, std::int64_t userId, std::int64_t now) {
    const SessionPolicy policy = SessionPolicy::Read(db);
    Stmt st = db.Prepare(
        "SELECT CREATED_AT, LAST_SEEN, EXPIRES_AT, CLIENT_ADDR FROM SYS_SESSION WHERE USER_ID = ? "
        "AND ENDED = 0 ORDER BY CREATED_AT DESC, LAST_SEEN DESC");
    st.Bind(1, userId);
    std::vector<LiveSession> out;
    while (st.Step()) {
        LiveSession s{st.Int(0), st.Int(1), policy.EndOf(st.Int(0), st.Int(1), st.Int(2)),
                      st.Text(3)};
        if (now < s.EndsAt) out.push_back(std::move(s));
    }
    return out;
}

int EndSessions(Database& db, std::int64_t userId) {
    Stmt st = db.Prepare("UPDATE SYS_SESSION SET ENDED = 1 WHERE USER_ID = ? AND ENDED = 0");
    st.Bind(1, userId);
    st.Step();
    return db.Changes();
}

}  // namespace zo::server
