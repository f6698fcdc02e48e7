// List queries and delta application shared by all beans. SQL text is built only from the
// entity's own column expressions; everything that came from a client is a bound parameter.
#include "server/engine.h"

#include "host/data/number.h"
#include "host/data/text_util.h"
#include "server/history.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace zo::server {

namespace {

// Counts characters, not bytes, by leaving out UTF-8 continuation bytes (binary 10xxxxxx). "男装"
// has 6 bytes and counts as 2. Limits shown to a person are in characters, so a byte count would
// refuse Chinese text at a third of its length.
size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool HasControlChar(std::string_view s) {
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7f) return true;
    return false;
}

const ColumnDef& FieldOrFail(const EntityDef& e, const std::string& name) {
    // Not echoed: a control character would garble the message it stood in.
    if (HasControlChar(name)) throw UserError("查询条件中有一个字段名含有控制字符，无法查询。");
    const ColumnDef* c = e.Find(UpperAscii(name));
    if (!c) throw UserError("查询条件中的字段“" + name + "”无效。");
    return *c;
}

// Escapes LIKE's wildcards and the escape character itself.
std::string LikeEscape(const std::string& v) {
    // "50%_a" becomes "50\%\_a", so both signs match themselves. This works only together with the
    // ESCAPE '\' clause that LeafSql writes after its LIKE marks.
    std::string r;
    r.reserve(v.size() + 4);
    for (char c : v) {
        if (c == '\\' || c == '%' || c == '_') r += '\\';
        r += c;
    }
    return r;
}

// Booleans count as numbers because ToStored saves them as 0 or 1.
bool IsNumeric(const ColumnDef& c) {
    return c.Type == FieldType::Integer || c.Type == FieldType::LargeInt ||
           c.Type == FieldType::Decimal || c.Type == FieldType::Float ||
           c.Type == FieldType::Boolean;
}

// A number for a "N" leaf, scaled like the column stores it. nullopt: it cannot equal any
// stored value (more fraction digits than the column keeps).
std::optional<std::int64_t> NumberFor(const ColumnDef& c, const Value& v) {
    Decimal d;
    try {
        if (v.Kind() == ValueKind::Float) {
            d = Decimal::FromDouble(v.AsFloat(), c.StoreScale);
        } else if (v.Kind() == ValueKind::String) {
            const std::optional<Decimal> n = ParseNumber(v.AsStringRef());
            if (!n) throw EZoDataError("not a number");
            d = *n;
        } else {
            d = v.AsDecimal();
        }
    } catch (const std::exception&) {
        throw UserError(NotANumberMessage(c.Label, v.AsString()));
    }
    try {
        return d.Rescaled(c.StoreScale).Mantissa();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The terms of one leaf, its values bound in params in term order.
std::vector<std::string> LeafTerms(const EntityDef& e, const TZoConditionLeafNode& leaf,
                                   std::vector<Value>& params) {
    const ColumnDef& c = FieldOrFail(e, leaf.FieldName());
    const std::string& type = leaf.TypeCode();
    const std::string& op = leaf.Operator();
    if (type != "S" && type != "N") throw UserError("查询条件的类型“" + type + "”无效。");
    if (!IsConditionOperator(op)) throw UserError("查询条件的运算符“" + op + "”无效。");
    const auto& values = leaf.Values();
    if (values.empty() || values.front().IsNull())
        throw UserError("查询条件“" + c.Label + "”缺少值。");
    for (const Value& v : values)
        if (v.Kind() == ValueKind::String &&
            Utf8Length(v.AsStringRef()) > size_t(kMaxConditionChars))
            throw UserError("查询条件“" + c.Label + "”的值超过 " +
                            std::to_string(kMaxConditionChars) + " 个字符。");
    // "Any of them": each value a term of its own, OR'd as a balanced tree.
    std::vector<std::string> terms;
    for (const Value& v : values) {
        if (v.IsNull()) continue;
        std::string sql;
        if (type == "N" && op != "=") {
            // Contains / starts with on a number compares its text, as the client-side filter
            // does; a scaled decimal's stored integer is not its text, so it is refused.
            if (!IsNumeric(c) || c.StoreScale != 0 || c.Scale != 0)
                throw UserError("数值条件“" + c.Label + "”只能用等于比较。");
            std::string pattern = LikeEscape(v.AsString());
            pattern = (op == kOpContains ? "%" : "") + pattern + "%";
            sql += "CAST(" + c.Expr + " AS TEXT) LIKE ? ESCAPE '\\'";
            params.emplace_back(std::move(pattern));
        } else if (type == "N") {
            if (!IsNumeric(c)) throw UserError("字段“" + c.Label + "”不是数值字段。");
            auto n = NumberFor(c, v);
            if (!n) {
                sql += "1 = 0";
            } else {
                sql += c.Expr + " = ?";
                params.emplace_back(*n);
            }
        } else if (op == "=") {
            sql += c.Expr + " = ?";
            params.emplace_back(v.AsString());
        } else {
            std::string pattern = LikeEscape(v.AsString());
            pattern = (op == kOpContains ? "%" : "") + pattern + "%";
            sql += c.Expr + " LIKE ? ESCAPE '\\'";
            params.emplace_back(std::move(pattern));
        }
        terms.push_back(std::move(sql));
    }
    return terms;
}

// A group's terms joined as a balanced tree of parenthesised pairs: SQLite refuses an expression
// nested deeper than 1,000, which a flat chain "a OR b OR ..." of that many terms is, while a
// balanced tree of 2,000 terms is 11 deep. Parameters keep their order: terms stay in order.
std::string Joined(std::vector<std::string>& terms, size_t from, size_t to, const char* glue,
                   bool paren = false) {
    if (to - from == 1) return std::move(terms[from]);
    const size_t mid = from + (to - from) / 2;
    std::string s =
        Joined(terms, from, mid, glue, true) + glue + Joined(terms, mid, to, glue, true);
    return paren ? "(" + s + ")" : s;
}

struct TermCount {
    int Terms = 0;
};

// The condition reader refuses groups nested deeper than 64, which SQLite's depth allows.
std::string NodeSql(const EntityDef& e, const TZoConditionNode& node, std::vector<Value>& params,
                    TermCount& count) {
    std::vector<std::string> terms;
    const char* glue = " AND ";
    if (node.IsLeaf()) {
        terms = LeafTerms(e, static_cast<const TZoConditionLeafNode&>(node), params);
        glue = " OR ";
        // A leaf whose values are all NULL matches nothing.
        if (terms.empty()) terms.push_back("1 = 0");
        count.Terms += int(terms.size());
        if (count.Terms > kMaxConditionTerms)
            throw UserError("查询条件过多：最多 " + std::to_string(kMaxConditionTerms) + " 项。");
    } else {
        const auto& g = static_cast<const TZoConditionGroupNode&>(node);
        if (g.GroupOp() != TZoConditionGroupNode::Op::And) glue = " OR ";
        for (const auto& child : g.Children()) terms.push_back(NodeSql(e, *child, params, count));
        // An empty group holds no condition, as in the client-side filter.
        if (terms.empty()) return "(1 = 1)";
    }
    return "(" + Joined(terms, 0, terms.size(), glue) + ")";
}

// The way back from ToStored. A decimal column holds an integer, so 83333 with a StoreScale of 6
// reads as 0.083333; without any scale it stays a plain integer.
Value FromColumn(const Stmt& st, int i, const ColumnDef& c) {
    if (st.IsNull(i)) return Value();
    switch (c.Type) {
    case FieldType::String:
    case FieldType::FixedString: return Value(st.Text(i));
    case FieldType::Decimal:
        if (c.StoreScale == 0 && c.Scale == 0) return Value(st.Int(i));
        return Value(Decimal(st.Int(i), c.StoreScale));
    case FieldType::Float: return Value(st.Real(i));
    case FieldType::Boolean: return Value(st.Int(i) != 0);
    default: return Value(st.Int(i));
    }
}

// |m| has at most digits digits.
bool FitsPrecision(std::int64_t m, int digits) {
    // The sign is dropped in unsigned arithmetic because the lowest 64-bit number has no positive
    // counterpart in the signed type. Then one digit is removed per round: with 3 digits allowed,
    // 999 ends at 0 and fits, while 1234 ends at 1 and does not.
    unsigned long long a = m < 0 ? 0ULL - (unsigned long long)m : (unsigned long long)m;
    for (int i = 0; i < digits && a; ++i) a /= 10;
    return a == 0;
}

// Text of a value for an error message. A failed conversion gives an empty text, so that it does
// not replace the message being built.
std::string ValueText(const Value& v) {
    try {
        return v.AsString();
    } catch (...) {
        return {};
    }
}

}  // namespace

// --- EntityDef -------------------------------------------------------------------------------

int EntityDef::Index(const std::string& name) const {
    // The comparison is exact. Names that come from a client are put into upper case by the
    // callers, FieldOrFail and OrderSql.
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name == name) return int(i);
    return -1;
}

