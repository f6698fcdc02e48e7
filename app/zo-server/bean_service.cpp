// Requests to bean calls. A session is accepted only from the address that opened it through this
// server; a class, method or argument count that no bean has, a malformed body or a number that
// is not one is refused before any bean runs; failed logins from one address slow that address
// down. The bean itself then checks the session and the privilege as it does in process.
#include "app/zo-server/bean_service.h"

#include "app/common/bean_wire.h"
#include "host/contracts/beans.h"
#include "server/auth.h"

#include <algorithm>
#include <iterator>

namespace zo::serverapp {

namespace {

using remote::MethodShape;

const char* kSessionInvalid = "会话无效或已过期，请重新登录。";

// Empty marker type, not derived from std::exception, so Handle can answer it with status 400
// while bean exceptions go to the other catch.
struct BadArgument {};

// Throws instead of returning a default. In a call such as GetDetail the arguments are evaluated
// first, so a bad number stops the method from being entered.
std::int32_t Int(const std::string& t) {
    std::int32_t v = 0;
    if (!remote::ParseInt32(t, v)) throw BadArgument{};
    return v;
}

std::string Flag(bool b) { return b ? "1" : "0"; }

// The result owns the bean. Where Invoke passes As(...).get() to a helper, the temporary lives
// until the end of that full expression, which covers the whole call.
template <class I>
ZoIntf<I> As(server::BeanServer& s, const std::string& cls) {
    return ZoCast<I>(s.CreateObject(cls));
}

// Works for any interface whose GetList and Save take the session plus one text. The indexes are
// not checked here: Handle has already matched the size of in and out to the shape.
template <class I>
bool ListCall(I* b, const MethodShape& m, const std::vector<std::string>& in,
              std::vector<std::string>& out, std::string& E) {
    const std::string method = m.Method;
    if (method == "GetList") return b->GetList(in[0], in[1], out[0], E);
    if (method == "Save") return b->Save(in[0], in[1], out[0], E);
    throw BadArgument{};
}

// Differs from ListCall in GetDetail, which takes a numeric key, and in Save, which takes two
// texts after the session and fills two outputs.
template <class I>
bool MasterDetailCall(I* b, const MethodShape& m, const std::vector<std::string>& in,
                      std::vector<std::string>& out, std::string& E) {
    const std::string method = m.Method;
    if (method == "GetList") return b->GetList(in[0], in[1], out[0], E);
    if (method == "GetDetail") return b->GetDetail(in[0], Int(in[1]), out[0], E);
    if (method == "Save") return b->Save(in[0], in[1], in[2], out[0], out[1], E);
    throw BadArgument{};
}

// Calls the method on a bean of the server; outputs are sized by the caller.
bool Invoke(server::BeanServer& s, const MethodShape& m, const std::vector<std::string>& in,
            std::vector<std::string>& out, std::string& E) {
    const std::string cls = m.Class, method = m.Method;
    if (cls == "TProdColorBean") return ListCall(As<IProdColorBean>(s, cls).get(), m, in, out, E);
    if (cls == "TProdSortBean") return ListCall(As<IProdSortBean>(s, cls).get(), m, in, out, E);
    if (cls == "TUomCtBean") return ListCall(As<IUomCtBean>(s, cls).get(), m, in, out, E);
    if (cls == "TUbCtrlBean") return ListCall(As<IUbCtrlBean>(s, cls).get(), m, in, out, E);
    if (cls == "TPbCtrlBean") return ListCall(As<IPbCtrlBean>(s, cls).get(), m, in, out, E);
    if (cls == "TSpecScopeBean")
        return MasterDetailCall(As<ISpecScopeBean>(s, cls).get(), m, in, out, E);
    if (cls == "TProdSpecBean") {
        auto b = As<IProdSpecBean>(s, cls);
        // The method particular to this bean is tried first; the names it shares with the other
        // master-detail beans fall through to the helper.
        if (method == "GetSpecList") return b->GetSpecList(in[0], in[1], out[0], E);
        return MasterDetailCall(b.get(), m, in, out, E);
    }
    if (cls == "TSatBean") {
        auto b = As<ISatBean>(s, cls);
        if (method == "GetUnitSat") {
            // Numbers travel as text. The output is written even when the call fails, so the
            // answer then carries "0" if the bean left sat alone.
            std::int32_t sat = 0;
            bool ok = b->GetUnitSat(in[0], Int(in[1]), sat, E);
            out[0] = std::to_string(sat);
            return ok;
        }
        return MasterDetailCall(b.get(), m, in, out, E);
    }
    if (cls == "TProdMttBean") {
        auto b = As<IProdMttBean>(s, cls);
        if (method == "GetByID") return b->GetByID(in[0], Int(in[1]), Int(in[2]), out[0], E);
        return MasterDetailCall(b.get(), m, in, out, E);
    }
    if (cls == "TSysBean") {
        auto b = As<ISysBean>(s, cls);
        // Output order matters: Handle registers out[0] as the session after a successful login,
        // and the unit goes second.
        if (method == "Login") {
            std::int32_t unit = 0;
            bool ok = b->Login(in[0], in[1], out[0], unit, E);
            out[1] = std::to_string(unit);
            return ok;
        }
        if (method == "Logout") return b->Logout(in[0], E);
        if (method == "Authorized") {
            bool granted = false;
            bool ok = b->Authorized(in[0], in[1], granted, E);
            out[0] = Flag(granted);
            return ok;
        }
        if (method == "GetCodeList") return b->GetCodeList(in[0], in[1], out[0], E);
        if (method == "GetParameter") return b->GetParameter(in[0], in[1], out[0], E);
        if (method == "GetUnitList")
            return b->GetUnitList(in[0], Int(in[1]), Int(in[2]), in[3], in[4], out[0], E);
        if (method == "GetPersonnelList")
            return b->GetPersonnelList(in[0], Int(in[1]), Int(in[2]), in[3], in[4], out[0], E);
        if (method == "ReadSetting") {
            // The found flag travels as a second output, so a setting stored as empty text can be
            // told from one that does not exist.
            bool found = false;
            bool ok = b->ReadSetting(in[0], in[1], in[2], out[0], found, E);
            out[1] = Flag(found);
            return ok;
        }
        if (method == "WriteSetting") return b->WriteSetting(in[0], in[1], in[2], in[3], E);
    }
    // Reached when a class has no branch above or a TSysBean method has no line of its own.
    throw BadArgument{};
}

Answer Refuse(int status, const std::string& message, const std::string& why) {
    return {status, message, why};
}

}  // namespace

// A pooled bean server, given back when the lease ends.
class BeanService::Lease {
public:
    // Blocks in Take until a server is free. The destructor returns it even when the bean throws,
    // so an exception cannot shrink the pool.
    explicit Lease(BeanService& s) : s_(s), server_(s.Take()) {}
    ~Lease() { s_.Give(std::move(server_)); }
    server::BeanServer& operator*() { return *server_; }

private:
    BeanService& s_;
    std::unique_ptr<server::BeanServer> server_;
};

BeanService::BeanService(const std::string& db, int connections) {
    // At least one server is opened, even for 0 or a negative count; with an empty pool, Take
    // would wait forever.
    for (int i = 0; i < std::max(1, connections); ++i)
        pool_.push_back(server::BeanServer::Open(db));
}

std::unique_ptr<server::BeanServer> BeanService::Take() {
    std::unique_lock<std::mutex> lock(poolMutex_);
    // The predicate is rechecked under the lock after every wake-up, so back() never runs on an
    // empty pool. There is no timeout.
    poolFree_.wait(lock, [&] { return !pool_.empty(); });
    auto s = std::move(pool_.back());
    pool_.pop_back();
    return s;
}

void BeanService::Give(std::unique_ptr<server::BeanServer> s) {
    {
        // The inner scope releases the lock before the notify, so the woken thread need not wait
        // for it.
        std::lock_guard<std::mutex> lock(poolMutex_);
        pool_.push_back(std::move(s));
    }
    poolFree_.notify_one();
}

// An unknown session and a wrong address give the same answer. Only a request from the owner
// renews LastUse, which the pruning in LoginDone relies on.
bool BeanService::SessionBelongsTo(const std::string& session, const std::string& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end() || it->second.Peer != peer) return false;
    it->second.LastUse = Clock::now();
    return true;
}

