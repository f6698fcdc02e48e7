// The beans. Every method checks the session, then the privilege (view for reads, modify for
// saves), and answers a failure with false and a Chinese message; nothing escapes as an
// exception. A save runs in one IMMEDIATE transaction and writes nothing unless all of it holds.
#include "server/bean_server.h"
#include "server/bean_support.h"
#include "server/history.h"
#include "server/save_outcomes.h"
#include "server/schema.h"

#include "host/contracts/privileges.h"

namespace zo::server {

namespace {

SqlPart Where(const std::string& sql, std::int64_t v) { return {sql, {Value(v)}, {}}; }

// --- simple lists: colors, sorts, unit conversions, brand control ------------------------------

using Privs = Privileges::EntityPrivileges;

class ListSaveCore {
public:
    ListSaveCore(CorePtr c, const EntityDef& e, Privs p) : core_(std::move(c)), e_(e), p_(p) {}

    bool List(const BStr& S, const BStr& C, BStr& D, BStr& E) {
        return Guard(E, [&] {
            core_->sessions.Require(S, p_.View);
            TZoConditionTree tree = ConditionOf(C);
            D = core_->PackList(C, e_, ListSql(e_, &tree, {}));
        });
    }

    bool Save(const BStr& S, const BStr& Dl, BStr& R, BStr& E) {
        return Guard(E, [&] {
            const SessionInfo s = core_->sessions.Require(S, p_.Modify);
            const HistoryAuthor author = core_->Author(s);
            Delta d = DeltaOf(Dl, e_);
            const PacketForm form = ServerCore::FormOf(Dl);
            std::string none;
            SaveOnce(
                *core_->db, RequestOf(core_->sessions.Context(), s.UserId, e_.Table, Dl),
                core_->sessions.Now(),
                [&](std::string& xml, std::string&) {
                    ApplyContext ctx;
                    ctx.Author = &author;
                    // Deletes first: a row deleted and entered again in one save (a pair, a
                    // number) must not meet its own old copy, whichever the person did first.
                    ApplyDelta(*core_->db, e_, d, ApplyPhase::DeletesOnly, ctx);
                    ApplyDelta(*core_->db, e_, d, ApplyPhase::NoDeletes, ctx);
                    xml = ResultXml(e_, ctx, form);
                },
                [&](const std::string& xml) { return core_->Pack(xml); }, R, none);
        });
    }

private:
    CorePtr core_;
    const EntityDef& e_;
    Privs p_;
};

// Lists saved with one delta: colors, sorts, units and the two control lists (whose interfaces
// differ only in the unused first slot).
template <class I>
class SimpleBean : public ZoObjectImpl<I> {
public:
    SimpleBean(CorePtr c, const EntityDef& e, Privs p) : impl_(std::move(c), e, p) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return impl_.List(S, C, D, E);
    }
    bool Save(const BStr& S, const BStr& Dl, BStr& R, BStr& E) override {
        return impl_.Save(S, Dl, R, E);
    }

private:
    ListSaveCore impl_;
};

// --- master-detail ----------------------------------------------------------------------------

class MasterDetailCore {
public:
    MasterDetailCore(CorePtr c, const EntityDef& m, const EntityDef& d, Privs p)
        : core_(std::move(c)), m_(m), d_(d), p_(p) {}

    bool List(const BStr& S, const BStr& C, BStr& D, BStr& E) {
        return Guard(E, [&] {
            core_->sessions.Require(S, p_.View);
            TZoConditionTree tree = ConditionOf(C);
            D = core_->PackList(C, m_, ListSql(m_, &tree, {}));
        });
    }

