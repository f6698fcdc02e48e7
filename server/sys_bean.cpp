// TSysBean: login and logout, privilege answers, code lists, parameters, organizations,
// personnel and the per-user settings store.
#include "server/admin.h"
#include "server/bean_support.h"

#include <vector>

namespace zo::server {

namespace {

// Expr is raw SQL that Columns() copies into a select list, so an alias in it, such as u or ut,
// must be one that the query's FROM declares.
ColumnDef C(std::string name, FieldType type, int size, std::string expr) {
    ColumnDef c;
    c.Name = std::move(name);
    c.Type = type;
    c.Size = size;
    c.Expr = std::move(expr);
    return c;
}

// Built once, on the first call, and shared by reference from then on, like the two entities
// below. GetCodeList writes its select by hand instead of calling Columns(), so a column added
// here has to be added there too.
const EntityDef& CodeEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Columns = {C("CODE", FieldType::String, 10, "CODE"),
                     C("DESCRIPTION", FieldType::String, 100, "DESCRIPTION")};
        return d;
    }();
    return e;
}

// The aliases are those of GetUnitList: u is SYS_UNIT, and ut is SYS_UNIT_TYPE, joined for the
// type's description.
const EntityDef& UnitEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Columns = {C("UNIT_ID", FieldType::Integer, 0, "u.UNIT_ID"),
                     C("UNIT_NUM", FieldType::String, 25, "u.UNIT_NUM"),
                     C("UNIT_NAME", FieldType::String, 50, "u.UNIT_NAME"),
                     C("UNIT_TYPE", FieldType::String, 20, "u.UNIT_TYPE"),
                     C("UNIT_TYPE_DESC", FieldType::String, 50, "ut.DESCRIPTION"),
                     C("PARENT_UNIT_ID", FieldType::Integer, 0, "u.PARENT_UNIT_ID"),
                     C("SAT_ID", FieldType::Integer, 0, "u.SAT_ID")};
        return d;
    }();
    return e;
}

// UNIT_NAME comes through a left join and is null for a person whose UNIT_ID matches no unit.
const EntityDef& PersonnelEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Columns = {C("PRSNL_ID", FieldType::Integer, 0, "p.PRSNL_ID"),
                     C("PRSNL_NUM", FieldType::String, 25, "p.PRSNL_NUM"),
                     C("FULL_NAME", FieldType::String, 50, "p.FULL_NAME"),
                     C("PRSNL_TYPE", FieldType::String, 20, "p.PRSNL_TYPE"),
                     C("UNIT_ID", FieldType::Integer, 0, "p.UNIT_ID"),
                     C("UNIT_NAME", FieldType::String, 50, "u.UNIT_NAME")};
        return d;
    }();
    return e;
}

// Joins the Expr texts in declared order, giving "CODE, DESCRIPTION" for CodeEntity(). Names are
// not written as SQL aliases.
std::string Columns(const EntityDef& e) {
    std::string s;
    for (const auto& c : e.Columns) s += (s.empty() ? "" : ", ") + c.Expr;
    return s;
}

// "A;B", "A,B" or "A, B" -> {A, B}.
std::vector<std::string> SplitTypes(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    // Trims spaces, not tabs, and drops a piece with nothing left, so "A,, B;" gives {A, B} and a
    // blank text gives an empty list.
    auto flush = [&] {
        size_t b = cur.find_first_not_of(' '), e = cur.find_last_not_of(' ');
        if (b != std::string::npos) out.push_back(cur.substr(b, e - b + 1));
        cur.clear();
    };
    for (char c : text) {
        if (c == ';' || c == ',') flush();
        else cur += c;
    }
    flush();
    return out;
}

// Ids of the organization tree under orgId (itself included); orgId <= 0: no restriction.
const char* kSubtree =
    "WITH RECURSIVE sub(id) AS (SELECT UNIT_ID FROM SYS_UNIT WHERE UNIT_ID = ?1 "
    "UNION SELECT u2.UNIT_ID FROM SYS_UNIT u2 JOIN sub ON u2.PARENT_UNIT_ID = sub.id) ";

// The methods run their bodies inside Guard, which is given E, and report a failure by throwing
// from the body. Apart from Login and Logout, they check the session before they touch any data.
class SysBean : public ZoObjectImpl<ISysBean> {
public:
    explicit SysBean(CorePtr c) : core_(std::move(c)) {}