// An empty Answer means the login may proceed; Handle goes on when its status is 200.
Answer BeanService::LoginThrottled(const std::string& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = failures_.find(peer);
    if (it == failures_.end() || it->second.Count < kFreeFailures) return {};
    auto now = Clock::now();
    if (now >= it->second.Until) return {};
    // The cast drops the fraction, so one is added: with 2.4 seconds left the message says 3, and
    // it never says 0.
    auto wait =
        std::chrono::duration_cast<std::chrono::seconds>(it->second.Until - now).count() + 1;
    return Refuse(429, "登录失败次数过多，请 " + std::to_string(wait) + " 秒后再试。",
                  "登录失败次数过多");
}

void BeanService::LoginDone(const std::string& peer, bool ok, const std::string& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto now = Clock::now();
    if (ok) {
        // One successful login clears the failure count of the whole address, whichever login name
        // failed before.
        failures_.erase(peer);
        // Sessions nobody used for a lifetime are forgotten (the database has ended them).
        if (sessions_.size() > 10000)
            std::erase_if(sessions_, [&](const auto& kv) {
                return now - kv.second.LastUse >
                       std::chrono::seconds(server::Sessions::kLifetimeSeconds);
            });
        sessions_[session] = {peer, now};
        return;
    }
    if (failures_.size() > 100000)
        std::erase_if(failures_, [&](const auto& kv) { return kv.second.Until < now; });
    // Looked up after the pruning, which may have erased this address's own entry; it then starts
    // again from zero.
    Failures& f = failures_[peer];
    ++f.Count;
    if (f.Count >= kFreeFailures) {
        // The wait doubles with each failure: 1 second at kFreeFailures, 2 at the next, 8 at the
        // third after it. Capping the shift at 9 keeps the value at 512 or less, so it cannot
        // overflow, before kMaxWaitSeconds limits it.
        int shift = std::min(f.Count - kFreeFailures, 9);
        f.Until = now + std::chrono::seconds(std::min(1 << shift, kMaxWaitSeconds));
    }
}

