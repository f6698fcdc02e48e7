// The stored entities: packet columns in the order the windows declare them, plus the id and
// ROW_VERSION columns a save needs back. Lookup columns that the windows compute themselves
// (descriptions of codes) are not delivered; joined names the windows cannot compute are.
#include "host/contracts/fields.h"
#include "host/contracts/messages.h"
#include "server/engine.h"
#include "server/entity.h"

namespace zo::server {

namespace {

using namespace zo::Fields;

// A column as its field table declares it; extra adds the server's own roles (id, parent,
// derived) and expr the SQL that reads a joined column.
ColumnDef Of(const Fields::Table& table, std::string_view name, unsigned extra = 0,
             std::string expr = {}, int storeScale = 0) {
    const Fields::Field& f = table[name];
    ColumnDef c;
    c.Name = std::string(f.Name);
    switch (f.Type) {
    case Fields::Kind::String: c.Type = FieldType::String; break;
    case Fields::Kind::FixedString: c.Type = FieldType::FixedString; break;
    case Fields::Kind::Integer: c.Type = FieldType::Integer; break;
    case Fields::Kind::Decimal: c.Type = FieldType::Decimal; break;
    }
    if (c.Type == FieldType::Decimal) {
        c.Precision = f.Size;
        c.Scale = f.Decimals;
    } else if (c.Type != FieldType::Integer) {
        c.Size = f.Size;
    }
    c.Label = std::string(f.Label);
    c.Flags = (f.Is(Fields::Lookup) ? 0u : unsigned(colStored)) | extra;
    if (f.Is(Fields::Required)) c.Flags |= colRequired;
    c.StoreScale = storeScale;
    c.Expr = expr.empty() ? "t." + c.Name : std::move(expr);
    return c;
}

// What the server adds to a field of the table: its role, the SQL of a joined column, the
// stored scale of a decimal.
struct Role {
    std::string_view Name;
    unsigned Extra = 0;
    std::string Expr = {};
    int StoreScale = 0;
};

// The packet columns of an entity: every field of its table in the table's order (a lookup
// field only when a role names it, with the SQL that joins it), then ROW_VERSION. A field added
// to the table is delivered and saved from then on.
std::vector<ColumnDef> ColumnsOf(const Fields::Table& table, std::initializer_list<Role> roles);
ColumnDef Version() {
    ColumnDef c;
    c.Name = "ROW_VERSION";
    c.Type = FieldType::Integer;
    c.Label = "版本";
    c.Flags = colStored | colVersion;
    c.Expr = "t.ROW_VERSION";
    return c;
}

std::vector<ColumnDef> ColumnsOf(const Fields::Table& table, std::initializer_list<Role> roles) {
    for (const Role& r : roles) (void)table[r.Name];  // a role for a field it lacks: a typo
    std::vector<ColumnDef> out;
    for (const Fields::Field& f : table.Fields) {
        const Role* role = nullptr;
        for (const Role& r : roles)
            if (r.Name == f.Name) role = &r;
        if (!role && f.Is(Fields::Lookup)) continue;
        out.push_back(role ? Of(table, f.Name, role->Extra, role->Expr, role->StoreScale)
                           : Of(table, f.Name));
    }
    out.push_back(Version());
    return out;
}

// Gives the first column of the first row that sql finds for key, which is bound to its single
// placeholder. Without a matching row the key itself is the answer, so a code X9 shows as X9, and
// a null key gives an empty text. A message can thus be worded even when the named row does not
// exist.
std::string Lookup(Database& db, const std::string& sql, const Value& key) {
    Stmt st = db.Prepare(sql);
    st.BindValue(1, key);
    if (st.Step()) return st.Text(0);
    return key.IsNull() ? std::string() : key.AsString();
}

// A number unique in its table, refused with the field's label as messages spell it.
UniqueRule One(const Fields::Table& table, std::string_view name) {
    const Fields::Field& f = table[name];
    std::string label(f.MessageLabel());
    return {{std::string(f.Name)}, [label](Database&, const std::vector<Value>& v) {
                return label + "“" + v[0].AsString() + "”已存在。";
            }};
}

// sql must take the id of the row to delete as ?1 and select one text naming the user of that row;
// finding a row refuses the delete. One user is enough for the message, hence the LIMIT 1 in the
// queries passed here.
ReferenceRule UsedBy(std::string sql, std::string what) {
    return {std::move(sql), [what](const std::string& rec, const std::string& user) {
                return rec + "已被" + what + "“" + user + "”使用，不能删除。";
            }};
}

}  // namespace

const EntityDef& ColorEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_COLOR";
        d.From = "PROD_COLOR t";
        d.DefaultOrder = "t.COLOR_NUM, t.COLOR_ID";
        d.Columns = ColumnsOf(ProdColor, {{"COLOR_ID", colId}});
        d.RecordName = "颜色";
        d.LabelColumn = "COLOR_NUM";
        d.Uniques = {One(ProdColor, "COLOR_NUM")};
        // The windows read the color as a 32-bit signed integer and clamp it there before posting.
        d.RowRules = {[](const std::function<Value(const std::string&)>& get) {
            Value rgb = get("RGB_VAL");
            if (!rgb.IsNull() && rgb.AsInteger() > 2147483647)
                throw UserError("颜色值“" + rgb.AsString() + "”超出范围，最大为 2147483647。");
        }};
        return d;
    }();
    return e;
}