    bool Detail(const BStr& S, std::int32_t id, BStr& D, BStr& E) {
        return Guard(E, [&] {
            core_->sessions.Require(S, p_.View);
            SqlPart extra = Where(d_.ParentColumn()->Expr + " = ?", id);
            D = core_->Pack(ListPacket(*core_->db, d_, ListSql(d_, nullptr, extra)));
        });
    }

    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd, BStr& E) {
        return Guard(E, [&] {
            const SessionInfo s = core_->sessions.Require(S, p_.Modify);
            const HistoryAuthor author = core_->Author(s);
            Delta dm = DeltaOf(Dm, m_), dd = DeltaOf(Dd, d_);
            const PacketForm form = ServerCore::FormOf(Dm);
            SaveOnce(
                *core_->db, RequestOf(core_->sessions.Context(), s.UserId, m_.Table, Dm, Dd),
                core_->sessions.Now(),
                [&](std::string& rm, std::string& rd) { ApplyOnce(dm, dd, rm, rd, form, author); },
                [&](const std::string& xml) { return core_->Pack(xml); }, Rm, Rd);
        });
    }

    ServerCore& Core() { return *core_; }
    const EntityDef& Master() const { return m_; }
    const char* ViewPriv() const { return p_.View; }

protected:
    // After the lines are in and the entity's saved rules held: `savedMasters` are the master
    // rows this save wrote or whose lines it changed; `mctx` holds the master results the call
    // answers.
    virtual void AfterSave(Database&, const std::set<std::int64_t>& savedMasters,
                           ApplyContext& mctx) {}

    // One attempt of a save, inside the caller's write transaction; it may be run again.
    void ApplyOnce(const Delta& dm, const Delta& dd, std::string& rm, std::string& rd,
                   PacketForm form, const HistoryAuthor& author) {
        Database& db = *core_->db;
        // Detail deletes first, so a number freed by a deleted line can be reused by a new
        // one and a master delete finds only the lines that remain.
        ApplyContext dctx, mctx;
        dctx.Author = mctx.Author = &author;
        // Read before the deletes remove them: the master of the stored lines this call
        // changes, for new lines added to a master whose header did not change.
        std::optional<std::int64_t> linesMaster = CommonStoredParent(db, d_, dd);
        ApplyDelta(db, d_, dd, ApplyPhase::DeletesOnly, dctx);
        mctx.CascadeDetail = &d_;
        ApplyDelta(db, m_, dm, ApplyPhase::All, mctx);
        // New lines without a master id belong to the one master row of this call.
        if (mctx.InsertedIds.size() == 1) {
            dctx.NewRowParent = mctx.InsertedIds.front();
        } else if (mctx.InsertedIds.empty() && mctx.Results.size() == 1) {
            dctx.NewRowParent = mctx.Results.Row(0)[0].AsInteger();
        } else if (mctx.InsertedIds.empty() && mctx.Results.empty()) {
            dctx.NewRowParent = linesMaster;
        }
        ApplyDelta(db, d_, dd, ApplyPhase::NoDeletes, dctx);
        std::set<std::int64_t> savedMasters = dctx.TouchedParents;
        for (size_t r = 0; r < mctx.Results.size(); ++r)
            savedMasters.insert(mctx.Results.Row(r)[0].AsInteger());
        for (const auto& rule : m_.SavedRules) rule(db, savedMasters);
        AfterSave(db, savedMasters, mctx);
        rm = ResultXml(m_, mctx, form);
        rd = ResultXml(d_, dctx, form);
    }

    CorePtr core_;
    const EntityDef& m_;
    const EntityDef& d_;
    Privs p_;
};

// A size assortment table's total (SatEntity's rule) goes back in the result delta only for
// master rows that were sent; a window that saved lines alone reads the row again.
class SatCore : public MasterDetailCore {
public:
    using MasterDetailCore::MasterDetailCore;

protected:
    void AfterSave(Database& db, const std::set<std::int64_t>&, ApplyContext& mctx) override {
        Stmt get = db.Prepare("SELECT TTL_QTY FROM SAT WHERE SAT_ID = ?");
        ResultRows& rows = mctx.Results;
        for (size_t r = 0; r < rows.size(); ++r) {
            Value* row = rows.Row(r);
            get.Reset();
            get.Bind(1, row[0].AsInteger());
            if (get.Step()) row[rows.Width() - 1] = Value(get.Int(0));
        }
    }
};