// The body holds the class, the method and then the inputs. Pool and session table have separate
// mutexes, so a request waiting for a bean does not block session checks.
Answer BeanService::Handle(const std::string& body, const std::string& peer) {
    std::vector<std::string> frames;
    if (!remote::DecodeFrames(body, frames) || frames.size() < 2)
        return Refuse(400, "请求格式错误。", "请求体格式错误");
    const MethodShape* m = remote::FindMethod(frames[0], frames[1]);
    if (!m) return Refuse(404, "服务器没有这个对象或方法。", "未知的 bean 或方法");
    // The exact count is what makes the fixed indexes in Invoke valid.
    if (int(frames.size()) != 2 + m->Ins) return Refuse(400, "请求格式错误。", "参数个数不对");
    std::vector<std::string> in(frames.begin() + 2, frames.end());
    const bool login = std::string(m->Method) == "Login" && std::string(m->Class) == "TSysBean";

    std::vector<std::string> out(size_t(m->Outs));
    std::string E;
    bool ok = false;
    if (login) {
        Answer t = LoginThrottled(peer);
        if (t.Status != 200) return t;
    } else if (!SessionBelongsTo(in[0], peer)) {
        // The bean would refuse it as well; it is refused here so that a session opened
        // elsewhere, or by another address, never reaches one.
        std::vector<std::string> a{"0"};
        // Same layout as a normal answer: with one output the frames are "0", an empty text and
        // the message, so the caller decodes it like any failed call.
        a.insert(a.end(), out.begin(), out.end());
        a.push_back(kSessionInvalid);
        return {200, remote::EncodeFrames(a), "会话未知或属于其他地址"};
    }
    try {
        // The lease ends with the try block, so the server is back in the pool before the
        // bookkeeping and encoding below.
        Lease s(*this);
        ok = Invoke(*s, *m, in, out, E);
    } catch (const BadArgument&) {
        return Refuse(400, "请求格式错误。", "参数不是数字");
    } catch (const std::exception& e) {
        // Execution continues after this catch, so a login that threw also counts as a failure for
        // the address.
        ok = false;
        E = "服务器错误：" + zo::server::FailureMessage(e);
    }
    if (login) LoginDone(peer, ok, ok ? out[0] : std::string());
    // The session is forgotten only once the bean has confirmed the logout; after a failed one it
    // stays usable from its address.
    if (ok && std::string(m->Method) == "Logout" && std::string(m->Class) == "TSysBean") {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_.erase(in[0]);
    }
    // A successful login gives four frames: "1", the session, the unit and the error text. A
    // bean's refusal also has status 200; the leading flag tells the two apart.
    std::vector<std::string> a{Flag(ok)};
    a.insert(a.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
    a.push_back(std::move(E));
    return {200, remote::EncodeFrames(a), login && !ok ? "登录失败" : ""};
}

}  // namespace zo::serverapp
