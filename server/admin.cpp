// Database administration: the base rows every database holds, users and privileges.
#include "server/admin.h"

#include "host/contracts/privileges.h"
#include "host/data/utf8.h"
#include "server/auth.h"
#include "server/bean_server.h"
#include "server/engine.h"

#include <unistd.h>

#include <algorithm>

namespace zo::server {

namespace {

// Fills and edits the administrative tables of one database. InitDatabase opens the file and seeds
// it in a single transaction; the other functions work on a database that is already open. AddUser
// and Grant open a write transaction of their own, while SetParameter and SetUserSetting run one
// upsert without one. A login must exist before Grant or SetUserSetting, because both resolve it
// here and an unknown login raises UserError.
std::int64_t UserId(Database& db, const std::string& login) {
    Stmt st = db.Prepare("SELECT USER_ID FROM SYS_USER WHERE LOGIN = ?");
    st.Bind(1, login);
    if (!st.Step()) throw UserError("用户“" + login + "”不存在。");
    return st.Int(0);
}

// Texts from a command line are stored as they come: each must be UTF-8, or lists and packets
// made from it later would not be.
void RequireUtf8(const std::string& text, const char* what) {
    // The offset counts from 0 and the message from 1: a bad first byte gives offset 0 and is
    // reported as byte 1.
    if (size_t bad = Utf8ErrorOffset(text); bad != std::string::npos)
        throw UserError(std::string(what) + "不是有效的 UTF-8 文本（第 " + std::to_string(bad + 1) +
                        " 个字节）。");
}

// Existing rows win over these: a parameter changed through SetParameter keeps its value when
// InitDatabase runs again on the same file.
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
}

}  // namespace

std::shared_ptr<Database> InitDatabase(const std::string& path, bool demo) {
    // Must be read before OpenDatabase creates the file, or the cleanup below would never run.
    // ":memory:" counts as existing, so no file of that name is ever unlinked.
    const bool existed = path == ":memory:" || ::access(path.c_str(), F_OK) == 0;
    try {
        auto db = OpenDatabase(path, true);
        // Declared after db, so when something throws the transaction ends while its connection is
        // still there.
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
        // The caller gets the original error; results of unlink are ignored, since the side files
        // need not exist.
        throw;
    }
}

// For a login that exists, this replaces password and unit and leaves the other columns, so a
// disabled user stays disabled. Repeating it with an empty unitNum moves the user to the root
// unit.
void AddUser(Database& db, const std::string& login, const std::string& password,
             const std::string& unitNum) {
    if (login.empty()) throw UserError("登录名不能为空。");
    RequireUtf8(login, "登录名");
    RequireUtf8(unitNum, "组织编号");
    RequireUtf8(password, "密码");
    if (password.size() < 8) throw UserError("密码至少需要 8 个字符。");
    // Hashing is slow by design, so it is done before the write transaction opens.
    std::string hash = HashPassword(password);
    WriteTxn txn(db);
    // The root is a unit without a parent; if there are several, the lowest UNIT_ID is taken. Only
    // the second query has a parameter, hence the conditional Bind.
    Stmt unit = db.Prepare(
        unitNum.empty()
            ? "SELECT UNIT_ID FROM SYS_UNIT WHERE PARENT_UNIT_ID IS NULL ORDER BY UNIT_ID LIMIT 1"
            : "SELECT UNIT_ID FROM SYS_UNIT WHERE UNIT_NUM = ?1");
    if (!unitNum.empty()) unit.Bind(1, unitNum);
    // With an empty unitNum and no root unit this keeps its default, and the user is saved anyway;
    // a named unit that is not found raises.
    Value unitId;
    if (unit.Step()) unitId = Value(unit.Int(0));
    else if (!unitNum.empty()) throw UserError("组织“" + unitNum + "”不存在。");
    Stmt st = db.Prepare(
        "INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH, UNIT_ID) VALUES(?, ?, ?) "
        "ON CONFLICT(LOGIN) DO UPDATE SET PASSWORD_HASH = excluded.PASSWORD_HASH, UNIT_ID = "
        "excluded.UNIT_ID");
    st.Bind(1, login).Bind(2, hash).BindValue(3, unitId);
    st.Step();
    txn.Commit();
}

// Only adds privileges, never removes one. All names are checked before the first write, so one
// unknown name means none is granted.
void Grant(Database& db, const std::string& login, const std::vector<std::string>& privileges) {
    for (const auto& p : privileges)
        if (std::find(Privileges::All.begin(), Privileges::All.end(), p) == Privileges::All.end())
            throw UserError("未知的权限“" + p + "”。");
    WriteTxn txn(db);
    std::int64_t id = UserId(db, login);
    Stmt st = db.Prepare(
        "INSERT INTO SYS_USER_PRIV(USER_ID, PRIV_NAME) VALUES(?, ?) ON CONFLICT DO NOTHING");
    for (const auto& p : privileges) {
        // SQLite refuses new bindings on a statement that has been stepped, so it is reset before
        // each round.
        st.Reset();
        st.Bind(1, id).Bind(2, p);
        st.Step();
    }
    txn.Commit();
}

void SetParameter(Database& db, const std::string& name, const std::string& value) {
    RequireUtf8(name, "参数名");
    RequireUtf8(value, "参数值");
    Stmt st = db.Prepare(
        "INSERT INTO SYS_PARAM(PARAM_NAME, PARAM_VALUE) VALUES(?, ?) "
        "ON CONFLICT(PARAM_NAME) DO UPDATE SET PARAM_VALUE = excluded.PARAM_VALUE");
    st.Bind(1, name).Bind(2, value);
    st.Step();
}

// A value is identified by user, section and key together; an existing one is overwritten. The
// login needs no UTF-8 check because it is only looked up, not stored.
void SetUserSetting(Database& db, const std::string& login, const std::string& section,
                    const std::string& key, const std::string& value) {
    RequireUtf8(section, "设置的节名");
    RequireUtf8(key, "设置的键名");
    RequireUtf8(value, "设置的值");
    std::int64_t id = UserId(db, login);
    Stmt st = db.Prepare(
        "INSERT INTO SYS_USER_SETTING(USER_ID, SECTION, KEY_NAME, VALUE) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(USER_ID, SECTION, KEY_NAME) DO UPDATE SET VALUE = excluded.VALUE");
    st.Bind(1, id).Bind(2, section).Bind(3, key).Bind(4, value);
    st.Step();
}

}  // namespace zo::server