template <class I, class CoreT = MasterDetailCore>
class MasterDetailBean : public ZoObjectImpl<I> {
public:
    MasterDetailBean(CorePtr c, const EntityDef& m, const EntityDef& d, Privs p)
        : impl_(std::move(c), m, d, p) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return impl_.List(S, C, D, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        return impl_.Detail(S, id, D, E);
    }
    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd, BStr& E) override {
        return impl_.Save(S, Dm, Dd, Rm, Rd, E);
    }

protected:
    CoreT impl_;
};

const Privs kColor = Privileges::ProdColor;
const Privs kSort = Privileges::ProdSort;
const Privs kSpec = Privileges::ProdSpec;
const Privs kMtt = Privileges::ProdMtt;
const Privs kSat = Privileges::Sat;
const Privs kScope = Privileges::SpecScp;
const Privs kUb = Privileges::UbCtrl;
const Privs kPb = Privileges::PbCtrl;
const Privs kUom = Privileges::UomCt;

class ProdSpecBean : public MasterDetailBean<IProdSpecBean> {
public:
    explicit ProdSpecBean(CorePtr c)
        : MasterDetailBean(std::move(c), SpecTypeEntity(), SpecEntity(), kSpec) {}
    bool GetSpecList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return Guard(E, [&] {
            ServerCore& core = impl_.Core();
            core.sessions.Require(S, kSpec.View);
            TZoConditionTree tree = ConditionOf(C);
            D = core.PackList(C, SpecListEntity(), ListSql(SpecListEntity(), &tree, {}));
        });
    }
};

class SatBean : public MasterDetailBean<ISatBean, SatCore> {
public:
    explicit SatBean(CorePtr c)
        : MasterDetailBean(std::move(c), SatEntity(), SatDetailEntity(), kSat) {}
    bool GetUnitSat(const BStr& S, std::int32_t unitId, std::int32_t& satId, BStr& E) override {
        return Guard(E, [&] {
            ServerCore& core = impl_.Core();
            core.sessions.Require(S, kSat.View);
            Stmt st =
                core.db->Prepare("SELECT COALESCE(SAT_ID, 0) FROM SYS_UNIT WHERE UNIT_ID = ?");
            st.Bind(1, std::int64_t(unitId));
            // An organization without a table has the reserved one (0); an unknown id is an
            // error, not an answer the caller would keep for the rest of the session.
            if (!st.Step()) throw UserError("组织（ID " + std::to_string(unitId) + "）不存在。");
            satId = std::int32_t(st.Int(0));
        });
    }
};

using SpecScopeBean = MasterDetailBean<ISpecScopeBean>;

class ProdMttBean : public ZoObjectImpl<IProdMttBean> {
public:
    explicit ProdMttBean(CorePtr c) : impl_(std::move(c), MttTypeEntity(), MttItemEntity(), kMtt) {}
    bool GetByID(const BStr& S, std::int32_t id, std::int32_t, BStr& D, BStr& E) override {
        return Guard(E, [&] {
            ServerCore& core = impl_.Core();
            core.sessions.Require(S, kMtt.View);
            const EntityDef& m = MttTypeEntity();
            SqlPart q = ListSql(m, nullptr, Where("t.MTT_TYPE_ID = ?", id));
            Stmt probe = core.db->Prepare("SELECT 1 FROM PROD_MTT WHERE MTT_TYPE_ID = ?");
            probe.Bind(1, std::int64_t(id));
            if (!probe.Step())
                throw UserError("物料工艺类别（ID " + std::to_string(id) + "）不存在。");
            D = core.Pack(ListPacket(*core.db, m, q));
        });
    }
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return impl_.List(S, C, D, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        return impl_.Detail(S, id, D, E);
    }
    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd, BStr& E) override {
        return impl_.Save(S, Dm, Dd, Rm, Rd, E);
    }

private:
    MasterDetailCore impl_;
};

}  // namespace

std::shared_ptr<Database> OpenDatabase(const std::string& path, bool create) {
    auto db = Database::Open(path, create);
    MigrateSchema(*db);
    return db;
}