const ColumnDef* EntityDef::Find(const std::string& name) const {
    int i = Index(name);
    return i < 0 ? nullptr : &Columns[size_t(i)];
}

const ColumnDef& EntityDef::IdColumn() const {
    for (const auto& c : Columns)
        if (c.Flags & colId) return c;
    // An entity without an id column is a mistake in its definition, not in what a person entered,
    // hence no UserError.
    throw std::logic_error("entity " + Table + " has no id column");
}

// Null means that the entity has no master. Applier tests for this before it does anything with a
// parent.
const ColumnDef* EntityDef::ParentColumn() const {
    for (const auto& c : Columns)
        if (c.Flags & colParent) return &c;
    return nullptr;
}

std::vector<PacketField> EntityDef::PacketFields() const {
    std::vector<PacketField> f;
    f.reserve(Columns.size());
    for (const auto& c : Columns) f.push_back(c.Field());
    return f;
}

// The order is a contract: id, version, parent if there is one, then the derived columns.
// AddResult fills its slots by position in the same order, and ResultXml writes them against these
// fields, so a change here must be made there as well.
std::vector<PacketField> EntityDef::ResultFields() const {
    std::vector<PacketField> f;
    f.push_back(IdColumn().Field());
    for (const auto& c : Columns)
        if (c.Flags & colVersion) f.push_back(c.Field());
    if (const ColumnDef* p = ParentColumn()) f.push_back(p->Field());
    for (const auto& c : Columns)
        if (c.Flags & colDerived) f.push_back(c.Field());
    return f;
}

// --- lists -----------------------------------------------------------------------------------

SqlPart ConditionSql(const EntityDef& e, const TZoConditionTree& tree) {
    SqlPart out;
    const TZoConditionGroupNode* root = tree.GetRoot();
    if (!root || root->Children().empty()) return out;
    TermCount count;
    out.Sql = NodeSql(e, *root, out.Params, count);
    return out;
}

std::string OrderSql(const EntityDef& e, const TZoConditionTree& tree) {
    // A tree without a sort falls back to the entity's order, just as ListSql does when it has no
    // tree.
    if (tree.Sort.empty()) return e.DefaultOrder;
    std::string sql;
    for (const auto& s : tree.Sort) {
        const ColumnDef* c = e.Find(UpperAscii(s.FieldName));
        if (!c) throw UserError("排序字段“" + s.FieldName + "”无效。");
        if (!sql.empty()) sql += ", ";
        // The text holds the column's own expression and one of two fixed words, so a sort by two
        // fields reads "x DESC, y ASC" before the id is added at the end.
        sql += c->Expr + (s.Descending ? " DESC" : " ASC");
    }
    // Ties keep a stable order.
    return sql + ", " + e.IdColumn().Expr;
}

// Builds the row query and a matching count query. Both share the WHERE text and the parameters,
// so ListPacket can bind the same list to each; the count does without the ORDER BY, which cannot
// change it.
SqlPart ListSql(const EntityDef& e, const TZoConditionTree* tree, const SqlPart& extra) {
    SqlPart q;
    q.Sql = "SELECT ";
    for (size_t i = 0; i < e.Columns.size(); ++i) {
        if (i) q.Sql += ", ";
        q.Sql += e.Columns[i].Expr;
    }
    q.Sql += " FROM " + e.From;
    q.CountSql = "SELECT COUNT(*) FROM " + e.From;
    SqlPart cond;
    if (tree) cond = ConditionSql(e, *tree);
    std::string where;
    if (!cond.Sql.empty()) where = cond.Sql;
    // The extra part comes as plain text and gets brackets here, so an OR inside it could not take
    // over the AND. The condition already has its own from NodeSql.
    if (!extra.Sql.empty()) where = where.empty() ? extra.Sql : "(" + extra.Sql + ") AND " + where;
    if (!where.empty()) {
        q.Sql += " WHERE " + where;
        q.CountSql += " WHERE " + where;
    }
    // Extra parameters go first because the extra text stands first in the WHERE. Swapping one
    // without the other would bind values to the wrong marks.
    q.Params = extra.Params;
    q.Params.insert(q.Params.end(), cond.Params.begin(), cond.Params.end());
    std::string order = tree ? OrderSql(e, *tree) : e.DefaultOrder;
    if (!order.empty()) q.Sql += " ORDER BY " + order;
    return q;
}