    bool Login(const BStr& login, const BStr& password, BStr& sessionId, std::int32_t& unitId,
               BStr& E) override {
        // There is no session to check yet. If sessions.Login throws, neither sessionId nor unitId
        // has been assigned.
        return Guard(E, [&] {
            SessionInfo info;
            sessionId = core_->sessions.Login(login, password, info);
            unitId = std::int32_t(info.UnitId);
        });
    }

    bool Logout(const BStr& S, BStr& E) override {
        return Guard(E, [&] { core_->sessions.Logout(S); });
    }

    bool Authorized(const BStr& S, const BStr& privilege, bool& granted, BStr& E) override {
        return Guard(E, [&] {
            // The question is about the session's own user; a missing privilege is reported
            // through granted, not raised here as an error.
            SessionInfo s = core_->sessions.Check(S);
            granted = core_->sessions.Granted(s.UserId, privilege);
        });
    }

    bool GetCodeList(const BStr& S, const BStr& codeClass, BStr& D, BStr& E) override {
        return Guard(E, [&] {
            core_->sessions.Check(S);
            // An unknown class and a class without codes would both give an empty list; this probe
            // makes the first an error.
            Stmt probe = core_->db->Prepare("SELECT 1 FROM SYS_CODE_CLASS WHERE CODE_CLASS = ?");
            probe.Bind(1, codeClass);
            if (!probe.Step()) throw UserError("代码类别“" + codeClass + "”不存在。");
            SqlPart q{
                "SELECT CODE, DESCRIPTION FROM SYS_CODE WHERE CODE_CLASS = ? ORDER BY SORT_NO, "
                "CODE",
                {Value(codeClass)},
                {}};
            D = core_->Pack(ListPacket(*core_->db, CodeEntity(), q));
        });
    }

    bool GetParameter(const BStr& S, const BStr& name, BStr& value, BStr& E) override {
        return Guard(E, [&] {
            core_->sessions.Check(S);
            Stmt st = core_->db->Prepare("SELECT PARAM_VALUE FROM SYS_PARAM WHERE PARAM_NAME = ?");
            st.Bind(1, name);
            // An unset parameter is an error, so a caller can't mistake it for one stored with an
            // empty value.
            if (!st.Step()) throw UserError("系统参数“" + name + "”未设置。");
            value = st.Text(0);
        });
    }

    bool GetUnitList(const BStr& S, std::int32_t orgId, std::int32_t unitId, const BStr& unitNum,
                     const BStr& unitTypes, BStr& D, BStr& E) override {
        return Guard(E, [&] {
            core_->sessions.Check(S);
            SqlPart q;
            // ?1 to ?3 are numbered because each is used more than once but bound once, in the
            // order of q.Params. An id <= 0 or an empty number switches its filter off. The UNION
            // in kSubtree drops ids already found, so the walk ends even if parents form a loop.
            // The inner join leaves out a unit whose type has no SYS_UNIT_TYPE row.
            q.Sql = std::string(kSubtree) + "SELECT " + Columns(UnitEntity()) +
                    " FROM SYS_UNIT u JOIN SYS_UNIT_TYPE ut ON ut.UNIT_TYPE = u.UNIT_TYPE"
                    " WHERE (?1 <= 0 OR u.UNIT_ID IN (SELECT id FROM sub)) AND (?2 <= 0 OR "
                    "u.UNIT_ID = ?2)"
                    " AND (?3 = '' OR u.UNIT_NUM = ?3)";
            q.Params = {Value(std::int64_t(orgId)), Value(std::int64_t(unitId)), Value(unitNum)};
            auto types = SplitTypes(unitTypes);
            // No types means no restriction; without this test the clause would be an empty IN ().
            if (!types.empty()) {
                q.Sql += " AND u.UNIT_TYPE IN (";
                for (size_t i = 0; i < types.size(); ++i) {
                    // Numbering goes on after the three fixed parameters: two types give "IN (?4,
                    // ?5)", with the texts bound rather than written into the SQL.
                    q.Sql += (i ? ", ?" : "?") + std::to_string(4 + i);
                    q.Params.emplace_back(types[i]);
                }
                q.Sql += ")";
            }
            q.Sql += " ORDER BY u.UNIT_NUM";
            D = core_->Pack(ListPacket(*core_->db, UnitEntity(), q));
        });
    }

