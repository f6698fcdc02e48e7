// zo-admin export and import of a bean class: the columns are those of the class's list window
// (its definition names them), titled by the fields' labels, codes shown by their descriptions
// and numbers as numbers, so that what the grid exports, this exports, and what either exports
// comes back in through the same import, bean Save and all.
#include "app/zo-admin/import_commands.h"

#include "app/common/remote_factory.h"
#include "app/zo-admin/table_commands.h"
#include "host/contracts/beans.h"
#include "host/contracts/constants.h"
#include "host/contracts/fields.h"
#include "host/data/condition.h"
#include "host/data/pack.h"
#include "host/data/text_util.h"
#include "host/export/dataset_export.h"
#include "host/export/import_rows.h"
#include "resources/window_definitions.h"
#include "server/bean_server.h"
#include "server/entity.h"
#include "server/password_file.h"

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace zo::admin {

const char* const kImportExportUsage =
    "  zo-admin export (--db DB | --server https://HOST:PORT [--ca-file FILE]) --login LOGIN\n"
    "                  --password-file FILE CLASS (--xlsx FILE | --csv FILE)\n"
    "                  [--where FIELD,TYPE,OP,VALUE]... [--lines]\n"
    "      把 CLASS 的列表按其窗口表格导出的样子写成 Excel（.xlsx）或 CSV 文件：工作表以窗口\n"
    "      标题命名，列标题为字段的标签，代码写为其描述，数值写为数值；--lines：带明细的列表\n"
    "      （TProdSpecBean、TProdMttBean、TSpecScopeBean、TSatBean）每条明细一行，主记录的列在\n"
    "      每行重复，即导入的格式\n"
    "  zo-admin import (--db DB | --server https://HOST:PORT [--ca-file FILE]) --login LOGIN\n"
    "                  --password-file FILE CLASS (--xlsx FILE | --csv FILE)\n"
    "                  [--mode insert|update|upsert] [--dry-run] [--skip-bad-rows] [--report "
    "FILE]\n"
    "      把文件的行导入 CLASS（列按标签或字段名对应，代码可写编号或描述），每行经过与录入\n"
    "      相同的检查，再由 bean 保存；默认有一行出错就什么都不保存，--skip-bad-rows 保存其余\n"
    "      的行；--mode：insert 新增（默认），update 按编号修改，upsert 有则修改、无则新增；\n"
    "      --dry-run 只检查不保存；--report 把出错的行（行号、列、值、错误信息）写入 FILE\n"
    "      （.xlsx 或 .csv）；有行被拒绝时退出码为 1\n"
    "      模板：导出一个没有行的列表即可\n"
    "  zo-admin export|import TABLE --db DB (--xlsx FILE | --csv FILE) [同上的导入选项]\n"
    "      TABLE：organizations（组织）、personnel（人员）、brands（品牌）、units（计量单位）、\n"
    "      codes（全部代码）；zo-admin init 之后导入它们，公司即可开始使用\n";

namespace {

// An error in the command line. RunImportExport turns it into the usage text and exit code 2,
// while other exceptions pass through to its caller.
class Usage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<std::string> pos;
    std::vector<std::string> where;
    std::map<std::string, std::string> opt;
    std::set<std::string> flags;
    std::string unknown;  // the first option nobody knows
};

// Splits the arguments before it is known whether the command is export or import. That is why an
// unknown option is only noted in o.unknown here and raised later, once the command is certain.
Options Parse(int argc, char** argv) {
    // Holds options that export and import do not read, such as --from and --unit. Each takes the
    // argument after it, so that its value does not end up among the positionals.
    static const std::set<std::string> values = {
        "--db",   "--server", "--ca-file", "--login",  "--password-file",
        "--xlsx", "--csv",    "--mode",    "--report", "--where",
        "--from", "--to",     "--id",      "--unit"};
    static const std::set<std::string> flags = {"--dry-run", "--skip-bad-rows", "--lines", "--demo",
                                                "--all"};
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (values.count(s)) {
            if (i + 1 >= argc) throw Usage("选项 " + s + " 需要一个值");
            // --where adds a condition each time it is given; for the other options the last value
            // wins.
            if (s == "--where") o.where.push_back(argv[++i]);
            else o.opt[s] = argv[++i];
        } else if (flags.count(s)) {
            o.flags.insert(s);
        } else if (s.rfind("--", 0) == 0) {
            if (o.unknown.empty()) o.unknown = s;
        } else {
            o.pos.push_back(s);
        }
    }
    return o;
}

// Only a missing option is an error here; an empty value counts as given and is returned.
std::string Need(const Options& o, const std::string& name) {
    auto it = o.opt.find(name);
    if (it == o.opt.end()) throw Usage("缺少选项 " + name);
    return it->second;
}

// --- what a class's list window shows --------------------------------------------------------

// The code class whose descriptions a window shows for a code field (X_DESC beside X).
// Its second part names a code of the class in messages ("计量单位“箱”不存在。").
const std::pair<const char*, const char*>* CodeClassOf(const std::string& field) {
    static const std::map<std::string, std::pair<const char*, const char*>> classes = {
        {"FROM_UOM", {Constants::Class_UOM, "计量单位"}},
        {"TO_UOM", {Constants::Class_UOM, "计量单位"}},
        {"PROD_PROP", {Constants::Class_ProdProp, "商品属性"}},
        {"BRAND", {Constants::Class_Brand, "品牌"}},
        {"SAT_TYPE", {Constants::Class_SatType, "配码表类别"}}};
    auto it = classes.find(field);
    // nullptr makes ColumnsOf leave out the description column of that field. Otherwise the
    // pointer leads into the static map and stays valid.
    return it == classes.end() ? nullptr : &it->second;
}

// What export and import need to know of a bean class: where its columns are listed, which entity
// describes them, and how an existing record is recognized.
struct ClassInfo {
    const char* Window;  // definition of the list window
    const server::EntityDef& (*Entity)();
    const char* Number;  // the fields update and upsert match on
};

