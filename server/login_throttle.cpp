// Failed logins in SYS_LOGIN_FAILURE: one row per account and per address that failed lately,
// and one per account with attempts under way (KIND 'P': FAILURES counts them, LAST_FAILED is
// when the latest began).
#include "server/login_throttle.h"

#include <algorithm>

namespace zo::server {

namespace {

const char* kAccount = "L";
const char* kAddress = "A";
const char* kUnderWay = "P";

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
// failure is a day old starts again.
std::string CountSql(int free) {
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
           n + " < " + std::to_string(free) + " THEN 0 ELSE ?2 + " + delay + " END";
}

void Count(Database& db, const char* kind, const std::string& subject, int free,
           std::int64_t now) {
    Stmt st = db.Prepare(CountSql(free));
    st.Bind(1, subject).Bind(2, now).Bind(3, now - LoginThrottle::kForgetSeconds).Bind(4, kind);
    st.Step();
}

// One more attempt of the account under way, unless `allowed` are already or the account was
// delayed meanwhile by a failure (one statement, as Count; an attempt that ended leaves its
// row, so the check runs wherever a failure can have come between). A count whose latest
// attempt is kAttemptSeconds old is of attempts lost with their server and starts again.
bool Enter(Database& db, const std::string& login, int allowed, std::int64_t now) {
    Stmt st = db.Prepare(
        "INSERT INTO SYS_LOGIN_FAILURE(KIND, SUBJECT, FAILURES, LAST_FAILED, BLOCKED_UNTIL) "
        "VALUES(?4, ?1, 1, ?2, 0) ON CONFLICT(KIND, SUBJECT) DO UPDATE SET FAILURES = CASE WHEN "
        "SYS_LOGIN_FAILURE.LAST_FAILED < ?3 THEN 1 ELSE SYS_LOGIN_FAILURE.FAILURES + 1 END, "
        "LAST_FAILED = ?2 WHERE (SYS_LOGIN_FAILURE.LAST_FAILED < ?3 OR "
        "SYS_LOGIN_FAILURE.FAILURES < ?5) AND NOT EXISTS(SELECT 1 FROM SYS_LOGIN_FAILURE b WHERE "
        "b.KIND = ?6 AND b.SUBJECT = ?1 AND b.BLOCKED_UNTIL > ?2)");
    st.Bind(1, login)
        .Bind(2, now)
        .Bind(3, now - LoginThrottle::kAttemptSeconds)
        .Bind(4, kUnderWay)
        .Bind(5, std::int64_t(allowed))
        .Bind(6, kAccount);
    st.Step();
    return db.Changes() > 0;
}

void Leave(Database& db, const std::string& login) {
    Stmt st = db.Prepare(
        "UPDATE SYS_LOGIN_FAILURE SET FAILURES = FAILURES - 1 WHERE KIND = ? AND SUBJECT = ? AND "
        "FAILURES > 0");
    st.Bind(1, kUnderWay).Bind(2, login);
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
    auto wait = [&] {
        return std::max<std::int64_t>(0, std::max(Read(db_, kAccount, login).BlockedUntil,
                                                  Read(db_, kAddress, address).BlockedUntil) -
                                             now);
    };
    if (const std::int64_t w = wait()) return w;
    // Only failures count toward a delay; attempts under way only bound how many passwords are
    // checked at once, so that guesses sent together cannot all be checked before any of them
    // has failed.
    const Row account = Read(db_, kAccount, login);
    const std::int64_t failures = account.LastFailed < now - kForgetSeconds ? 0 : account.Failures;
    if (Enter(db_, login, failures < kAccountFreeFailures ? kConcurrentAttempts : 1, now))
        return 0;
    return std::max<std::int64_t>(1, wait());
}

void LoginThrottle::Failed(const std::string& login, const std::string& address,
                           std::int64_t now) {
    // Counted before the attempt ends: one that begins meanwhile sees the failure.
    Count(db_, kAccount, login, kAccountFreeFailures, now);
    Leave(db_, login);
    Count(db_, kAddress, address, kAddressFreeFailures, now);
    // Old counts go as new failures come, so that the table stays small.
    Stmt old =
        db_.Prepare("DELETE FROM SYS_LOGIN_FAILURE WHERE LAST_FAILED < ? AND BLOCKED_UNTIL <= ?");
    old.Bind(1, now - kForgetSeconds).Bind(2, now);
    old.Step();
}

void LoginThrottle::Succeeded(const std::string& login) {
    Remove(db_, kAccount, login);
    Leave(db_, login);
}

void LoginThrottle::Abandoned(const std::string& login) { Leave(db_, login); }

void LoginThrottle::Unlock(const std::string& login) {
    Remove(db_, kAccount, login);
    Remove(db_, kUnderWay, login);
}

bool LoginThrottle::UnlockAddress(const std::string& address) {
    Remove(db_, kAddress, address);
    return db_.Changes() > 0;
}

std::int64_t LoginThrottle::AccountWait(const std::string& login, std::int64_t now) {
    return std::max<std::int64_t>(0, Read(db_, kAccount, login).BlockedUntil - now);
}

std::string WaitText(std::int64_t s) {
    if (s < 60) return std::to_string(s) + " 秒";
    const std::int64_t m = s / 60, r = s % 60;
    return r ? std::to_string(m) + " 分 " + std::to_string(r) + " 秒" : std::to_string(m) + " 分钟";
}

}  // namespace zo::server
