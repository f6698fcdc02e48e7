// zo-lookup: calls one of the module's data services from the command line, the way a sibling
// module would: opens the database through the bean server, logs in, loads libprodbase.so with
// dlopen, binds the session with Initialize, calls the export and prints its answer.
//
//   zo-lookup (--db PATH | --server https://HOST:PORT [--ca-file FILE]) --login LOGIN
//             --password-file FILE [--module PATH] [--settings INI] [--repeat N] SERVICE [ARGS]
//
// Answers: a dataset as a header line of field names and one line per row, tab-separated,
// NULL for a null value; the spec layout as one entry per line; an id or a text as it is.
// Inside values and entries a backslash, tab, line feed and carriage return are written \\, \t,
// \n and \r, so every line stays one row or one entry. With --repeat N the service is called N
// times in the same session and "bean 调用次数：K" follows the answers. A failed call prints its
// error text on stderr and exits 1.
#include "app/common/program_paths.h"
#include "app/common/remote_factory.h"
#include "app/common/version.h"
#include "host/data/dataset.h"
#include "host/data/string_list.h"
#include "host/session/settings_stores.h"
#include "host/session/sysinfo.h"
#include "module/exports.h"
#include "server/bean_server.h"
#include "server/password_file.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "用法：zo-lookup (--db PATH | --server https://HOST:PORT [--ca-file FILE]) --login LOGIN\n"
    "                --password-file FILE [--module PATH] [--settings INI] [--repeat N]\n"
    "                SERVICE [ARGS]\n"
    "以 LOGIN 登录，加载模块，调用它的数据服务 SERVICE 并输出应答。\n"
    "  --db PATH             数据库文件或 postgresql:// URI\n"
    "  --server URL          在这个 zo-server 上创建 bean，代替 --db\n"
    "  --ca-file FILE        签发服务器证书的证书\n"
    "  --login LOGIN         登录名\n"
    "  --password-file FILE  存放密码的文件\n"
    "  --module PATH         模块库（默认：安装在程序旁的 libprodbase.so）\n"
    "  --settings INI        本机设置文件（默认：zo-host 的设置文件）\n"
    "  --repeat N            在同一会话中调用 N 次，最后输出 bean 的调用次数\n"
    "服务 SERVICE：\n"
    "  GetProductSortList GetColorList RefreshColorList GetProductSpecList\n"
    "  GetProductSpecTypeList GetProductSpecLayout GetProductSpecDefault\n"
    "  GetUnitSatID UNIT_ID  GetSatList  GetSatDetail SAT_ID\n"
    "  （UNIT_ID：组织的 ID；SAT_ID：配码表的 ID）\n"
    "数据集的应答先是一行字段名，再每条记录一行，以制表符分隔，空值写作 NULL。\n";

int Fail(const std::string& message, int code = 1) {
    std::cerr << message << (message.ends_with('\n') ? "" : "\n");
    return code;
}

// Counts the beans made for the module's calls; each bean serves exactly one method call.
class CountingFactory : public zo::IBeanFactory {
public:
    explicit CountingFactory(zo::IBeanFactory& inner) : inner_(inner) {}
    zo::ZoIntf<zo::IZoUnknown> CreateObject(const std::string& className) override {
        if (counting) ++count;
        return inner_.CreateObject(className);
    }
    bool counting = false;
    long count = 0;

private:
    zo::IBeanFactory& inner_;
};

// The local settings file zo-host uses by default, so both read the same settings: zo-host
// keeps it in its application config folder, <config>/<organization>/<application>.
std::string DefaultSettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base =
        xdg && *xdg ? xdg : std::filesystem::path(home ? home : ".") / ".config";
    return (base / "prodbase" / "zo-host" / "zo-host.ini").string();
}

std::string Escaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

void PrintDataSet(zo::TZoClientDataSet& ds) {
    std::string out;
    for (int f = 0; f < ds.FieldCount(); ++f) {
        if (f) out.push_back('\t');
        out += ds.Field(f).FieldName();
    }
    out.push_back('\n');
    for (int r = 0; r < ds.RecordCount(); ++r) {
        for (int f = 0; f < ds.FieldCount(); ++f) {
            if (f) out.push_back('\t');
            zo::Value v = ds.ValueAt(r, f);
            out += v.IsNull() ? std::string("NULL") : Escaped(v.AsString());
        }
        out.push_back('\n');
    }
    std::cout << out;
}