const EntityDef& SortEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_SORT";
        d.From = "PROD_SORT t";
        d.DefaultOrder = "t.PROD_SORT_NUM, t.PROD_SORT_ID";
        d.Columns = ColumnsOf(ProdSort, {{"PROD_SORT_ID", colId}});
        d.RecordName = "商品类别";
        d.LabelColumn = "PROD_SORT_NUM";
        d.Uniques = {One(ProdSort, "PROD_SORT_NUM")};
        return d;
    }();
    return e;
}

const EntityDef& UomCtEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "UOM_CT";
        d.From = "UOM_CT t";
        d.DefaultOrder = "t.FROM_UOM, t.TO_UOM";
        d.Columns = ColumnsOf(UomCt, {{"UOM_CT_ID", colId}, {"CV_RATE", 0, {}, 6}});
        d.RecordName = "单位换算";
        d.LabelColumn = "FROM_UOM";
        d.Uniques = {
            {{"FROM_UOM", "TO_UOM"}, [](Database& db, const std::vector<Value>& v) {
                 const char* sql =
                     "SELECT DESCRIPTION FROM SYS_CODE WHERE CODE_CLASS = 'Class_UOM' AND CODE = ?";
                 return "从“" + Lookup(db, sql, v[0]) + "”到“" + Lookup(db, sql, v[1]) +
                        "”的单位换算已存在。";
             }}};
        // The conversion window refuses these rows; the server does too, whatever the client
        // sent: a unit converted to itself or by a ratio of zero or less is no conversion.
        d.RowRules = {[](const std::function<Value(const std::string&)>& get) {
            Value from = get("FROM_UOM"), to = get("TO_UOM");
            if (!from.IsNull() && !to.IsNull() && from.AsString() == to.AsString())
                throw UserError(Messages::SameFromAndToUom);
            Value rate = get("CV_RATE");
            if (rate.IsNull() || rate.AsInteger() <= 0)
                throw UserError(Messages::CvRateNotPositive);
        }};
        return d;
    }();
    return e;
}

const EntityDef& SpecTypeEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_SPEC_TYPE";
        d.From = "PROD_SPEC_TYPE t";
        d.DefaultOrder = "t.SPEC_TYPE_NUM, t.SPEC_TYPE_ID";
        d.Columns = ColumnsOf(ProdSpecType, {{"SPEC_TYPE_ID", colId}});
        d.RecordName = "规格类别";
        d.LabelColumn = "SPEC_TYPE_NUM";
        d.Uniques = {One(ProdSpecType, "SPEC_TYPE_NUM")};
        d.References = {UsedBy("SELECT SPEC_SCP_NAME FROM SPEC_SCP WHERE SPEC_TYPE_ID = ?1 LIMIT 1",
                               "规格范围")};
        return d;
    }();
    return e;
}

namespace {
// Three uses block the delete of a spec: assortment lines, scope lines and the default of a scope.
// The default needs its own query because it sits on the SPEC_SCP row, not in the lines. The line
// queries join their master so that the message can name it.
std::vector<ReferenceRule> SpecReferences() {
    return {
        UsedBy("SELECT s.SAT_NAME FROM SAT_DTL d JOIN SAT s ON s.SAT_ID = d.SAT_ID WHERE d.SPEC_ID "
               "= ?1 LIMIT 1",
               "配码表"),
        UsedBy("SELECT c.SPEC_SCP_NAME FROM SPEC_SCP_DTL d JOIN SPEC_SCP c ON c.SPEC_SCP_ID = "
               "d.SPEC_SCP_ID "
               "WHERE d.SPEC_ID = ?1 LIMIT 1",
               "规格范围"),
        UsedBy("SELECT SPEC_SCP_NAME FROM SPEC_SCP WHERE DFLT_SPEC_ID = ?1 LIMIT 1", "规格范围")};
}

// Serves the duplicate messages of the two detail entities whose rows hold just a spec id.
std::string SpecNum(Database& db, const Value& id) {
    return Lookup(db, "SELECT SPEC_NUM FROM PROD_SPEC WHERE SPEC_ID = ?", id);
}
}  // namespace

