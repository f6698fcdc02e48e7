// Stand-ins for the beans: each method sends its inputs as one gRPC call and writes the answer
// into its outputs (the shapes follow from bean_methods.h). One channel per factory, spread over
// every server given (round_robin); a call that found no server, or whose server went away, is
// sent again through the others, a save with the same request id so that the database answers
// its stored outcome instead of saving twice.
#include "app/common/remote_factory.h"

#include "app/common/answer_parts.h"
#include "app/common/bean_methods.h"
#include "app/common/bean_wire.grpc.pb.h"
#include "app/common/bean_wire.h"
#include "host/contracts/beans.h"

#include <grpc/support/log.h>
#include <grpcpp/grpcpp.h>
#include <netdb.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zo::remote {

namespace {

const char* kCallMethod = "/zo.wire.Beans/Call";
const char* kNotConfirmed = "未能确认是否已保存，请刷新后查看。";
// How long a call that found no server waits for one to come (back), and how often it is sent.
constexpr std::chrono::seconds kReconnectWindow{10};
constexpr int kAttempts = 5;

struct Server {
    std::string Host;  // without brackets
    std::string Port;
};

// "https://A:P,https://B:P" into hosts and ports; the text of a refusal otherwise.
std::vector<Server> ParseServers(const std::string& text) {
    std::vector<Server> out;
    std::stringstream in(text);
    std::string url;
    while (std::getline(in, url, ',')) {
        if (url.rfind("https://", 0) != 0)
            throw std::invalid_argument("选项 --server 需要 https:// 地址，而不是“" + url + "”");
        std::string rest = url.substr(8);
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        Server s;
        if (rest.rfind('[', 0) == 0) {
            size_t close = rest.find(']');
            if (close == std::string::npos)
                throw std::invalid_argument("选项 --server 中的地址“" + url + "”无法识别");
            s.Host = rest.substr(1, close - 1);
            rest = rest.substr(close + 1);
            s.Port = rest.rfind(':', 0) == 0 ? rest.substr(1) : "443";
        } else {
            size_t colon = rest.rfind(':');
            s.Host = rest.substr(0, colon);
            s.Port = colon == std::string::npos ? "443" : rest.substr(colon + 1);
        }
        std::int32_t port = 0;
        if (s.Host.empty() || s.Host.find_first_of("/?#@ ") != std::string::npos ||
            !ParseInt32(s.Port, port) || port < 1 || port > 65535)
            throw std::invalid_argument("选项 --server 中的地址“" + url + "”无法识别");
        out.push_back(std::move(s));
    }
    if (out.empty()) throw std::invalid_argument("选项 --server 需要 https:// 地址");
    return out;
}

std::string Bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// One server: gRPC's own resolver, which gives every address of a name (round_robin then
// spreads over them). Several: their addresses resolved here into one list.
std::string Target(const std::vector<Server>& servers) {
    if (servers.size() == 1) return "dns:///" + Bracketed(servers[0].Host) + ":" + servers[0].Port;
    std::vector<std::string> v4, v6;
    for (const Server& s : servers) {
        addrinfo hints{}, *res = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (::getaddrinfo(s.Host.c_str(), s.Port.c_str(), &hints, &res) != 0 || !res)
            throw std::invalid_argument("无法解析服务器地址“" + s.Host + "”");
        for (addrinfo* a = res; a; a = a->ai_next) {
            char host[NI_MAXHOST];
            if (::getnameinfo(a->ai_addr, a->ai_addrlen, host, sizeof host, nullptr, 0,
                              NI_NUMERICHOST) != 0)
                continue;
            if (a->ai_family == AF_INET) v4.push_back(std::string(host) + ":" + s.Port);
            else if (a->ai_family == AF_INET6)
                v6.push_back("[" + std::string(host) + "]:" + s.Port);
        }
        ::freeaddrinfo(res);
    }
    auto join = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        std::string t;
        for (const auto& a : v) t += (t.empty() ? "" : ",") + a;
        return t;
    };
    if (v6.empty()) return "ipv4:" + join(v4);
    for (const auto& a : v4)
        v6.push_back("[::ffff:" + a.substr(0, a.rfind(':')) + "]" + a.substr(a.rfind(':')));
    return "ipv6:" + join(v6);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    if (!f || s.str().empty())
        throw std::invalid_argument("无法读取 --ca-file 指定的证书文件“" + path + "”");
    return s.str();
}

