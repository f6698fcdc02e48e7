// zo-admin: creates and administers a prodbase database (a SQLite file or a PostgreSQL
// database), moves one onto another, and calls a bean the way the module does (login, create by
// class name, cast, one method) to show what it answers. Exports and imports of lists and
// company tables live in import_commands.cpp.
// Passwords are read from files only, never from the command line, and never printed.
#include "app/common/bean_methods.h"
#include "app/common/remote_factory.h"
#include "app/common/version.h"
#include "app/zo-admin/backup_commands.h"
#include "app/zo-admin/history_commands.h"
#include "app/zo-admin/user_commands.h"
#include "app/zo-admin/import_commands.h"
#include "host/contracts/beans.h"
#include "host/contracts/privileges.h"
#include "host/data/condition.h"
#include "host/data/pack.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "server/entity.h"
#include "server/password_file.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs one administration command per process. main answers version and help requests itself, then
// offers the raw arguments to the history and import/export commands; what neither takes goes
// through Parse into an Args and on to Run, which picks the command by its first positional word.
// A query takes the longest path: CallBean checks the arguments against the list from
// QueryMethods, gets a bean factory on a database or a server, logs in, makes the call and logs
// out. Wrong usage surfaces as UsageError and exit code 2, other exceptions as exit code 1.
const char* kUsageHead =
    "用法：\n"
    "  （DB：数据库文件的路径，或 postgresql://USER@HOST/NAME）\n"
    "  zo-admin init --db DB [--demo]\n"
    "      新建数据库；--demo 同时写入演示数据\n"
    "  zo-admin user add LOGIN --password-file FILE [--unit UNIT_NUM] --db DB\n"
    "      添加用户 LOGIN，密码取自 FILE 的第一行，UNIT_NUM 为所属组织的编号\n"
    "  zo-admin user list --db DB\n"
    "      列出全部用户：登录名、状态、组织、权限数、在线会话数、登录失败带来的等待\n"
    "  zo-admin user (disable | enable) LOGIN --db DB\n"
    "      停用或启用用户 LOGIN；停用时立即结束该用户的全部会话\n"
    "  zo-admin user passwd LOGIN --password-file FILE --db DB\n"
    "      把用户 LOGIN 的密码改为 FILE 的第一行，并立即结束该用户的全部会话\n"
    "  zo-admin user sessions LOGIN --db DB\n"
    "      列出用户 LOGIN 的在线会话，每个一行：地址、开始、最近使用和结束的时间\n"
    "  zo-admin user end-sessions LOGIN --db DB\n"
    "      立即结束用户 LOGIN 的全部会话\n"
    "  zo-admin user unlock LOGIN --db DB\n"
    "      解除多次登录失败给用户 LOGIN 带来的等待\n"
    "  zo-admin user unlock --address ADDR --db DB\n"
    "      解除多次登录失败给地址 ADDR 带来的等待（ADDR 如 zo-server 日志中的“地址”）\n"
    "  zo-admin grant LOGIN (PRIV... | --all) --db DB\n"
    "      授予用户 LOGIN 权限 PRIV；--all 授予全部权限\n"
    "  zo-admin revoke LOGIN (PRIV... | --all) --db DB\n"
    "      收回用户 LOGIN 的权限 PRIV；--all 收回全部权限；并立即结束该用户的全部会话\n"
    "  zo-admin param set NAME VALUE --db DB\n"
    "      把系统参数 NAME 设为 VALUE\n"
    "  zo-admin setting set LOGIN SECTION KEY VALUE --db DB\n"
    "      把用户 LOGIN 的设置（节 SECTION、键 KEY）设为 VALUE\n"
    "  zo-admin query (--db DB | --server https://HOST:PORT [--ca-file FILE]) --login LOGIN\n"
    "                 --password-file FILE CLASS METHOD [--id N]\n"
    "                 [--where FIELD,TYPE,OP,VALUE]...\n"
    "      以 LOGIN 登录，调用 bean 类 CLASS 的方法 METHOD，输出它的应答\n";