const EntityDef& SpecEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_SPEC";
        d.From = "PROD_SPEC t";
        d.DefaultOrder = "t.SPEC_ID";
        d.Columns = ColumnsOf(ProdSpec, {{"SPEC_ID", colId}, {"SPEC_TYPE_ID", colParent}});
        d.RecordName = "规格";
        d.LabelColumn = "SPEC_NUM";
        d.Uniques = {
            {{"SPEC_TYPE_ID", "SPEC_NUM"}, [](Database& db, const std::vector<Value>& v) {
                 return "规格编号“" + v[1].AsString() + "”在规格类别“" +
                        Lookup(db,
                               "SELECT SPEC_TYPE_NUM FROM PROD_SPEC_TYPE WHERE SPEC_TYPE_ID = ?",
                               v[0]) +
                        "”中已存在。";
             }}};
        d.References = SpecReferences();
        return d;
    }();
    return e;
}

const EntityDef& SpecListEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_SPEC";
        d.From = "PROD_SPEC t JOIN PROD_SPEC_TYPE st ON st.SPEC_TYPE_ID = t.SPEC_TYPE_ID";
        d.DefaultOrder = "st.SPEC_TYPE_NUM, t.SPEC_ID";
        d.Columns = ColumnsOf(ProdSpec, {{"SPEC_ID", colId},
                                         {"SPEC_TYPE_NUM", 0, "st.SPEC_TYPE_NUM"},
                                         {"SPEC_TYPE_NAME", 0, "st.SPEC_TYPE_NAME"}});
        d.RecordName = "规格";
        d.LabelColumn = "SPEC_NUM";
        return d;
    }();
    return e;
}

const EntityDef& MttTypeEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_MTT";
        d.From = "PROD_MTT t";
        d.DefaultOrder = "t.MTT_TYPE_NUM, t.MTT_TYPE_ID";
        d.Columns = ColumnsOf(ProdMtt, {{"MTT_TYPE_ID", colId}});
        d.RecordName = "物料工艺类别";
        d.LabelColumn = "MTT_TYPE_NUM";
        d.Uniques = {One(ProdMtt, "MTT_TYPE_NUM")};
        return d;
    }();
    return e;
}

const EntityDef& MttItemEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_MTT_DTL";
        d.From = "PROD_MTT_DTL t";
        d.DefaultOrder = "t.MTT_NUM, t.MTT_ID";
        d.Columns = ColumnsOf(ProdMttDtl, {{"MTT_ID", colId}, {"MTT_TYPE_ID", colParent}});
        d.RecordName = "物料工艺";
        d.LabelColumn = "MTT_NUM";
        d.Uniques = {{{"MTT_TYPE_ID", "MTT_NUM"}, [](Database& db, const std::vector<Value>& v) {
                          return "物料工艺编号“" + v[1].AsString() + "”在类别“" +
                                 Lookup(db,
                                        "SELECT MTT_TYPE_NUM FROM PROD_MTT WHERE MTT_TYPE_ID = ?",
                                        v[0]) +
                                 "”中已存在。";
                      }}};
        return d;
    }();
    return e;
}

const EntityDef& SatEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "SAT";
        d.From = "SAT t";
        d.DefaultOrder = "t.SAT_NUM, t.SAT_ID";
        d.Columns = ColumnsOf(Sat, {{"SAT_ID", colId}, {"TTL_QTY", colDerived}});
        d.RecordName = "配码表";
        d.LabelColumn = "SAT_NAME";
        d.NumberColumn = "SAT_NUM";
        // A table keeps its total quantity: the sum of its lines across every spec type.
        d.SavedRules = {[](Database& db, const std::set<std::int64_t>& ids) {
            Stmt up = db.Prepare(
                "UPDATE SAT SET TTL_QTY = (SELECT COALESCE(SUM(QTY), 0) FROM SAT_DTL WHERE "
                "SAT_ID = ?1) WHERE SAT_ID = ?1");
            for (std::int64_t id : ids) {
                up.Reset();
                up.Bind(1, id);
                up.Step();
            }
        }};
        d.References = {{"SELECT SAT_NAME FROM SAT WHERE SAT_ID = ?1 AND ?1 = 0",
                         [](const std::string&, const std::string& name) {
                             return "配码表“" + name + "”是系统保留的，不能删除。";
                         }},
                        {"SELECT UNIT_NAME FROM SYS_UNIT WHERE SAT_ID = ?1 LIMIT 1",
                         [](const std::string& rec, const std::string& user) {
                             return rec + "已分配给组织“" + user + "”，不能删除。";
                         }}};
        return d;
    }();
    return e;
}