std::string RequestId() {
    unsigned char b[16];
    if (::getrandom(b, sizeof b, 0) != sizeof b) throw std::runtime_error("getrandom failed");
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char c : b) {
        id += hex[c >> 4];
        id += hex[c & 15];
    }
    return id;
}

bool Contains(const std::string& text, const char* what) {
    std::string a = text, b = what;
    std::transform(a.begin(), a.end(), a.begin(), ::tolower);
    std::transform(b.begin(), b.end(), b.begin(), ::tolower);
    return a.find(b) != std::string::npos;
}

bool NonAscii(const std::string& t) {
    return std::any_of(t.begin(), t.end(), [](char c) { return (unsigned char)c >= 0x80; });
}

// gRPC's own log lines are English and meant for its developers; a client's user reads the
// call's own text instead (ZO_GRPC_LOG=1 keeps them, for finding a fault).
void QuietGrpcLog(gpr_log_func_args*) {}

}  // namespace

class Channel {
public:
    Channel(const std::string& servers, const std::string& caFile,
            std::chrono::milliseconds deadline)
        : display_(servers) {
        if (!std::getenv("ZO_GRPC_LOG")) gpr_set_log_function(QuietGrpcLog);
        std::vector<Server> list = ParseServers(servers);
        grpc::SslCredentialsOptions tls;
        if (!caFile.empty()) tls.pem_root_certs = ReadFile(caFile);
        grpc::ChannelArguments args;
        args.SetLoadBalancingPolicyName("round_robin");
        // Every factory is one workstation with connections of its own, not shared with
        // other factories of the process.
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        args.SetMaxReceiveMessageSize(int(kMaxMessageBytes));
        args.SetMaxSendMessageSize(int(kMaxMessageBytes));
        args.SetInt(GRPC_ARG_MAX_METADATA_SIZE, int(kMaxMetadataBytes));
        // An answer of a few megabytes comes in one go instead of waiting for window updates.
        args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, int(kStreamWindowBytes));
        // Retries are ours (below): a save is retried only with its request id.
        args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
        // A server that vanished without closing (its machine died) is found within a minute
        // while a call waits on it; the server accepts pings this often.
        args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 30000);
        args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
        args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
        // Reconnects to a server that came back soon, not after minutes of back-off.
        args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 200);
        args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 5000);
        // The certificates are checked against the first server's name, also when the target
        // is a list of resolved addresses.
        args.SetSslTargetNameOverride(list[0].Host);
        args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, Bracketed(list[0].Host) + ":" + list[0].Port);
        channel_ = grpc::CreateCustomChannel(Target(list), grpc::SslCredentials(tls), args);
        method_ = std::make_unique<grpc::internal::RpcMethod>(
            kCallMethod, grpc::internal::RpcMethod::SERVER_STREAMING, channel_);
        if (deadline.count() > 0) callDeadline_ = saveDeadline_ = deadline;
    }

    // Sends call until it has an answer, the deadline passes or a refusal says it never will.
    bool Call(wire::BeanCall& call, std::vector<std::string>& outs, std::string& E) {
        const bool save = call.method() == "Save";
        // Refused here, as the server would refuse it after taking it whole.
        if (call.ByteSizeLong() > kMaxMessageBytes) {
            E = "请求过大（上限 " + std::to_string(kMaxMessageBytes >> 20) + " MB）。";
            return false;
        }
        if (save) call.set_request_id(RequestId());
        const auto deadline = std::chrono::system_clock::now() + (save ? saveDeadline_ : callDeadline_);
        grpc::Status st;
        AnswerJoin answer;
        // A call that found no server, or whose server went away, goes again once the channel
        // has a server (another one, or the same one back) within kReconnectWindow.
        const auto reconnectBy =
            std::min(deadline, std::chrono::system_clock::now() + kReconnectWindow);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (attempt > 0 && !channel_->WaitForConnected(reconnectBy)) break;
            grpc::ClientContext ctx;
            ctx.set_deadline(deadline);
            answer = AnswerJoin();
            st = Receive(ctx, call, answer);
            if (st.error_code() != grpc::StatusCode::UNAVAILABLE || TlsRefused(st)) break;
        }
        if (st.ok()) {
            E = std::move(answer.Error());
            outs = std::move(answer.Outs());
            return answer.Ok();
        }
        E = Explain(st, save);
        return false;
    }

