// Stand-ins for the beans: each method packs its input strings into one request and unpacks the
// answer into its output strings. One connection per factory, kept alive between calls.
#include "app/common/remote_factory.h"

#include "app/common/bean_wire.h"
#include "host/contracts/beans.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace zo::remote {

// Carries bean calls to the server and dresses them up as local bean objects. A proxy method turns
// its arguments into strings and hands them to Remote::Call, which adds the class name and goes
// through the shared Channel; Channel::Call checks the call against the method table, posts the
// frames and decodes the answer. The outputs then travel back the same way, with numbers and flags
// parsed from text last. All proxies of one factory share its Channel, whose mutex lets one
// request through at a time.
class Channel {
public:
    Channel(const std::string& url, const std::string& caFile) : url_(url), client_(url) {
        client_.enable_server_certificate_verification(true);
        if (!caFile.empty()) client_.set_ca_cert_path(caFile.c_str());
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);
        client_.set_connection_timeout(10, 0);
        // A save of many rows may take a while on the server.
        client_.set_read_timeout(600, 0);
        client_.set_write_timeout(600, 0);
    }

    // Returns the bean method's own result, or false with a message in E when the call did not get
    // that far. outs is replaced only when a well-formed answer arrived, and then even if the
    // method's result is false.
    bool Call(const std::string& cls, const std::string& method,
              const std::vector<std::string>& ins, std::vector<std::string>& outs, std::string& E) {
        const MethodShape* shape = FindMethod(cls, method);
        // Checked before anything is sent. TSatBean.GetUnitSat, for example, needs exactly two
        // inputs, the session and the unit id.
        if (!shape || int(ins.size()) != shape->Ins) {
            E = "客户端错误：" + cls + "." + method + " 不是可调用的方法。";
            return false;
        }
        std::vector<std::string> frames{cls, method};
        frames.insert(frames.end(), ins.begin(), ins.end());
        const std::string body = EncodeFrames(frames);
        // Held until the answer is decoded, since client_ and last_ are shared by every bean of
        // the factory. The frames are built before it, so that work does not hold up other
        // callers.
        std::lock_guard<std::mutex> lock(mutex_);
        // zo-server closes connections idle for 10 seconds; one idle for half of that is not
        // trusted any more, so that a save never goes out on a connection about to close.
        auto now = std::chrono::steady_clock::now();
        if (now - last_ > std::chrono::seconds(5)) client_.stop();
        std::string got;
        httplib::Result res = Post(body, got);
        // A call that only reads is sent once more over a new connection when the first
        // attempt failed on the way; a save is not, since it may have been stored.
        const std::string m = method;
        // The choice goes by method name. Login, Logout, Save and WriteSetting fall outside it and
        // are sent once; a new reading method whose name does not start with Get must be added
        // here to be retried.
        bool reads = m.rfind("Get", 0) == 0 || m == "Authorized" || m == "ReadSetting";
        if (!res && reads && res.error() != httplib::Error::SSLServerVerification) {
            client_.stop();
            // The failed attempt may have delivered part of a body; the second answer must not be
            // appended to it.
            got.clear();
            res = Post(body, got);
        }
        // Taken after the answer rather than before the request, so a call that ran for minutes
        // does not count as idle time.
        last_ = std::chrono::steady_clock::now();
        // A certificate failure gets its own message, since trying again later would not help, and
        // it is also kept out of the retry above.
        if (!res && res.error() == httplib::Error::SSLServerVerification) {
            E = "无法验证服务器 " + url_ +
                " 的证书，连接已中止（证书不是系统认可的机构签发时，请用 --ca-file 指定）。";
            return false;
        }
        if (!res) {
            E = "无法连接服务器 " + url_ + "（" + httplib::to_string(res.error()) +
                "），请检查网络或稍后重试。";
            return false;
        }
        // The body of a refusal is plain text for the user, not frames, so it must be handled
        // before decoding.
        if (res->status != 200) {
            E = got.empty() ? "服务器拒绝了请求（HTTP " + std::to_string(res->status) + "）。"
                            : got;
            return false;
        }
        std::vector<std::string> answer;
        // The two extra frames are the result and the error text. For a Save with two outputs the
        // answer must have four frames: "1", the two strings, and the error. Moving got picks the
        // overload that reuses its memory for the largest frame.
        if (!DecodeFrames(std::move(got), answer, kMaxFrames) ||
            int(answer.size()) != shape->Outs + 2 || (answer[0] != "1" && answer[0] != "0")) {
            E = "服务器的应答无法识别。";
            return false;
        }
        E = std::move(answer.back());
        // Takes the frames between the first and the last. With four frames these are 1 and 2, and
        // with two frames outs becomes empty. Frame 0 is left in place because the return below
        // still reads it.
        outs.assign(std::make_move_iterator(answer.begin() + 1),
                    std::make_move_iterator(answer.end() - 1));
        return answer[0] == "1";
    }