std::string ListPacket(Database& db, const EntityDef& e, const SqlPart& query, PacketForm form,
                       PackOptions pack) {
    // The count costs a walk of the same rows without building them; the text then never
    // regrows (a list of 100,000 rows would copy its megabytes several times over).
    size_t rows = 0;
    if (!query.CountSql.empty()) {
        Stmt count = db.Prepare(query.CountSql);
        for (size_t i = 0; i < query.Params.size(); ++i)
            count.BindValue(int(i + 1), query.Params[i]);
        if (count.Step()) rows = size_t(std::max<std::int64_t>(0, count.Int(0)));
    }
    const bool inPlace = !(pack & (poCompress | poEncode));
    const size_t n = e.Columns.size();
    // The common kinds go straight from the store's buffers into the packet.
    std::vector<CellKind> kinds(n);
    for (size_t i = 0; i < n; ++i) {
        const ColumnDef& c = e.Columns[i];
        kinds[i] = (c.Type == FieldType::String || c.Type == FieldType::FixedString)
                       ? CellKind::Text
                   : (c.Type == FieldType::Integer || c.Type == FieldType::LargeInt ||
                      (c.Type == FieldType::Decimal && c.Scale == 0 && c.StoreScale == 0))
                       ? CellKind::Int
                       : CellKind::Other;
    }
    auto write = [&](std::vector<PacketField> fields) {
        Stmt st = db.Prepare(query.Sql);
        for (size_t i = 0; i < query.Params.size(); ++i) st.BindValue(int(i + 1), query.Params[i]);
        PacketWriter w(std::move(fields), form, rows, inPlace ? ZoPackHeader(pack) : std::string());
        st.WriteRows(w, kinds,
                     [&](int col) { w.Put(FromColumn(st, col, e.Columns[size_t(col)])); });
        return w.Finish();
    };
    std::string text;
    try {
        text = write(e.PacketFields());
    } catch (const EZoDataError&) {
        // A stored number wider than its field (an id written by another program, say) would
        // make the whole list unreadable. The list is sent once more with its whole-number
        // fields as wide as the store's integers, so that every row is shown; a save of that
        // row is then refused naming the value.
        std::vector<PacketField> wide = e.PacketFields();
        for (PacketField& f : wide) {
            if (f.Type == FieldType::Integer) f.Type = FieldType::LargeInt;
            if (f.Type == FieldType::Decimal && f.Scale == 0) f.Precision = 18;
        }
        text = write(std::move(wide));
    }
    // Not a conditional expression: that would copy the text.
    if (inPlace) return text;
    return ZoPack(text, pack);
}

std::string ListPacket(Database& db, const EntityDef& e, const SqlPart& query) {
    // Options of 0 give the header and the plain text, and the header is cut off again. This form
    // is for callers that pack the text themselves: Detail and GetByID hand it to the core's Pack.
    std::string packed = ListPacket(db, e, query, PacketForm::Xml, 0);
    return packed.substr(ZoPackHeader(0).size());
}

// --- saves -----------------------------------------------------------------------------------

Value ToStored(const ColumnDef& c, const Value& v) {
    // Null passes without a check, whatever the column's type. Whether null is allowed is decided
    // later, by CheckRequired and by the table's own constraints.
    if (v.IsNull()) return v;
    try {
        switch (c.Type) {
        case FieldType::String:
        case FieldType::FixedString: {
            // A text value is read in place and returned as it came. Other kinds are converted
            // into copy, which the reference s then points to, so it has to live as long as s
            // does.
            const bool text = v.Kind() == ValueKind::String;
            std::string copy;
            const std::string& s = text ? v.AsStringRef() : (copy = v.AsString());
            // XML cannot carry other control characters: stored, they would break every list.
            size_t chars = 0;
            for (unsigned char ch : s) {
                if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r')
                    throw UserError("“" + c.Label + "”的值含有不能保存的控制字符。");
                chars += (ch & 0xC0) != 0x80;
            }
            // Size counts characters, like the loop above; 0 means no limit.
            if (c.Size > 0 && chars > size_t(c.Size))
                throw UserError("“" + c.Label + "”的值“" + s + "”超过 " + std::to_string(c.Size) +
                                " 个字符。");
            return text ? v : Value(std::move(copy));
        }
        case FieldType::Decimal: {
            // The number is brought to the column's StoreScale, and its mantissa is what gets
            // stored: with a scale of 6, 12 becomes 12000000. NumberFor does the same for
            // conditions, so the two have to stay in step.
            Decimal d = v.Kind() == ValueKind::Float
                            ? Decimal::FromDouble(v.AsFloat(), c.StoreScale)
                            : v.AsDecimal().Rescaled(c.StoreScale);
            // A stored value the column's packets cannot carry would break every later list.
            if (c.Precision > 0 &&
                !FitsPrecision(d.Mantissa(), c.Precision - c.Scale + c.StoreScale))
                throw UserError("“" + c.Label + "”的值“" + d.ToString() + "”超出范围。");
            // The precision test before this allows Precision - Scale digits ahead of the point
            // plus StoreScale digits behind it. For a precision of 9, a scale of 2 and a
            // StoreScale of 6, that is 7 + 6 = 13 digits of mantissa.
            return Value(d.Mantissa());
        }
        case FieldType::Boolean: return Value(std::int64_t(v.AsBoolean() ? 1 : 0));
        case FieldType::Float: return Value(v.AsFloat());
        default: return Value(v.AsInteger());
        }
    } catch (const UserError&) {
        // Keeps the specific messages raised above. The handler after this one turns other
        // conversion failures into a general message with the column's label.
        throw;
    } catch (const std::exception&) {
        throw UserError("“" + c.Label + "”的值“" + ValueText(v) + "”无效。");
    }
}

namespace {

// Per-call state of one ApplyDelta: statements prepared once for every row.
class Applier {
public:
    // Looks up once what is the same for each row of the delta: where the id, version, label and
    // parent stand, and which columns can be written. An index of -1 means that the delta does not
    // carry that field, and the methods below test for it.
    Applier(Database& db, const EntityDef& e, const Delta& d, ApplyContext& ctx)
        : db_(db), e_(e), d_(d), ctx_(ctx) {
        idCol_ = &e.IdColumn();
        parentCol_ = e.ParentColumn();
        idIdx_ = d.FieldIndex(idCol_->Name);
        verIdx_ = d.FieldIndex("ROW_VERSION");
        labelIdx_ = e.LabelColumn.empty() ? -1 : d.FieldIndex(e.LabelColumn);
        parentIdx_ = parentCol_ ? d.FieldIndex(parentCol_->Name) : -1;
        for (const auto& c : e.Columns) {
            // Id, version and derived columns are not taken from the client as values to write.
            // The version is raised by the UPDATE itself.
            if (!(c.Flags & colStored) || (c.Flags & (colId | colVersion | colDerived))) continue;
            int di = d.FieldIndex(c.Name);
            if (&c == parentCol_) continue;  // handled apart: assigned for new rows, never moved
            // A column the delta lacks is left out of both statements: an update keeps the stored
            // value, and an insert leaves it to the table's default.
            if (di >= 0) writable_.push_back({&c, di});
        }
        // Slot i of vals_ belongs to writable_[i], and the question marks of both statements
        // follow the same order.
        vals_.resize(writable_.size());
        // Where each unique rule's columns come from in a row being written.
        for (const auto& rule : e.Uniques) {
            std::vector<int> from;
            for (const auto& name : rule.Columns) {
                // Starts as "read it from the table"; a column the delta carries, or the parent,
                // replaces that. RememberKeys can then fetch most values by index, without
                // comparing names for each row.
                int k = kStoredValue;
                for (size_t i = 0; i < writable_.size(); ++i)
                    if (writable_[i].col->Name == name) k = int(i);
                if (k == kStoredValue && parentCol_ && parentCol_->Name == name) k = kParentValue;
                from.push_back(k);
            }
            uniqueFrom_.push_back(std::move(from));
        }
        written_.resize(e.Uniques.size());
        // The getter is built once and finds the current row through members that CheckRowRules
        // sets. It captures this, so an Applier must stay where it was built; ApplyDelta keeps it
        // as a local variable.
        if (!e.RowRules.empty())
            ruleGet_ = [this](const std::string& name) {
                return RuleValue(name, vals_, *ruleParent_, ruleId_);
            };
        resultSize_ = 2 + (parentCol_ ? 1 : 0);
        for (const auto& c : e.Columns)
            if (c.Flags & colDerived) ++resultSize_;
        // Counts the deletes too, although they give no result, so this is an upper bound. Rows of
        // an earlier phase with the same context are added to it.
        size_t rows = d.Changes.size();
        ctx_.Results.Reserve(ctx_.Results.size() + rows, resultSize_);
    }

