// Database administration: the base rows every database holds, users and privileges.
#include "server/admin.h"

#include "host/contracts/privileges.h"
#include "host/data/utf8.h"
#include "server/auth.h"
#include "server/bean_server.h"
#include "server/engine.h"
#include "server/login_throttle.h"

#include <unistd.h>

#include <algorithm>

namespace zo::server {

namespace {

// Resolves a login to its USER_ID for the functions below. An unknown login raises instead of
// returning a marker, so callers use the result unchecked.
std::int64_t UserId(Database& db, const std::string& login) {
    Stmt st = db.Prepare("SELECT USER_ID FROM SYS_USER WHERE LOGIN = ?");
    st.Bind(1, login);
    if (!st.Step()) throw UserError("用户“" + login + "”不存在。");
    return st.Int(0);
}

// Texts from a command line are stored as they come: each must be UTF-8, or lists and packets
// made from it later would not be.
void RequireUtf8(const std::string& text, const char* what) {
    // Utf8ErrorOffset counts from 0 and gives npos for valid text. The message counts from 1, so
    // an offset of 2 is reported as byte 3.
    if (size_t bad = Utf8ErrorOffset(text); bad != std::string::npos)
        throw UserError(std::string(what) + "不是有效的 UTF-8 文本（第 " + std::to_string(bad + 1) +
                        " 个字节）。");
}

// Names must match exactly. The first unknown one refuses the whole list, and since callers check
// before they open a transaction, nothing has been written by then. An empty list passes.
void CheckPrivileges(const std::vector<std::string>& privileges) {
    for (const auto& p : privileges)
        if (std::find(Privileges::All.begin(), Privileges::All.end(), p) == Privileges::All.end())
            throw UserError("未知的权限“" + p + "”。");
}

void CheckPassword(const std::string& password) {
    RequireUtf8(password, "密码");
    if (password.size() < 8) throw UserError("密码至少需要 8 个字符。");
}

// Can run again on a database already in use: a row that exists is skipped, so values an
// administrator has changed survive another init.
void BaseRows(Database& db) {
    db.Exec(R"SQL(
INSERT INTO SYS_CODE_CLASS(CODE_CLASS, DESCRIPTION) VALUES
  ('Class_ProdProp', '商品属性'), ('Class_SatType', '配码表类别'), ('Class_Brand', '品牌'), ('Class_UOM', '计量单位')
  ON CONFLICT DO NOTHING;
INSERT INTO SYS_UNIT_TYPE(UNIT_TYPE, DESCRIPTION) VALUES
  ('COMPANY', '总部'), ('AGENT', '代理商'), ('VENDER', '供应商'), ('SHOP', '店铺'), ('WAREHOUSE', '仓库'),
  ('MANUFACTURER', '生产商')
  ON CONFLICT DO NOTHING;
INSERT INTO SYS_PARAM(PARAM_NAME, PARAM_VALUE) VALUES
  ('SysParam_DefaultSpecNumber', ''), ('SysParam_CustomBxiEnabled', '0')
  ON CONFLICT DO NOTHING;
)SQL");
    // The session bounds, written out so that an administrator sees what holds.
    Stmt st = db.Prepare(
        "INSERT INTO SYS_PARAM(PARAM_NAME, PARAM_VALUE) VALUES(?, ?), (?, ?), (?, ?) ON CONFLICT "
        "DO NOTHING");
    // The numbers go in as decimal text because SessionPolicy::Read gets them back through
    // ParseSeconds.
    st.Bind(1, kSessionIdleParam)
        .Bind(2, std::to_string(SessionPolicy::kDefaultIdleSeconds))
        .Bind(3, kSessionLifetimeParam)
        .Bind(4, std::to_string(SessionPolicy::kDefaultLifetimeSeconds))
        .Bind(5, kSessionsPerUserParam)
        .Bind(6, std::to_string(SessionPolicy::kDefaultSessionsPerUser));
    st.Step();
}

}  // namespace

std::shared_ptr<Database> InitDatabase(const std::string& path, bool demo) {
    // Asked before OpenDatabase, which may create the file. ":memory:" counts as existing so that
    // the cleanup below never unlinks a disk file that happens to bear that name.
    const bool existed = path == ":memory:" || ::access(path.c_str(), F_OK) == 0;
    try {
        auto db = OpenDatabase(path, true);
        // Declared after db, so when something raises, the transaction ends before the connection
        // is released. Base rows and demo data are committed together or not at all.
        WriteTxn txn(*db);
        BaseRows(*db);
        if (demo) LoadDemoData(*db);
        txn.Commit();
        return db;
    } catch (...) {
        // A failed init (a full disk, say) leaves nothing behind: a half-made file would open
        // later as if it were a database. The connection is closed by now.
        if (!existed)
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                ::unlink((path + suffix).c_str());
        throw;
    }
}

// Adds a user or, for a login already there, replaces its password hash and organization. On that
// path USER_ID, ENABLED and the privileges stay as they were, so a disabled user remains disabled.
void AddUser(Database& db, const std::string& login, const std::string& password,
             const std::string& unitNum) {
    if (login.empty()) throw UserError("登录名不能为空。");
    RequireUtf8(login, "登录名");
    RequireUtf8(unitNum, "组织编号");
    CheckPassword(password);
    // Hashing is slow and memory-hungry by design, so it is done before the write transaction
    // opens and other writers need not wait for it.
    std::string hash = HashPassword(password);
    WriteTxn txn(db);
    Stmt unit = db.Prepare(
        unitNum.empty()
            ? "SELECT UNIT_ID FROM SYS_UNIT WHERE PARENT_UNIT_ID IS NULL ORDER BY UNIT_ID LIMIT 1"
            : "SELECT UNIT_ID FROM SYS_UNIT WHERE UNIT_NUM = ?1");
    // Only the query by UNIT_NUM has a placeholder; the one for the root organization takes no
    // argument.
    if (!unitNum.empty()) unit.Bind(1, unitNum);
    Value unitId;
    // A named organization that is missing is an error, but a missing root is not: unitId then
    // keeps its default and the user belongs to no organization.
    if (unit.Step()) unitId = Value(unit.Int(0));
    else if (!unitNum.empty()) throw UserError("组织“" + unitNum + "”不存在。");
    Stmt st = db.Prepare(
        "INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH, UNIT_ID) VALUES(?, ?, ?) "
        "ON CONFLICT(LOGIN) DO UPDATE SET PASSWORD_HASH = excluded.PASSWORD_HASH, UNIT_ID = "
        "excluded.UNIT_ID");
    st.Bind(1, login).Bind(2, hash).BindValue(3, unitId);
    st.Step();
    st = Stmt();
    // Adding a login that exists sets its password: sessions opened with the old one end.
    Stmt id = db.Prepare("SELECT USER_ID FROM SYS_USER WHERE LOGIN = ?");
    id.Bind(1, login);
    if (id.Step()) EndSessions(db, id.Int(0));
    txn.Commit();
}

// Granting a right already held, or naming one twice, changes nothing. Sessions stay open:
// Sessions::Require reads SYS_USER_PRIV at each call, so the server honours the new right from the
// next one.
void Grant(Database& db, const std::string& login, const std::vector<std::string>& privileges) {
    CheckPrivileges(privileges);
    WriteTxn txn(db);
    std::int64_t id = UserId(db, login);
    Stmt st = db.Prepare(
        "INSERT INTO SYS_USER_PRIV(USER_ID, PRIV_NAME) VALUES(?, ?) ON CONFLICT DO NOTHING");
    for (const auto& p : privileges) {
        st.Reset();
        st.Bind(1, id).Bind(2, p);
        st.Step();
    }
    txn.Commit();
}

void SetParameter(Database& db, const std::string& name, const std::string& value) {
    RequireUtf8(name, "参数名");
    RequireUtf8(value, "参数值");
    // Only receives the parsed number; what gets stored is the text as given.
    std::int64_t seconds = 0;
    // ParseSeconds takes 1 to 12 digits with a value above zero, so "0", "-5" and "30m" are
    // refused. SessionPolicy silently keeps its default for a text it cannot parse, so a bad value
    // has to be stopped here to be noticed.
    if ((name == kSessionIdleParam || name == kSessionLifetimeParam) &&
        !ParseSeconds(value, seconds))
        throw UserError("参数“" + name + "”须为正整数（秒），而不是“" + value + "”。");
    if (name == kSessionsPerUserParam && !ParseSeconds(value, seconds))
        throw UserError("参数“" + name + "”须为正整数，而不是“" + value + "”。");
    Stmt st = db.Prepare(
        "INSERT INTO SYS_PARAM(PARAM_NAME, PARAM_VALUE) VALUES(?, ?) "
        "ON CONFLICT(PARAM_NAME) DO UPDATE SET PARAM_VALUE = excluded.PARAM_VALUE");
    st.Bind(1, name).Bind(2, value);
    // Open sessions feel the change too, but only downwards. One begun at 1000 with a lifetime of
    // 3600 has 4600 stored as its end: a lifetime of 600 ends it at 1600, while 7200 leaves 4600
    // in place.
    st.Step();
}

void SetUserSetting(Database& db, const std::string& login, const std::string& section,
                    const std::string& key, const std::string& value) {
    // WriteUserSetting checks sizes, not encoding, so the texts are checked here.
    RequireUtf8(section, "设置的节名");
    RequireUtf8(key, "设置的键名");
    RequireUtf8(value, "设置的值");
    WriteUserSetting(db, UserId(db, login), section, key, value);
}

void WriteUserSetting(Database& db, std::int64_t userId, const std::string& section,
                      const std::string& key, const std::string& value) {
    const std::int64_t bytes = std::int64_t(section.size() + key.size() + value.size());
    if (bytes > kMaxSettingBytes)
        throw UserError("设置过大：一项设置（节名、键名和值）最多 1 MB，未保存。");
    // The sum and the write share one transaction, so the total that was checked still holds when
    // the row is written.
    InWriteTxn(db, [&] {
        // The setting about to be replaced is left out of the sum. With 16 MB stored, 1 MB of it
        // under this key, a new 1 MB value gives 15 + 1 = 16 and passes, since only more than the
        // cap is refused.
        Stmt sum = db.Prepare(
            "SELECT COALESCE(SUM(BYTES), 0) FROM SYS_USER_SETTING WHERE USER_ID = ?1 AND NOT "
            "(SECTION = ?2 AND KEY_NAME = ?3)");
        sum.Bind(1, userId).Bind(2, section).Bind(3, key);
        sum.Step();
        if (sum.Int(0) + bytes > kMaxUserSettingsBytes)
            throw UserError("设置总量已达上限：每个用户的设置最多 16 MB，未保存。");
        sum = Stmt();
        Stmt st = db.Prepare(
            "INSERT INTO SYS_USER_SETTING(USER_ID, SECTION, KEY_NAME, VALUE, BYTES) VALUES(?, ?, "
            "?, ?, ?) ON CONFLICT(USER_ID, SECTION, KEY_NAME) DO UPDATE SET VALUE = "
            "excluded.VALUE, BYTES = excluded.BYTES");
        // BYTES must be the same figure the caps were checked with, as later sums rely on this
        // column instead of measuring the values.
        st.Bind(1, userId).Bind(2, section).Bind(3, key).Bind(4, value).Bind(5, bytes);
        st.Step();
    });
}

std::vector<UserSummary> ListUsers(Database& db, std::int64_t now) {
    Stmt st = db.Prepare(
        "SELECT u.USER_ID, u.LOGIN, u.ENABLED, COALESCE(un.UNIT_NUM, ''), (SELECT COUNT(*) FROM "
        "SYS_USER_PRIV p WHERE p.USER_ID = u.USER_ID) FROM SYS_USER u LEFT JOIN SYS_UNIT un ON "
        "un.UNIT_ID = u.UNIT_ID ORDER BY u.LOGIN");
    // All rows are read first and the statement released, so the queries made per user below do
    // not run inside an open one.
    std::vector<std::pair<std::int64_t, UserSummary>> rows;
    while (st.Step())
        rows.push_back({st.Int(0), {st.Text(1), st.Int(2) != 0, st.Text(3), int(st.Int(4))}});
    st = Stmt();
    LoginThrottle throttle(db);
    std::vector<UserSummary> out;
    for (auto& [id, u] : rows) {
        // A disabled user's sessions are refused by Sessions::Check whatever their rows say, so
        // they count as 0.
        u.Sessions = u.Enabled ? int(LiveSessions(db, id, now).size()) : 0;
        u.WaitSeconds = throttle.AccountWait(u.Login, now);
        out.push_back(std::move(u));
    }
    return out;
}

int SetUserEnabled(Database& db, const std::string& login, bool enabled) {
    int ended = 0;
    InWriteTxn(db, [&] {
        const std::int64_t id = UserId(db, login);
        Stmt st = db.Prepare("UPDATE SYS_USER SET ENABLED = ? WHERE USER_ID = ?");
        st.Bind(1, std::int64_t(enabled ? 1 : 0)).Bind(2, id);
        st.Step();
        // Enabling ends nothing and returns 0. Sessions ended by disabling stay ended when the
        // user is enabled again; a new login is needed.
        ended = enabled ? 0 : EndSessions(db, id);
    });
    return ended;
}

int SetPassword(Database& db, const std::string& login, const std::string& password) {
    CheckPassword(password);
    const std::string hash = HashPassword(password);
    int ended = 0;
    InWriteTxn(db, [&] {
        const std::int64_t id = UserId(db, login);
        Stmt st = db.Prepare("UPDATE SYS_USER SET PASSWORD_HASH = ? WHERE USER_ID = ?");
        st.Bind(1, hash).Bind(2, id);
        st.Step();
        // Whoever knew the old password may hold a session opened with it.
        ended = EndSessions(db, id);
    });
    return ended;
}

int Revoke(Database& db, const std::string& login, const std::vector<std::string>& privileges) {
    CheckPrivileges(privileges);
    int ended = 0;
    InWriteTxn(db, [&] {
        const std::int64_t id = UserId(db, login);
        Stmt st = db.Prepare("DELETE FROM SYS_USER_PRIV WHERE USER_ID = ? AND PRIV_NAME = ?");
        for (const auto& p : privileges) {
            // The prepared statement is reused, so it is reset before each new binding. A right
            // the user does not hold simply deletes no row.
            st.Reset();
            st.Bind(1, id).Bind(2, p);
            st.Step();
        }
        // Clients remember the answers of Authorized for their session: a new one asks again.
        ended = EndSessions(db, id);
    });
    return ended;
}

std::vector<LiveSession> UserSessions(Database& db, const std::string& login, std::int64_t now) {
    return LiveSessions(db, UserId(db, login), now);
}

int EndUserSessions(Database& db, const std::string& login) {
    return EndSessions(db, UserId(db, login));
}

void UnlockUser(Database& db, const std::string& login) {
    // Called only for its error: a mistyped login raises here instead of appearing to have been
    // unlocked.
    UserId(db, login);
    LoginThrottle(db).Unlock(login);
}

bool UnlockAddress(Database& db, const std::string& address) {
    return LoginThrottle(db).UnlockAddress(address);
}

}  // namespace zo::server
