// Calls to bean methods. A class or method that no bean has, the wrong number of arguments or
// a number that is not one is refused before any bean runs; everything else is the bean's to
// check (the session, bound to the address that opened it, the login throttle, the right and a
// save's stored outcome), with the caller's address and request id as its call context.
#include "app/zo-server/bean_service.h"

#include "app/common/bean_methods.h"
#include "host/contracts/beans.h"
#include "server/storage.h"

#include <algorithm>

namespace zo::serverapp {

namespace {

const char* kBadRequest = "请求格式错误。";
const char* kNoSuchMethod = "服务器没有这个对象或方法。";

Outcome Refuse(Refusal r, const std::string& message, const std::string& why) {
    return {r, message, why};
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

BeanService::BeanService(const std::string& db, int connections,
                         std::function<void(std::string_view)> log) {
    for (int i = 0; i < std::max(1, connections); ++i) {
        pool_.push_back(server::BeanServer::Open(db));
        if (log) pool_.back()->SetAuthLog(log);
    }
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

Outcome BeanService::Handle(wire::BeanCall& call, const std::string& peer, Answer& answer) {
    const std::string& cls = call.bean();
    const std::string& method = call.method();
    if (!remote::IsRemoteBean(cls))
        return Refuse(Refusal::NoSuchMethod, kNoSuchMethod, "未知的 bean");
    std::vector<std::string> in;
    in.reserve(std::size_t(call.ins_size()));
    for (auto& i : *call.mutable_ins()) in.push_back(std::move(i));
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
        return Refuse(Refusal::NoSuchMethod, kNoSuchMethod, "未知的方法");
    if (d == remote::Dispatched::BadArguments)
        return Refuse(Refusal::BadRequest, kBadRequest, "参数个数不对或不是数字");
    answer.Ok = ok;
    answer.Outs = std::move(out);
    answer.Error = std::move(E);
    return {};
}

}  // namespace zo::serverapp