const ClassInfo* InfoOf(const std::string& cls) {
    namespace zs = zo::server;
    // A record recognized by two fields together names both, separated by a semicolon, as in
    // "FROM_UOM;TO_UOM".
    static const std::map<std::string, ClassInfo> classes = {
        {IProdColorBean::ClassName, {"prod_color_browse", zs::ColorEntity, "COLOR_NUM"}},
        {IProdSortBean::ClassName, {"prod_sort_browse", zs::SortEntity, "PROD_SORT_NUM"}},
        {IUomCtBean::ClassName, {"uom_ct_browse", zs::UomCtEntity, "FROM_UOM;TO_UOM"}},
        {IUbCtrlBean::ClassName, {"ub_ctrl_browse", zs::UbCtrlEntity, "UNIT_ID;BRAND"}},
        {IPbCtrlBean::ClassName, {"pb_ctrl_browse", zs::PbCtrlEntity, "PRSNL_ID;BRAND"}},
        // Lists whose lines are kept in a detail window: exported as their grid shows them.
        {IProdSpecBean::ClassName, {"prod_spec_browse", zs::SpecTypeEntity, "SPEC_TYPE_NUM"}},
        {IProdMttBean::ClassName, {"prod_mtt_browse", zs::MttTypeEntity, "MTT_TYPE_NUM"}},
        {ISpecScopeBean::ClassName, {"spec_scope_browse", zs::SpecScopeEntity, "SPEC_SCP_NAME"}},
        {ISatBean::ClassName, {"sat_browse", zs::SatEntity, "SAT_NUM"}}};
    auto it = classes.find(cls);
    // nullptr is not yet an error: RunImportExport goes on to try the name as a table.
    return it == classes.end() ? nullptr : &it->second;
}