// The METHOD and --id lines come from the method table, between these two.
const char* kUsageTail =
    "      --where：查询条件，可给出多个；FIELD 为字段名，TYPE 为 S（文本）或 N（数值），\n"
    "      OP 为 =（等于）、LK（包含）或 LL（开头是），VALUE 为比较的值\n"
    "      --server：在这个 zo-server 上调用，代替 --db；--ca-file：签发服务器证书的证书\n"
    "  zo-admin copy --from DB --to DB\n"
    "      把一个数据库的全部数据复制到另一个（目标数据库的表必须是空的）\n";

// The command line after Parse. pos holds the command and its operands in the order given, opt
// maps an option's full name, dashes included, to its value, and where keeps the --where texts
// unsplit until AddWhere. opt has one slot per name, so a repeated option keeps its last value,
// while --where adds up.
struct Args {
    std::vector<std::string> pos;
    std::map<std::string, std::string> opt;
    std::vector<std::string> where;
    bool demo = false, all = false, replace = false;
};

using zo::admin::UsageError;

// Sorts the arguments by their spelling alone. It knows nothing of the commands, so an option the
// chosen command does not read is accepted and ignored. An argument with a single dash, such as
// -5, counts as positional.
Args Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        // Takes the next argument and moves i past it, which is why i is captured by reference:
        // otherwise the loop would read the value again as a positional. The value is not
        // inspected, so --id -5 yields -5.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError("选项 " + s + " 需要一个值");
            return argv[++i];
        };
        if (s == "--demo") a.demo = true;
        else if (s == "--all") a.all = true;
        else if (s == "--replace") a.replace = true;
        else if (s == "--where") a.where.push_back(value());
        else if (s == "--db" || s == "--server" || s == "--ca-file" || s == "--from" ||
                 s == "--to" || s == "--password-file" || s == "--login" || s == "--id" ||
                 s == "--unit" || s == "--xlsx" || s == "--csv" || s == "--address")
            a.opt[s] = value();
        else if (s.rfind("--", 0) == 0) throw UsageError("未知的选项 " + s);
        else a.pos.push_back(s);
    }
    return a;
}

// Called where the value is used, so a missing option is reported when the command reaches it. An
// option given with an empty value counts as present and comes back empty.
std::string Need(const Args& a, const std::string& o) {
    auto it = a.opt.find(o);
    if (it == a.opt.end()) throw UsageError("缺少选项 " + o);
    return it->second;
}

std::string ReadPassword(const std::string& path) { return zo::server::ReadPasswordFile(path); }

// n counts the command word too: query CLASS METHOD is 3, init is 1. pos must not be empty,
// because the message reads pos[0]; Run rejects an empty pos first.
void Expect(const Args& a, size_t n) {
    if (a.pos.size() != n) throw UsageError("命令 " + a.pos[0] + " 的参数个数不对");
}

// FIELD,TYPE,OP,VALUE; the value is everything after the third comma.
void AddWhere(zo::TZoConditionTree& tree, const std::string& w) {
    // A missing comma makes the later positions npos as well; without that test npos + 1 would
    // wrap to 0 and the search would start over at the first character. For CODE,S,LK,a,b the
    // commas used are at 4, 6 and 9, so the parts are CODE, S, LK and the value a,b.
    size_t p1 = w.find(','), p2 = p1 == std::string::npos ? p1 : w.find(',', p1 + 1),
           p3 = p2 == std::string::npos ? p2 : w.find(',', p2 + 1);
    // p3 is npos whenever one of the three commas is missing, so this one test is enough.
    if (p3 == std::string::npos)
        throw UsageError("选项 --where 的值须为 FIELD,TYPE,OP,VALUE，而不是“" + w + "”");
    auto leaf = std::make_unique<zo::TZoConditionLeafNode>(
        w.substr(0, p1), w.substr(p1 + 1, p2 - p1 - 1), w.substr(p2 + 1, p3 - p2 - 1));
    // Must come before the move below, after which leaf no longer holds the node.
    leaf->SetAsString(1, w.substr(p3 + 1));
    tree.AddChild(tree.GetRoot(), std::move(leaf));
}