const EntityDef& SatDetailEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "SAT_DTL";
        d.From = "SAT_DTL t";
        d.DefaultOrder = "t.SPEC_TYPE_ID, t.SPEC_ID";
        d.Columns = ColumnsOf(SatDtl, {{"SAT_DTL_ID", colId}, {"SAT_ID", colParent}});
        d.RecordName = "配码明细";
        d.Uniques = {{{"SAT_ID", "SPEC_ID"}, [](Database& db, const std::vector<Value>& v) {
                          return "规格“" + SpecNum(db, v[1]) + "”在配码表中重复。";
                      }}};
        // Table 0 is the reserved one the lookups hand out for custom assortments: it keeps no
        // lines of its own (deleting lines it may still hold is allowed).
        d.RowRules = {[](const std::function<Value(const std::string&)>& get) {
            Value sat = get("SAT_ID");
            if (!sat.IsNull() && sat.AsInteger() == 0)
                throw UserError("配码表“自定义配码”（ID 0）是系统保留的，不能添加或修改明细。");
        }};
        return d;
    }();
    return e;
}

namespace {

// A scope draws its specs from its own spec type, and its default spec is one of them: the
// detail window checks the default before sending, the server holds to both once the lines of
// the save are in. A scope whose type changed while it kept lines of the old type is refused,
// naming the first such spec, so the person can mend the lines in the window that still holds
// them.
void CheckScopeSpecs(Database& db, const std::set<std::int64_t>& ids) {
    Stmt other = db.Prepare(
        "SELECT s.SPEC_SCP_NAME, COALESCE(sst.SPEC_TYPE_NAME, ''), p.SPEC_NUM, "
        "COALESCE(pst.SPEC_TYPE_NAME, ''), "
        "CASE WHEN p.SPEC_ID = s.DFLT_SPEC_ID THEN 1 ELSE 0 END "
        "FROM SPEC_SCP s JOIN PROD_SPEC p ON p.SPEC_ID IN "
        "(SELECT d.SPEC_ID FROM SPEC_SCP_DTL d WHERE d.SPEC_SCP_ID = s.SPEC_SCP_ID UNION "
        "SELECT s.DFLT_SPEC_ID) "
        "LEFT JOIN PROD_SPEC_TYPE sst ON sst.SPEC_TYPE_ID = s.SPEC_TYPE_ID "
        "LEFT JOIN PROD_SPEC_TYPE pst ON pst.SPEC_TYPE_ID = p.SPEC_TYPE_ID "
        "WHERE s.SPEC_SCP_ID = ? AND p.SPEC_TYPE_ID IS DISTINCT FROM s.SPEC_TYPE_ID "
        "ORDER BY 5 DESC, p.SPEC_NUM LIMIT 1");
    for (std::int64_t id : ids) {
        other.Reset();
        other.Bind(1, id);
        if (!other.Step()) continue;
        const bool dflt = other.Int(4) != 0;
        throw UserError("规格范围“" + other.Text(0) + "”的" + (dflt ? "缺省规格“" : "规格“") +
                        other.Text(2) + "”属于规格类别“" + other.Text(3) +
                        "”，不属于本范围的规格类别“" + other.Text(1) + "”。" +
                        (dflt ? "请重新选择缺省规格，并删除其他类别的明细，或改回规格类别。"
                              : "请删除该明细（窗口中规格编号为空的行），或改回规格类别。"));
    }
    Stmt st = db.Prepare(
        "SELECT SPEC_SCP_NAME FROM SPEC_SCP s WHERE SPEC_SCP_ID = ? AND DFLT_SPEC_ID IS NOT "
        "NULL AND NOT EXISTS "
        "(SELECT 1 FROM SPEC_SCP_DTL d WHERE d.SPEC_SCP_ID = s.SPEC_SCP_ID AND d.SPEC_ID = "
        "s.DFLT_SPEC_ID)");
    for (std::int64_t id : ids) {
        st.Reset();
        st.Bind(1, id);
        if (st.Step()) throw UserError("规格范围“" + st.Text(0) + "”的缺省规格在明细中不存在。");
    }
}

}  // namespace