private:
    // One attempt: the answer's parts as they come, joined. An answer beyond the limit or one
    // that does not add up ends the call at once.
    grpc::Status Receive(grpc::ClientContext& ctx, const wire::BeanCall& call, AnswerJoin& answer) {
        std::unique_ptr<grpc::ClientReader<InPart>> reader(
            grpc::internal::ClientReaderFactory<InPart>::Create(channel_.get(), *method_, &ctx,
                                                                 call));
        InPart part{&answer};
        // Once every output is whole no part can follow: the end of the stream is not waited
        // for separately (Finish takes it with the status).
        while (answer.Failed() == AnswerJoin::Fault::None && !answer.Whole() && reader->Read(&part)) {
        }
        const AnswerJoin::Fault fault = answer.Failed();
        if (fault != AnswerJoin::Fault::None) ctx.TryCancel();
        grpc::Status st = reader->Finish();
        if (fault == AnswerJoin::Fault::TooLarge) return {grpc::StatusCode::RESOURCE_EXHAUSTED, ""};
        if (fault == AnswerJoin::Fault::Malformed || (st.ok() && !answer.Whole()))
            return {grpc::StatusCode::DATA_LOSS, ""};
        return st;
    }

    static bool TlsRefused(const grpc::Status& st) {
        const std::string& m = st.error_message();
        return Contains(m, "certificate") || Contains(m, "handshake failed") ||
               Contains(m, "peer name");
    }

    // A person's text for a call that got no answer of the method.
    std::string Explain(const grpc::Status& st, bool save) const {
        using C = grpc::StatusCode;
        const std::string& m = st.error_message();
        switch (st.error_code()) {
        case C::INVALID_ARGUMENT:
        case C::UNIMPLEMENTED:
        case C::FAILED_PRECONDITION:
        case C::PERMISSION_DENIED:
            // The server's own refusals carry a Chinese text; gRPC's own (a method no server
            // has) do not.
            if (NonAscii(m)) return m;
            return st.error_code() == C::UNIMPLEMENTED ? "服务器没有这个对象或方法。"
                                                       : "服务器拒绝了请求。";
        case C::RESOURCE_EXHAUSTED:
            // A request beyond the limit never leaves (above): this is the answer.
            if (NonAscii(m)) return m;
            return "服务器的应答过大（上限 " + std::to_string(kMaxMessageBytes >> 20) +
                   " MB），请缩小查询范围后重试。";
        case C::DATA_LOSS:
            // Parts that do not add up (Receive): the answer cannot be read.
            return save ? kNotConfirmed : "服务器的应答无法识别。";
        default: break;
        }
        if (TlsRefused(st))
            return "无法验证服务器 " + display_ +
                   " 的证书，连接已中止（证书不是系统认可的机构签发时，请用 --ca-file 指定）。";
        if (save) return kNotConfirmed;
        if (st.error_code() == C::DEADLINE_EXCEEDED)
            return "服务器 " + display_ + " 在规定时间内没有应答，请稍后重试。";
        return "无法连接服务器 " + display_ + "，请检查网络或稍后重试。";
    }

    std::string display_;
    std::chrono::milliseconds callDeadline_ = kCallDeadline, saveDeadline_ = kSaveDeadline;
    std::shared_ptr<grpc::Channel> channel_;
    // The one method of bean_wire.proto's service, its answer read as parts (answer_parts.h).
    std::unique_ptr<grpc::internal::RpcMethod> method_;
};

