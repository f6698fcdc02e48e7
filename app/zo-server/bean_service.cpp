// Calls to bean methods. A session is accepted only from the address that opened it through this
// server; a class or method that no bean has, the wrong number of arguments or a number that is
// not one is refused before any bean runs; failed logins from one address slow that address
// down. The bean itself then checks the session and the privilege as it does in process.
#include "app/zo-server/bean_service.h"

#include "app/common/bean_methods.h"
#include "host/contracts/beans.h"
#include "server/auth.h"

#include <algorithm>
#include <iterator>

namespace zo::serverapp {

namespace {

const char* kSessionInvalid = "会话无效或已过期，请重新登录。";
const char* kBadRequest = "请求格式错误。";

Outcome Refuse(Refusal r, const std::string& message, const std::string& why) {
    return {r, message, why};
}

}  // namespace

// A pooled bean server, given back when the lease ends.
class BeanService::Lease {
public:
    explicit Lease(BeanService& s) : s_(s), server_(s.Take()) {}
    ~Lease() { s_.Give(std::move(server_)); }
    server::BeanServer& operator*() { return *server_; }

private:
    BeanService& s_;
    std::unique_ptr<server::BeanServer> server_;
};

BeanService::BeanService(const std::string& db, int connections) {
    for (int i = 0; i < std::max(1, connections); ++i)
        pool_.push_back(server::BeanServer::Open(db));
}

std::unique_ptr<server::BeanServer> BeanService::Take() {
    std::unique_lock<std::mutex> lock(poolMutex_);
    poolFree_.wait(lock, [&] { return !pool_.empty(); });
    auto s = std::move(pool_.back());
    pool_.pop_back();
    return s;
}

void BeanService::Give(std::unique_ptr<server::BeanServer> s) {
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        pool_.push_back(std::move(s));
    }
    poolFree_.notify_one();
}

bool BeanService::SessionBelongsTo(const std::string& session, const std::string& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end() || it->second.Peer != peer) return false;
    it->second.LastUse = Clock::now();
    return true;
}

Outcome BeanService::LoginThrottled(const std::string& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = failures_.find(peer);
    if (it == failures_.end() || it->second.Count < kFreeFailures) return {};
    auto now = Clock::now();
    if (now >= it->second.Until) return {};
    auto wait =
        std::chrono::duration_cast<std::chrono::seconds>(it->second.Until - now).count() + 1;
    return Refuse(Refusal::Throttled,
                  "登录失败次数过多，请 " + std::to_string(wait) + " 秒后再试。", "登录失败次数过多");
}

void BeanService::LoginDone(const std::string& peer, bool ok, const std::string& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto now = Clock::now();
    if (ok) {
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
    Failures& f = failures_[peer];
    ++f.Count;
    if (f.Count >= kFreeFailures) {
        int shift = std::min(f.Count - kFreeFailures, 9);
        f.Until = now + std::chrono::seconds(std::min(1 << shift, kMaxWaitSeconds));
    }
}

Outcome BeanService::Handle(wire::BeanCall& call, const std::string& peer,
                            wire::BeanAnswer& answer) {
    const std::string& cls = call.bean();
    const std::string& method = call.method();
    if (!remote::IsRemoteBean(cls))
        return Refuse(Refusal::NoSuchMethod, "服务器没有这个对象或方法。", "未知的 bean");
    std::vector<std::string> in;
    in.reserve(std::size_t(call.ins_size()));
    for (auto& i : *call.mutable_ins()) in.push_back(std::move(i));
    const bool sys = cls == ISysBean::ClassName;
    const bool login = sys && method == "Login";
    const std::string first = in.empty() ? std::string() : in[0];

    if (login) {
        Outcome t = LoginThrottled(peer);
        if (t.Refused != Refusal::None) return t;
    } else if (!in.empty() && !SessionBelongsTo(first, peer)) {
        // The bean would refuse it as well; it is refused here so that a session opened
        // elsewhere, or by another address, never reaches one.
        answer.set_ok(false);
        answer.set_error(kSessionInvalid);
        return {Refusal::None, {}, "会话未知或属于其他地址"};
    }
    std::vector<std::string> out;
    std::string E;
    bool ok = false;
    remote::Dispatched d = remote::Dispatched::Called;
    try {
        Lease s(*this);
        (*s).SetCallContext({peer, call.request_id()});
        d = remote::Dispatch(*s, cls, method, std::move(in), out, E, ok);
    } catch (const std::exception& e) {
        ok = false;
        E = "服务器错误：" + zo::server::FailureMessage(e);
    }
    if (d == remote::Dispatched::NoSuchMethod)
        return Refuse(Refusal::NoSuchMethod, "服务器没有这个对象或方法。", "未知的方法");
    if (d == remote::Dispatched::BadArguments)
        return Refuse(Refusal::BadRequest, kBadRequest, "参数个数不对或不是数字");
    if (login) LoginDone(peer, ok, ok && !out.empty() ? out[0] : std::string());
    if (ok && sys && method == "Logout") {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_.erase(first);
    }
    answer.set_ok(ok);
    for (auto& o : out) answer.add_outs(std::move(o));
    answer.set_error(std::move(E));
    return {Refusal::None, {}, login && !ok ? "登录失败" : ""};
}

}  // namespace zo::serverapp