// A bean method query can call, found in the method table (bean_methods.h), so that a new one
// needs nothing here: a read ("Get...") whose inputs after the session are whole numbers (the
// first one --id, any other 0) and at most one text (the packed --where condition). The
// system bean's texts are names, not conditions: query leaves it to the programs.
struct QueryMethod {
    // Views, not copies: the names they point to must live as long as the static list in
    // QueryMethods.
    std::string_view Class, Name;
    // Read for the help text only. CallBean passes the id to Call in either case, and a method
    // without a whole-number input drops it.
    bool TakesId = false;
    // Calls it; out is what query prints: each packet unpacked, each number on a line.
    std::function<bool(const zo::ZoIntf<zo::IZoUnknown>& obj, const std::string& session,
                       const std::string& cond, std::int32_t id, std::string& out,
                       std::string& err)>
        Call;
};

template <class I, auto N>
void AddQueryMethod(zo::remote::Method<N> m, std::vector<QueryMethod>& all) {
    using Sig = zo::remote::Signature<N>;
    using Args = typename Sig::Args;
    if (!m.Name.starts_with("Get")) return;
    int texts = 0, ids = 0;
    bool fits = true;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        // Classifies one parameter. An output counts for nothing; an input at index 0 must be a
        // const BStr&, the session; after it an int32_t counts as an id and any other input as a
        // text.
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using P = std::tuple_element_t<J, Args>;
            if constexpr (!zo::remote::Param<P>::In) return;
            else if constexpr (J == 0) fits = fits && std::is_same_v<P, const zo::BStr&>;
            else if constexpr (std::is_same_v<P, std::int32_t>) ++ids;
            else ++texts;
        };
        (one(std::integral_constant<std::size_t, K>{}), ...);
    }(std::make_index_sequence<Sig::Count>{});
    // With two texts it would be unclear which one takes the condition, so such a method is not
    // listed; query then refuses it and the help does not show it.
    if (!fits || texts > 1) return;
    QueryMethod q{I::ClassName, m.Name, ids > 0, {}};
    q.Call = [](const zo::ZoIntf<zo::IZoUnknown>& obj, const std::string& session,
                const std::string& cond, std::int32_t id, std::string& out, std::string& err) {
        // The session is already in place, so the walk below adds inputs from index 1 on. With
        // --id 7, a method taking two whole numbers and then a text gets the session, "7", "0" and
        // cond: firstId is true for the first number only.
        std::vector<std::string> ins{session}, outs;
        bool firstId = true;
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
                using P = std::tuple_element_t<J, Args>;
                if constexpr (J > 0 && zo::remote::Param<P>::In) {
                    if constexpr (std::is_same_v<P, std::int32_t>)
                        ins.push_back(std::to_string(std::exchange(firstId, false) ? id : 0));
                    else ins.push_back(cond);
                }
            };
            (one(std::integral_constant<std::size_t, K>{}), ...);
        }(std::make_index_sequence<Sig::Count>{});
        auto bean = zo::ZoCast<I>(obj);
        bool bad = false;
        // On failure the reason is left in err for CallBean to print, and out has not been touched
        // yet.
        if (!zo::remote::Invoke<N>(bean.get(), std::move(ins), outs, err, bad)) return false;
        // k counts outputs while J counts all parameters, so the two differ as soon as an input
        // has been passed.
        size_t k = 0;
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
                using P = std::tuple_element_t<J, Args>;
                // The method's last parameter is left out of the printed answer. A BStr output is
                // unpacked and appended without a line break of its own; other outputs get one
                // line each.
                if constexpr (!zo::remote::Param<P>::In && J + 1 < Sig::Count) {
                    if constexpr (std::is_same_v<P, zo::BStr&>) out += zo::ZoUnpack(outs[k++]);
                    else out += outs[k++] + "\n";
                }
            };
            (one(std::integral_constant<std::size_t, K>{}), ...);
        }(std::make_index_sequence<Sig::Count>{});
        return true;
    };
    all.push_back(std::move(q));
}

// Built on the first call and not changed afterwards, so a pointer into it, such as the one
// CallBean keeps, stays valid.
const std::vector<QueryMethod>& QueryMethods() {
    static const std::vector<QueryMethod> all = [] {
        std::vector<QueryMethod> v;
        // The argument is only there to deduce I: the pointers in RemoteBeans serve as type tags
        // and are not followed here.
        auto bean = [&]<class I>(I*) {
            if constexpr (!std::is_same_v<I, zo::ISysBean>)
                std::apply([&](auto... m) { (AddQueryMethod<I>(m, v), ...); },
                           zo::remote::MethodsOfBean<I>());
        };
        std::apply([&](auto*... p) { (bean(p), ...); }, zo::remote::RemoteBeans{});
        return v;
    }();
    return all;
}