namespace {

// What every stand-in shares: the channel. Forward<M> sends method M of interface I.
template <class I>
class Remote : public ZoObjectImpl<I> {
public:
    explicit Remote(std::shared_ptr<Channel> c) : c_(std::move(c)) {}

protected:
    template <auto M, class... A>
    bool Forward(A&... args) {
        wire::BeanCall call;
        call.set_bean(I::ClassName);
        const std::string_view name = NameOf<I, M>();
        call.set_method(name.data(), name.size());
        Encode<M>([&](const std::string& s) { call.add_ins(s); }, args...);
        std::string& E = std::get<sizeof...(A) - 1>(std::forward_as_tuple(args...));
        std::vector<std::string> outs;
        std::string e;
        bool ok = c_->Call(call, outs, e);
        if (!ok) {
            E = std::move(e);
            return false;
        }
        if (!Decode<M>(std::move(outs), args...)) {
            E = "服务器的应答无法识别。";
            return false;
        }
        E = std::move(e);
        return true;
    }

private:
    std::shared_ptr<Channel> c_;
};

template <class I>
class ListProxy : public Remote<I> {
public:
    using Remote<I>::Remote;
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return this->template Forward<&I::GetList>(S, C, D, E);
    }
    bool Save(const BStr& S, const BStr& Dl, BStr& R, BStr& E) override {
        return this->template Forward<&I::Save>(S, Dl, R, E);
    }
};

template <class I>
class MasterDetailProxy : public Remote<I> {
public:
    using Remote<I>::Remote;
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return this->template Forward<&I::GetList>(S, C, D, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        return this->template Forward<&I::GetDetail>(S, id, D, E);
    }
    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd, BStr& E) override {
        return this->template Forward<&I::Save>(S, Dm, Dd, Rm, Rd, E);
    }
};

class SpecProxy : public MasterDetailProxy<IProdSpecBean> {
public:
    using MasterDetailProxy::MasterDetailProxy;
    bool GetSpecList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return Forward<&IProdSpecBean::GetSpecList>(S, C, D, E);
    }
};

class SatProxy : public MasterDetailProxy<ISatBean> {
public:
    using MasterDetailProxy::MasterDetailProxy;
    bool GetUnitSat(const BStr& S, std::int32_t unitId, std::int32_t& satId, BStr& E) override {
        return Forward<&ISatBean::GetUnitSat>(S, unitId, satId, E);
    }
};

class MttProxy : public MasterDetailProxy<IProdMttBean> {
public:
    using MasterDetailProxy::MasterDetailProxy;
    bool GetByID(const BStr& S, std::int32_t id, std::int32_t reserved, BStr& D, BStr& E) override {
        return Forward<&IProdMttBean::GetByID>(S, id, reserved, D, E);
    }
};

