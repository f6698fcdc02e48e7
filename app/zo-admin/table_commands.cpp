// The company tables as columns of labels, lookups and SQL: a row of the sheet is a row of the
// table, named by its number (or its code class and code).
#include "app/zo-admin/table_commands.h"

#include "host/contracts/constants.h"
#include "host/contracts/fields.h"
#include "host/data/packet.h"
#include "host/export/export_table.h"
#include "server/bean_server.h"
#include "server/engine.h"
#include "server/storage.h"

#include <iostream>
#include <map>

namespace zo::admin {

namespace {

// Moves whole tables between a database and a spreadsheet or CSV file, driven by the static
// descriptions that Tables builds. LoadTable reads a table and its lookups into a Loaded;
// ExportTable writes that out through TableSource, while ImportTable hands it to ImportRows
// together with a callback to SaveTable. SaveTable takes only the dataset's pending changes and
// writes them as inserts and updates. Columns are matched to the SELECT by position and to the
// dataset's changes by name, so a description must keep both in step.
struct TableColumn {
    const char* Field;  // the table's column (or, for a reference, the number that names it)
    const char* Label;
    int Size;  // characters; 0: an integer
    bool Required, Upper;
    // nullptr means the cell is not looked up; an empty text makes LoadTable use the fixed list
    // from PersonnelTypes instead of a query.
    const char* LookupSql = nullptr;  // SELECT key, code, description: what the cell may name
    const char* LookupWhat = nullptr;
    // A number naming a row of the same or another table, stored as its id.
    const char* RefSql = nullptr;  // SELECT id WHERE number = ?
    // The column that receives the id found by RefSql. When it is nullptr, SaveTable writes to the
    // column named by Field.
    const char* RefColumn = nullptr;
    const char* RefWhat = nullptr;
};

// Describes one table for both directions. Select must return exactly as many columns as Columns
// holds, in the same order, because LoadTable reads them by index. Each name in Key must be the
// Field of one of the Columns and a real column of the table, since SaveTable uses it in both
// roles.
struct TableDef {
    const char* Name;
    const char* Sheet;
    const char* Table;
    const char* CodeClass;  // SYS_CODE rows of one class; nullptr: not SYS_CODE, or all classes
    // The last name is the one SaveTable quotes in messages: for CODE_CLASS;CODE a refused row is
    // named by its CODE.
    const char* Key;        // ";"-separated
    const char* RecordWhat;
    std::string Select;  // the columns in order
    std::vector<TableColumn> Columns;
};

// A column as its field table declares it (the tables' texts are literals, so data() ends in
// a NUL).
TableColumn Of(const Fields::Table& table, std::string_view name) {
    // The lookup and reference members keep their nullptr defaults, so a column made this way is
    // plain text or a number.
    const Fields::Field& f = table[name];
    return {f.Name.data(), f.Label.data(), f.Size, f.Is(Fields::Required), f.Is(Fields::UpperCase)};
}

// The number is selected twice because it serves as both the key and the code of the entry.
const char* kUnitLookup = "SELECT UNIT_NUM, UNIT_NUM, UNIT_NAME FROM SYS_UNIT";

// Built on the first call and kept for the life of the process, so the TableDef references handed
// out by TableOf stay valid.
const std::vector<TableDef>& Tables() {
    static const std::vector<TableDef> tables = [] {
        std::vector<TableDef> t;
        // The LEFT JOIN keeps organizations that have no parent; their last cell is then empty. An
        // inner join would drop them from the export.
        t.push_back(
            {"organizations",
             "组织",
             "SYS_UNIT",
             nullptr,
             "UNIT_NUM",
             "组织",
             "SELECT u.UNIT_NUM, u.UNIT_NAME, u.UNIT_TYPE, p.UNIT_NUM FROM SYS_UNIT u "
             "LEFT JOIN SYS_UNIT p ON p.UNIT_ID = u.PARENT_UNIT_ID ORDER BY u.UNIT_ID",
             {Of(Fields::SysUnit, "UNIT_NUM"),
              Of(Fields::SysUnit, "UNIT_NAME"),
              {"UNIT_TYPE", "组织类型", 20, true, true,
               "SELECT UNIT_TYPE, UNIT_TYPE, DESCRIPTION FROM SYS_UNIT_TYPE", "组织类型"},
              // The parent may come earlier in the same file: it is found when saving.
              {"PARENT_UNIT_NUM", "上级组织", 25, false, true, nullptr, nullptr,
               "SELECT UNIT_ID FROM SYS_UNIT WHERE UNIT_NUM = ?", "PARENT_UNIT_ID", "上级组织"}}});
        // UNIT_NUM has both a lookup and a reference: the lookup lists the organizations a cell
        // may name, and the reference turns the number into the UNIT_ID that is stored.
        t.push_back({"personnel",
                     "人员",
                     "SYS_PRSNL",
                     nullptr,
                     "PRSNL_NUM",
                     "人员",
                     "SELECT p.PRSNL_NUM, p.FULL_NAME, p.PRSNL_TYPE, u.UNIT_NUM FROM SYS_PRSNL p "
                     "LEFT JOIN SYS_UNIT u ON u.UNIT_ID = p.UNIT_ID ORDER BY p.PRSNL_ID",
                     {Of(Fields::SysPrsnl, "PRSNL_NUM"),
                      Of(Fields::SysPrsnl, "FULL_NAME"),
                      {"PRSNL_TYPE", "人员类型", 20, true, true, "", "人员类型"},
                      {"UNIT_NUM", "所属组织", 25, false, true, kUnitLookup, "组织",
                       "SELECT UNIT_ID FROM SYS_UNIT WHERE UNIT_NUM = ?", "UNIT_ID", "组织"}}});
        // Describes the codes of one class. The class is no column of the sheet: the SELECT
        // filters by it and SaveTable adds it to each statement. cls is spliced into the SQL text,
        // so it must be a constant without quotes.
        auto codes = [](const char* name, const char* sheet, const char* cls, const char* code,
                        const char* desc, int size) {
            return TableDef{name,
                            sheet,
                            "SYS_CODE",
                            cls,
                            "CODE",
                            sheet,
                            std::string("SELECT CODE, DESCRIPTION, SORT_NO FROM SYS_CODE WHERE "
                                        "CODE_CLASS = '") +
                                cls + "' ORDER BY SORT_NO, CODE",
                            {{"CODE", code, size, true, true},
                             {"DESCRIPTION", desc, 50, true, false},
                             {"SORT_NO", "排序", 0, false, false}}};
        };
        // The sizes are those of the fields that hold these codes (UB_CTRL.BRAND, UOM_CT.FROM_UOM).
        t.push_back(codes("brands", "品牌", Constants::Class_Brand, "品牌编号", "品牌名称",
                          Fields::UbCtrl["BRAND"].Size));
        t.push_back(codes("units", "计量单位", Constants::Class_UOM, "单位编号", "单位名称",
                          Fields::UomCt["FROM_UOM"].Size));
        // Covers SYS_CODE without a class filter, so the brands and units above appear here too.
        // The class is therefore an ordinary column and part of the key.
        t.push_back(
            {"codes",
             "代码",
             "SYS_CODE",
             nullptr,
             "CODE_CLASS;CODE",
             "代码",
             "SELECT CODE_CLASS, CODE, DESCRIPTION, SORT_NO FROM SYS_CODE "
             "ORDER BY CODE_CLASS, SORT_NO, CODE",
             {{"CODE_CLASS", "代码类别", 30, true, false,
               "SELECT CODE_CLASS, CODE_CLASS, DESCRIPTION FROM SYS_CODE_CLASS", "代码类别"},
              {"CODE", "代码", 20, true, true},
              {"DESCRIPTION", "描述", 50, true, false},
              {"SORT_NO", "排序", 0, false, false}}});
        return t;
    }();
    return tables;
}

// For names already accepted by IsTable; another name is a programming error, hence logic_error
// instead of a message for the user.
const TableDef& TableOf(const std::string& name) {
    for (const TableDef& t : Tables())
        if (name == t.Name) return t;
    throw std::logic_error("no table " + name);
}

// Personnel types have no table of their own.
ImportLookup PersonnelTypes() {
    return {"人员类型",
            {{Value(Constants::PersonnelType_User), Constants::PersonnelType_User, "系统用户"},
             {Value(Constants::PersonnelType_Staff), Constants::PersonnelType_Staff, "其他员工"}}};
}

// Must outlive whatever is made from it: TableSource keeps a reference to it, and ImportTable
// passes pointers to the entries of Lookups.
struct Loaded {
    TZoClientDataSet Data;
    std::vector<ImportLookup> Lookups;  // by column; What empty: none
};

// Works in a fixed order: the fields are declared first, CreateDataSet then fixes the structure,
// and only after that can rows be appended.
void LoadTable(server::Database& db, const TableDef& t, Loaded& out) {
    out.Lookups.resize(t.Columns.size());
    for (size_t c = 0; c < t.Columns.size(); ++c) {
        const TableColumn& col = t.Columns[c];
        if (col.Size == 0) out.Data.AddIntegerField(col.Field);
        else out.Data.AddStringField(col.Field, col.Size);
        // The entry stays default, and its empty What later tells export and import that the
        // column has no lookup.
        if (!col.LookupSql) continue;
        if (!*col.LookupSql) {
            out.Lookups[c] = PersonnelTypes();
            continue;
        }
        out.Lookups[c].What = col.LookupWhat;
        server::Stmt st = db.Prepare(col.LookupSql);
        while (st.Step())
            out.Lookups[c].Entries.push_back({Value(st.Text(0)), st.Text(1), st.Text(2)});
    }
    out.Data.CreateDataSet();
    server::Stmt st = db.Prepare(t.Select);
    while (st.Step()) {
        out.Data.Append();
        for (size_t c = 0; c < t.Columns.size(); ++c) {
            // The field is left unset, so a database NULL is not turned into 0 or an empty text.
            if (st.IsNull(int(c))) continue;
            TZoField& f = out.Data.Field(int(c));
            if (t.Columns[c].Size == 0) f.SetAsInteger(st.Int(int(c)));
            else f.SetAsString(st.Text(int(c)));
        }
        out.Data.Post();
    }
    // Makes the loaded rows the starting state. Otherwise they would all count as pending inserts,
    // and SaveTable would try to insert the whole table again.
    out.Data.MergeChangeLog();
}

// Presents the loaded rows to the XLSX and CSV writers. It copies neither the description nor the
// data, so both must live until the writing is done.
class TableSource : public ExportSource {
public:
    TableSource(const TableDef& t, Loaded& l) : t_(t), l_(l) {
        // The width is the field size plus 2, at most 60: a size of 20 gives 22, a size of 100
        // would give 60, and an integer, whose Size is 0, counts as 8 and gives 10.
        for (const TableColumn& c : t.Columns)
            cols_.push_back(
                {c.Label, double(std::min((c.Size ? c.Size : 8) + 2, 60)), c.Size == 0, 0});
    }
    const std::vector<ExportColumn>& Columns() const override { return cols_; }
    int RowCount() const override { return l_.Data.RecordCount(); }
    void Row(int row, std::vector<ExportCell>& cells) const override {
        cells.resize(cols_.size());
        for (size_t c = 0; c < cols_.size(); ++c) {
            const Value v = l_.Data.ValueAt(row, int(c));
            if (v.IsNull()) cells[c] = {};
            else if (t_.Columns[c].Size == 0) cells[c] = {CellKind::Number, v.AsString()};
            else {
                // A code that the lookup does not know is exported unchanged.
                std::string text = v.AsString();
                // Codes go out as their descriptions, as the windows show them; a number that
                // names an organization stays its number.
                if (!l_.Lookups[c].What.empty() && !t_.Columns[c].RefSql)
                    if (const auto* e = l_.Lookups[c].Find(text)) text = e->Description;
                cells[c] = {CellKind::Text, std::move(text)};
            }
        }
    }

private:
    const TableDef& t_;
    Loaded& l_;
    std::vector<ExportColumn> cols_;
};

// Writes the dataset's pending rows in one transaction; false with the message of the first
// row refused.
bool SaveTable(server::Database& db, const TableDef& t, TZoClientDataSet& ds, std::string& error) {
    const Delta delta = Delta::Parse(ds.GetXMLDelta());
    std::vector<std::string> keys;
    // Cuts one name per round: for CODE_CLASS;CODE the semicolon is at 10, so CODE_CLASS is taken
    // first and CODE remains. When no semicolon is left, substr takes the rest and k becomes
    // empty, which ends the loop.
    for (std::string k = t.Key; !k.empty();) {
        const size_t semi = k.find(';');
        keys.push_back(k.substr(0, semi));
        k = semi == std::string::npos ? "" : k.substr(semi + 1);
    }
    // The table's own column of each field, and the statement of a reference.
    std::vector<std::string> stored;
    // For the parent organization this gives PARENT_UNIT_ID, although the dataset's field is
    // PARENT_UNIT_NUM.
    for (const TableColumn& c : t.Columns) stored.push_back(c.RefColumn ? c.RefColumn : c.Field);
    std::string cols, marks, sets;
    for (size_t c = 0; c < stored.size(); ++c) {
        cols += (c ? ", " : "") + stored[c];
        marks += (c ? ", ?" : "?") + std::to_string(c + 1);
        sets += (c ? ", " : "") + stored[c] + " = ?" + std::to_string(c + 1);
    }
    // Placeholders 1 to n are the columns, n + 1 is the code class, and the keys start at n + 2.
    // For brands n is 3, so the class is ?4 and CODE in the WHERE is ?5. For codes n is 4 and
    // there is no class to bind: ?5 stays unused and the keys are ?6 and ?7.
    const int n = int(stored.size());
    if (t.CodeClass) {
        cols += ", CODE_CLASS";
        marks += ", ?" + std::to_string(n + 1);
    }
    std::string where;
    for (size_t k = 0; k < keys.size(); ++k)
        where += (k ? " AND " : "") + keys[k] + " = ?" + std::to_string(n + 2 + int(k));
    if (t.CodeClass) where += " AND CODE_CLASS = ?" + std::to_string(n + 1);
    try {
        server::InWriteTxn(db, [&] {
            server::Stmt ins = db.Prepare("INSERT INTO " + std::string(t.Table) + "(" + cols +
                                          ") VALUES(" + marks + ")");
            server::Stmt upd =
                db.Prepare("UPDATE " + std::string(t.Table) + " SET " + sets + " WHERE " + where);
            for (const DeltaChange& ch : delta.Changes) {
                // Other kinds of change, such as deletions, are passed over: an import adds and
                // updates rows but removes none.
                if (ch.Kind != UpdateStatus::Inserted && ch.Kind != UpdateStatus::Modified)
                    continue;
                server::Stmt& st = ch.Kind == UpdateStatus::Inserted ? ins : upd;
                // Both statements are prepared once and reused for the rows, so the previous run
                // has to be reset before new values are bound.
                st.Reset();
                const std::string number =
                    ch.Current[size_t(delta.FieldIndex(keys.back()))].AsString();
                for (int c = 0; c < n; ++c) {
                    const TableColumn& col = t.Columns[size_t(c)];
                    const Value& v = ch.Current[size_t(delta.FieldIndex(col.Field))];
                    // An empty text is stored as NULL, not as an empty string. This comes before
                    // the reference branch, so an organization with a blank parent gets no parent
                    // instead of an error.
                    if (v.IsNull() || (col.Size && v.AsString().empty())) {
                        // An order left empty is 0, as the table's default.
                        if (col.Size == 0) st.Bind(c + 1, std::int64_t(0));
                        else st.BindNull(c + 1);
                    } else if (col.RefSql) {
                        // Looked up inside the transaction, so it sees rows inserted earlier in
                        // the same run: a new parent must stand above its children. A number that
                        // is not found throws, which ends the run at this row.
                        server::Stmt ref = db.Prepare(col.RefSql);
                        ref.Bind(1, v.AsString());
                        if (!ref.Step())
                            throw server::UserError(std::string(t.RecordWhat) + "“" + number +
                                                    "”的" + col.RefWhat + "“" + v.AsString() +
                                                    "”不存在。");
                        st.Bind(c + 1, ref.Int(0));
                    } else if (col.Size == 0) {
                        st.Bind(c + 1, v.AsInteger());
                    } else {
                        st.Bind(c + 1, v.AsString());
                    }
                }
                if (t.CodeClass) st.Bind(n + 1, std::string(t.CodeClass));
                // The row is found by its key as it was loaded, while the SET part carries the
                // current values, so an update still finds its row if the key itself was changed.
                if (ch.Kind == UpdateStatus::Modified)
                    for (size_t k = 0; k < keys.size(); ++k)
                        st.Bind(n + 2 + int(k),
                                ch.Original[size_t(delta.FieldIndex(keys[k]))].AsString());
                st.Step();
            }
        });
    } catch (const std::exception& e) {
        // The pending changes stay in the dataset, since MergeChangeLog is reached only when the
        // transaction went through.
        error = server::FailureMessage(e);
        return false;
    }
    ds.MergeChangeLog();
    return true;
}

}  // namespace

// Exact, case-sensitive comparison. Lets a caller test a name without the exception TableOf would
// throw.
bool IsTable(const std::string& name) {
    for (const TableDef& t : Tables())
        if (name == t.Name) return true;
    return false;
}

int ExportTable(const std::string& dbPath, const std::string& table, const std::string& path,
                bool xlsx) {
    // Resolved before the database is opened, so an unknown name throws without touching it.
    const TableDef& t = TableOf(table);
    auto db = server::OpenDatabase(dbPath, false);
    Loaded l;
    LoadTable(*db, t, l);
    TableSource source(t, l);
    if (xlsx) WriteXlsx(path, source, {}, t.Sheet);
    else WriteCsv(path, source);
    // The count goes to stderr, apart from the data, which is written to path.
    std::cerr << "已导出 " << source.RowCount() << " 行\n";
    return 0;
}

ImportReport ImportTable(const std::string& dbPath, const std::string& table,
                         const std::string& path, bool xlsx, const ImportOptions& options) {
    const TableDef& t = TableOf(table);
    // The sheet is read in full before the database is opened, so an exception from reading it
    // leaves the database alone.
    const SheetRows sheet = xlsx ? ReadXlsx(path) : ReadCsv(path);
    auto db = server::OpenDatabase(dbPath, false);
    Loaded l;
    // Loads the current rows first, so the dataset given to ImportRows already holds what the
    // table contains.
    LoadTable(*db, t, l);
    ImportTarget target;
    target.Data = &l.Data;
    target.NumberField = t.Key;
    // The entries point into l.Lookups, which LoadTable has sized once; resizing it after this
    // would leave them dangling.
    for (size_t c = 0; c < t.Columns.size(); ++c) {
        const TableColumn& col = t.Columns[c];
        target.Fields.push_back({col.Field, col.Label, col.Required, col.Upper,
                                 l.Lookups[c].What.empty() ? nullptr : &l.Lookups[c]});
    }
    // Captures db and t by reference, which holds because ImportRows is called before this
    // function returns.
    target.Save = [&](TZoClientDataSet& ds, std::string& error) {
        return SaveTable(*db, t, ds, error);
    };
    return ImportRows(sheet, target, options);
}

}  // namespace zo::admin