// The METHOD and --id lines of the usage: each name once, in the table's order.
std::string QueryMethodsHelp() {
    // Classes may share a method name, so duplicates are dropped across classes. A name enters
    // withId as soon as one class's version of it takes an id.
    std::vector<std::string_view> names, withId;
    for (const auto& q : QueryMethods()) {
        if (std::find(names.begin(), names.end(), q.Name) == names.end()) names.push_back(q.Name);
        if (q.TakesId && std::find(withId.begin(), withId.end(), q.Name) == withId.end())
            withId.push_back(q.Name);
    }
    auto join = [](const std::vector<std::string_view>& v) {
        std::string t;
        for (auto n : v) t += (t.empty() ? "" : "、") + std::string(n);
        return t;
    };
    return "      METHOD：" + join(names) + "\n      --id：" + join(withId) + " 的 ID\n";
}

// QueryMethodsHelp returns a std::string, which is what allows + to join the two character
// pointers around it.
std::string Usage() { return kUsageHead + QueryMethodsHelp() + kUsageTail; }

// Logs in, calls METHOD of CLASS and gives its unpacked answer in out (the error on stderr).
bool CallBean(const Args& a, const std::string& cls, const std::string& method, std::string& out);

// Prints only after the whole call has succeeded, so on failure stdout gets nothing and the exit
// code is 1.
int Query(const Args& a) {
    Expect(a, 3);
    std::string out;
    if (!CallBean(a, a.pos[1], a.pos[2], out)) return 1;
    std::cout << out;
    return 0;
}

bool CallBean(const Args& a, const std::string& cls, const std::string& method, std::string& out) {
    // Arguments are checked before the login, so a usage error leaves no session behind.
    std::int32_t id = 0;
    // Without --id the id stays 0, the same value that further whole-number inputs get.
    if (a.opt.count("--id")) {
        const std::string& t = a.opt.at("--id");
        const auto v = zo::admin::WholeNumber(t);
        // 2147483648 is one above INT32_MAX and is refused here; the cast below would turn it into
        // a different number.
        if (!v || *v < INT32_MIN || *v > INT32_MAX)
            throw UsageError("选项 --id 需要一个 32 位整数，而不是“" + t + "”");
        id = std::int32_t(*v);
    }
    if (!zo::remote::IsRemoteBean(cls)) throw UsageError("未知的 bean 类 " + cls);
    // Points into the static list, so it is still valid at the call after the login.
    const QueryMethod* m = nullptr;
    for (const auto& q : QueryMethods())
        if (q.Class == cls && q.Name == method) m = &q;
    if (!m) throw UsageError("bean 类 " + cls + " 没有 zo-admin 能调用的方法 " + method);
    zo::TZoConditionTree tree;
    for (const auto& w : a.where) AddWhere(tree, w);
    const zo::PackOptions pack = zo::poCompress | zo::poEncode;
    // Without --where an empty text is packed instead of the XML of an empty tree; either way the
    // bean gets a packed string.
    const std::string cond =
        zo::ZoPack(tree.IsEmpty() && tree.Sort.empty() ? std::string() : tree.GetXML(), pack);
    // The beans in process on the database, or on zo-server through the remote factory.
    std::unique_ptr<zo::IBeanFactory> factory;
    // --ca-file is read only in this branch, and --db is demanded only in the other one.
    if (a.opt.count("--server")) {
        if (a.opt.count("--db")) throw UsageError("--db 与 --server 只能给出其中一个");
        factory = std::make_unique<zo::remote::RemoteBeanFactory>(
            a.opt.at("--server"), a.opt.count("--ca-file") ? a.opt.at("--ca-file") : std::string());
    } else {
        factory = std::make_unique<zo::server::BeanServer>(
            zo::server::OpenDatabase(Need(a, "--db"), false));
    }
    // From here on only the interface is used, so the local and the remote way share the same
    // login, call and logout.
    zo::IBeanFactory& server = *factory;

    auto sys = zo::ZoCast<zo::ISysBean>(server.CreateObject(zo::ISysBean::ClassName));
    std::string session, err;
    std::int32_t unitId = 0;
    // A refused login returns before EndSession exists, so no logout is attempted without a
    // session.
    if (!sys->Login(Need(a, "--login"), ReadPassword(Need(a, "--password-file")), session, unitId,
                    err)) {
        std::cerr << err << "\n";
        return false;
    }
    // The session ends however the call goes.
    struct EndSession {
        // Both members refer to objects declared earlier in CallBean. Locals are destroyed in
        // reverse order, so obj goes first, then this logout runs, and sys, session and the
        // factory are still alive for it.
        zo::ISysBean* sys;
        const std::string& session;
        ~EndSession() {
            // A logout error is dropped: the result of the call is already settled, and a
            // destructor has no way to return one.
            std::string ignored;
            sys->Logout(session, ignored);
        }
    } endSession{sys.get(), session};

    auto obj = server.CreateObject(cls);
    if (!obj) throw UsageError("未知的 bean 类 " + cls);
    std::string data;
    if (!m->Call(obj, session, cond, id, data, err)) {
        std::cerr << err << "\n";
        return false;
    }
    out = std::move(data);
    return true;
}