    void Insert(const DeltaChange& ch) {
        FlushUpdates();
        FlushDeletes();
        // The answer carries the assigned id back by the row's token: without one the row
        // would be stored and its id never reach the client.
        if (ch.Token.empty())
            throw UserError(
                "保存的" + e_.RecordName +
                "数据中有一条新增记录缺少行标记，服务器分配的标识无法返回，本次未保存。");
        std::vector<Value>& vals = StoredValues(ch);
        CheckRequired(vals);
        Value parent;
        if (parentCol_) {
            if (parentIdx_ >= 0) parent = ToStored(*parentCol_, ch.Current[size_t(parentIdx_)]);
            if (parent.IsNull()) {
                if (!ctx_.NewRowParent) throw UserError(e_.RecordName + "缺少所属的主记录。");
                parent = Value(*ctx_.NewRowParent);
            }
            ctx_.TouchedParents.insert(parent.AsInteger());
        }
        CheckRowRules(vals, parent, std::nullopt);
        if (BulkReady()) {
            if (pending_.empty())
                for (size_t r = 0; r < written_.size(); ++r) batchStart_[r] = written_[r].size();
            for (size_t i = 0; i < vals.size(); ++i) bulkRow_[i] = vals[i];
            if (parentCol_) bulkRow_.back() = parent;
            bulk_->Add(bulkRow_.data());
            RememberKeys(vals, parent, std::nullopt);
            AddResult(ch.Token, 0, 1, parent);
            pending_.push_back({&ch, parent, ctx_.Results.size() - 1});
            return;
        }
        if (!insert_) {
            std::string cols, qs;
            for (auto& w : writable_) {
                cols += (cols.empty() ? "" : ", ") + w.col->Name;
                qs += qs.empty() ? "?" : ", ?";
            }
            if (parentCol_) {
                cols += (cols.empty() ? "" : ", ") + parentCol_->Name;
                qs += qs.empty() ? "?" : ", ?";
            }
            std::string sql =
                "INSERT INTO " + e_.Table +
                (cols.empty() ? " DEFAULT VALUES" : "(" + cols + ") VALUES(" + qs + ")");
            insert_ = std::make_unique<Stmt>(db_.PrepareInsert(sql, idCol_->Name));
        }
        Stmt& st = *insert_;
        st.Reset();
        int p = 1;
        for (auto& v : vals) st.BindValueRef(p++, v);
        if (parentCol_) st.BindValue(p++, parent);
        StepNamingDuplicates(st, vals, parent, std::nullopt);
        RememberKeys(vals, parent, std::nullopt);
        std::int64_t id = WithinCap(st.InsertedId());
        ctx_.InsertedIds.push_back(id);
        AddResult(ch.Token, id, 1, parent);
    }

    // Writes the new rows gathered for the store's bulk insert. Run before any other change, so
    // that the rows are written in the order of the delta.
    void FlushInserts() {
        if (pending_.empty()) return;
        std::vector<std::int64_t> ids;
        try {
            ids = bulk_->Flush();
        } catch (const SqlError& e) {
            // Which row it was, in the order they were sent: each is checked against the rows
            // stored and the rows of this save before it.
            for (size_t r = 0; r < written_.size(); ++r) written_[r].resize(batchStart_[r]);
            for (const Pending& row : pending_) {
                std::vector<Value>& vals = StoredValues(*row.change);
                NameRefusal(e, vals, row.parent, std::nullopt);
                RememberKeys(vals, row.parent, std::nullopt);
            }
            throw;
        }
        if (ids.size() != pending_.size())
            throw SqlError("bulk insert answered " + std::to_string(ids.size()) + " ids for " +
                               std::to_string(pending_.size()) + " rows",
                           StoreError::Failed);
        for (size_t i = 0; i < pending_.size(); ++i) {
            const std::int64_t id = WithinCap(ids[i]);
            ctx_.InsertedIds.push_back(id);
            ctx_.Results.Row(pending_[i].result)[0] = Value(id);
        }
        pending_.clear();
    }

    void Update(const DeltaChange& ch) {
        FlushInserts();
        FlushDeletes();
        std::int64_t id = IdOf(ch);
        std::vector<Value>& vals = StoredValues(ch);
        CheckRequired(vals);
        Value parent;
        if (parentCol_) {
            parent = StoredParentOf(id);
            if (!parent.IsNull()) ctx_.TouchedParents.insert(parent.AsInteger());
        }
        Value ver = VersionOf(ch);
        CheckRowRules(vals, parent, id);
        if (BulkUpdateReady()) {
            // A row sent twice: its second change meets the version the first one raised.
            if (pendingIds_.count(id)) FlushUpdates();
            if (pendingUpdates_.empty())
                for (size_t r = 0; r < written_.size(); ++r) batchStart_[r] = written_[r].size();
            bulkUpdate_->Add(id, ver, vals.data());
            RememberKeys(vals, parent, id);
            AddResult(ch.Token, id, ver.AsInteger() + 1, Value());
            pendingUpdates_.push_back({&ch, parent, id, ver});
            pendingIds_.insert(id);
            return;
        }
        if (!update_) {
            std::string sets;
            for (auto& w : writable_) sets += w.col->Name + " = ?, ";
            std::string sql = "UPDATE " + e_.Table + " SET " + sets +
                              "ROW_VERSION = ROW_VERSION + 1 WHERE " + idCol_->Name +
                              " = ? AND ROW_VERSION IS ?";
            update_ = std::make_unique<Stmt>(db_.Prepare(sql));
        }
        Stmt& st = *update_;
        st.Reset();
        int p = 1;
        for (auto& v : vals) st.BindValueRef(p++, v);
        st.Bind(p, id);
        st.BindValue(p + 1, ver);
        StepNamingDuplicates(st, vals, parent, id);
        if (db_.Changes() == 0) Conflict(ch);
        RememberKeys(vals, parent, id);
        AddResult(ch.Token, id, ver.AsInteger() + 1, Value());
    }

