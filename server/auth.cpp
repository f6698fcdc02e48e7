// Password hashing, sessions and privilege checks.
#include "server/auth.h"

#include "server/engine.h"

#include "host/contracts/privileges.h"

#include <sodium.h>

#include <ctime>

namespace zo::server {

namespace {

void InitSodium() {
    static const int rc = sodium_init();
    if (rc < 0) throw std::runtime_error("libsodium could not be initialised");
}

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

}  // namespace

std::int64_t Sessions::Now() const {
    return clock_ ? clock_() : std::int64_t(std::time(nullptr));
}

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
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string Sessions::Login(const std::string& login, const std::string& password,
                            SessionInfo& info) {
    InitSodium();
    static const char* kRefused = "用户名或密码错误。";
    Stmt st = db_.Prepare(
        "SELECT USER_ID, PASSWORD_HASH, COALESCE(UNIT_ID, 0), ENABLED FROM SYS_USER WHERE LOGIN = "
        "?");
    st.Bind(1, login);
    if (!st.Step()) {
        // Spend the time a real check takes, so that the answer's delay does not tell which
        // logins exist.
        static const std::string dummy = HashPassword("not a password of anyone");
        VerifyPassword(dummy, password);
        throw UserError(kRefused);
    }
    std::int64_t userId = st.Int(0);
    std::string hash = st.Text(1);
    std::int64_t unitId = st.Int(2);
    bool enabled = st.Int(3) != 0;
    st = Stmt();
    if (!VerifyPassword(hash, password)) throw UserError(kRefused);
    if (!enabled) throw UserError("用户“" + login + "”已停用。");

    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    std::string id = Hex(raw, sizeof raw);
    std::int64_t now = Now();
    InWriteTxn(db_, [&] {
        Stmt ins = db_.Prepare(
            "INSERT INTO SYS_SESSION(SESSION_HASH, USER_ID, CREATED_AT, EXPIRES_AT) VALUES(?, ?, "
            "?, ?)");
        ins.Bind(1, SessionHash(id)).Bind(2, userId).Bind(3, now).Bind(4, now + kLifetimeSeconds);
        ins.Step();
        // Old sessions are dropped as new ones come, so the table does not grow without bound.
        Stmt old = db_.Prepare("DELETE FROM SYS_SESSION WHERE EXPIRES_AT < ? OR ENDED <> 0");
        old.Bind(1, now - kLifetimeSeconds);
        old.Step();
    });
    info.UserId = userId;
    info.UnitId = unitId;
    return id;
}

void Sessions::Logout(const std::string& sessionId) {
    Check(sessionId);
    Stmt st = db_.Prepare("UPDATE SYS_SESSION SET ENDED = 1 WHERE SESSION_HASH = ?");
    st.Bind(1, SessionHash(sessionId));
    st.Step();
}

SessionInfo Sessions::Check(const std::string& sessionId) {
    static const char* kInvalid = "会话无效或已过期，请重新登录。";
    if (sessionId.size() != 32) throw UserError(kInvalid);
    Stmt st = db_.Prepare(
        "SELECT s.USER_ID, COALESCE(u.UNIT_ID, 0), s.EXPIRES_AT, s.ENDED, u.ENABLED FROM "
        "SYS_SESSION s "
        "JOIN SYS_USER u ON u.USER_ID = s.USER_ID WHERE s.SESSION_HASH = ?");
    st.Bind(1, SessionHash(sessionId));
    if (!st.Step()) throw UserError(kInvalid);
    const std::int64_t now = Now(), expires = st.Int(2);
    if (st.Int(3) != 0 || expires <= now || st.Int(4) == 0) throw UserError(kInvalid);
    SessionInfo info{st.Int(0), st.Int(1)};
    st = Stmt();
    // A session in use lives on: once half its lifetime is gone, it is extended (one write per
    // half lifetime, not one per call).
    if (expires - now < kLifetimeSeconds / 2) {
        Stmt up = db_.Prepare("UPDATE SYS_SESSION SET EXPIRES_AT = ? WHERE SESSION_HASH = ?");
        up.Bind(1, now + kLifetimeSeconds).Bind(2, SessionHash(sessionId));
        up.Step();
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
    if (!Granted(s.UserId, privilege))
        throw UserError("您没有" + PrivilegeText(privilege) + "的权限。");
    return s;
}

}  // namespace zo::server