// The window's caption and its main grid's fields in order, read from its definition (a JSON
// document whose keys this needs are plain strings).
std::string JsonString(std::string_view text, size_t from) {
    std::string out;
    // from must be the first character after the opening quote; reading stops at the next quote
    // that has no backslash before it.
    for (size_t i = from; i < text.size() && text[i] != '"'; ++i) {
        // Drops the backslash and keeps the character after it, so an escaped quote becomes part
        // of the text instead of ending it.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}
// Returns the string value of the next such key at or after pos and moves pos past it. An empty
// result is ambiguous, since the value may itself be empty; pos is npos when nothing was found,
// and callers must test that.
std::string StringAfter(std::string_view text, std::string_view key, size_t& pos) {
    // The quotes belong to the pattern, so "field" does not match inside a longer key.
    const std::string pattern = "\"" + std::string(key) + "\"";
    pos = text.find(pattern, pos);
    if (pos == std::string_view::npos) return {};
    pos = text.find('"', text.find(':', pos) + 1);
    if (pos == std::string_view::npos) return {};
    std::string s = JsonString(text, ++pos);
    // For "field": "BRAND" starting at 0, the value's opening quote is at 9, reading starts at 10,
    // and pos ends at 15 on the closing quote, ready for the next search.
    pos += s.size();
    return s;
}

struct WindowGrid {
    std::string Caption;
    std::vector<std::string> Fields;
};
// Reads the definition by text search, without building a tree. A grid that is not in the
// definition gives an empty field list, not an error.
WindowGrid GridOf(const char* window, const char* grid = "grdMain") {
    const std::string_view def = prodbase::resources::WindowDefinition(window);
    WindowGrid g;
    size_t pos = 0;
    // Takes the first "caption" in the document, so the window's own caption has to stand before
    // those of its controls.
    g.Caption = StringAfter(def, "caption", pos);
    pos = def.find("\"" + std::string(grid) + "\"");
    if (pos != std::string_view::npos) pos = def.find("\"columns\"", pos);
    // The list ends at the first closing bracket after "columns". A column entry must therefore
    // not contain an array, or the columns behind it would be left out.
    const size_t end = pos == std::string_view::npos ? pos : def.find(']', pos);
    while (pos != std::string_view::npos) {
        std::string f = StringAfter(def, "field", pos);
        // StringAfter searches to the end of the document, so a hit beyond the list belongs to
        // something else, such as the next grid, and ends the loop.
        if (pos == std::string_view::npos || pos > end) break;
        if (!f.empty()) g.Fields.push_back(std::move(f));
    }
    return g;
}

// One column of the grid, as export writes it and import reads it.
struct Column {
    // The title in the exported header. Import.Label carries the same text, which is how an
    // exported file finds its columns again.
    std::string Label;
    std::string ExportField;                  // the list field written
    const ImportLookup* Described = nullptr;  // written as the description of its code
    bool ById = false;      // Described names records by id: written as their code or name
    bool ShowCode = false;  // ... as their code
    ImportField Import;     // Name empty: not read back (a name beside a number)
};

// --- a session on the beans ------------------------------------------------------------------

class Session {
public:
    // Opens the beans, on a server or in process, and logs in. When the login fails the
    // constructor throws, so the destructor does not run and there is no logout for a session that
    // never began.
    explicit Session(const Options& o) {
        if (o.opt.count("--server")) {
            if (o.opt.count("--db")) throw Usage("--db 与 --server 只能给出其中一个");
            remote_ = true;
            factory_ = std::make_unique<remote::RemoteBeanFactory>(
                o.opt.at("--server"), o.opt.count("--ca-file") ? o.opt.at("--ca-file") : "");
        } else {
            // Without --server the beans run in this process on the database itself, and --db
            // becomes mandatory.
            factory_ =
                std::make_unique<server::BeanServer>(server::OpenDatabase(Need(o, "--db"), false));
        }
        sys_ = ZoCast<ISysBean>(factory_->CreateObject(ISysBean::ClassName));
        std::int32_t unit = 0;
        std::string err;
        // Login fills id_, which the bean calls made through this session pass as their first
        // argument.
        if (!sys_->Login(Need(o, "--login"), server::ReadPasswordFile(Need(o, "--password-file")),
                         id_, unit, err))
            throw std::runtime_error(err);
    }
    ~Session() {
        // A failed logout is dropped: a destructor has no way to return it, and the work of the
        // command is over by then.
        std::string ignored;
        sys_->Logout(id_, ignored);
    }
    // A copy would share the login and log it out a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The functions made by BeanOf and DetailOf keep a reference to this string, so the session
    // has to outlive them.
    const std::string& Id() const { return id_; }
    IBeanFactory& Factory() { return *factory_; }
    ISysBean& Sys() { return *sys_.get(); }
    // As zo-host packs: nothing to compress for beans in process, binary answers either way.
    std::string Pack(const std::string& s) const {
        return ZoPack(s, remote_ ? poCompress | poEncode | poBinary : poBinary);
    }

private:
    // Declared before sys_ because members are destroyed in reverse order: the bean is released
    // while its factory still exists.
    std::unique_ptr<IBeanFactory> factory_;
    bool remote_ = false;
    ZoIntf<ISysBean> sys_;
    std::string id_;
};

// Callers make the bean call inside the argument list and pass its output strings beside it. This
// works in whatever order the arguments are evaluated because packed and err are references, read
// only after the call has filled them; taking them by value could copy them too early.
void Load(TZoClientDataSet& ds, bool ok, const std::string& packed, const std::string& err) {
    if (!ok) throw std::runtime_error(err);
    ds.SetXMLData(ZoUnpack(packed));
}

// The records a lookup column may name, read once per run.
class Lookups {
public:
    // Keeps a reference, so the session must outlive the lookups.
    explicit Lookups(Session& s) : s_(s) {}
    const ImportLookup* Codes(const std::string& codeClass, const std::string& what) {
        // The reference stays valid when further lists are added, as a std::map does not move its
        // elements. The "code:" prefix keeps code classes apart from the fixed keys below.
        // FROM_UOM and TO_UOM share one class and thus one read.
        auto& slot = lists_["code:" + codeClass];
        if (!slot) {
            std::string d, err;
            TZoClientDataSet ds;
            // If the read fails Load throws and the slot stays empty, so no half-filled lookup is
            // handed out.
            Load(ds, s_.Sys().GetCodeList(s_.Id(), codeClass, d, err), d, err);
            slot = From(ds, "CODE", "CODE", "DESCRIPTION", what);
        }
        return slot.get();
    }
    const ImportLookup* Units() {
        auto& slot = lists_["units"];
        if (!slot) {
            std::string d, err;
            TZoClientDataSet ds;
            Load(ds, s_.Sys().GetUnitList(s_.Id(), 0, 0, "", "", d, err), d, err);
            slot = From(ds, "UNIT_ID", "UNIT_NUM", "UNIT_NAME", "组织");
        }
        return slot.get();
    }
    // Taken from the spec bean's own list, packed with an empty condition, since the system bean
    // calls used above serve codes and organizations.
    const ImportLookup* SpecTypes() {
        auto& slot = lists_["spec types"];
        if (!slot) {
            std::string d, err;
            TZoClientDataSet ds;
            auto bean = ZoCast<IProdSpecBean>(s_.Factory().CreateObject(IProdSpecBean::ClassName));
            Load(ds, bean->GetList(s_.Id(), s_.Pack(""), d, err), d, err);
            slot = From(ds, "SPEC_TYPE_ID", "SPEC_TYPE_NUM", "SPEC_TYPE_NAME", "规格类别");
        }
        return slot.get();
    }
    const ImportLookup* Specs() {
        auto& slot = lists_["specs"];
        if (!slot) {
            std::string d, err;
            auto bean = ZoCast<IProdSpecBean>(s_.Factory().CreateObject(IProdSpecBean::ClassName));
            // Reads into the member rather than a local dataset because SpecsOfType filters the
            // same rows again later.
            Load(specs_, bean->GetSpecList(s_.Id(), s_.Pack(""), d, err), d, err);
            slot = From(specs_, "SPEC_ID", "SPEC_NUM", "SPEC_NAME", "规格");
        }
        return slot.get();
    }
    // The specs of one spec type, by number or name.
    const ImportLookup* SpecsOfType(const Value& type) {
        // Called for its effect: it makes sure specs_ is loaded before it is filtered below.
        Specs();
        // One lookup is kept per spec type, so the rows of one type filter the list once; type 5
        // is kept under "specs of 5".
        auto& slot = lists_["specs of " + type.AsString()];
        if (!slot)
            slot = std::make_unique<ImportLookup>(LookupFrom(
                specs_, "SPEC_ID", "SPEC_NUM", "SPEC_NAME", "规格", "SPEC_TYPE_ID", type));
        return slot.get();
    }
    const ImportLookup* Personnel() {
        auto& slot = lists_["personnel"];
        if (!slot) {
            std::string d, err;
            TZoClientDataSet ds;
            Load(ds, s_.Sys().GetPersonnelList(s_.Id(), 0, 0, "", "", d, err), d, err);
            slot = From(ds, "PRSNL_ID", "PRSNL_NUM", "FULL_NAME", "人员");
        }
        return slot.get();
    }

private:
    static std::unique_ptr<ImportLookup> From(TZoClientDataSet& ds, const char* key,
                                              const char* code, const char* desc,
                                              const std::string& what) {
        return std::make_unique<ImportLookup>(LookupFrom(ds, key, code, desc, what));
    }
    Session& s_;
    // Holds pointers so that the addresses handed out to columns stay the same for as long as this
    // object lives.
    std::map<std::string, std::unique_ptr<ImportLookup>> lists_;
    TZoClientDataSet specs_;  // every spec, with its type
};

// The field table's entry for a column of an entity; nullptr for a column no table declares.
const Fields::Field* TableField(const server::EntityDef& e, const std::string& name) {
    // Gives the first field table with the entity's table name the last word, even when that table
    // lacks the column.
    for (const Fields::Table& t : Fields::kAll)
        if (t.Name == e.Table) return t.Find(name);
    return nullptr;
}

// The grid's columns of a class, for export and import alike.
std::vector<Column> ColumnsOf(const server::EntityDef& e, const WindowGrid& grid,
                              Lookups& lookups) {
    // Walks the grid's fields in order. Each becomes a record shown by its id's number or name, a
    // code shown by its description, a plain column, or nothing at all.
    std::vector<Column> out;
    for (const std::string& f : grid.Fields) {
        Column c;
        // Records a window names by their id, shown by number or name (its field labels).
        // A spec is named by its number within the spec type of its master row.
        struct ById {
            const char *IdField, *Label;
            // Spec picks the spec lookup over the spec type lookup, Code writes the number instead
            // of the name, Import lets the column be read back, and Required is handed on to the
            // import field.
            bool Spec, Code, Import, Required;
        };
        // Where a number and a name stand for the same id, as DFLT_SPEC_NUM and DFLT_SPEC_DESC do,
        // just the number is imported. Otherwise two columns of one row could set DFLT_SPEC_ID to
        // different records.
        static const std::map<std::string, ById> byId = {
            {"SPEC_TYPE_DESC", {"SPEC_TYPE_ID", "规格类别", false, false, true, true}},
            {"DFLT_SPEC_NUM", {"DFLT_SPEC_ID", "缺省规格编号", true, true, true, false}},
            {"DFLT_SPEC_DESC", {"DFLT_SPEC_ID", "缺省规格", true, false, false, false}},
            {"SPEC_NUM",
             {"SPEC_ID", Fields::ProdSpec["SPEC_NUM"].Label.data(), true, true, true, true}},
            {"SPEC_DESC", {"SPEC_ID", "规格", true, false, false, false}},
            {"SPEC_NAME",
             {"SPEC_ID", Fields::ProdSpec["SPEC_NAME"].Label.data(), true, false, false, false}},
            {"SPEC_TYPE_NAME", {"SPEC_TYPE_ID", "规格类别", false, false, true, true}}};
        // Applies only when the entity has the id but no field of this name. An entity with a
        // SPEC_NUM of its own, for example, gets it as a plain column further down.
        if (auto it = byId.find(f); it != byId.end() && !e.Find(f) && e.Find(it->second.IdField)) {
            const ById& b = it->second;
            c.Label = b.Label;
            c.ExportField = b.IdField;
            c.Described = b.Spec ? lookups.Specs() : lookups.SpecTypes();
            c.ById = true;
            c.ShowCode = b.Code;
            if (b.Import) {
                // A spec gets no fixed lookup here, because its number is resolved within a spec
                // type; the scope set below supplies the lookup for each row. A spec type is
                // resolved in the full list at once.
                c.Import = {b.IdField, b.Label, b.Required, b.Spec, b.Spec ? nullptr : c.Described};
                if (b.Spec) {
                    c.Import.ScopeField = "SPEC_TYPE_ID";
                    // Captures lookups by reference, so the columns must not be used after the
                    // Lookups object is gone.
                    c.Import.Scoped = [&lookups](const Value& type) {
                        return lookups.SpecsOfType(type);
                    };
                }
            }
            out.push_back(std::move(c));
            continue;
        }
        const server::ColumnDef* def = e.Find(f);
        std::string base = f;
        // BRAND_DESC is not a column of the entity, so the last five characters come off and BRAND
        // is looked up instead. The length test excludes a field named just "_DESC", which would
        // leave an empty name.
        if (!def && f.size() > 5 && f.compare(f.size() - 5, 5, "_DESC") == 0) {
            base = f.substr(0, f.size() - 5);
            def = e.Find(base);
            const auto* codeClass = def ? CodeClassOf(base) : nullptr;
            // Either the shortened name is no column or it has no code class; in both cases there
            // is no description to write, and the column is left out.
            if (!codeClass) continue;
            c.Described = lookups.Codes(codeClass->first, codeClass->second);
        }
        if (!def) continue;  // a column the window computes (a swatch): nothing to carry
        c.Label = def->Label;
        c.ExportField = base;
        // A derived or unstored column is exported but gets no import field, so a value in the
        // file cannot overwrite it. The two numbers below are the exceptions.
        if ((def->Flags & server::colStored) && !(def->Flags & server::colDerived)) {
            // May be nullptr, in which case the field is not treated as upper case.
            const Fields::Field* tf = TableField(e, base);
            c.Import = {base, def->Label, (def->Flags & server::colRequired) != 0,
                        tf && tf->Is(Fields::UpperCase), c.Described};
        } else if (base == "UNIT_NUM") {  // the organization, named by its number or name
            // Export writes the number as it stands in the list, while import resolves what the
            // cell holds to an id and stores that in UNIT_ID.
            c.Import = {"UNIT_ID", def->Label, true, true, lookups.Units()};
        } else if (base == "PRSNL_NUM") {
            // Works like the organization above: the column shows PRSNL_NUM, and the import sets
            // PRSNL_ID.
            c.Import = {"PRSNL_ID", def->Label, true, true, lookups.Personnel()};
        }
        out.push_back(std::move(c));
    }
    return out;
}

// --- the bean calls of simple lists ----------------------------------------------------------

struct ListBean {
    // The list calls of a class behind one signature, so that export and import need not know the
    // interface. Save is empty for classes saved together with their lines.
    std::function<bool(const std::string& cond, std::string& d, std::string& e)> GetList;
    std::function<bool(const std::string& delta, std::string& r, std::string& e)> Save;
};

ListBean BeanOf(Session& s, const std::string& cls) {
    // The factory may return no object; that is reported as an unknown class before a cast is
    // tried.
    ZoIntf<IZoUnknown> obj = s.Factory().CreateObject(cls);
    if (!obj) throw Usage("未知的 bean 类 " + cls);
    // A generic lambda, because the interfaces are bound one by one to the same two calls. The
    // bean is captured by value so the returned functions keep it, and the id by reference to the
    // session's string.
    auto bind = [&](auto bean) {
        const std::string& id = s.Id();
        return ListBean{[bean, &id](const std::string& c, std::string& d, std::string& e) {
                            return bean->GetList(id, c, d, e);
                        },
                        [bean, &id](const std::string& delta, std::string& r, std::string& e) {
                            return bean->Save(id, delta, r, e);
                        }};
    };
    if (cls == IProdColorBean::ClassName) return bind(ZoCast<IProdColorBean>(obj));
    if (cls == IProdSortBean::ClassName) return bind(ZoCast<IProdSortBean>(obj));
    if (cls == IUomCtBean::ClassName) return bind(ZoCast<IUomCtBean>(obj));
    if (cls == IUbCtrlBean::ClassName) return bind(ZoCast<IUbCtrlBean>(obj));
    if (cls == IPbCtrlBean::ClassName) return bind(ZoCast<IPbCtrlBean>(obj));
    // Their Save takes a master and its lines: listed here, not saved here.
    auto listOnly = [&](auto bean) {
        // The Save member is left empty, which ImportClass tests before it looks for the lines of
        // the class.
        const std::string& id = s.Id();
        return ListBean{[bean, &id](const std::string& c, std::string& d, std::string& e) {
                            return bean->GetList(id, c, d, e);
                        },
                        {}};
    };
    if (cls == IProdSpecBean::ClassName) return listOnly(ZoCast<IProdSpecBean>(obj));
    if (cls == IProdMttBean::ClassName) return listOnly(ZoCast<IProdMttBean>(obj));
    if (cls == ISpecScopeBean::ClassName) return listOnly(ZoCast<ISpecScopeBean>(obj));
    if (cls == ISatBean::ClassName) return listOnly(ZoCast<ISatBean>(obj));
    // Reached for a class that the factory can create but that has no list bound here.
    throw Usage("bean 类 " + cls + " 不能导出或导入");
}

// --- lists with lines ------------------------------------------------------------------------

// The lines of a class, as its detail window's grid shows them.
struct LinesInfo {
    // Ties a detail window and its entity to the id fields that join a line to its master, for the
    // classes whose lists have lines.
    const char* Window;
    const server::EntityDef& (*Entity)();
    const char* Number;              // a line's number within its master
    const char* Id;                  // a line's id
    const char* Parent;              // the master's id on a line
    const char* MasterId;            // the master's id
    const char* TypeGrid = nullptr;  // a grid of the detail window naming each line's spec type
};

const LinesInfo* LinesOf(const std::string& cls) {
    namespace zs = zo::server;
    // In the last two entries a line has no number of its own: the spec it names, SPEC_ID,
    // identifies it within its master.
    static const std::map<std::string, LinesInfo> lines = {
        {IProdSpecBean::ClassName,
         {"prod_spec_detail", zs::SpecEntity, "SPEC_NUM", "SPEC_ID", "SPEC_TYPE_ID",
          "SPEC_TYPE_ID"}},
        {IProdMttBean::ClassName,
         {"prod_mtt_detail", zs::MttItemEntity, "MTT_NUM", "MTT_ID", "MTT_TYPE_ID", "MTT_TYPE_ID"}},
        {ISpecScopeBean::ClassName,
         {"spec_scope_detail", zs::SpecScopeDetailEntity, "SPEC_ID", "SPEC_SCP_DTL_ID",
          "SPEC_SCP_ID", "SPEC_SCP_ID"}},
        {ISatBean::ClassName,
         {"sat_detail", zs::SatDetailEntity, "SPEC_ID", "SAT_DTL_ID", "SAT_ID", "SAT_ID",
          "grdSpecType"}}};
    auto it = lines.find(cls);
    // nullptr means a class without lines: ExportClass then refuses --lines, and ImportClass saves
    // through the plain list bean.
    return it == lines.end() ? nullptr : &it->second;
}

// The counterpart of ListBean for a master with its lines: GetDetail reads the lines of one
// master, and Save takes a delta of both and returns a result for each.
struct DetailBean {
    std::function<bool(std::int32_t id, std::string& d, std::string& e)> GetDetail;
    std::function<bool(const std::string& dm, const std::string& dd, std::string& rm,
                       std::string& rd, std::string& e)>
        Save;
};

DetailBean DetailOf(Session& s, const std::string& cls) {
    // Not tested for an empty object, as the callers have already created the same class through
    // BeanOf, which does test it.
    ZoIntf<IZoUnknown> obj = s.Factory().CreateObject(cls);
    auto bind = [&](auto bean) {
        const std::string& id = s.Id();
        return DetailBean{[bean, &id](std::int32_t n, std::string& d, std::string& e) {
                              return bean->GetDetail(id, n, d, e);
                          },
                          [bean, &id](const std::string& dm, const std::string& dd, std::string& rm,
                                      std::string& rd, std::string& e) {
                              return bean->Save(id, dm, dd, rm, rd, e);
                          }};
    };
    // This class is bound through its own interface; the others that LinesOf lists go through the
    // common master and detail interface.
    if (cls == IProdMttBean::ClassName) return bind(ZoCast<IProdMttBean>(obj));
    return bind(ZoCast<IMasterDetailBean>(obj));
}

// Line columns titled like a master column get "明细" before their title, so that the header
// names each column once.
std::vector<Column> LineColumnsOf(const LinesInfo& li, const std::vector<Column>& master,
                                  Lookups& lookups) {
    WindowGrid grid = GridOf(li.Window, "grdDetail");
    if (li.TypeGrid) {
        // Lines of several spec types: each line's type in a column of its own, first.
        WindowGrid types = GridOf(li.Window, li.TypeGrid);
        // Puts the type grid's fields ahead of the detail grid's, so a line's spec type stands to
        // the left of the spec that is looked up within it.
        grid.Fields.insert(grid.Fields.begin(), types.Fields.begin(), types.Fields.end());
    }
    std::vector<Column> cols = ColumnsOf(li.Entity(), grid, lookups);
    for (Column& c : cols)
        for (const Column& m : master)
            if (c.Label == m.Label) {
                // If master and line both have a column titled 备注, the line's becomes 明细备注. The
                // import label changes along with it, otherwise an exported file could not be
                // matched on the way back.
                c.Label = "明细" + c.Label;
                c.Import.Label = c.Label;
            }
    return cols;
}

// Brings a saved dataset in line with what the bean returned. An empty result has nothing to copy
// back, but the change log is merged either way, so that saved rows no longer count as changes.
void Backfill(TZoClientDataSet& ds, const std::string& packedResult) {
    const std::string result = ZoUnpack(packedResult);
    if (!result.empty()) {
        TZoUpdateDataSet u;
        u.SetXMLDelta(result);
        u.BackfillDataSet(ds);
    }
    ds.MergeChangeLog();
}

// The rows of a list as the grid exports them; with lines, one row per line, the master's
// columns repeated (a master without lines on a row of its own).
class GridSource : public ExportSource {
public:
    using Lines = std::vector<std::unique_ptr<TZoClientDataSet>>;  // by master row

    GridSource(TZoClientDataSet& ds, const std::vector<Column>& cols,
               TZoClientDataSet* lineFields = nullptr,
               const std::vector<Column>* lineCols = nullptr, const Lines* lines = nullptr)
        : ds_(ds), lines_(lines) {
        // Master columns come first and line columns after them; the four parallel vectors grow
        // together and share one index.
        Add(ds, cols, false);
        if (lineFields && lineCols) Add(*lineFields, *lineCols, true);
        for (int r = 0; r < ds.RecordCount(); ++r) {
            // Without lines n is 0 for each master, giving one row apiece. With masters of 0 and 2
            // lines the rows are (0,-1), (1,0) and (1,1).
            const int n = lines ? (*lines)[size_t(r)]->RecordCount() : 0;
            if (n == 0) rows_.emplace_back(r, -1);
            for (int l = 0; l < n; ++l) rows_.emplace_back(r, l);
        }
    }
    const std::vector<ExportColumn>& Columns() const override { return columns_; }
    int RowCount() const override { return int(rows_.size()); }
    void Row(int row, std::vector<ExportCell>& cells) const override {
        const auto [m, l] = rows_[size_t(row)];
        cells.resize(cols_.size());
        for (size_t c = 0; c < cols_.size(); ++c) {
            // A master without lines still has a row, whose line columns stay blank.
            if (line_[c] && l < 0) {
                cells[c] = {};
                continue;
            }
            const TZoClientDataSet& ds = line_[c] ? *(*lines_)[size_t(m)] : ds_;
            // The field index was taken from lineFields, so each dataset in lines must have its
            // fields in the same order.
            const Value v = ds.ValueAt(line_[c] ? l : m, fields_[c]);
            if (const ImportLookup* lk = cols_[c].Described; lk && !v.IsNull()) {
                // An id is compared as a value against the keys, while a code is looked up by its
                // text.
                const ImportLookup::Entry* e =
                    cols_[c].ById ? ById(*lk, v) : lk->Find(v.AsString());
                // A found entry gives its code or description. An id without an entry gives a
                // blank cell, since the bare id would mean nothing to the reader, whereas an
                // unknown code is written as it is.
                cells[c] =
                    e ? ExportCell{CellKind::Text, cols_[c].ShowCode ? e->Code : e->Description}
                    : cols_[c].ById ? ExportCell{}
                                    : ExportCell{CellKind::Text, v.AsString()};
            } else {
                cells[c] = TDataSetExportSource::CellOf(v, types_[c]);
            }
        }
    }

private:
    void Add(TZoClientDataSet& ds, const std::vector<Column>& cols, bool line) {
        for (const Column& c : cols) {
            TZoField& f = ds.FieldByName(c.ExportField);
            cols_.push_back(c);
            line_.push_back(line);
            // Index and type are resolved once per column here, so writing a row needs no search
            // by name.
            fields_.push_back(f.Index());
            types_.push_back(f.DataType());
            ExportColumn e;
            e.Title = c.Label;
            // The display width wins, then the field size, then 12. Two characters are added and
            // the result is capped: size 20 gives 22, size 100 gives 60.
            const int chars = f.DisplayWidth > 0 ? f.DisplayWidth : f.Size() > 0 ? f.Size() : 12;
            e.Width = std::min(chars + 2, 60);
            // A described column is text even if its field is numeric, because the cell holds a
            // description or a code.
            e.Number = !c.Described && f.DataType() != FieldType::String &&
                       f.DataType() != FieldType::FixedString && f.DataType() != FieldType::Boolean;
            e.Decimals = f.DataType() == FieldType::Float ? -1 : f.Scale();
            columns_.push_back(std::move(e));
        }
    }
    static const ImportLookup::Entry* ById(const ImportLookup& l, const Value& id) {
        for (const ImportLookup::Entry& e : l.Entries)
            if (Value::Compare(e.Key, id) == 0) return &e;
        return nullptr;
    }
    // The dataset and the lines belong to the caller and must outlive the source; the columns are
    // copied.
    TZoClientDataSet& ds_;
    const Lines* lines_;
    std::vector<Column> cols_;
    std::vector<bool> line_;
    std::vector<int> fields_;
    std::vector<FieldType> types_;
    std::vector<ExportColumn> columns_;
    std::vector<std::pair<int, int>> rows_;  // master row, line row (-1: none)
};

struct FileArg {
    std::string Path;
    bool Xlsx = false;
};
FileArg FileOf(const Options& o, const std::string& cmd) {
    const bool xlsx = o.opt.count("--xlsx"), csv = o.opt.count("--csv");
    // Equal flags mean that neither file was given or both were.
    if (xlsx == csv) throw Usage(cmd + " 需要 --xlsx FILE 或 --csv FILE，且只能给出其中一个");
    return {xlsx ? o.opt.at("--xlsx") : o.opt.at("--csv"), xlsx};
}

ImportOptions ImportOptionsOf(const Options& o) {
    ImportOptions io;
    // Without --mode rows are inserted, the choice that leaves existing records alone.
    const std::string mode = o.opt.count("--mode") ? o.opt.at("--mode") : "insert";
    if (mode == "insert") io.Mode = ImportMode::Insert;
    else if (mode == "update") io.Mode = ImportMode::Update;
    else if (mode == "upsert") io.Mode = ImportMode::Upsert;
    else throw Usage("选项 --mode 须为 insert、update 或 upsert，而不是“" + mode + "”");
    io.DryRun = o.flags.count("--dry-run");
    io.SkipBadRows = o.flags.count("--skip-bad-rows");
    return io;
}

void WriteOut(const FileArg& file, const ExportSource& source, const std::string& sheet) {
    // The sheet name matters for Excel alone; a CSV file has no place for it.
    if (file.Xlsx) WriteXlsx(file.Path, source, {}, sheet);
    else WriteCsv(file.Path, source);
    std::cerr << "已导出 " << source.RowCount() << " 行\n";
}

}  // namespace

// What every import prints and how it ends: the counts, the problems (on stderr and in the
// report file), and 1 when anything was refused.
int FinishImport(const ImportReport& r, const std::map<std::string, std::string>& opt,
                 bool dryRun) {
    for (const ImportProblem& p : r.Problems) {
        // Row 0 marks a problem with the file as a whole. A full line reads 第 5
        // 行，column“value”：message, and an empty column or value is skipped.
        std::cerr << (p.Row > 0 ? "第 " + std::to_string(p.Row) + " 行" : std::string("文件"));
        if (!p.Column.empty()) std::cerr << "，" << p.Column;
        if (!p.Value.empty()) std::cerr << "“" << p.Value << "”";
        std::cerr << "：" << p.Message << "\n";
    }
    // Written whenever --report was given, including for an import without problems or one that
    // was cancelled.
    if (auto it = opt.find("--report"); it != opt.end()) WriteImportReport(it->second, r);
    // The order matters: a cancelled run and a dry run save nothing, so they are told apart before
    // Saved is consulted.
    if (r.Cancelled) std::cerr << "导入已取消，没有保存任何行\n";
    else if (dryRun)
        std::cerr << "试导入：" << r.Rows << " 行，其中 " << r.Refused << " 行有错；无误的行可新增 "
                  << r.Inserted << " 行，可修改 " << r.Updated << " 行（没有保存）\n";
    else if (r.Saved)
        std::cerr << "已导入：新增 " << r.Inserted << " 行，修改 " << r.Updated << " 行"
                  << (r.Refused ? "，拒绝 " + std::to_string(r.Refused) + " 行" : "") << "\n";
    else std::cerr << "没有保存任何行：" << r.Refused << " 行有错\n";
    // One refused row is enough for 1, even if --skip-bad-rows saved all the others.
    return r.Problems.empty() && !r.Cancelled ? 0 : 1;
}

namespace {

// FIELD,TYPE,OP,VALUE as `query` takes them; the value is everything after the third comma.
std::string ConditionOf(const Options& o) {
    TZoConditionTree tree;
    for (const std::string& w : o.where) {
        // A missing comma passes npos on to the later positions, so testing p3 covers all three.
        // For FIELD,TYPE,OP,a,b the commas are at 5, 10 and 13, and the value from 14 on is "a,b".
        const size_t p1 = w.find(','), p2 = p1 == std::string::npos ? p1 : w.find(',', p1 + 1),
                     p3 = p2 == std::string::npos ? p2 : w.find(',', p2 + 1);
        if (p3 == std::string::npos)
            throw Usage("选项 --where 的值须为 FIELD,TYPE,OP,VALUE，而不是“" + w + "”");
        auto leaf = std::make_unique<TZoConditionLeafNode>(
            w.substr(0, p1), w.substr(p1 + 1, p2 - p1 - 1), w.substr(p2 + 1, p3 - p2 - 1));
        leaf->SetAsString(1, w.substr(p3 + 1));
        tree.AddChild(tree.GetRoot(), std::move(leaf));
    }
    // Without conditions the text is empty, the same value the import packs to get the whole list.
    return tree.IsEmpty() ? std::string() : tree.GetXML();
}

int ExportClass(const Options& o, const std::string& cls, const ClassInfo& info) {
    // File options and conditions are checked before the session starts, so a mistake in them
    // costs no login.
    const FileArg file = FileOf(o, "export");
    const std::string condition = ConditionOf(o);
    Session s(o);
    Lookups lookups(s);
    const WindowGrid grid = GridOf(info.Window);
    const std::vector<Column> cols = ColumnsOf(info.Entity(), grid, lookups);
    ListBean bean = BeanOf(s, cls);
    TZoClientDataSet ds;
    std::string d, err;
    Load(ds, bean.GetList(s.Pack(condition), d, err), d, err);
    // Checked after the list was read but before any file is written, so a refused --lines leaves
    // an existing file untouched.
    const LinesInfo* li = o.flags.count("--lines") ? LinesOf(cls) : nullptr;
    if (o.flags.count("--lines") && !li) throw Usage("bean 类 " + cls + " 没有可以导出的明细");
    if (!li) {
        GridSource source(ds, cols);
        WriteOut(file, source, grid.Caption);
        return 0;
    }
    // One row per line: the import's form of a list with lines.
    const std::vector<Column> lineCols = LineColumnsOf(*li, cols, lookups);
    DetailBean detail = DetailOf(s, cls);
    TZoClientDataSet lineFields;
    // Asks for the lines of id 0 to learn the fields of a line. The column types are thus known
    // even when the list is empty or no master has lines.
    Load(lineFields, detail.GetDetail(0, d, err), d, err);
    GridSource::Lines lines;
    const int idField = ds.FieldByName(li->MasterId).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) {
        // Element r belongs to master row r, an order GridSource relies on, so no row may be
        // skipped here.
        lines.push_back(std::make_unique<TZoClientDataSet>());
        const std::int32_t id = std::int32_t(ds.ValueAt(r, idField).AsInteger());
        // One call per master. A failure throws and ends the export before WriteOut begins, so no
        // partial file appears.
        Load(*lines.back(), detail.GetDetail(id, d, err), d, err);
    }
    GridSource source(ds, cols, &lineFields, &lineCols, &lines);
    WriteOut(file, source, grid.Caption);
    return 0;
}

int ImportClass(const Options& o, const std::string& cls, const ClassInfo& info) {
    const FileArg file = FileOf(o, "import");
    const ImportOptions io = ImportOptionsOf(o);
    // The file is read before the login, so an unreadable one is reported without a session.
    const SheetRows sheet = file.Xlsx ? ReadXlsx(file.Path) : ReadCsv(file.Path);
    Session s(o);
    Lookups lookups(s);
    // Uses the same function as the export, which keeps the titles and lookups of both directions
    // in step.
    const std::vector<Column> cols = ColumnsOf(info.Entity(), GridOf(info.Window), lookups);
    ListBean bean = BeanOf(s, cls);
    const LinesInfo* li = LinesOf(cls);
    // Catches a class that was bound without Save in BeanOf but given no entry in LinesOf.
    if (!bean.Save && !li)
        throw Usage("bean 类 " + cls + " 的行带有明细，zo-admin 还不能导入它（可以导出）");
    TZoClientDataSet ds;
    std::string d, err;
    // Loads the whole list, with no condition, because update and upsert have to find existing
    // records by info.Number.
    Load(ds, bean.GetList(s.Pack(""), d, err), d, err);
    ImportTarget target;
    target.Data = &ds;
    target.NumberField = info.Number;
    for (const Column& c : cols)
        if (!c.Import.Name.empty()) target.Fields.push_back(c.Import);
    if (li) {
        DetailBean detail = DetailOf(s, cls);
        TZoClientDataSet lineData;
        Load(lineData, detail.GetDetail(0, d, err), d, err);
        // The target points to this object, and this object to lineData. Both live in this block,
        // so ImportRows has to be called before the block ends.
        ImportLines lines;
        lines.Data = &lineData;
        for (const Column& c : LineColumnsOf(*li, cols, lookups))
            if (!c.Import.Name.empty()) lines.Fields.push_back(c.Import);
        lines.NumberField = li->Number;
        lines.IdField = li->Id;
        lines.ParentField = li->Parent;
        lines.Load = [&](const Value& id, TZoClientDataSet& into, std::string& error) {
            std::string packed;
            // Hands the error back as a return value instead of throwing like the free function
            // Load, as the caller passes a string for it.
            if (!detail.GetDetail(std::int32_t(id.AsInteger()), packed, error)) return false;
            into.SetXMLData(ZoUnpack(packed));
            return true;
        };
        target.Lines = &lines;
        target.IdField = li->MasterId;
        target.SaveWithLines = [&](TZoClientDataSet& master, TZoClientDataSet& rows,
                                   std::string& error) {
            std::string rm, rd;
            // Master and lines go to the bean in a single Save, and when it fails neither dataset
            // is touched, so their changes are still there.
            if (!detail.Save(s.Pack(master.GetXMLDelta()), s.Pack(rows.GetXMLDelta()), rm, rd,
                             error))
                return false;
            Backfill(master, rm);
            Backfill(rows, rd);
            return true;
        };
        return FinishImport(ImportRows(sheet, target, io), o.opt, io.DryRun);
    }
    target.Save = [&](TZoClientDataSet& rows, std::string& error) {
        std::string r;
        // On failure the rows keep their change log and the bean's message is left in error.
        if (!bean.Save(s.Pack(rows.GetXMLDelta()), r, error)) return false;
        const std::string result = ZoUnpack(r);
        if (!result.empty()) {
            TZoUpdateDataSet u;
            u.SetXMLDelta(result);
            u.BackfillDataSet(rows);
        }
        rows.MergeChangeLog();
        return true;
    };
    return FinishImport(ImportRows(sheet, target, io), o.opt, io.DryRun);
}

}  // namespace

