// The stored entities: packet columns in the order the windows declare them, plus the id and
// ROW_VERSION columns a save needs back. Lookup columns that the windows compute themselves
// (descriptions of codes) are not delivered; joined names the windows cannot compute are.
#include "host/contracts/messages.h"
#include "server/engine.h"
#include "server/entity.h"

namespace zo::server {

namespace {

// Builds the constant descriptions by which the generic list and save code handles the stored
// records: SQL source and sort order, columns, duplicate rules, delete blockers and row checks.
// Small builders make the columns and rules, and each entity function assembles them once in a
// local static that later calls return by reference. Columns serve reading through their SQL
// expression and writing through their flags. The rule callbacks run later, when a row is checked
// or a refusal is worded, and some query the database to turn ids and codes into text a user
// recognises.
ColumnDef Col(std::string name, FieldType type, int size, int precision, int scale,
              std::string label, unsigned flags = colStored, int storeScale = 0,
              std::string expr = {}) {
    ColumnDef c;
    // Copied, not moved, because the fallback expression below still reads name.
    c.Name = name;
    c.Type = type;
    c.Size = size;
    c.Precision = precision;
    c.Scale = scale;
    c.Label = std::move(label);
    c.Flags = flags;
    c.StoreScale = storeScale;
    // An empty expr means a plain column of the main table, so RGB_VAL is read as t.RGB_VAL. This
    // relies on From giving that table the alias t; a joined or renamed column must pass its own
    // expression.
    c.Expr = expr.empty() ? "t." + name : std::move(expr);
    return c;
}

// Packets carry this id as a Decimal of scale 0, where IntId uses Integer. Swapping one for the
// other changes the field type in the packet, since Field() passes the type on.
ColumnDef Id(std::string name, int precision, std::string label) {
    return Col(std::move(name), FieldType::Decimal, 0, precision, 0, std::move(label),
               colStored | colId);
}
ColumnDef IntId(std::string name, std::string label) {
    return Col(std::move(name), FieldType::Integer, 0, 0, 0, std::move(label), colStored | colId);
}
// A stored whole number: ids of other rows, but also quantities and the color value. extra is
// added to colStored, so passing colParent gives 1 | 8 = 9.
ColumnDef Ref(std::string name, int precision, std::string label, unsigned extra = 0) {
    return Col(std::move(name), FieldType::Decimal, 0, precision, 0, std::move(label),
               colStored | extra);
}
// Unlike extra in Ref, flags replaces the default. A required column must therefore pass colStored
// | colRequired (1 | 32 = 33), and a joined column passes 0 so that a save does not write it.
ColumnDef Str(std::string name, int size, std::string label, unsigned flags = colStored,
              std::string expr = {}) {
    return Col(std::move(name), FieldType::String, size, 0, 0, std::move(label), flags, 0,
               std::move(expr));
}
// The row-version check of updates and deletes depends on this column, and the result delta hands
// its new value back, so every entity here lists it.
ColumnDef Version() {
    return Col("ROW_VERSION", FieldType::Integer, 0, 0, 0, "版本", colStored | colVersion);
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

// Duplicate rule over a single column. The label is captured by value because the message is built
// long after this call has returned. COLOR_NUM = R01 gives 颜色编号“R01”已存在。
UniqueRule One(std::string column, std::string label) {
    return {{column}, [label](Database&, const std::vector<Value>& v) {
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

// The lambda fills the static on the first call, and C++ makes concurrent first calls wait for
// that one initialisation. Callers get a reference to the same object each time. The other entity
// functions follow this pattern.
const EntityDef& ColorEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_COLOR";
        d.From = "PROD_COLOR t";
        d.DefaultOrder = "t.COLOR_NUM, t.COLOR_ID";
        d.Columns = {Id("COLOR_ID", 6, "颜色ID"),
                     Str("COLOR_NUM", 6, "颜色编号", colStored | colRequired),
                     Str("COLOR_NAME", 20, "颜色名称", colStored | colRequired),
                     Ref("RGB_VAL", 10, "颜色值"), Version()};
        d.RecordName = "颜色";
        d.LabelColumn = "COLOR_NUM";
        d.Uniques = {One("COLOR_NUM", "颜色编号")};
        // The windows read the color as a 32-bit signed integer and clamp it there before posting.
        d.RowRules = {[](const std::function<Value(const std::string&)>& get) {
            Value rgb = get("RGB_VAL");
            // A null color passes. The column's 10 digits alone would admit 9999999999, so the
            // limit needs its own test: 16777215 passes, 4294967295 is refused.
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
        d.Columns = {Id("PROD_SORT_ID", 6, "类别ID"),
                     Str("PROD_SORT_NUM", 8, "类别编号", colStored | colRequired),
                     Str("DESCRIPTION", 50, "类别描述", colStored | colRequired),
                     Str("PROD_PROP", 6, "商品属性"), Version()};
        d.RecordName = "商品类别";
        d.LabelColumn = "PROD_SORT_NUM";
        // Only the number is covered by this rule; it does not compare descriptions.
        d.Uniques = {One("PROD_SORT_NUM", "类别编号")};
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
        d.Columns = {
            IntId("UOM_CT_ID", "换算ID"), Str("FROM_UOM", 5, "原始单位", colStored | colRequired),
            Str("TO_UOM", 5, "目的单位", colStored | colRequired),
            Col("CV_RATE", FieldType::Decimal, 0, 12, 6, "换算比例", colStored, 6), Version()};
        d.RecordName = "单位换算";
        d.LabelColumn = "FROM_UOM";
        // The rule works on the ordered pair: a row from A to B excludes a second one from A to B,
        // but not one from B to A.
        d.Uniques = {
            {{"FROM_UOM", "TO_UOM"}, [](Database& db, const std::vector<Value>& v) {
                 // One text serves both units, as each lookup prepares it again with its own code.
                 const char* sql =
                     "SELECT DESCRIPTION FROM SYS_CODE WHERE CODE_CLASS = 'Class_UOM' AND CODE = ?";
                 return "从“" + Lookup(db, sql, v[0]) + "”到“" + Lookup(db, sql, v[1]) +
                        "”的单位换算已存在。";
             }}};
        // The conversion window refuses these rows; the server does too, whatever the client
        // sent: a unit converted to itself or by a ratio of zero or less is no conversion.
        d.RowRules = {[](const std::function<Value(const std::string&)>& get) {
            Value from = get("FROM_UOM"), to = get("TO_UOM");
            // A missing unit is passed over here, because both columns carry colRequired for that
            // case.
            if (!from.IsNull() && !to.IsNull() && from.AsString() == to.AsString())
                throw UserError(Messages::SameFromAndToUom);
            Value rate = get("CV_RATE");
            // The value is the stored integer, scaled by 10^6 through the column's StoreScale: a
            // ratio of 0.5 arrives as 500000 and 0.000001 as 1. A whole-number test therefore
            // still tells the smallest ratio from zero, and would stop doing so without that
            // scale. A missing ratio is refused too.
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
        d.Columns = {Id("SPEC_TYPE_ID", 4, "类别ID"),
                     Str("SPEC_TYPE_NUM", 3, "类别编号", colStored | colRequired),
                     Str("SPEC_TYPE_NAME", 20, "类别名称", colStored | colRequired), Version()};
        d.RecordName = "规格类别";
        d.LabelColumn = "SPEC_TYPE_NUM";
        d.Uniques = {One("SPEC_TYPE_NUM", "规格类别编号")};
        // Specs of the type are no blocker in this list. When they are deleted along with it as
        // cascade detail, their own rules from SpecReferences apply.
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

// Specs as detail rows: colParent marks SPEC_TYPE_ID as the master id, which a save can supply for
// new rows that arrive without one.
const EntityDef& SpecEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_SPEC";
        d.From = "PROD_SPEC t";
        d.DefaultOrder = "t.SPEC_ID";
        d.Columns = {Id("SPEC_ID", 6, "规格ID"),
                     Ref("SPEC_TYPE_ID", 4, "规格类别ID", colParent),
                     Str("SPEC_NUM", 6, "规格编号", colStored | colRequired),
                     Str("SPEC_NAME", 20, "规格名称", colStored | colRequired),
                     Str("DESCRIPTION", 50, "规格描述"),
                     Version()};
        d.RecordName = "规格";
        d.LabelColumn = "SPEC_NUM";
        // A number must be unique within its type, so 38 may exist under two types but not twice
        // under one. The values follow the order of the column names: v[0] is the type id, v[1]
        // the number. Reordering the names means changing these indexes.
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

// Reads the same table as SpecEntity but across types, so SPEC_TYPE_ID is no parent here. It has
// no duplicate or reference rules; those are kept on SpecEntity.
const EntityDef& SpecListEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PROD_SPEC";
        // The inner join leaves out a spec whose type row does not exist. The joined columns and
        // the sort order below depend on the alias st.
        d.From = "PROD_SPEC t JOIN PROD_SPEC_TYPE st ON st.SPEC_TYPE_ID = t.SPEC_TYPE_ID";
        d.DefaultOrder = "st.SPEC_TYPE_NUM, t.SPEC_ID";
        d.Columns = {Id("SPEC_ID", 6, "规格ID"),
                     Ref("SPEC_TYPE_ID", 4, "规格类别ID"),
                     Str("SPEC_TYPE_NUM", 3, "规格类别编号", 0, "st.SPEC_TYPE_NUM"),
                     Str("SPEC_TYPE_NAME", 20, "规格类别名称", 0, "st.SPEC_TYPE_NAME"),
                     Str("SPEC_NUM", 6, "规格编号", colStored | colRequired),
                     Str("SPEC_NAME", 20, "规格名称", colStored | colRequired),
                     Str("DESCRIPTION", 50, "规格描述"),
                     Version()};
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
        // STATUS and REMARKS carry only colStored, so they may stay empty, unlike the number and
        // the name.
        d.Columns = {Id("MTT_TYPE_ID", 4, "类别ID"),
                     Str("MTT_TYPE_NUM", 3, "类别编号", colStored | colRequired),
                     Str("MTT_TYPE_NAME", 50, "类别名称", colStored | colRequired),
                     Col("STATUS", FieldType::FixedString, 1, 0, 0, "状态"),
                     Str("REMARKS", 250, "备注"),
                     Version()};
        d.RecordName = "物料工艺类别";
        d.LabelColumn = "MTT_TYPE_NUM";
        d.Uniques = {One("MTT_TYPE_NUM", "物料工艺类别编号")};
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
        d.Columns = {Id("MTT_ID", 6, "物料工艺ID"),
                     Ref("MTT_TYPE_ID", 4, "类别ID", colParent),
                     Str("MTT_NUM", 5, "物料工艺编号", colStored | colRequired),
                     Str("MTT_NAME", 50, "物料工艺名称", colStored | colRequired),
                     Col("STATUS", FieldType::FixedString, 1, 0, 0, "状态"),
                     Str("REMARKS", 50, "备注"),
                     Version()};
        d.RecordName = "物料工艺";
        d.LabelColumn = "MTT_NUM";
        // As with specs, an item number may repeat across types but not within one. The message
        // shows the type's number rather than the id the row holds.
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
        // TTL_QTY is colDerived: it is stored, but a total sent by a client is not taken, and the
        // server's own value goes back in the result delta.
        d.Columns = {Id("SAT_ID", 4, "配码表ID"),
                     Str("SAT_NUM", 50, "配码编号", colStored | colRequired),
                     Str("SAT_NAME", 50, "配码表名称", colStored | colRequired),
                     Str("SAT_TYPE", 2, "配码表类别", colStored | colRequired),
                     Ref("TTL_QTY", 8, "总数量", colDerived),
                     Str("REMARKS", 250, "备注"),
                     Version()};
        d.RecordName = "配码表";
        d.LabelColumn = "SAT_NAME";
        // A reference rule used as a lock: the query finds a row only when the id is 0, so other
        // ids fall through to the next rule. ?1 appears twice but is bound once, which a bare ?
        // would not allow.
        d.References = {{"SELECT SAT_NAME FROM SAT WHERE SAT_ID = ?1 AND ?1 = 0",
                         [](const std::string&, const std::string& name) {
                             return "配码表“" + name + "”是系统保留的，不能删除。";
                         }},
                        {"SELECT UNIT_NAME FROM SYS_UNIT WHERE SAT_ID = ?1 LIMIT 1",
                         [](const std::string& rec, const std::string& user) {
                             // Worded here instead of through UsedBy, because the table is
                             // assigned to a unit rather than used by it.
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
        d.Columns = {IntId("SAT_DTL_ID", "配码明细ID"),
                     Ref("SAT_ID", 4, "配码表ID", colParent),
                     Ref("SPEC_ID", 6, "规格ID"),
                     Ref("SPEC_TYPE_ID", 4, "规格类别ID"),
                     Ref("QTY", 8, "数量"),
                     Version()};
        d.RecordName = "配码明细";
        // The line's type is not part of the key, so a spec may occur once per table whatever
        // SPEC_TYPE_ID says.
        d.Uniques = {{{"SAT_ID", "SPEC_ID"}, [](Database& db, const std::vector<Value>& v) {
                          return "规格“" + SpecNum(db, v[1]) + "”在配码表中重复。";
                      }}};
        // Table 0 is the reserved one the lookups hand out for custom assortments: it keeps no
        // lines of its own (deleting lines it may still hold is allowed).
        d.RowRules = {[](const std::function<Value(const std::string&)>& get) {
            // get returns the value the column will hold, so a line moved into table 0 is refused
            // just like a new one. A null master id passes this test.
            Value sat = get("SAT_ID");
            if (!sat.IsNull() && sat.AsInteger() == 0)
                throw UserError("配码表“自定义配码”（ID 0）是系统保留的，不能添加或修改明细。");
        }};
        return d;
    }();
    return e;
}

const EntityDef& SpecScopeEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "SPEC_SCP";
        d.From = "SPEC_SCP t";
        // The id gives scopes of equal name a fixed order.
        d.DefaultOrder = "t.SPEC_SCP_NAME, t.SPEC_SCP_ID";
        // GHOST_SPEC_ID is the default spec once more: the detail window edits the default
        // through it, so it must arrive holding DFLT_SPEC_ID. It is never written: a saved
        // GHOST_SPEC_ID means nothing, DFLT_SPEC_ID (which the window copies it into) is stored.
        d.Columns = {
            Id("SPEC_SCP_ID", 6, "规格范围ID"),
            Str("SPEC_SCP_NAME", 20, "规格范围名称", colStored | colRequired),
            Ref("SPEC_TYPE_ID", 4, "规格类别ID", colRequired),
            Ref("DFLT_SPEC_ID", 6, "缺省规格ID"),
            Col("GHOST_SPEC_ID", FieldType::Decimal, 0, 6, 0, "缺省规格", 0, 0, "t.DFLT_SPEC_ID"),
            Version()};
        d.RecordName = "规格范围";
        d.LabelColumn = "SPEC_SCP_NAME";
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
        d.Columns = {IntId("SPEC_SCP_DTL_ID", "规格范围明细ID"),
                     Ref("SPEC_SCP_ID", 6, "规格范围ID", colParent), Ref("SPEC_ID", 6, "规格"),
                     Version()};
        d.RecordName = "规格范围明细";
        // The same spec may belong to several scopes, but only once to each. The message needs
        // just v[1], the spec.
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
        // A row whose unit does not exist is not listed, as the join is an inner one. UNIT_NUM and
        // UNIT_NAME come from u with flags 0: they are delivered for display and not written back.
        d.From = "UB_CTRL t JOIN SYS_UNIT u ON u.UNIT_ID = t.UNIT_ID";
        d.DefaultOrder = "u.UNIT_NUM, t.BRAND";
        d.Columns = {IntId("UB_CTRL_ID", "组织品牌ID"),
                     Col("UNIT_ID", FieldType::Decimal, 0, 0, 8, "组织ID"),
                     Str("UNIT_NUM", 25, "组织编号", 0, "u.UNIT_NUM"),
                     Str("UNIT_NAME", 50, "组织名称", 0, "u.UNIT_NAME"),
                     Str("BRAND", 3, "品牌", colStored | colRequired),
                     Version()};
        d.RecordName = "组织品牌";
        d.LabelColumn = "UNIT_NUM";
        // The unit may have many brands and a brand many units; only the pair must not repeat.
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

// The counterpart of UbCtrlEntity for persons. PRSNL_NAME is read from p.FULL_NAME, so packet name
// and source column differ, and SQL must use the column's Expr, not its name.
const EntityDef& PbCtrlEntity() {
    static const EntityDef e = [] {
        EntityDef d;
        d.Table = "PB_CTRL";
        d.From = "PB_CTRL t JOIN SYS_PRSNL p ON p.PRSNL_ID = t.PRSNL_ID";
        d.DefaultOrder = "p.PRSNL_NUM, t.BRAND";
        d.Columns = {IntId("PB_CTRL_ID", "人员品牌ID"),
                     Col("PRSNL_ID", FieldType::Decimal, 0, 0, 8, "人员ID"),
                     Str("PRSNL_NUM", 25, "人员编号", 0, "p.PRSNL_NUM"),
                     Str("PRSNL_NAME", 50, "人员姓名", 0, "p.FULL_NAME"),
                     Str("BRAND", 3, "品牌", colStored | colRequired),
                     Version()};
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
