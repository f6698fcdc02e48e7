/*
 * Exports, checks and purges the change history for zo-admin. The command line is first split into
 * one positional word and its options; that word selects verifying, purging or, for anything else,
 * exporting the class of that name. Each of the three refuses options it does not take before it
 * opens the database given by --db. An export reads the matching lines into memory and feeds them
 * through a row source to the CSV or Excel writer.
 */
#include "app/zo-admin/history_commands.h"

#include "app/zo-admin/user_commands.h"
#include "host/contracts/beans.h"
#include "host/export/export_table.h"
#include "server/bean_server.h"
#include "server/entity.h"
#include "server/history.h"

#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace zo::admin {

const char* const kHistoryUsage =
    "  zo-admin history CLASS --db DB [--id N | --num NUM] [--since DATE] [--user LOGIN]\n"
    "                   (--csv FILE | --xlsx FILE)\n"
    "      把 CLASS 的修改历史（含明细）导出为 CSV 或 Excel 文件：每个修改过的字段一行，\n"
    "      有时间、用户、地址、操作、记录编号、字段的标签、原值和新值；\n"
    "      --id、--num：只导出这条记录的历史；--since：只导出这个时间以后的；--user：只导出这个用户的\n"
    "      DATE 写作 YYYY-MM-DD 或 \"YYYY-MM-DD HH:MM:SS\"（本地时间）\n"
    "  zo-admin history verify --db DB\n"
    "      检查历史记录的校验链：找出被修改、删除或插入的记录，有问题时逐条列出并以 1 退出\n"
    "  zo-admin history purge --before DATE --db DB\n"
    "      删除 DATE 以前的历史记录，并把这次清理记入历史；校验链有问题时拒绝清理\n";

namespace {

namespace zs = zo::server;

struct Entities {
    // Functions rather than references, so that filling the table below calls none of them; an
    // entity is fetched once a command needs it.
    const zs::EntityDef& (*Master)();
    const zs::EntityDef& (*Detail)();  // nullptr: no lines
};

const Entities* EntitiesOf(const std::string& cls) {
    static const std::map<std::string, Entities> m = {
        {IProdColorBean::ClassName, {zs::ColorEntity, nullptr}},
        {IProdSortBean::ClassName, {zs::SortEntity, nullptr}},
        {IUomCtBean::ClassName, {zs::UomCtEntity, nullptr}},
        {IProdSpecBean::ClassName, {zs::SpecTypeEntity, zs::SpecEntity}},
        {IProdMttBean::ClassName, {zs::MttTypeEntity, zs::MttItemEntity}},
        {ISatBean::ClassName, {zs::SatEntity, zs::SatDetailEntity}},
        {ISpecScopeBean::ClassName, {zs::SpecScopeEntity, zs::SpecScopeDetailEntity}},
        {IUbCtrlBean::ClassName, {zs::UbCtrlEntity, nullptr}},
        {IPbCtrlBean::ClassName, {zs::PbCtrlEntity, nullptr}}};
    auto it = m.find(cls);
    // nullptr means an unknown class, which Export reports. The map is static, so the pointer
    // stays valid.
    return it == m.end() ? nullptr : &it->second;
}

struct Options {
    std::vector<std::string> pos;
    std::map<std::string, std::string> opt;
};

Options Parse(int argc, char** argv) {
    static const char* const known[] = {"--db",   "--id",  "--num", "--since",
                                        "--user", "--csv", "--xlsx", "--before"};
    Options o;
    // Starts at 2 because argv[1] is the word "history", which IsHistoryCommand tests.
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || s == k;
        if (isKnown) {
            if (i + 1 >= argc) throw UsageError("选项 " + s + " 需要一个值");
            if (o.opt.count(s)) throw UsageError("选项 " + s + " 只能给出一次");
            // The next argument is the value whatever it looks like: "--num --x" asks for the
            // record number "--x".
            o.opt[s] = argv[++i];
        } else if (s.rfind("--", 0) == 0) {
            throw UsageError("未知的选项 " + s);
        } else {
            o.pos.push_back(s);
        }
    }
    // Exactly one positional is let through, which is why the functions below read pos[0] without
    // checking.
    if (o.pos.size() != 1) throw UsageError("命令应为 history (CLASS | verify | purge)");
    return o;
}

std::string Need(const Options& o, const std::string& name) {
    auto it = o.opt.find(name);
    if (it == o.opt.end()) throw UsageError("缺少选项 " + name);
    return it->second;
}

// Refuses an option that Parse knows but the chosen command does not use, such as --before with
// verify, instead of ignoring it.
void Only(const Options& o, std::initializer_list<const char*> allowed) {
    for (const auto& [name, value] : o.opt) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || name == a;
        if (!ok) throw UsageError("history " + o.pos[0] + " 没有选项 " + name);
    }
}

std::int64_t TimeOption(const Options& o, const std::string& name) {
    const std::string t = Need(o, name);
    auto v = zs::ParseTime(t);
    if (!v)
        throw UsageError("选项 " + name + " 需要日期 YYYY-MM-DD 或 \"YYYY-MM-DD HH:MM:SS\"，而不是“" +
                         t + "”");
    return *v;
}

const char* ActionText(char a) {
    switch (a) {
    case 'I': return "新增";
    case 'U': return "修改";
    case 'D': return "删除";
    case 'R': return "恢复";
    case 'P': return "清理历史";
    default: return "?";
    }
}