BeanServer::BeanServer(std::shared_ptr<Database> db)
    : core_(std::make_shared<ServerCore>(std::move(db))) {}
BeanServer::~BeanServer() = default;

std::unique_ptr<BeanServer> BeanServer::Open(const std::string& path) {
    return std::make_unique<BeanServer>(OpenDatabase(path, false));
}

Database& BeanServer::Db() { return *core_->db; }
void BeanServer::SetPackOptions(PackOptions options) { core_->pack = options; }
void BeanServer::SetCallContext(CallContext c) { core_->sessions.SetCallContext(std::move(c)); }
void BeanServer::SetAuthLog(std::function<void(std::string_view)> log) {
    core_->sessions.SetAuthLog(std::move(log));
}
void BeanServer::SetClock(std::function<std::int64_t()> now) {
    core_->sessions.SetClock(std::move(now));
}

HistoryTarget HistoryTargetOf(const std::string& n) {
    // The same entities and rights as the beans CreateObject makes below.
    struct Row {
        const char* Class;
        const EntityDef& (*Master)();
        const EntityDef& (*Lines)();
        Privs Rights;
    };
    static const Row rows[] = {
        {IProdColorBean::ClassName, ColorEntity, nullptr, kColor},
        {IProdSortBean::ClassName, SortEntity, nullptr, kSort},
        {IUomCtBean::ClassName, UomCtEntity, nullptr, kUom},
        {IProdSpecBean::ClassName, SpecTypeEntity, SpecEntity, kSpec},
        {ISatBean::ClassName, SatEntity, SatDetailEntity, kSat},
        {ISpecScopeBean::ClassName, SpecScopeEntity, SpecScopeDetailEntity, kScope},
        {IProdMttBean::ClassName, MttTypeEntity, MttItemEntity, kMtt},
        {IUbCtrlBean::ClassName, UbCtrlEntity, nullptr, kUb},
        {IPbCtrlBean::ClassName, PbCtrlEntity, nullptr, kPb},
    };
    for (const Row& r : rows)
        if (n == r.Class)
            return {&r.Master(), r.Lines ? &r.Lines() : nullptr, r.Rights.View, r.Rights.Modify};
    throw UserError("没有业务对象“" + n + "”的历史记录。");
}

namespace {
template <class T>
ZoIntf<IZoUnknown> AsUnknown(T* bean) {
    // The bean starts with one reference, which the returned smart reference adopts.
    return ZoIntf<IZoUnknown>::Adopt(static_cast<IZoUnknown*>(bean));
}
}  // namespace

ZoIntf<IZoUnknown> BeanServer::CreateObject(const std::string& n) {
    if (n == IProdColorBean::ClassName)
        return AsUnknown(new SimpleBean<IProdColorBean>(core_, ColorEntity(), kColor));
    if (n == IProdSortBean::ClassName)
        return AsUnknown(new SimpleBean<IProdSortBean>(core_, SortEntity(), kSort));
    if (n == IUomCtBean::ClassName)
        return AsUnknown(new SimpleBean<IUomCtBean>(core_, UomCtEntity(), kUom));
    if (n == IProdSpecBean::ClassName) return AsUnknown(new ProdSpecBean(core_));
    if (n == ISatBean::ClassName) return AsUnknown(new SatBean(core_));
    if (n == ISpecScopeBean::ClassName)
        return AsUnknown(
            new SpecScopeBean(core_, SpecScopeEntity(), SpecScopeDetailEntity(), kScope));
    if (n == IProdMttBean::ClassName) return AsUnknown(new ProdMttBean(core_));
    if (n == IUbCtrlBean::ClassName)
        return AsUnknown(new SimpleBean<IUbCtrlBean>(core_, UbCtrlEntity(), kUb));
    if (n == IPbCtrlBean::ClassName)
        return AsUnknown(new SimpleBean<IPbCtrlBean>(core_, PbCtrlEntity(), kPb));
    if (n == ISysBean::ClassName) return MakeSysBean(core_);
    return nullptr;
}

}  // namespace zo::server