// The entity whose GetList a bean class answers: its column labels title the export.
const zo::server::EntityDef* ListEntity(const std::string& cls) {
    namespace zs = zo::server;
    // Holds functions, so no entity is asked for until its class is looked up. An absent class
    // gives nullptr, which the caller must test, as BeanClassesHelp does.
    static const std::map<std::string, const zs::EntityDef& (*)()> entities = {
        {zo::IProdColorBean::ClassName, zs::ColorEntity},
        {zo::IProdSortBean::ClassName, zs::SortEntity},
        {zo::IUomCtBean::ClassName, zs::UomCtEntity},
        {zo::IProdSpecBean::ClassName, zs::SpecTypeEntity},
        {zo::IProdMttBean::ClassName, zs::MttTypeEntity},
        {zo::ISatBean::ClassName, zs::SatEntity},
        {zo::ISpecScopeBean::ClassName, zs::SpecScopeEntity},
        {zo::IUbCtrlBean::ClassName, zs::UbCtrlEntity},
        {zo::IPbCtrlBean::ClassName, zs::PbCtrlEntity}};
    auto it = entities.find(cls);
    return it == entities.end() ? nullptr : &it->second();
}

// The classes query and export take, for --help.
std::string BeanClassesHelp() {
    std::string text = "CLASS（query 与 export 的 bean 类）：\n";
    // Written out by hand to fix the order shown; iterating the map in ListEntity would sort by
    // class name. A class added there needs an entry here to appear in the help.
    for (const char* cls :
         {zo::IProdColorBean::ClassName, zo::IProdSortBean::ClassName, zo::IProdMttBean::ClassName,
          zo::IProdSpecBean::ClassName, zo::ISpecScopeBean::ClassName, zo::ISatBean::ClassName,
          zo::IUbCtrlBean::ClassName, zo::IPbCtrlBean::ClassName, zo::IUomCtBean::ClassName}) {
        const zo::server::EntityDef* e = ListEntity(cls);
        text += std::string("  ") + cls;
        if (e && !e->RecordName.empty()) text += "（" + e->RecordName + "）";
        text += "\n";
    }
    return text;
}