// The lines of a history as spreadsheet rows.
class HistorySource : public ExportSource {
public:
    HistorySource(std::vector<zs::HistoryLine> lines, const zs::EntityDef& master,
                  const zs::EntityDef* detail)
        : lines_(std::move(lines)), master_(master), detail_(detail) {
        columns_ = {{"时间", 20}, {"用户", 12},    {"地址", 16},   {"操作", 8},
                    {"对象", 12}, {"记录编号", 14}, {"字段", 14},   {"原值", 24},
                    {"新值", 24}};
    }
    const std::vector<ExportColumn>& Columns() const override { return columns_; }
    int RowCount() const override { return int(lines_.size()); }
    void Row(int row, std::vector<ExportCell>& cells) const override {
        const zs::HistoryLine& l = lines_[size_t(row)];
        auto text = [](std::string s) { return ExportCell{CellKind::Text, std::move(s)}; };
        // A null value becomes a default cell, while an empty string becomes a text cell with no
        // text, so the two stay distinct.
        auto value = [&](const std::optional<std::string>& v) {
            return v ? text(*v) : ExportCell{};
        };
        // A line comes from the master table or its detail table. For another table e is nullptr
        // and the raw table name is shown, just as a field without a label is shown by its own
        // name.
        const zs::EntityDef* e =
            l.Table == master_.Table ? &master_
            : (detail_ && l.Table == detail_->Table ? detail_ : nullptr);
        std::string label = zs::FieldLabel(l.Table, l.Field);
        cells = {text(zs::FormatTime(l.ChangedAt)),
                 text(l.Login),
                 text(l.ClientAddress),
                 text(ActionText(l.Action)),
                 text(e ? e->RecordName : l.Table),
                 text(l.RecordNum),
                 text(label.empty() ? l.Field : label),
                 value(l.OldValue),
                 value(l.NewValue)};
    }

private:
    std::vector<zs::HistoryLine> lines_;
    // Refers to the entity definition without copying it, so the definition has to outlive the
    // source.
    const zs::EntityDef& master_;
    const zs::EntityDef* detail_;
    std::vector<ExportColumn> columns_;
};

int Export(const Options& o) {
    Only(o, {"--db", "--id", "--num", "--since", "--user", "--csv", "--xlsx"});
    const Entities* ents = EntitiesOf(o.pos[0]);
    if (!ents) throw UsageError("未知的 bean 类 " + o.pos[0]);
    const bool csv = o.opt.count("--csv"), xlsx = o.opt.count("--xlsx");
    // The flags are equal both when neither option was given and when both were.
    if (csv == xlsx) throw UsageError("history 需要 --csv FILE 或 --xlsx FILE，且只能给出其中一个");
    if (o.opt.count("--id") && o.opt.count("--num"))
        throw UsageError("--id 与 --num 只能给出其中一个");
    zs::HistoryQuery q;
    const zs::EntityDef& master = ents->Master();
    const zs::EntityDef* detail = ents->Detail ? &ents->Detail() : nullptr;
    q.Entity = master.Table;
    if (o.opt.count("--id")) {
        const std::string& t = o.opt.at("--id");
        const auto v = WholeNumber(t);
        // Zero is accepted; a negative number or text that is not a whole number is refused.
        if (!v || *v < 0) throw UsageError("选项 --id 需要一个整数，而不是“" + t + "”");
        q.Id = *v;
    }
    if (o.opt.count("--num")) q.Num = o.opt.at("--num");
    if (o.opt.count("--since")) q.Since = TimeOption(o, "--since");
    if (o.opt.count("--user")) q.Login = o.opt.at("--user");
    // Opened after the options above have been checked, so a bad date or id is reported without
    // touching the database.
    auto db = zs::OpenDatabase(Need(o, "--db"), false);
    HistorySource source(zs::ReadHistory(*db, q), master, detail);
    if (xlsx) WriteXlsx(o.opt.at("--xlsx"), source);
    else WriteCsv(o.opt.at("--csv"), source);
    std::cerr << "已导出 " << source.RowCount() << " 行\n";
    return 0;
}

int Verify(const Options& o) {
    Only(o, {"--db"});
    auto db = zs::OpenDatabase(Need(o, "--db"), false);
    auto problems = zs::VerifyHistory(*db);
    // The problems go to stdout and their count to stderr, so a redirected list holds nothing but
    // problems.
    for (const auto& p : problems) std::cout << p.What << "\n";
    if (!problems.empty()) {
        std::cerr << "历史记录的校验链有 " << problems.size() << " 处问题。\n";
        return 1;
    }
    std::cout << "历史记录完好。\n";
    return 0;
}

int Purge(const Options& o) {
    Only(o, {"--db", "--before"});
    // Read before the database is opened, so an unreadable date cannot lead to a deletion.
    const std::int64_t before = TimeOption(o, "--before");
    auto db = zs::OpenDatabase(Need(o, "--db"), false);
    // Passed as the author of the purge, with the current time, because the usage text promises
    // that the purge is itself entered in the history.
    const zs::HistoryAuthor who{0, "zo-admin", "", std::int64_t(std::time(nullptr))};
    const zs::PurgeResult r = zs::PurgeHistory(*db, before, who);
    std::cout << "已删除 " << r.Removed << " 条早于 " << zs::FormatTime(before)
              << " 的历史记录。\n";
    return 0;
}

}  // namespace

bool IsHistoryCommand(int argc, char** argv) {
    return argc > 1 && std::string(argv[1]) == "history";
}

int RunHistoryCommand(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    // The two fixed words are tested first; whatever remains is taken for a class name and looked
    // up by Export.
    if (o.pos[0] == "verify") return Verify(o);
    if (o.pos[0] == "purge") return Purge(o);
    return Export(o);
}

}  // namespace zo::admin