const EntityDef& SpecScopeEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "SPEC_SCP";
        d.From = "SPEC_SCP t";
        d.DefaultOrder = "t.SPEC_SCP_NAME, t.SPEC_SCP_ID";
        // GHOST_SPEC_ID is the default spec once more: the detail window edits the default
        // through it, so it must arrive holding DFLT_SPEC_ID. It is never written: a saved
        // GHOST_SPEC_ID means nothing, DFLT_SPEC_ID (which the window copies it into) is stored.
        d.Columns =
            ColumnsOf(SpecScp, {{"SPEC_SCP_ID", colId}, {"GHOST_SPEC_ID", 0, "t.DFLT_SPEC_ID"}});
        d.RecordName = "规格范围";
        d.LabelColumn = "SPEC_SCP_NAME";
        d.SavedRules = {CheckScopeSpecs};
        return d;
    }();
    return e;
}

const EntityDef& SpecScopeDetailEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "SPEC_SCP_DTL";
        d.From = "SPEC_SCP_DTL t";
        d.DefaultOrder = "t.SPEC_ID";
        d.Columns = ColumnsOf(SpecScpDtl, {{"SPEC_SCP_DTL_ID", colId}, {"SPEC_SCP_ID", colParent}});
        d.RecordName = "规格范围明细";
        d.Uniques = {{{"SPEC_SCP_ID", "SPEC_ID"}, [](Database& db, const std::vector<Value>& v) {
                          return "规格“" + SpecNum(db, v[1]) + "”在规格范围中重复。";
                      }}};
        return d;
    }();
    return e;
}

namespace {
// Brands are stored as codes; this gives the description for the duplicate messages of units and
// persons, or the code itself when the class does not list it.
std::string BrandDesc(Database& db, const Value& code) {
    return Lookup(
        db, "SELECT DESCRIPTION FROM SYS_CODE WHERE CODE_CLASS = 'Class_Brand' AND CODE = ?", code);
}
}  // namespace

const EntityDef& UbCtrlEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "UB_CTRL";
        d.From = "UB_CTRL t JOIN SYS_UNIT u ON u.UNIT_ID = t.UNIT_ID";
        d.DefaultOrder = "u.UNIT_NUM, t.BRAND";
        d.Columns = ColumnsOf(UbCtrl, {{"UB_CTRL_ID", colId},
                                       {"UNIT_NUM", 0, "u.UNIT_NUM"},
                                       {"UNIT_NAME", 0, "u.UNIT_NAME"}});
        d.RecordName = "组织品牌";
        d.LabelColumn = "UNIT_NUM";
        d.Uniques = {{{"UNIT_ID", "BRAND"}, [](Database& db, const std::vector<Value>& v) {
                          return "组织“" +
                                 Lookup(db, "SELECT UNIT_NUM FROM SYS_UNIT WHERE UNIT_ID = ?",
                                        v[0]) +
                                 "”已有品牌“" + BrandDesc(db, v[1]) + "”。";
                      }}};
        return d;
    }();
    return e;
}

const EntityDef& PbCtrlEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PB_CTRL";
        d.From = "PB_CTRL t JOIN SYS_PRSNL p ON p.PRSNL_ID = t.PRSNL_ID";
        d.DefaultOrder = "p.PRSNL_NUM, t.BRAND";
        d.Columns = ColumnsOf(PbCtrl, {{"PB_CTRL_ID", colId},
                                       {"PRSNL_NUM", 0, "p.PRSNL_NUM"},
                                       {"PRSNL_NAME", 0, "p.FULL_NAME"}});
        d.RecordName = "人员品牌";
        d.LabelColumn = "PRSNL_NUM";
        d.Uniques = {{{"PRSNL_ID", "BRAND"}, [](Database& db, const std::vector<Value>& v) {
                          return "人员“" +
                                 Lookup(db, "SELECT PRSNL_NUM FROM SYS_PRSNL WHERE PRSNL_ID = ?",
                                        v[0]) +
                                 "”已有品牌“" + BrandDesc(db, v[1]) + "”。";
                      }}};
        return d;
    }();
    return e;
}

}  // namespace zo::server