// Returns nullopt when the command is not export or import, so that the caller can go on with its
// own parser; otherwise the exit code: 0, 1 for refused rows or 2 for a wrong command line.
std::optional<int> RunImportExport(int argc, char** argv) {
    Options o;
    try {
        o = Parse(argc, argv);
    } catch (const Usage&) {
        return std::nullopt;  // the main parser words it
    }
    if (o.pos.empty() || (o.pos[0] != "export" && o.pos[0] != "import")) return std::nullopt;
    try {
        // An unknown option noted by Parse is raised only here, inside the block that prints the
        // usage text.
        if (!o.unknown.empty()) throw Usage("未知的选项 " + o.unknown);
        if (o.pos.size() != 2) throw Usage("命令 " + o.pos[0] + " 的参数个数不对");
        const std::string& what = o.pos[1];
        const bool import = o.pos[0] == "import";
        // Bean classes are tried first, so a table with the same name as a class would not be
        // reached.
        if (const ClassInfo* info = InfoOf(what))
            return import ? ImportClass(o, what, *info) : ExportClass(o, what, *info);
        if (IsTable(what)) {
            const FileArg file = FileOf(o, o.pos[0]);
            // Tables are read and written directly on the database: --db is required and no login
            // takes place.
            if (!import) return ExportTable(Need(o, "--db"), what, file.Path, file.Xlsx);
            const ImportOptions io = ImportOptionsOf(o);
            return FinishImport(ImportTable(Need(o, "--db"), what, file.Path, file.Xlsx, io), o.opt,
                                io.DryRun);
        }
        throw Usage("未知的 bean 类或表 " + what);
    } catch (const Usage& e) {
        // Prints just the usage of these two commands. Errors of other kinds, such as a failed
        // login, are not caught here.
        std::cerr << "zo-admin: " << e.what() << "\n用法：\n" << kImportExportUsage;
        return 2;
    }
}

}  // namespace zo::admin