private:
    // The answer's body goes into got, sized once from its length (a list of 100,000 rows is
    // some ten megabytes, better not grown step by step).
    httplib::Result Post(const std::string& body, std::string& got) {
        httplib::Request req;
        req.method = "POST";
        req.path = kPath;
        req.body = body;
        req.set_header("Content-Type", "application/octet-stream");
        // Runs once the headers are in and before the first piece of the body, which is what makes
        // the reserve useful.
        req.response_handler = [&](const httplib::Response& r) {
            const std::string length = r.get_header_value("Content-Length");
            // The length check keeps stoull to at most 11 digits. Without a Content-Length the
            // string simply grows as data arrives.
            if (!length.empty() && length.size() < 12) got.reserve(std::stoull(length));
            return true;
        };
        // With a receiver set, httplib hands the body over piece by piece and does not store it in
        // the response, so Call reads got instead of res->body.
        req.content_receiver = [&](const char* data, size_t n, std::uint64_t, std::uint64_t) {
            got.append(data, n);
            return true;
        };
        // send returns only when the exchange is over, so the lambdas may hold got by reference.
        return client_.send(req);
    }

    std::string url_;
    std::mutex mutex_;
    httplib::Client client_;
    // End of the last exchange, successful or not; read and written under mutex_.
    std::chrono::steady_clock::time_point last_{};
};

namespace {

// Decimal text, as ParseInt32 expects on the way back. The 64-bit parameter takes the 32-bit ids
// without loss.
std::string Int(std::int64_t v) { return std::to_string(v); }

// What every stand-in shares: the channel and its class name.
class Remote {
public:
    Remote(std::shared_ptr<Channel> c, std::string cls) : c_(std::move(c)), cls_(std::move(cls)) {}

    // Calls method; on true the outputs are written to outs (in order).
    bool Call(const char* method, std::vector<std::string> ins,
              std::initializer_list<std::string*> outs, BStr& E) {
        std::vector<std::string> got;
        // On false the caller's output strings stay untouched, even if the answer carried some.
        if (!c_->Call(cls_, method, ins, got, E)) return false;
        size_t i = 0;
        // Needs no bounds check as long as each proxy passes as many pointers as the method table
        // has outputs, since Channel::Call has compared the answer with that number. Changing a
        // method's outputs means changing both places.
        for (std::string* o : outs) *o = std::move(got[i++]);
        return true;
    }
    // A call whose single output is a number.
    bool CallInt(const char* method, std::vector<std::string> ins, std::int32_t& out, BStr& E) {
        std::string t;
        if (!Call(method, std::move(ins), {&t}, E)) return false;
        // The call itself succeeded here, but the text is not a 32-bit number, so the result is
        // turned into a failure with a message of its own.
        if (!ParseInt32(t, out)) {
            E = "服务器的应答无法识别。";
            return false;
        }
        return true;
    }

private:
    // Shared ownership: a bean keeps the connection usable even after the factory that made it is
    // gone.
    std::shared_ptr<Channel> c_;
    std::string cls_;
};

// Serves the beans with one kind of row, whose interfaces differ only in type. S is the session id
// and always goes first, as the method table counts it among the inputs.
template <class I>
class ListProxy : public ZoObjectImpl<I>, Remote {
public:
    using Remote::Remote;
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return Call("GetList", {S, C}, {&D}, E);
    }
    bool Save(const BStr& S, const BStr& Dl, BStr& R, BStr& E) override {
        return Call("Save", {S, Dl}, {&R}, E);
    }
};

// Serves the beans with master and detail rows. Remote is a protected base here, unlike in
// ListProxy, because the classes derived from this one call its Call and CallInt for their
// additional methods.
template <class I>
class MasterDetailProxy : public ZoObjectImpl<I>, protected Remote {
public:
    using Remote::Remote;
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return Call("GetList", {S, C}, {&D}, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        return Call("GetDetail", {S, Int(id)}, {&D}, E);
    }
    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd, BStr& E) override {
        return Call("Save", {S, Dm, Dd}, {&Rm, &Rd}, E);
    }
};

class SpecProxy : public MasterDetailProxy<IProdSpecBean> {
public:
    using MasterDetailProxy::MasterDetailProxy;
    bool GetSpecList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return Call("GetSpecList", {S, C}, {&D}, E);
    }
};

class SatProxy : public MasterDetailProxy<ISatBean> {
public:
    using MasterDetailProxy::MasterDetailProxy;
    bool GetUnitSat(const BStr& S, std::int32_t unitId, std::int32_t& satId, BStr& E) override {
        return CallInt("GetUnitSat", {S, Int(unitId)}, satId, E);
    }
};

class MttProxy : public MasterDetailProxy<IProdMttBean> {
public:
    using MasterDetailProxy::MasterDetailProxy;
    // reserved is sent along although its name gives it no role: the table demands three inputs,
    // and a call with two would be turned down before sending.
    bool GetByID(const BStr& S, std::int32_t id, std::int32_t reserved, BStr& D, BStr& E) override {
        return Call("GetByID", {S, Int(id), Int(reserved)}, {&D}, E);
    }
};