class SysProxy : public Remote<ISysBean> {
public:
    using Remote::Remote;
    bool Login(const BStr& login, const BStr& password, BStr& sessionId, std::int32_t& unitId,
               BStr& E) override {
        return Forward<&ISysBean::Login>(login, password, sessionId, unitId, E);
    }
    bool Logout(const BStr& S, BStr& E) override { return Forward<&ISysBean::Logout>(S, E); }
    bool Authorized(const BStr& S, const BStr& privilege, bool& granted, BStr& E) override {
        return Forward<&ISysBean::Authorized>(S, privilege, granted, E);
    }
    bool GetCodeList(const BStr& S, const BStr& codeClass, BStr& D, BStr& E) override {
        return Forward<&ISysBean::GetCodeList>(S, codeClass, D, E);
    }
    bool GetParameter(const BStr& S, const BStr& name, BStr& value, BStr& E) override {
        return Forward<&ISysBean::GetParameter>(S, name, value, E);
    }
    bool GetUnitList(const BStr& S, std::int32_t orgId, std::int32_t unitId, const BStr& unitNum,
                     const BStr& unitTypes, BStr& D, BStr& E) override {
        return Forward<&ISysBean::GetUnitList>(S, orgId, unitId, unitNum, unitTypes, D, E);
    }
    bool GetPersonnelList(const BStr& S, std::int32_t orgId, std::int32_t personnelId,
                          const BStr& personnelNum, const BStr& personnelType, BStr& D,
                          BStr& E) override {
        return Forward<&ISysBean::GetPersonnelList>(S, orgId, personnelId, personnelNum,
                                                    personnelType, D, E);
    }
    bool ReadSetting(const BStr& S, const BStr& section, const BStr& key, BStr& value, bool& found,
                     BStr& E) override {
        return Forward<&ISysBean::ReadSetting>(S, section, key, value, found, E);
    }
    bool WriteSetting(const BStr& S, const BStr& section, const BStr& key, const BStr& value,
                      BStr& E) override {
        return Forward<&ISysBean::WriteSetting>(S, section, key, value, E);
    }
    bool GetRecordHistory(const BStr& S, const BStr& beanClass, std::int32_t id, BStr& D,
                          BStr& E) override {
        return Forward<&ISysBean::GetRecordHistory>(S, beanClass, id, D, E);
    }
    bool GetDeletedRecords(const BStr& S, const BStr& beanClass, BStr& D, BStr& E) override {
        return Forward<&ISysBean::GetDeletedRecords>(S, beanClass, D, E);
    }
    bool RestoreDeleted(const BStr& S, const BStr& beanClass, std::int32_t historyId,
                        std::int32_t recordId, std::int32_t& newId, BStr& E) override {
        return Forward<&ISysBean::RestoreDeleted>(S, beanClass, historyId, recordId, newId, E);
    }
};

// The stand-in of each bean class of the table (bean_methods.h).
template <class I>
struct ProxyOf {
    using Type = ListProxy<I>;
};
template <>
struct ProxyOf<IProdSpecBean> {
    using Type = SpecProxy;
};
template <>
struct ProxyOf<ISatBean> {
    using Type = SatProxy;
};
template <>
struct ProxyOf<ISpecScopeBean> {
    using Type = MasterDetailProxy<ISpecScopeBean>;
};
template <>
struct ProxyOf<IProdMttBean> {
    using Type = MttProxy;
};
template <>
struct ProxyOf<ISysBean> {
    using Type = SysProxy;
};

// Brings the different proxy types to the one handle type that CreateObject returns.
template <class T>
ZoIntf<IZoUnknown> AsUnknown(T* bean) {
    return ZoIntf<IZoUnknown>::Adopt(static_cast<IZoUnknown*>(bean));
}

}  // namespace

RemoteBeanFactory::RemoteBeanFactory(const std::string& servers, const std::string& caFile,
                                     std::chrono::milliseconds deadline)
    : channel_(std::make_shared<Channel>(servers, caFile, deadline)) {}

RemoteBeanFactory::~RemoteBeanFactory() = default;

bool RemoteBeanFactory::Call(const std::string& cls, const std::string& method,
                             const std::vector<std::string>& ins, std::vector<std::string>& outs,
                             std::string& E) {
    wire::BeanCall call;
    call.set_bean(cls);
    call.set_method(method);
    for (const auto& i : ins) call.add_ins(i);
    return channel_->Call(call, outs, E);
}

ZoIntf<IZoUnknown> RemoteBeanFactory::CreateObject(const std::string& n) {
    ZoIntf<IZoUnknown> bean;
    auto one = [&]<class I>(I*) {
        if (!bean && n == I::ClassName) bean = AsUnknown(new typename ProxyOf<I>::Type(channel_));
    };
    std::apply([&](auto*... p) { (one(p), ...); }, RemoteBeans{});
    return bean;
}

}  // namespace zo::remote
