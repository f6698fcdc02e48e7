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

// One more failure of a subject at ?2 (its name ?1 and kind ?4), in one statement: the count
// is never lost between two attempts at the same moment, and no transaction is needed, so that
// logins at once never collide on PostgreSQL's serializable transactions. A count whose last
// failure is a day old starts again. With onlyIfFree, a subject delayed meanwhile is not
// counted (Changes() is then 0).
std::string CountSql(int free, bool onlyIfFree) {
    const std::string n =
        "(CASE WHEN SYS_LOGIN_FAILURE.LAST_FAILED < ?3 THEN 1 ELSE SYS_LOGIN_FAILURE.FAILURES + 1 "
        "END)";
    // The delay after n failures, as LoginThrottle::DelayAfter gives it.
    std::string delay = "CASE " + n + " - " + std::to_string(free);
    for (int shift = 0;
         LoginThrottle::DelayAfter(free + shift, free) < LoginThrottle::kMaxDelaySeconds; ++shift)
        delay += " WHEN " + std::to_string(shift) + " THEN " +
                 std::to_string(LoginThrottle::DelayAfter(free + shift, free));
    delay += " ELSE " + std::to_string(LoginThrottle::kMaxDelaySeconds) + " END";
    const std::int64_t first = LoginThrottle::DelayAfter(1, free);
    return "INSERT INTO SYS_LOGIN_FAILURE(KIND, SUBJECT, FAILURES, LAST_FAILED, BLOCKED_UNTIL) "
           "VALUES(?4, ?1, 1, ?2, " +
           (first ? "?2 + " + std::to_string(first) : std::string("0")) +
           ") ON CONFLICT(KIND, SUBJECT) DO UPDATE SET FAILURES = " + n +
           ", LAST_FAILED = ?2, "
           "BLOCKED_UNTIL = CASE WHEN " +
           n + " < " + std::to_string(free) + " THEN 0 ELSE ?2 + " + delay + " END" +
           (onlyIfFree ? " WHERE SYS_LOGIN_FAILURE.BLOCKED_UNTIL <= ?2" : "");
}

bool Count(Database& db, const char* kind, const std::string& subject, int free, std::int64_t now,
           bool onlyIfFree) {
    Stmt st = db.Prepare(CountSql(free, onlyIfFree));
    st.Bind(1, subject).Bind(2, now).Bind(3, now - LoginThrottle::kForgetSeconds).Bind(4, kind);
    st.Step();
    return db.Changes() > 0;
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
    auto wait = [&] {
        return std::max<std::int64_t>(0, std::max(Read(db_, kAccount, login).BlockedUntil,
                                                  Read(db_, kAddress, address).BlockedUntil) -
                                             now);
    };
    if (const std::int64_t w = wait()) return w;
    if (Count(db_, kAccount, login, kAccountFreeFailures, now, true)) return 0;
    // Another attempt at the same moment made the account wait.
    return std::max<std::int64_t>(1, wait());
}

void LoginThrottle::Failed(const std::string& address, std::int64_t now) {
    Count(db_, kAddress, address, kAddressFreeFailures, now, false);
    // Old counts go as new failures come, so that the table stays small.
    Stmt old =
        db_.Prepare("DELETE FROM SYS_LOGIN_FAILURE WHERE LAST_FAILED < ? AND BLOCKED_UNTIL <= ?");
    old.Bind(1, now - kForgetSeconds).Bind(2, now);
    old.Step();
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