    bool GetPersonnelList(const BStr& S, std::int32_t orgId, std::int32_t personnelId,
                          const BStr& personnelNum, const BStr& personnelType, BStr& D,
                          BStr& E) override {
        return Guard(E, [&] {
            core_->sessions.Check(S);
            SqlPart q;
            // The left join keeps a person without a unit, but only while orgId <= 0: a null
            // UNIT_ID never passes the subtree test. personnelType is one exact type, not a list
            // as in GetUnitList.
            q.Sql = std::string(kSubtree) + "SELECT " + Columns(PersonnelEntity()) +
                    " FROM SYS_PRSNL p LEFT JOIN SYS_UNIT u ON u.UNIT_ID = p.UNIT_ID"
                    " WHERE (?1 <= 0 OR p.UNIT_ID IN (SELECT id FROM sub)) AND (?2 <= 0 OR "
                    "p.PRSNL_ID = ?2)"
                    " AND (?3 = '' OR p.PRSNL_NUM = ?3) AND (?4 = '' OR p.PRSNL_TYPE = ?4) ORDER "
                    "BY p.PRSNL_NUM";
            q.Params = {Value(std::int64_t(orgId)), Value(std::int64_t(personnelId)),
                        Value(personnelNum), Value(personnelType)};
            D = core_->Pack(ListPacket(*core_->db, PersonnelEntity(), q));
        });
    }

    bool ReadSetting(const BStr& S, const BStr& section, const BStr& key, BStr& value, bool& found,
                     BStr& E) override {
        return Guard(E, [&] {
            SessionInfo s = core_->sessions.Check(S);
            Stmt st = core_->db->Prepare(
                "SELECT VALUE FROM SYS_USER_SETTING WHERE USER_ID = ? AND SECTION = ? AND KEY_NAME "
                "= ?");
            st.Bind(1, s.UserId).Bind(2, section).Bind(3, key);
            found = st.Step();
            // A setting that was never written is no error: found is false and value is emptied,
            // so no earlier text stays in it.
            value = found ? st.Text(0) : std::string();
        });
    }

    bool WriteSetting(const BStr& S, const BStr& section, const BStr& key, const BStr& value,
                      BStr& E) override {
        return Guard(E, [&] {
            SessionInfo s = core_->sessions.Check(S);
            // The user id is taken from the session, so a caller can't name another user to write
            // for.
            WriteUserSetting(*core_->db, s.UserId, section, key, value);
        });
    }

    bool GetRecordHistory(const BStr& S, const BStr& beanClass, std::int32_t id, BStr& D,
                          BStr& E) override {
        return Guard(E, [&] {
            // Target comes first because the right to require depends on the class.
            const HistoryTarget t = Target(S, beanClass);
            core_->sessions.Require(S, t.ViewRight);
            D = core_->Pack(RecordHistoryXml(*core_->db, *t.Master, t.Lines, id));
        });
    }

    bool GetDeletedRecords(const BStr& S, const BStr& beanClass, BStr& D, BStr& E) override {
        return Guard(E, [&] {
            const HistoryTarget t = Target(S, beanClass);
            core_->sessions.Require(S, t.ViewRight);
            D = core_->Pack(DeletedRecordsXml(*core_->db, *t.Master));
        });
    }

    bool RestoreDeleted(const BStr& S, const BStr& beanClass, std::int32_t historyId,
                        std::int32_t recordId, std::int32_t& newId, BStr& E) override {
        return Guard(E, [&] {
            const HistoryTarget t = Target(S, beanClass);
            // A restore is a new record: the right the entity's save asks for.
            const SessionInfo s = core_->sessions.Require(S, t.SaveRight);
            // The server:: is needed: inside the class the plain name finds this six-parameter
            // method first. newId is set only once the restore has returned.
            newId = std::int32_t(server::RestoreDeleted(*core_->db, *t.Master, t.Lines, historyId,
                                                        recordId, core_->Author(s)));
        });
    }

private:
    // Without a valid session nothing is said about the class, known or not.
    HistoryTarget Target(const BStr& S, const BStr& beanClass) {
        core_->sessions.Check(S);
        return HistoryTargetOf(beanClass);
    }

    CorePtr core_;
};

}  // namespace

ZoIntf<IZoUnknown> MakeSysBean(CorePtr core) {
    return ZoIntf<IZoUnknown>::Adopt(static_cast<IZoUnknown*>(new SysBean(std::move(core))));
}

}  // namespace zo::server