    // Writes the changed rows gathered for the store's bulk update (see FlushInserts).
    void FlushUpdates() {
        if (pendingUpdates_.empty()) return;
        std::vector<std::int64_t> changed;
        try {
            changed = bulkUpdate_->Flush();
        } catch (const SqlError& e) {
            // Which row it was, in order, as a row-by-row save would have met it: a row changed
            // by someone else first, else the value the store refused.
            for (size_t r = 0; r < written_.size(); ++r) written_[r].resize(batchStart_[r]);
            for (const PendingUpdate& row : pendingUpdates_) {
                if (!StoredWithVersion(row.id, row.version)) Conflict(*row.change);
                std::vector<Value>& vals = StoredValues(*row.change);
                NameRefusal(e, vals, row.parent, row.id);
                RememberKeys(vals, row.parent, row.id);
            }
            throw;
        }
        std::set<std::int64_t> done(changed.begin(), changed.end());
        for (const PendingUpdate& row : pendingUpdates_)
            if (!done.count(row.id)) Conflict(*row.change);
        pendingUpdates_.clear();
        pendingIds_.clear();
    }

    // Deletes the rows gathered for the store's bulk delete (see FlushInserts).
    void FlushDeletes() {
        if (pendingDeletes_.empty()) return;
        std::vector<std::pair<std::int64_t, Value>> deleted;
        try {
            deleted = bulkDelete_->Flush();
        } catch (const SqlError& e) {
            // Which row it was, in order, as a row-by-row save would have met it: a row changed
            // by someone else first, else what still refers to it or to one of its lines.
            for (const PendingUpdate& row : pendingDeletes_)
                CheckRemovable(*row.change, row.id, row.version);
            throw;
        }
        std::set<std::int64_t> done;
        for (const auto& [id, parent] : deleted) {
            done.insert(id);
            if (!parent.IsNull()) ctx_.TouchedParents.insert(parent.AsInteger());
        }
        // A row kept: the first in order says why (the rows deleted before it are gone, as they
        // would be row by row).
        for (const PendingUpdate& row : pendingDeletes_)
            if (!done.count(row.id)) {
                CheckRemovable(*row.change, row.id, row.version);
                Conflict(*row.change);
            }
        pendingDeletes_.clear();
        pendingDeleteIds_.clear();
    }

    void Flush() {
        FlushInserts();
        FlushUpdates();
        FlushDeletes();
    }

    void Remove(const DeltaChange& ch) {
        FlushInserts();
        FlushUpdates();
        std::int64_t id = IdOf(ch);
        Value ver = VersionOf(ch);
        if (BulkDeleteReady()) {
            // A row sent twice: its second delete finds it gone, a conflict as row by row.
            if (pendingDeleteIds_.count(id)) FlushDeletes();
            bulkDelete_->Add(id, ver);
            pendingDeletes_.push_back({&ch, Value(), id, ver});
            pendingDeleteIds_.insert(id);
            return;
        }
        if (parentCol_) {
            Value parent = StoredParentOf(id);
            if (!parent.IsNull()) ctx_.TouchedParents.insert(parent.AsInteger());
        }
        CheckRemovable(ch, id, ver);
        if (ctx_.CascadeDetail) {
            const EntityDef& dt = *ctx_.CascadeDetail;
            Stmt del = db_.Prepare("DELETE FROM " + dt.Table + " WHERE " +
                                   dt.ParentColumn()->Name + " = ?");
            del.Bind(1, id);
            del.Step();
        }
        Stmt st = db_.Prepare("DELETE FROM " + e_.Table + " WHERE " + idCol_->Name +
                              " = ? AND ROW_VERSION IS ?");
        st.Bind(1, id).BindValue(2, ver);
        st.Step();
        if (db_.Changes() == 0) Conflict(ch);
    }

private:
    struct Writable {
        const ColumnDef* col;
        int idx;
    };
    struct Pending {
        const DeltaChange* change;
        Value parent;
        size_t result;  // its row in ctx_.Results
    };
    struct PendingUpdate {
        const DeltaChange* change;
        Value parent;
        std::int64_t id;
        Value version;
    };

    // What keeps a stored row from being deleted, raised as the clerk reads it: the version
    // first (a row another session changed is a conflict even if it could otherwise be
    // deleted), then what refers to it, then what refers to each of its lines.
    void CheckRemovable(const DeltaChange& ch, std::int64_t id, const Value& ver) {
        if (!StoredWithVersion(id, ver)) Conflict(ch);
        CheckReferences(e_, id, Label(ch));
        if (!ctx_.CascadeDetail) return;
        const EntityDef& dt = *ctx_.CascadeDetail;
        const ColumnDef* dp = dt.ParentColumn();
        const ColumnDef& did = dt.IdColumn();
        std::string labelExpr = dt.LabelColumn.empty() ? did.Name : dt.LabelColumn;
        const ColumnDef* lc = dt.Find(labelExpr);
        Stmt rows = db_.Prepare("SELECT " + did.Name + ", " +
                                (lc && (lc->Flags & colStored) ? lc->Name : did.Name) + " FROM " +
                                dt.Table + " WHERE " + dp->Name + " = ?");
        rows.Bind(1, id);
        std::vector<std::pair<std::int64_t, std::string>> ids;
        while (rows.Step()) ids.emplace_back(rows.Int(0), rows.Text(1));
        for (auto& [rid, label] : ids)
            CheckReferences(dt, rid, dt.RecordName + "“" + label + "”");
    }

    // Whether stored rows go through the store's bulk delete (made on first use).
    bool BulkDeleteReady() {
        if (!bulkDeleteAsked_) {
            bulkDeleteAsked_ = true;
            BulkDeleteSpec spec;
            spec.Table = e_.Table;
            spec.IdColumn = idCol_->Name;
            if (parentCol_) spec.ParentColumn = parentCol_->Name;
            for (const auto& r : e_.References) spec.Guards.push_back(r.Sql);
            if (const EntityDef* dt = ctx_.CascadeDetail) {
                spec.DetailTable = dt->Table;
                spec.DetailIdColumn = dt->IdColumn().Name;
                spec.DetailParentColumn = dt->ParentColumn()->Name;
                for (const auto& r : dt->References) spec.DetailGuards.push_back(r.Sql);
            }
            bulkDelete_ = db_.PrepareBulkDelete(spec);
        }
        return bulkDelete_ != nullptr;
    }

    bool StoredWithVersion(std::int64_t id, const Value& version) {
        Stmt st = db_.Prepare("SELECT 1 FROM " + e_.Table + " WHERE " + idCol_->Name +
                              " = ? AND ROW_VERSION IS ?");
        st.Bind(1, id).BindValue(2, version);
        return st.Step();
    }

    // Whether changed rows go through the store's bulk update (made on first use).
    bool BulkUpdateReady() {
        if (!bulkUpdateAsked_) {
            bulkUpdateAsked_ = true;
            std::vector<std::string> cols;
            std::vector<ColumnKind> kinds;
            bool plain = true;
            for (auto& w : writable_) {
                cols.push_back(w.col->Name);
                kinds.push_back(w.col->Type == FieldType::String ||
                                        w.col->Type == FieldType::FixedString
                                    ? ColumnKind::Text
                                    : ColumnKind::Int);
                plain = plain && w.col->Type != FieldType::Float;
            }
            if (plain) bulkUpdate_ = db_.PrepareBulkUpdate(e_.Table, cols, kinds, idCol_->Name);
            batchStart_.resize(written_.size());
        }
        return bulkUpdate_ != nullptr;
    }