// Commands that open their databases themselves return before the shared OpenDatabase on --db; the
// ones below it work on that single connection.
int Run(const Args& a) {
    if (a.pos.empty()) throw UsageError("缺少命令");
    const std::string& cmd = a.pos[0];
    // Known before any database is opened: a mistyped command leaves nothing behind.
    static const std::set<std::string> commands = {"init",   "query",  "copy",
                                                   "user",   "grant",  "param",  "setting",
                                                   "revoke", "backup", "restore"};
    // A new command needs its name in this set as well as a branch below, or it is refused here.
    if (!commands.count(cmd)) throw UsageError("未知的命令 " + cmd);
    namespace zs = zo::server;
    if (cmd == "init") {
        Expect(a, 1);
        zs::InitDatabase(Need(a, "--db"), a.demo);
        return 0;
    }
    if (cmd == "query") return Query(a);
    // The comma operator runs Expect first and returns the value of the second operand, so a wrong
    // operand count throws before the backup starts.
    if (cmd == "backup") return Expect(a, 1), zo::admin::Backup(Need(a, "--db"), Need(a, "--to"));
    if (cmd == "restore")
        return Expect(a, 1), zo::admin::Restore(Need(a, "--from"), Need(a, "--db"), a.replace);
    if (cmd == "copy") {
        Expect(a, 1);
        // The source is opened first, so an exception from it leaves the destination unopened.
        auto from = zs::OpenDatabase(Need(a, "--from"), false);
        auto to = zs::OpenDatabase(Need(a, "--to"), true);
        const auto rows = zs::CopyDatabase(*from, *to);
        std::cout << "已复制 " << rows << " 行\n";
        return 0;
    }
    auto db = zs::OpenDatabase(Need(a, "--db"), false);
    // Asked before the branches below, which leaves only add for the user branch. revoke has no
    // branch in this function: if it is not taken here, it ends at the last throw.
    if (zo::admin::IsUserCommand(a.pos))
        return zo::admin::RunUserCommand(*db, a.pos, a.opt, a.all, std::cout);
    if (cmd == "user") {
        if (a.pos.size() != 3 || a.pos[1] != "add") throw UsageError("命令应为 user add LOGIN");
        zs::AddUser(*db, a.pos[2], ReadPassword(Need(a, "--password-file")),
                    a.opt.count("--unit") ? a.opt.at("--unit") : std::string());
        return 0;
    }
    if (cmd == "grant") {
        // The size is tested first because begin() + 2 is valid only with two or more elements.
        // grant LOGIN alone passes this test with an empty list, which --all may still fill.
        if (a.pos.size() < 2) throw UsageError("命令应为 grant LOGIN (PRIV... | --all)");
        std::vector<std::string> privs(a.pos.begin() + 2, a.pos.end());
        // --all appends to the names given, so a privilege that is named and also in All is passed
        // twice.
        if (a.all)
            privs.insert(privs.end(), zo::Privileges::All.begin(), zo::Privileges::All.end());
        if (privs.empty()) throw UsageError("grant 需要权限 PRIV 或 --all");
        zs::Grant(*db, a.pos[1], privs);
        return 0;
    }
    if (cmd == "param") {
        // Four words in all, so a VALUE with spaces has to arrive as one quoted argument.
        if (a.pos.size() != 4 || a.pos[1] != "set")
            throw UsageError("命令应为 param set NAME VALUE");
        zs::SetParameter(*db, a.pos[2], a.pos[3]);
        return 0;
    }
    if (cmd == "setting") {
        if (a.pos.size() != 6 || a.pos[1] != "set")
            throw UsageError("命令应为 setting set LOGIN SECTION KEY VALUE");
        zs::SetUserSetting(*db, a.pos[2], a.pos[3], a.pos[4], a.pos[5]);
        return 0;
    }
    throw UsageError("未知的命令 " + cmd);
}

}  // namespace

int main(int argc, char** argv) {
    if (zo::WantsVersion(argc, argv)) return std::cout << zo::VersionLine("zo-admin") << "\n", 0;
    // Looks through the arguments before any are parsed, so --help wins wherever it stands, even
    // in the place of an option's value, and no database is opened.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << Usage() << zo::admin::kBackupUsage << zo::admin::kHistoryUsage
                      << zo::admin::kImportExportUsage
                      << BeanClassesHelp();
            return 0;
        }
    try {
        // This and the next call get argv unparsed, so their options need not be known to Parse,
        // which would throw on a strange one.
        if (zo::admin::IsHistoryCommand(argc, argv)) return zo::admin::RunHistoryCommand(argc, argv);
        // An empty result means the command is not one of these and goes on to Run; a present one,
        // even 0, is the exit code.
        if (auto rc = zo::admin::RunImportExport(argc, argv)) return *rc;
        return Run(Parse(argc, argv));
    } catch (const UsageError& e) {
        // Goes to stderr, so output piped from stdout stays free of help text. The list of bean
        // classes is printed by --help only.
        std::cerr << "zo-admin: " << e.what() << "\n"
                  << Usage() << zo::admin::kBackupUsage << zo::admin::kHistoryUsage
                  << zo::admin::kImportExportUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zo-admin: " << zo::server::FailureMessage(e) << "\n";
        return 1;
    }
}
