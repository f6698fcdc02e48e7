// Moving a database onto another store: every row of every table, ids and row versions kept.
#include "server/admin.h"
#include "server/engine.h"

#include <charconv>
#include <memory>
#include <set>

namespace zo::server {

namespace {

// In the order the foreign keys need: a table comes after every table it refers to.
const char* const kTables[] = {
    "SYS_CODE_CLASS", "SYS_CODE",     "SYS_PARAM",        "PROD_COLOR", "PROD_SORT",
    "PROD_MTT",       "PROD_MTT_DTL", "PROD_SPEC_TYPE",   "PROD_SPEC",  "SPEC_SCP",
    "SPEC_SCP_DTL",   "SAT",          "SAT_DTL",          "UOM_CT",     "SYS_UNIT_TYPE",
    "SYS_UNIT",       "SYS_PRSNL",    "UB_CTRL",          "PB_CTRL",    "SYS_USER",
    "SYS_USER_PRIV",  "SYS_SESSION",  "SYS_USER_SETTING",
    "SYS_LOGIN_FAILURE", "SYS_SAVE_OUTCOME",
    "SYS_HISTORY", "SYS_HISTORY_HEAD", "SYS_HISTORY_PURGE",
};

// Rows of one table written by one statement of a copy: large enough that the round trips do
// not count, small enough that a statement stays a few megabytes.
constexpr size_t kCopyBatchRows = 2000;

// A stored value of an integer column, read as text from the source.
Value Whole(const char* table, const std::string& column, const std::string& text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UserError(std::string("表 ") + table + " 的列 " + column + " 中有不是整数的值“" +
                        text + "”，未复制任何数据。");
    return Value(v);
}

// COUNT(*) gives one row even for an empty table, so the answer of Step needs no test. The name is
// joined into the SQL text and must come from kTables.
std::int64_t CountRows(Database& db, const std::string& table) {
    Stmt st = db.Prepare("SELECT COUNT(*) FROM " + table);
    st.Step();
    return st.Int(0);
}

}  // namespace

std::int64_t CopyDatabase(Database& from, Database& to) {
    for (const char* t : kTables)
        if (CountRows(to, t) != 0)
            throw UserError(std::string("目标数据库不是空的（表 ") + t +
                            " 中已有数据），未复制任何数据。");
    std::int64_t copied = 0;
    InWriteTxn(to, [&] {
        copied = 0;
        for (const char* t : kTables) {
            const std::vector<std::string> cols = from.Columns(t);
            std::string list, qs;
            for (const auto& c : cols) {
                list += (list.empty() ? "" : ", ") + c;
                qs += qs.empty() ? "?" : ", ?";
            }
            // Organizations refer to their parent: parents are written first.
            const bool units = std::string(t) == "SYS_UNIT";
            Stmt src =
                from.Prepare("SELECT " + list + " FROM " + t + (units ? " ORDER BY UNIT_ID" : ""));
            std::vector<std::vector<std::optional<std::string>>> rows;
            while (src.Step()) {
                std::vector<std::optional<std::string>> row(cols.size());
                for (size_t i = 0; i < cols.size(); ++i)
                    if (!src.IsNull(int(i))) row[i] = src.Text(int(i));
                rows.push_back(std::move(row));
            }
            if (units) {
                size_t id = 0, parent = 0;
                for (size_t i = 0; i < cols.size(); ++i) {
                    if (cols[i] == "UNIT_ID") id = i;
                    if (cols[i] == "PARENT_UNIT_ID") parent = i;
                }
                std::vector<std::vector<std::optional<std::string>>> ordered;
                std::set<std::string> done;
                while (!rows.empty()) {
                    size_t before = rows.size();
                    for (auto it = rows.begin(); it != rows.end();) {
                        if (!(*it)[parent] || done.count(*(*it)[parent])) {
                            done.insert(*(*it)[id]);
                            ordered.push_back(std::move(*it));
                            it = rows.erase(it);
                        } else {
                            ++it;
                        }
                    }
                    if (rows.size() == before) {
                        // A parent that is not there: written as it is, the foreign key decides.
                        for (auto& r : rows) ordered.push_back(std::move(r));
                        rows.clear();
                    }
                }
                rows = std::move(ordered);
            }
            // In batches where the target writes many rows at once (PostgreSQL: one statement
            // per batch instead of one round trip per row), else one prepared insert per row.
            const std::vector<ColumnKind> kinds = to.ColumnKinds(t);
            std::unique_ptr<BulkInsert> bulk;
            // The ids a flush answers go unused: every row brings its own.
            if (kinds.size() == cols.size() && !cols.empty())
                bulk = to.PrepareBulkInsert(t, cols, kinds, cols[0]);
            if (bulk) {
                std::vector<Value> values(cols.size());
                for (const auto& row : rows) {
                    for (size_t i = 0; i < row.size(); ++i)
                        values[i] = !row[i]                         ? Value()
                                    : kinds[i] == ColumnKind::Text ? Value(*row[i])
                                                                    : Whole(t, cols[i], *row[i]);
                    bulk->Add(values.data());
                    if (bulk->Size() == kCopyBatchRows) bulk->Flush();
                    ++copied;
                }
                if (bulk->Size()) bulk->Flush();
                continue;
            }
            Stmt ins =
                to.Prepare("INSERT INTO " + std::string(t) + "(" + list + ") VALUES(" + qs + ")");
            for (const auto& row : rows) {
                ins.Reset();
                for (size_t i = 0; i < row.size(); ++i) {
                    if (row[i]) ins.Bind(int(i + 1), *row[i]);
                    else ins.BindNull(int(i + 1));
                }
                ins.Step();
                ++copied;
            }
        }
        to.SyncIds();
    });
    return copied;
}

}  // namespace zo::server