    // Whether new rows go through the store's bulk insert (made on first use).
    bool BulkReady() {
        if (!bulkAsked_) {
            bulkAsked_ = true;
            std::vector<std::string> cols;
            std::vector<ColumnKind> kinds;
            auto add = [&](const ColumnDef& c) {
                cols.push_back(c.Name);
                kinds.push_back(c.Type == FieldType::String || c.Type == FieldType::FixedString
                                    ? ColumnKind::Text
                                    : ColumnKind::Int);
                return c.Type != FieldType::Float;
            };
            bool plain = !writable_.empty() || parentCol_;
            for (auto& w : writable_) plain = add(*w.col) && plain;
            if (parentCol_) plain = add(*parentCol_) && plain;
            if (plain) bulk_ = db_.PrepareBulkInsert(e_.Table, cols, kinds, idCol_->Name);
            bulkRow_.resize(cols.size());
            batchStart_.resize(written_.size());
        }
        return bulk_ != nullptr;
    }

    // An id within the digits of the id column. A store's counter only grows (PostgreSQL's
    // sequence never goes back; SQLite's goes past the largest id): past the limit, the row
    // takes the lowest free id, so ids run out only when the table is full.
    std::int64_t WithinCap(std::int64_t id) {
        if (idCol_->Precision <= 0 || FitsPrecision(id, idCol_->Precision)) return id;
        std::int64_t cap = 1;
        for (int i = 0; i < idCol_->Precision; ++i) cap *= 10;
        cap -= 1;
        const std::string& t = e_.Table;
        const std::string& c = idCol_->Name;
        Stmt used = db_.Prepare("SELECT 1 FROM " + t + " WHERE " + c + " = ?");
        used.Bind(1, freeFrom_);
        std::int64_t free = freeFrom_;
        if (used.Step()) {
            // The first row from there whose successor is free, walked in id order.
            Stmt gap = db_.Prepare("SELECT a." + c + " + 1 FROM " + t + " a WHERE a." + c +
                                   " >= ? AND NOT EXISTS (SELECT 1 FROM " + t + " b WHERE b." + c +
                                   " = a." + c + " + 1) ORDER BY a." + c + " LIMIT 1");
            gap.Bind(1, freeFrom_);
            free = gap.Step() ? gap.Int(0) : cap + 1;
        }
        if (free > cap) throw UserError(e_.RecordName + "的记录数已达上限，无法再新增。");
        Stmt move = db_.Prepare("UPDATE " + t + " SET " + c + " = ? WHERE " + c + " = ?");
        move.Bind(1, free).Bind(2, id);
        move.Step();
        freeFrom_ = free + 1;
        return free;
    }

    // The row's values as the columns store them, in the vector every row reuses.
    std::vector<Value>& StoredValues(const DeltaChange& ch) {
        for (size_t i = 0; i < writable_.size(); ++i)
            vals_[i] = ToStored(*writable_[i].col, ch.Current[size_t(writable_[i].idx)]);
        return vals_;
    }

    // Takes the id from the original row, which names the stored record, and from the current row
    // only if the original has none. Without an id no statement could find the row, so it is
    // refused.
    std::int64_t IdOf(const DeltaChange& ch) {
        Value v;
        if (idIdx_ >= 0) {
            if (!ch.Original.empty()) v = ch.Original[size_t(idIdx_)];
            if (v.IsNull() && !ch.Current.empty()) v = ch.Current[size_t(idIdx_)];
        }
        if (v.IsNull()) throw UserError("保存的" + e_.RecordName + "记录缺少标识，无法保存。");
        return ToStored(*idCol_, v).AsInteger();
    }

    Value VersionOf(const DeltaChange& ch) {
        // Without a version the result is null, which the IS comparison matches only with a stored
        // null. A client that leaves the version out therefore cannot overwrite a row that has
        // one.
        if (verIdx_ < 0 || ch.Original.empty()) return Value();
        const Value& v = ch.Original[size_t(verIdx_)];
        return v.IsNull() ? v : Value(v.AsInteger());
    }

    std::string Label(const DeltaChange& ch) {
        Value v;
        // The old value comes first, so a message names the record as it was before the edit.
        if (labelIdx_ >= 0) {
            if (!ch.Original.empty()) v = ch.Original[size_t(labelIdx_)];
            if (v.IsNull() && !ch.Current.empty()) v = ch.Current[size_t(labelIdx_)];
        }
        std::string t = v.IsNull() ? std::string() : ValueText(v);
        return e_.RecordName + (t.empty() ? "" : "“" + t + "”");
    }

    [[noreturn]] void Conflict(const DeltaChange& ch) {
        throw UserError(Label(ch) + "已被其他用户修改或删除，请刷新后重新操作。");
    }

    Value StoredParentOf(std::int64_t id) {
        Stmt st = db_.Prepare("SELECT " + parentCol_->Name + " FROM " + e_.Table + " WHERE " +
                              idCol_->Name + " = ?");
        st.Bind(1, id);
        // A row that is gone gives null as well. The callers skip a null parent, and Update then
        // reports the conflict when its write finds no row.
        if (!st.Step() || st.IsNull(0)) return Value();
        return Value(st.Int(0));
    }

    // Value of column name for the row being written: the new value, the parent, or (for an
    // update that does not carry the column) the stored one.
    Value RuleValue(const std::string& name, const std::vector<Value>& vals, const Value& parent,
                    std::optional<std::int64_t> id) {
        for (size_t i = 0; i < writable_.size(); ++i)
            if (writable_[i].col->Name == name) return vals[i];
        if (parentCol_ && parentCol_->Name == name) return parent;
        // A new row has no stored value to fall back on, so a column the delta lacks reads as
        // null.
        if (!id) return Value();
        Stmt st =
            db_.Prepare("SELECT " + name + " FROM " + e_.Table + " WHERE " + idCol_->Name + " = ?");
        st.Bind(1, *id);
        if (!st.Step() || st.IsNull(0)) return Value();
        const ColumnDef* c = e_.Find(name);
        if (c && (c->Type == FieldType::String || c->Type == FieldType::FixedString))
            return Value(st.Text(0));
        // Decimals and booleans come back as the stored integer, the same form ToStored gave the
        // new values, so both kinds can be compared.
        return Value(st.Int(0));
    }

    // Every unique rule is backed by a UNIQUE constraint, so the write itself finds a duplicate;
    // only then the rules are asked which value it was, for the message.
    void StepNamingDuplicates(Stmt& st, const std::vector<Value>& vals, const Value& parent,
                              std::optional<std::int64_t> id) {
        try {
            st.Step();
        } catch (const SqlError& e) {
            st.Reset();
            NameRefusal(e, vals, parent, id);
            throw;
        }
    }