bool ParseInt32(const std::string& s, std::int32_t& out) {
    try {
        size_t used = 0;
        long long v = std::stoll(s, &used, 10);
        if (used != s.size() || v < INT32_MIN || v > INT32_MAX) return false;
        out = std::int32_t(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template <class Fn>
Fn Resolve(void* lib, const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (zo::WantsVersion(argc, argv)) return std::cout << zo::VersionLine("zo-lookup") << "\n", 0;
    std::map<std::string, std::string> opts;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a.rfind("--", 0) == 0 && positional.empty()) {
            if (i + 1 >= argc) return Fail("选项 " + a + " 需要一个值\n" + kUsage, 2);
            opts[a.substr(2)] = argv[++i];
        } else {
            positional.push_back(a);
        }
    }
    for (const auto& [name, value] : opts)
        if (name != "db" && name != "server" && name != "ca-file" && name != "login" &&
            name != "password-file" && name != "module" && name != "settings" && name != "repeat")
            return Fail("未知的选项 --" + name + "\n" + kUsage, 2);
    if (opts.count("db") == opts.count("server"))
        return Fail(std::string("需要 --db PATH 或 --server URL，且只能给出其中一个\n") + kUsage,
                    2);
    for (const char* need : {"login", "password-file"})
        if (!opts.count(need)) return Fail(std::string("缺少选项 --") + need + "\n" + kUsage, 2);
    if (positional.empty()) return Fail(std::string("缺少要调用的服务 SERVICE\n") + kUsage, 2);
    std::int32_t repeat = 1;
    if (opts.count("repeat") && (!ParseInt32(opts["repeat"], repeat) || repeat < 1))
        return Fail("选项 --repeat 需要一个正整数，而不是“" + opts["repeat"] + "”", 2);
    const std::string service = positional[0];
    const std::vector<std::string> args(positional.begin() + 1, positional.end());

    std::unique_ptr<zo::IBeanFactory> server;
    try {
        if (opts.count("server"))
            server =
                std::make_unique<zo::remote::RemoteBeanFactory>(opts["server"], opts["ca-file"]);
        else server = zo::server::BeanServer::Open(opts["db"]);
    } catch (const std::exception& e) {
        return Fail("无法打开数据库：" + zo::server::FailureMessage(e));
    }
    CountingFactory factory(*server);
    zo::TSysInfo session;
    session.SetBeanFactory(&factory);
    {
        std::string password, error;
        try {
            password = zo::server::ReadPasswordFile(opts["password-file"]);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
        bool ok = session.Login(opts["login"], password, error);
        std::fill(password.begin(), password.end(), '\0');
        if (!ok) return Fail(error);
    }
    try {
        session.SetSettingsStores(
            std::make_unique<zo::TZoIniSettingsStore>(
                opts.count("settings") ? opts["settings"] : DefaultSettingsPath()),
            std::make_unique<zo::TZoServerSettingsStore>(session));
    } catch (const std::exception& e) {
        session.Logout();
        return Fail(e.what());
    }

    const std::string modulePath = opts.count("module") ? opts["module"] : zo::DefaultModulePath();
    std::error_code missing;
    // A bare name is looked up by the loader in the library paths.
    if (modulePath.find('/') != std::string::npos && !std::filesystem::exists(modulePath, missing))
        return Fail("找不到模块 " + modulePath);
    void* lib = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The loader's own words name the missing library or symbol: kept as a detail.
    if (!lib) return Fail("无法加载模块 " + modulePath + "（" + dlerror() + "）");
    auto initialize = Resolve<prodbase::InitializeFn>(lib, "Initialize");
    void* fn = dlsym(lib, service.c_str());
    if (!initialize) return Fail("模块缺少导出函数 Initialize");

    // One call of the service: prints its answer, or returns false with the error text.
    std::function<bool(std::string&)> call;
    auto needArgs = [&](size_t n) { return args.size() == n; };
    const std::vector<std::string> lists = {"GetProductSortList",     "GetColorList",
                                            "RefreshColorList",       "GetProductSpecList",
                                            "GetProductSpecTypeList", "GetSatList"};
    if (!fn) return Fail("未知的服务 " + service + "\n" + kUsage, 2);
    if (std::find(lists.begin(), lists.end(), service) != lists.end()) {
        if (!needArgs(0)) return Fail("服务 " + service + " 不带参数", 2);
        auto list = reinterpret_cast<prodbase::ListServiceFn>(fn);
        call = [list](std::string& error) {
            zo::TZoClientDataSet ds;
            if (!list(&ds, error)) return false;
            PrintDataSet(ds);
            return true;
        };
    } else if (service == "GetProductSpecLayout") {
        if (!needArgs(0)) return Fail("服务 " + service + " 不带参数", 2);
        auto layout = reinterpret_cast<prodbase::LayoutFn>(fn);
        call = [layout](std::string& error) {
            zo::TZoStringList entries;
            if (!layout(&entries, error)) return false;
            for (int i = 0; i < entries.Count(); ++i) std::cout << Escaped(entries[i]) << "\n";
            return true;
        };
    } else if (service == "GetProductSpecDefault") {
        if (!needArgs(0)) return Fail("服务 " + service + " 不带参数", 2);
        auto dflt = reinterpret_cast<prodbase::DefaultSpecFn>(fn);
        // The service has no error text of its own: an empty answer is printed as it is.
        call = [dflt](std::string&) {
            std::cout << dflt() << "\n";
            return true;
        };
    } else if (service == "GetUnitSatID" || service == "GetSatDetail") {
        std::int32_t id = 0;
        if (!needArgs(1) || !ParseInt32(args[0], id))
            return Fail("服务 " + service + " 需要一个整数 ID", 2);
        if (service == "GetUnitSatID") {
            auto unitSat = reinterpret_cast<prodbase::UnitSatFn>(fn);
            call = [unitSat, id](std::string& error) {
                std::int32_t sat = 0;
                if (!unitSat(id, sat, error)) return false;
                std::cout << sat << "\n";
                return true;
            };
        } else {
            auto detail = reinterpret_cast<prodbase::SatDetailFn>(fn);
            call = [detail, id](std::string& error) {
                zo::TZoClientDataSet ds;
                if (!detail(id, &ds, error)) return false;
                PrintDataSet(ds);
                return true;
            };
        }
    } else {
        return Fail(service + " 不是数据服务\n" + kUsage, 2);
    }

    int code = 0;
    try {
        initialize(&session);
        factory.counting = true;
        for (std::int32_t i = 0; i < repeat; ++i) {
            std::string error;
            if (!call(error)) {
                code = Fail(error.empty() ? "服务 " + service + " 调用失败" : error);
                break;
            }
        }
    } catch (const std::exception& e) {
        code = Fail(e.what());
    }
    factory.counting = false;
    if (code == 0 && opts.count("repeat")) std::cout << "bean 调用次数：" << factory.count << "\n";
    std::cout.flush();
    initialize(nullptr);
    session.Logout();
    return code;
}