class SysProxy : public ZoObjectImpl<ISysBean>, Remote {
public:
    using Remote::Remote;
    bool Login(const BStr& login, const BStr& password, BStr& sessionId, std::int32_t& unitId,
               BStr& E) override {
        // The unit id arrives as text and is parsed only after the login has succeeded, so a
        // refused login leaves unitId as it was.
        std::string unit;
        if (!Call("Login", {login, password}, {&sessionId, &unit}, E)) return false;
        if (!ParseInt32(unit, unitId)) {
            E = "服务器的应答无法识别。";
            return false;
        }
        return true;
    }
    // With no outputs, the answer is just the result and the error text.
    bool Logout(const BStr& S, BStr& E) override { return Call("Logout", {S}, {}, E); }
    bool Authorized(const BStr& S, const BStr& privilege, bool& granted, BStr& E) override {
        std::string g;
        if (!Call("Authorized", {S, privilege}, {&g}, E)) return false;
        // The flag is separate from the method's result: a denied privilege is a successful call
        // with granted false, while false from the method means the question was not answered.
        granted = g == "1";
        return true;
    }
    bool GetCodeList(const BStr& S, const BStr& codeClass, BStr& D, BStr& E) override {
        return Call("GetCodeList", {S, codeClass}, {&D}, E);
    }
    bool GetParameter(const BStr& S, const BStr& name, BStr& value, BStr& E) override {
        return Call("GetParameter", {S, name}, {&value}, E);
    }
    bool GetUnitList(const BStr& S, std::int32_t orgId, std::int32_t unitId, const BStr& unitNum,
                     const BStr& unitTypes, BStr& D, BStr& E) override {
        return Call("GetUnitList", {S, Int(orgId), Int(unitId), unitNum, unitTypes}, {&D}, E);
    }
    bool GetPersonnelList(const BStr& S, std::int32_t orgId, std::int32_t personnelId,
                          const BStr& personnelNum, const BStr& personnelType, BStr& D,
                          BStr& E) override {
        return Call("GetPersonnelList",
                    {S, Int(orgId), Int(personnelId), personnelNum, personnelType}, {&D}, E);
    }
    bool ReadSetting(const BStr& S, const BStr& section, const BStr& key, BStr& value, bool& found,
                     BStr& E) override {
        std::string f;
        if (!Call("ReadSetting", {S, section, key}, {&value, &f}, E)) return false;
        // Tells a setting that does not exist from one stored as an empty string.
        found = f == "1";
        return true;
    }
    bool WriteSetting(const BStr& S, const BStr& section, const BStr& key, const BStr& value,
                      BStr& E) override {
        return Call("WriteSetting", {S, section, key, value}, {}, E);
    }
};

// Brings the different proxy types to the one handle type that CreateObject returns.
template <class T>
ZoIntf<IZoUnknown> AsUnknown(T* bean) {
    return ZoIntf<IZoUnknown>::Adopt(static_cast<IZoUnknown*>(bean));
}

}  // namespace

RemoteBeanFactory::RemoteBeanFactory(const std::string& url, const std::string& caFile) {
    if (url.rfind("https://", 0) != 0)
        throw std::invalid_argument("选项 --server 需要一个 https:// 地址，而不是“" + url + "”");
    // A connection the server closed must fail the write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    channel_ = std::make_shared<Channel>(url, caFile);
}

RemoteBeanFactory::~RemoteBeanFactory() = default;

bool RemoteBeanFactory::Call(const std::string& cls, const std::string& method,
                             const std::vector<std::string>& ins, std::vector<std::string>& outs,
                             std::string& E) {
    return channel_->Call(cls, method, ins, outs, E);
}

// Creating a bean sends nothing; the first method call does. The name n is stored in the proxy and
// travels with each request, so it must match the method table exactly.
ZoIntf<IZoUnknown> RemoteBeanFactory::CreateObject(const std::string& n) {
    const auto& c = channel_;
    if (n == "TProdColorBean") return AsUnknown(new ListProxy<IProdColorBean>(c, n));
    if (n == "TProdSortBean") return AsUnknown(new ListProxy<IProdSortBean>(c, n));
    if (n == "TUomCtBean") return AsUnknown(new ListProxy<IUomCtBean>(c, n));
    if (n == "TUbCtrlBean") return AsUnknown(new ListProxy<IUbCtrlBean>(c, n));
    if (n == "TPbCtrlBean") return AsUnknown(new ListProxy<IPbCtrlBean>(c, n));
    if (n == "TProdSpecBean") return AsUnknown(new SpecProxy(c, n));
    if (n == "TSatBean") return AsUnknown(new SatProxy(c, n));
    if (n == "TSpecScopeBean") return AsUnknown(new MasterDetailProxy<ISpecScopeBean>(c, n));
    if (n == "TProdMttBean") return AsUnknown(new MttProxy(c, n));
    if (n == "TSysBean") return AsUnknown(new SysProxy(c, n));
    // An unknown name gives an empty handle rather than an exception; callers must test for it.
    return nullptr;
}

}  // namespace zo::remote