    // A write the store refused: the column, the reference or the unique value it was, as a
    // person names it. Returns when it cannot tell (the store's failure then stands).
    void NameRefusal(const SqlError& e, const std::vector<Value>& vals, const Value& parent,
                     std::optional<std::int64_t> id) {
        switch (e.Kind()) {
        case StoreError::NotNull:
            if (const ColumnDef* c = e_.Find(e.Column()))
                throw UserError(e_.RecordName + "的“" + c->Label + "”不能为空。");
            return;
        case StoreError::ForeignKey: NameMissingReference(vals, parent, id); return;
        case StoreError::Unique: CheckUniques(vals, parent, id); return;
        default: return;
        }
    }

    // A write refused by a foreign key: find the value that refers to no row. A missing master
    // was deleted by another session after this one read it, which is a conflict.
    void NameMissingReference(const std::vector<Value>& vals, const Value& parent,
                              std::optional<std::int64_t> id) {
        std::vector<ForeignKey> fks = db_.ForeignKeys(e_.Table);
        for (const auto& fk : fks) {
            const ColumnDef* c = e_.Find(fk.From);
            // A foreign key on a column the entity does not define has no label to show and is
            // passed over. Null values are passed over too, since they refer to nothing.
            if (!c) continue;
            Value v = RuleValue(fk.From, vals, parent, id);
            if (v.IsNull()) continue;
            // Names from the schema itself, never from a client.
            Stmt probe = db_.Prepare("SELECT 1 FROM " + fk.Table + " WHERE " + fk.To + " = ?");
            probe.BindValue(1, v);
            if (probe.Step()) continue;
            if (c == parentCol_)
                throw UserError(e_.RecordName + "所属的记录已被其他用户删除，请刷新后重新操作。");
            throw UserError("“" + c->Label + "”的值“" + ValueText(v) + "”不存在。");
        }
    }

    void CheckUniques(const std::vector<Value>& vals, const Value& parent,
                      std::optional<std::int64_t> id) {
        for (size_t r = 0; r < e_.Uniques.size(); ++r) {
            const UniqueRule& rule = e_.Uniques[r];
            std::vector<Value> key;
            bool hasNull = false;
            for (const auto& name : rule.Columns) {
                key.push_back(RuleValue(name, vals, parent, id));
                if (key.back().IsNull()) hasNull = true;
            }
            // A UNIQUE constraint does not treat nulls as equal, so a key with a null in it cannot
            // be the duplicate.
            if (hasNull) continue;
            auto& st = unique_[r];
            if (!st) {
                std::string sql = "SELECT 1 FROM " + e_.Table + " WHERE ";
                for (size_t i = 0; i < rule.Columns.size(); ++i)
                    sql += rule.Columns[i] + " = ? AND ";
                // Leaves out the row being updated, which would otherwise match itself. For an
                // insert, null is bound, and IS NOT NULL holds for every stored id.
                sql += idCol_->Name + " IS NOT ? LIMIT 1";
                st = std::make_unique<Stmt>(db_.Prepare(sql));
            }
            st->Reset();
            int p = 1;
            for (auto& v : key) st->BindValue(p++, v);
            if (id) st->Bind(p, *id);
            else st->BindNull(p);
            if (st->Step()) throw UserError(rule.Message(db_, key));
            // A store that rolls the save back at the failed statement (PostgreSQL) no longer
            // holds the rows written before it: the other copy may be one of them.
            std::string compact;
            // The key is built exactly as RememberKeys builds it, value by value in the rule's
            // order, or the comparison in Wrote would fail.
            for (const Value& v : key) AppendKeyPart(compact, v);
            if (Wrote(r, compact)) throw UserError(rule.Message(db_, key));
        }
    }

    // The unique keys of each row this save has written, so a duplicate among the rows of one
    // save can be named on every store.
    void RememberKeys(const std::vector<Value>& vals, const Value& parent,
                      std::optional<std::int64_t> id) {
        for (size_t r = 0; r < e_.Uniques.size(); ++r) {
            std::string& keys = written_[r];
            // Each key behind its length; the length is patched once the key is written.
            const size_t at = keys.size();
            // Room for the length, which is not known yet. The text "BK" makes a key of 7 bytes: 1
            // for the kind, 4 for its own length and 2 for the letters, so the entry takes 11.
            keys.append(sizeof(std::uint32_t), '\0');
            const auto& from = uniqueFrom_[r];
            for (size_t k = 0; k < from.size(); ++k) {
                if (from[k] >= 0) AppendKeyPart(keys, vals[size_t(from[k])]);
                else if (from[k] == kParentValue) AppendKeyPart(keys, parent);
                else AppendKeyPart(keys, RuleValue(e_.Uniques[r].Columns[k], vals, parent, id));
            }
            const auto length = std::uint32_t(keys.size() - at - sizeof(std::uint32_t));
            // Written through the offset, because the string may have moved while it grew. memcpy
            // is used since the place need not be aligned for a 32-bit number.
            std::memcpy(keys.data() + at, &length, sizeof length);
        }
    }

    // Whether this save wrote a row with that key of unique rule r. Asked only once a write was
    // refused, so a walk of the keys is enough.
    bool Wrote(size_t r, std::string_view key) const {
        // Steps from length to length without copying. A whole key is compared at a time, so a
        // match cannot begin in the middle of one entry and end in the next.
        std::string_view keys = written_[r];
        while (keys.size() >= sizeof(std::uint32_t)) {
            std::uint32_t length;
            std::memcpy(&length, keys.data(), sizeof length);
            keys.remove_prefix(sizeof length);
            if (keys.substr(0, length) == key) return true;
            keys.remove_prefix(std::min<size_t>(length, keys.size()));
        }
        return false;
    }

    // One value of a unique key, in a form equal exactly for equal values: kind, then content.
    static void AppendKeyPart(std::string& key, const Value& v) {
        auto bytes = [&](auto x) {
            char b[sizeof x];
            std::memcpy(b, &x, sizeof x);
            key.append(b, sizeof x);
        };
        // The kind comes first, so the number 1 and the text "1" give different keys.
        key += char('0' + int(v.Kind()));
        switch (v.Kind()) {
        case ValueKind::Null: break;
        case ValueKind::Boolean: key += v.AsBoolean() ? '1' : '0'; break;
        case ValueKind::Integer: bytes(v.AsInteger()); break;
        case ValueKind::Float: {
            double f = v.AsFloat();
            // Negative zero equals zero but has other bytes, so both are written as 0.0.
            bytes(f == 0 ? 0.0 : f);
            break;
        }
        case ValueKind::Decimal: {
            // 1.50 equals 1.5: the trailing zeros go.
            Decimal d = v.AsDecimal();
            std::int64_t m = d.Mantissa();
            int scale = d.Scale();
            while (scale > 0 && m % 10 == 0) m /= 10, --scale;
            bytes(m);
            bytes(scale);
            break;
        }
        case ValueKind::String: {
            const std::string& t = v.AsStringRef();
            // The length keeps neighbors apart: without it, "a" and "bc" would give the same
            // letters in a row as "ab" and "c".
            bytes(std::uint32_t(t.size()));
            key += t;
            break;
        }
        }
    }

