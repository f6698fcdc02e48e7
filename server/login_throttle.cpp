// Failed logins in SYS_LOGIN_FAILURE: one row per account and per address that failed lately.
#include "server/login_throttle.h"

#include <algorithm>

namespace zo::server {

namespace {

const char* kAccount = "L";
const char* kAddress = "A";

struct Row {
    std::int64_t Failures = 0, LastFailed = 0, BlockedUntil = 0;
};

Row Read(Database& db, const char* kind, const std::string& subject) {
    Stmt st = db.Prepare(
        "SELECT FAILURES, LAST_FAILED, BLOCKED_UNTIL FROM SYS_LOGIN_FAILURE WHERE KIND = ? AND "
        "SUBJECT = ?");
    st.Bind(1, kind).Bind(2, subject);
    Row r;
    if (st.Step()) r = {st.Int(0), st.Int(1), st.Int(2)};
    return r;
}

// One more failure of a subject at now; a count whose last failure is a day old starts again.
void Count(Database& db, const char* kind, const std::string& subject, int free, std::int64_t now) {
    Row r = Read(db, kind, subject);
    const std::int64_t failures =
        r.LastFailed < now - LoginThrottle::kForgetSeconds ? 1 : r.Failures + 1;
    const std::int64_t delay = LoginThrottle::DelayAfter(failures, free);
    Stmt st = db.Prepare(
        "INSERT INTO SYS_LOGIN_FAILURE(KIND, SUBJECT, FAILURES, LAST_FAILED, BLOCKED_UNTIL) "
        "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(KIND, SUBJECT) DO UPDATE SET FAILURES = ?3, "
        "LAST_FAILED = ?4, BLOCKED_UNTIL = ?5");
    st.Bind(1, kind)
        .Bind(2, subject)
        .Bind(3, failures)
        .Bind(4, now)
        .Bind(5, delay ? now + delay : 0);
    st.Step();
}

void Remove(Database& db, const char* kind, const std::string& subject) {
    Stmt st = db.Prepare("DELETE FROM SYS_LOGIN_FAILURE WHERE KIND = ? AND SUBJECT = ?");
    st.Bind(1, kind).Bind(2, subject);
    st.Step();
}

}  // namespace

std::int64_t LoginThrottle::DelayAfter(std::int64_t failures, int free) {
    if (failures < free) return 0;
    const std::int64_t shift = failures - free;
    return shift >= 10 ? kMaxDelaySeconds : std::min<std::int64_t>(1 << shift, kMaxDelaySeconds);
}

std::int64_t LoginThrottle::Begin(const std::string& login, const std::string& address,
                                  std::int64_t now) {
    std::int64_t wait = 0;
    InWriteTxn(db_, [&] {
        wait = std::max(Read(db_, kAccount, login).BlockedUntil,
                        Read(db_, kAddress, address).BlockedUntil) -
               now;
        if (wait > 0) return;
        wait = 0;
        Count(db_, kAccount, login, kAccountFreeFailures, now);
    });
    return wait;
}

void LoginThrottle::Failed(const std::string& address, std::int64_t now) {
    InWriteTxn(db_, [&] {
        Count(db_, kAddress, address, kAddressFreeFailures, now);
        // Old counts go as new failures come, so that the table stays small.
        Stmt old = db_.Prepare(
            "DELETE FROM SYS_LOGIN_FAILURE WHERE LAST_FAILED < ? AND BLOCKED_UNTIL <= ?");
        old.Bind(1, now - kForgetSeconds).Bind(2, now);
        old.Step();
    });
}

void LoginThrottle::Succeeded(const std::string& login) { Remove(db_, kAccount, login); }

void LoginThrottle::Unlock(const std::string& login) { Remove(db_, kAccount, login); }

std::int64_t LoginThrottle::AccountWait(const std::string& login, std::int64_t now) {
    return std::max<std::int64_t>(0, Read(db_, kAccount, login).BlockedUntil - now);
}

std::string WaitText(std::int64_t s) {
    if (s < 60) return std::to_string(s) + " 秒";
    const std::int64_t m = s / 60, r = s % 60;
    return r ? std::to_string(m) + " 分 " + std::to_string(r) + " 秒" : std::to_string(m) + " 分钟";
}

}  // namespace zo::server