    // An empty text is no value: a cleared edit holds "" rather than null.
    void CheckRequired(const std::vector<Value>& vals) {
        // Looks at the columns the delta carries. One it lacks can still fail at the table's NOT
        // NULL constraint, which StepNamingDuplicates turns into the same message.
        for (size_t i = 0; i < writable_.size(); ++i) {
            const ColumnDef& c = *writable_[i].col;
            if (!(c.Flags & colRequired)) continue;
            if (vals[i].IsNull() ||
                (vals[i].Kind() == ValueKind::String && vals[i].AsStringRef().empty()))
                throw UserError(e_.RecordName + "的“" + c.Label + "”不能为空。");
        }
    }

    void CheckRowRules(const std::vector<Value>& vals, const Value& parent,
                       std::optional<std::int64_t> id) {
        if (e_.RowRules.empty()) return;
        // Points to the parent held by Insert or Update and is meant for the rules run right
        // below; it must not be read after that row is done.
        ruleParent_ = &parent;
        ruleId_ = id;
        for (const auto& rule : e_.RowRules) rule(ruleGet_);
    }

    // Each reference query takes the id as its one parameter and gives a row if something still
    // uses the record. The first column of that row goes into the message, so the person sees
    // where it is in use.
    void CheckReferences(const EntityDef& e, std::int64_t id, const std::string& label) {
        for (const auto& ref : e.References) {
            Stmt st = db_.Prepare(ref.Sql);
            st.Bind(1, id);
            if (st.Step()) throw UserError(ref.Message(label, st.Text(0)));
        }
    }

    void AddResult(const std::string& token, std::int64_t id, std::int64_t version,
                   const Value& parent) {
        // Derived values stay NULL for the caller to fill in.
        Value* r = ctx_.Results.Add(token, resultSize_);
        // Slots 0 to 2 follow the order of ResultFields. The derived slots come last, which is how
        // SatCore finds TTL_QTY in the last one.
        r[0] = Value(id);
        r[1] = Value(version);
        if (parentCol_) r[2] = parent;
    }

    Database& db_;
    const EntityDef& e_;
    const Delta& d_;
    ApplyContext& ctx_;
    const ColumnDef* idCol_;
    const ColumnDef* parentCol_;
    int idIdx_, verIdx_, labelIdx_, parentIdx_;
    std::vector<Writable> writable_;
    std::unique_ptr<Stmt> insert_, update_;
    bool bulkAsked_ = false;
    std::unique_ptr<BulkInsert> bulk_;
    std::vector<Value> bulkRow_;
    std::vector<Pending> pending_;
    bool bulkUpdateAsked_ = false;
    std::unique_ptr<BulkUpdate> bulkUpdate_;
    std::vector<PendingUpdate> pendingUpdates_;
    std::set<std::int64_t> pendingIds_;
    bool bulkDeleteAsked_ = false;
    std::unique_ptr<BulkDelete> bulkDelete_;
    std::vector<PendingUpdate> pendingDeletes_;
    std::set<std::int64_t> pendingDeleteIds_;
    std::vector<size_t> batchStart_;  // written_ sizes before the rows pending
    std::int64_t freeFrom_ = 1;       // below it no id is free (WithinCap)
    std::map<size_t, std::unique_ptr<Stmt>> unique_;
    // The unique keys of the rows this save wrote, per rule: each a 4-byte length, then its
    // values (AppendKeyPart), one after the other in one text so that a row costs no allocation.
    std::vector<std::string> written_;
    // Per unique rule and column: index into writable_, kParentValue or kStoredValue.
    static constexpr int kParentValue = -1, kStoredValue = -2;
    std::vector<std::vector<int>> uniqueFrom_;
    std::vector<Value> vals_;
    std::function<Value(const std::string&)> ruleGet_;
    const Value* ruleParent_ = nullptr;
    std::optional<std::int64_t> ruleId_;
    size_t resultSize_ = 0;
};

}  // namespace

void ApplyDelta(Database& db, const EntityDef& e, const Delta& delta, ApplyPhase phase,
                ApplyContext& ctx) {
    if (delta.Changes.empty()) return;
    HistoryRecorder history(db, e, delta, phase, ctx);  // reads the rows before they change
    Applier a(db, e, delta, ctx);
    for (const auto& ch : delta.Changes) {
        bool del = ch.Kind == UpdateStatus::Deleted;
        if ((phase == ApplyPhase::DeletesOnly && !del) || (phase == ApplyPhase::NoDeletes && del))
            continue;
        switch (ch.Kind) {
        case UpdateStatus::Inserted: a.Insert(ch); break;
        case UpdateStatus::Modified: a.Update(ch); break;
        case UpdateStatus::Deleted: a.Remove(ch); break;
        default: break;
        }
    }
    a.Flush();
    history.Write();
}

// Finds the one master that the changed and deleted lines belong to in the database. Lines of
// masters 4 and 4 give 4; lines of 4 and 7 give no answer, because a new line could then belong to
// either. It has to run before the deletes, which remove the rows it reads.
std::optional<std::int64_t> CommonStoredParent(Database& db, const EntityDef& detail,
                                               const Delta& delta) {
    const ColumnDef* parent = detail.ParentColumn();
    const ColumnDef& idCol = detail.IdColumn();
    int idIdx = delta.FieldIndex(idCol.Name);
    if (!parent || idIdx < 0) return std::nullopt;
    Stmt st = db.Prepare("SELECT " + parent->Name + " FROM " + detail.Table + " WHERE " +
                         idCol.Name + " = ?");
    std::optional<std::int64_t> found;
    for (const auto& ch : delta.Changes) {
        if (ch.Kind != UpdateStatus::Modified && ch.Kind != UpdateStatus::Deleted) continue;
        const Value& v = ch.Original.empty() ? Value() : ch.Original[size_t(idIdx)];
        if (v.IsNull()) continue;
        std::int64_t id;
        try {
            id = ToStored(idCol, v).AsInteger();
        } catch (const UserError&) {
            continue;  // the save itself reports it
        }
        st.Reset();
        st.Bind(1, id);
        // A line that is already gone says nothing about the master and is skipped; applying the
        // delta reports it.
        if (!st.Step() || st.IsNull(0)) continue;
        std::int64_t p = st.Int(0);
        if (found && *found != p) return std::nullopt;
        found = p;
    }
    return found;
}

std::string ResultXml(const EntityDef& e, const ApplyContext& ctx, PacketForm form) {
    const ResultRows& rows = ctx.Results;
    // Deletes add no result rows, so a save that only deleted gives an empty text instead of a
    // packet without rows.
    if (rows.empty()) return {};
    PacketWriter w(e.ResultFields(), form, rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        // The token comes from the client's own change and lets it match the new id and version to
        // the row it sent.
        w.BeginRow(rows.Token(r));
        const Value* v = rows.Row(r);
        for (size_t i = 0; i < rows.Width(); ++i) w.Put(v[i]);
        w.EndRow();
    }
    return w.Finish();
}

}  // namespace zo::server
