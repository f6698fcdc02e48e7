// TZoClientDataSet: rows, cursor, edit buffer and change log.
//
// Storage: `rows` in storage order; each row's values are ncols consecutive 16-byte cells of
// `cells` (data columns first, in field order, so a row is directly a packet row), texts longer
// than a cell holds in the text arena `texts`. One array instead of a vector per row keeps
// loading 100k rows to a few allocations; cells of removed rows and texts no cell refers to any
// more are reclaimed by Compact() when the log is merged or cancelled. The edit buffer and the
// original values of changed rows are plain Values. Deleted rows stay in `rows` (hidden) until
// the log is merged. `view` lists the storage indices the cursor walks: not deleted, inside the
// master range, passing the filter, in index order.
//
// Change log invariants, per row:
//   Unmodified: no orig.            Inserted: no orig (inserted then deleted: row removed).
//   Modified:   orig = values before the first change, kept across later edits.
//   Deleted:    values = orig = values before the first change (edit then delete: originals).
//   seq: order of the first change; the delta lists changes in that order.
// Row tokens are per-dataset monotonic ids that never change while the row lives.
#include "host/data/dataset.h"

#include "host/data/cell.h"
#include "host/data/change_log.h"
#include "host/data/filter.h"
#include "host/data/packet.h"
#include "host/data/packet_io.h"
#include "host/data/text_util.h"
#include "host/data/utf8.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

namespace zo {

namespace {

// Orders lookup keys column by column. The first pair of values that differs decides, and when one
// key is the beginning of the other the shorter one comes first: {1, "a"} precedes {1, "b"}, and
// {1} precedes {1, "a"}. The index map of LookupCache needs this ordering to find a key again.
struct ValuesLess {
    bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            int c = Value::Compare(a[i], b[i]);
            if (c) return c < 0;
        }
        return a.size() < b.size();
    }
};

// Copies the five properties that a packet field has; the kind, the lookup settings and the
// expression are dropped. Callers therefore choose the fields by Kind themselves. The result also
// serves as the target description that FitValue converts a value to.
PacketField PacketFieldOf(const FieldDef& d) {
    PacketField f;
    f.Name = d.Name;
    f.Type = d.Type;
    f.Size = d.Size;
    f.Precision = d.Precision;
    f.Scale = d.Scale;
    return f;
}

// Whether v is of f's own kind and within its size, scale and precision, so that FitValue
// would hand it back unchanged: entering many rows pays for no conversion. Anything else, and
// every refusal with its words, is FitValue's.
bool FitsAsItStands(const FieldDef& f, const Value& v) {
    switch (v.Kind()) {
    case ValueKind::Null: return true;
    case ValueKind::String: {
        if (f.Type != FieldType::String && f.Type != FieldType::FixedString) return false;
        // A Size of 0 or less means no limit. A text that fails IsXmlText is not refused here: the
        // false answer only sends it to FitValue.
        const std::string& s = v.AsStringRef();
        // Bytes within the size are characters within it; longer texts are counted by FitValue.
        return (f.Size <= 0 || s.size() <= size_t(f.Size)) && IsXmlText(s);
    }
    case ValueKind::Integer: {
        if (f.Type == FieldType::LargeInt) return true;
        // A LargeInt field has already accepted the value without a range check; an Integer field
        // holds 32 bits only. An integer entered into a Float, Decimal or String field answers
        // false, so that FitValue deals with it.
        const std::int64_t i = v.AsInteger();
        return f.Type == FieldType::Integer && i >= INT32_MIN && i <= INT32_MAX;
    }
    case ValueKind::Decimal: {
        if (f.Type != FieldType::Decimal) return false;
        const Decimal d = v.AsDecimal();
        // The scale must be equal, not merely small enough: 1.5 with scale 1 goes through FitValue
        // for a field of scale 2.
        if (d.Scale() != f.Scale) return false;
        if (f.Precision <= 0 || f.Precision > 18) return true;
        // The limit is compared with the mantissa, so Precision counts digits on both sides of the
        // point. With Precision 5 and Scale 2 the limit is 100000: 999.99 has mantissa 99999 and
        // fits, 1000.00 has mantissa 100000 and does not. The loop stays within 18 rounds because
        // 10^18 fits a 64-bit integer and 10^19 does not.
        std::int64_t limit = 1;
        for (int i = 0; i < f.Precision; ++i) limit *= 10;
        return d.Mantissa() > -limit && d.Mantissa() < limit;
    }
    case ValueKind::Float: return f.Type == FieldType::Float;
    case ValueKind::Boolean: return f.Type == FieldType::Boolean;
    }
    return false;
}

// Tells the kinds that own a column in the cells. Lookup and Aggregate fields are worked out on
// each read and keep column -1, so adding one needs no new row layout.
bool StoresValue(FieldKind k) { return k == FieldKind::Data || k == FieldKind::Calculated; }

}  // namespace

// Key index of one lookup field, filled by Impl::Lookup on first use and again whenever one of its
// three stamps no longer matches. The initial stamps cannot match a real state, since the dataset
// counters start at 1 and count up, so the first read builds the index.
struct TZoField::LookupCache {
    const void* dataset = nullptr;
    std::uint64_t version = ~0ULL;
    // The key fields are kept as indices into the field's own dataset, so a change of that field
    // list makes them stale even when the lookup dataset has not moved.
    std::uint64_t ownStructure = ~0ULL;
    std::vector<int> keyFields;        // in the field's own dataset
    std::vector<int> lookupKeyFields;  // in the lookup dataset
    int resultField = -1;
    std::map<std::vector<Value>, int, ValuesLess>
        index;  // key -> storage row of the lookup dataset
};

// Neither pointer is owned. The dataset's destructor sets ds to null, and a listener stays in the
// list until RemoveListener takes it out.
struct TZoDataSource::Impl {
    TZoClientDataSet* ds = nullptr;
    std::vector<Listener*> listeners;
};

// The whole state of a dataset. Three kinds of position meet here and must not be mixed: a storage
// index into rows, a view position such as cur, and a cell offset such as Row::off. CurrentRow
// turns the second into the first, and V turns a row into its cells.
struct TZoClientDataSet::Impl {
    struct Row {
        // An offset and not a pointer, because the cell array moves in memory when it grows. Rows
        // may also be reordered or inserted in the middle without moving their cells.
        size_t off = 0;  // first cell in `cells`
        // Null for Unmodified and Inserted rows. Writers take deleted and original rows from here
        // and dereference it without a check, so a row that becomes Modified or Deleted must be
        // given its originals at the same time.
        std::unique_ptr<std::vector<Value>> orig;
        std::int64_t token = 0;
        UpdateStatus st = UpdateStatus::Unmodified;
        std::uint64_t seq = 0;
    };

    enum Note { nChanged, nRecord, nScrolled, nState };

    // Follows the master's moves and changes on behalf of a detail dataset.
    struct MasterLink : TZoDataSource::Listener {
        // Set by the constructor of Impl. The destructor of TZoDataSource goes through it to clear
        // the dataset's masterSource.
        Impl* d = nullptr;
        // Every kind of master change may change the link values (a scroll, a reload, a new
        // master row, an edited key); MasterMoved refreshes only when they did change.
        void DataSetChanged() override { d->MasterMoved(false); }
        void DataSetScrolled() override { d->MasterMoved(false); }
        void RecordChanged(int) override { d->MasterMoved(false); }
        void StateChanged() override { d->MasterMoved(false); }
    };

    explicit Impl(TZoClientDataSet* s) : self(s) { masterLink.d = this; }

    TZoClientDataSet* self;
    std::vector<std::unique_ptr<TZoField>> fields;
    int ncols = 0;  // data columns (packet order), then calculated ones
    // Columns 0 to ndata - 1 are the packet's; ndata to ncols - 1 hold calculated values, which
    // are not written to packets.
    int ndata = 0;
    std::vector<Row> rows;
    std::vector<Cell> cells;
    std::string texts;       // long texts of `cells`
    size_t garbage = 0;      // cells no row refers to
    size_t textGarbage = 0;  // bytes of `texts` no cell refers to
    std::vector<int> view;
    // A position in view, not in rows; -1 when the view is empty.
    int cur = -1;
    // Flags, not positions: Next on the last record sets eof while cur stays on that record, and
    // navigation sets them again after each move.
    bool bof = true, eof = true;
    bool active = false;
    DataSetState state = DataSetState::Inactive;
    // One Value per column, laid out as a row of cells is. It holds the record being edited or
    // inserted, and the stored row stays as it was until Post.
    std::vector<Value> buf;
    int editRow = -1;       // storage row being edited
    int insertBefore = -1;  // storage position for Insert; -1 appends
    std::int64_t nextToken = 1;
    // Starts at 1 because ComposeChangeLog takes 0 as an unknown order and puts such rows last.
    std::uint64_t nextSeq = 1;
    // Cached aggregates here and lookup indexes in other datasets remember the number they were
    // built for. A change to rows or values that does not raise it leaves them answering from the
    // old state.
    std::uint64_t version = 1;    // bumps on every change of rows, view or values
    std::uint64_t structure = 1;  // bumps when the field list changes

    std::string filterText;
    std::unique_ptr<FilterExpr> filter;
    std::vector<int> filterFields;
    bool filtered = false;
    std::string indexFieldNames;

    TZoDataSource* masterSource = nullptr;
    std::string masterFieldsText, detailFieldsText;
    MasterLink masterLink;
    std::unique_ptr<std::vector<Value>> appliedMaster;  // link values the view was built for

    std::vector<TZoDataSource*> sources;
    int disableCount = 0;

    // Keyed by field index; each result is stored with the version it was computed for. Mutable
    // because reading a field is a const operation.
    mutable std::unordered_map<int, std::pair<std::uint64_t, Value>> aggregateCache;

    // --- fields -------------------------------------------------------------------------
    int FindFieldIndex(std::string_view name) const {
        for (size_t i = 0; i < fields.size(); ++i)
            if (IEquals(fields[i]->def_.Name, name)) return int(i);
        return -1;
    }
    int FieldIndexOrThrow(std::string_view name) const {
        int i = FindFieldIndex(name);
        if (i < 0) throw EZoDataError("field '" + std::string(name) + "' not found");
        return i;
    }

    // Assigns storage columns: data fields first in field order, then calculated fields.
    void AssignColumns() {
        int c = 0;
        // Two passes put data columns first whatever the declared order. Fields A (data), B
        // (calculated) and C (data) get columns A 0, C 1 and B 2, with ndata 2 and ncols 3. Lookup
        // and aggregate fields are left at -1.
        for (auto& f : fields) f->col_ = f->def_.Kind == FieldKind::Data ? c++ : -1;
        ndata = c;
        for (auto& f : fields)
            if (f->def_.Kind == FieldKind::Calculated) f->col_ = c++;
        ncols = c;
        // A load may drop or reorder field objects, so each one is told its present index again.
        for (size_t i = 0; i < fields.size(); ++i) fields[i]->index_ = int(i);
        ++structure;
    }

    // Walks the fields in the same order as AssignColumns numbers them, so entry i describes cell
    // column i. The writers depend on that pairing.
    std::vector<PacketField> PacketFields() const {
        std::vector<PacketField> out;
        for (auto& f : fields)
            if (f->def_.Kind == FieldKind::Data) out.push_back(PacketFieldOf(f->def_));
        return out;
    }

    // --- values -------------------------------------------------------------------------
    Cell* V(const Row& r) { return cells.data() + r.off; }
    // The pointer lasts only until cells grows or is replaced, as AppendCells and Compact may do;
    // take it again after either.
    const Cell* V(const Row& r) const { return cells.data() + r.off; }

    // A row's values as Values (for the edit buffer, original values and writers).
    std::vector<Value> RowValues(const Row& r) const {
        std::vector<Value> out;
        out.reserve(size_t(ncols));
        const Cell* c = V(r);
        for (int i = 0; i < ncols; ++i) out.push_back(c[i].Get(texts));
        return out;
    }
    void SetCell(Row& r, int col, const Value& v) {
        Cell& c = V(r)[col];
        // The old text's length has to be read before Assign overwrites the cell. Its bytes stay
        // in the arena, counted as garbage, until Compact.
        textGarbage += c.ArenaBytes();
        c.Assign(v, texts);
    }
    // Writes only the cells that change: an unchanged long text keeps its place in the arena.
    void SetRow(Row& r, const std::vector<Value>& vals) {
        for (int i = 0; i < ncols; ++i)
            if (Cv(V(r), i) != vals[size_t(i)]) SetCell(r, i, vals[size_t(i)]);
    }

    // Appends one row's cells; returns the offset.
    size_t AppendCells(const std::vector<Value>& vals) {
        // Taken before the append, as it is where the new row will begin. The caller passes
        // exactly ncols values, since a row's length is not stored anywhere.
        size_t off = cells.size();
        for (const Value& v : vals) cells.emplace_back().Assign(v, texts);
        return off;
    }

    // Rewrites `cells` in row order without the cells of removed rows, and the text arena
    // without the texts no cell refers to.
    void Compact() {
        std::vector<Cell> fresh;
        fresh.reserve(rows.size() * ncols);
        std::string freshTexts;
        // The sizes are unsigned, so the min keeps the subtraction from wrapping into a huge
        // reservation. With 100 bytes of text of which 30 are garbage, 70 are reserved.
        freshTexts.reserve(texts.size() - std::min(texts.size(), textGarbage));
        for (auto& r : rows) {
            size_t off = fresh.size();
            const Cell* v = V(r);
            for (int c = 0; c < ncols; ++c) fresh.push_back(v[c].Moved(texts, freshTexts));
            // Changed only after the row's cells were read through the old offset. Afterwards row
            // k begins at cell k * ncols.
            r.off = off;
        }
        cells = std::move(fresh);
        texts = std::move(freshTexts);
        garbage = textGarbage = 0;
    }

    // The two overloads let ValueOf and Lookup read the edit buffer and original values (plain
    // Values) and stored rows (cells with the text arena) through the same template.
    Value Cv(const Value* vals, int col) const { return vals[col]; }
    Value Cv(const Cell* vals, int col) const { return vals[col].Get(texts); }

    Value ValueOf(const std::vector<Value>& vals, int field) const {
        return ValueOf(vals.data(), field);
    }
    template <class T>
    Value ValueOf(const T* vals, int field) const {
        // Data and calculated fields read their column. A lookup takes its key from the same vals,
        // so it follows the edit buffer or the original values, whichever was passed. An aggregate
        // ignores vals, as it belongs to the whole view.
        const TZoField& f = *fields[field];
        switch (f.def_.Kind) {
        case FieldKind::Data:
        case FieldKind::Calculated: return Cv(vals, f.col_);
        case FieldKind::Lookup: return Lookup(f, vals);
        case FieldKind::Aggregate: return Aggregate(field);
        }
        return {};
    }

    // Reads the key from vals, finds the matching storage row of the lookup dataset in the cached
    // index, and returns the result field of that row. The answer is NULL without a lookup
    // dataset, with a NULL in the key, or when no visible row matches.
    template <class T>
    Value Lookup(const TZoField& f, const T* vals) const {
        TZoClientDataSet* lds = f.def_.LookupDataSet;
        if (!lds) return {};
        Impl& l = lds->impl();
        auto& cache = f.lookup_;
        if (!cache) cache = std::make_shared<TZoField::LookupCache>();
        // The index holds storage rows, which are good only for the version they were collected
        // in. One posted row in the lookup dataset therefore rebuilds the index at the next read.
        if (cache->dataset != lds || cache->version != l.version ||
            cache->ownStructure != structure) {
            cache->dataset = lds;
            cache->version = l.version;
            cache->ownStructure = structure;
            cache->keyFields.clear();
            cache->lookupKeyFields.clear();
            cache->index.clear();
            for (auto& n : SplitNames(f.def_.KeyFields))
                cache->keyFields.push_back(FieldIndexOrThrow(n));
            for (auto& n : SplitNames(f.def_.LookupKeyFields))
                cache->lookupKeyFields.push_back(l.FieldIndexOrThrow(n));
            cache->resultField = l.FieldIndexOrThrow(f.def_.LookupResultField);
            if (cache->keyFields.size() != cache->lookupKeyFields.size())
                throw EZoDataError("lookup field '" + f.def_.Name +
                                   "': key field lists differ in length");
            // Visible rows only: the lookup follows its dataset's filter. First match wins.
            for (int r : l.view) {
                std::vector<Value> key;
                key.reserve(cache->lookupKeyFields.size());
                // The recursion through ValueOf allows a key column that is itself a lookup or
                // calculated field of the lookup dataset.
                for (int k : cache->lookupKeyFields) key.push_back(l.ValueOf(l.V(l.rows[r]), k));
                // emplace leaves an existing key as it is, which is what makes the first row in
                // view order win over later duplicates.
                cache->index.emplace(std::move(key), r);
            }
        }
        std::vector<Value> key;
        key.reserve(cache->keyFields.size());
        for (int k : cache->keyFields) {
            Value v = ValueOf(vals, k);
            // A key with a NULL part finds nothing, even though rows of the lookup dataset with a
            // NULL key do stand in the index and would compare equal.
            if (v.IsNull()) return {};
            key.push_back(std::move(v));
        }
        auto it = cache->index.find(key);
        if (it == cache->index.end()) return {};
        return l.ValueOf(l.V(l.rows[it->second]), cache->resultField);
    }

    // Computes SUM(field) or SUM(1) over the visible rows and caches the result for the current
    // version. Any other expression raises an error, and with AggregatesActive off the answer is
    // NULL.
    Value Aggregate(int field) const {
        if (!self->AggregatesActive) return {};
        auto it = aggregateCache.find(field);
        if (it != aggregateCache.end() && it->second.first == version) return it->second.second;
        const FieldDef& d = fields[field]->def_;
        std::string e = UpperAscii(TrimBlanks(d.Expression));
        std::string arg;
        // For "SUM(AMOUNT)", 11 characters long, substr(4, 6) leaves "AMOUNT". Requiring more than
        // 5 characters rules out an empty "SUM()".
        if (e.size() > 5 && e.compare(0, 4, "SUM(") == 0 && e.back() == ')')
            arg = std::string(TrimBlanks(std::string_view(e).substr(4, e.size() - 5)));
        else
            throw EZoDataError("aggregate field '" + d.Name + "': unsupported expression '" +
                               d.Expression + "'");
        Value result;
        // SUM(1) is a record count, and over an empty view it gives 0, where the sum of a field
        // gives NULL.
        if (arg == "1") {
            result = Value(std::int64_t(view.size()));
        } else {
            int fi = FieldIndexOrThrow(arg);
            FieldType t = fields[fi]->def_.Type;
            Decimal dsum;
            double fsum = 0;
            std::int64_t isum = 0;
            bool any = false;
            // Reads stored rows, not the edit buffer, so a changed amount counts only once it is
            // posted. NULLs are skipped, and if nothing but NULLs is found the result stays NULL
            // instead of 0.
            for (int r : view) {
                Value v = ValueOf(V(rows[r]), fi);
                if (v.IsNull()) continue;
                any = true;
                if (t == FieldType::Float) fsum += v.AsFloat();
                else if (t == FieldType::Decimal) dsum = dsum + v.AsDecimal();
                else isum += v.AsInteger();
            }
            if (any)
                result = t == FieldType::Float     ? Value(fsum)
                         : t == FieldType::Decimal ? Value(dsum)
                                                   : Value(isum);
        }
        aggregateCache[field] = {version, result};
        return result;
    }

    // Field of the current record (edit buffer while editing); NULL when there is none.
    Value CurrentValue(int field) const {
        // The state is tested first because during an insert the cursor still stands on an
        // existing record, whose values would otherwise be returned for the new one.
        if (state == DataSetState::Edit || state == DataSetState::Insert)
            return ValueOf(buf.data(), field);
        if (cur < 0 || cur >= int(view.size())) return {};
        return ValueOf(V(rows[view[cur]]), field);
    }
    // Storage index of the cursor's record, or -1 when there is none. Storage indices shift when
    // rows are inserted or removed, so it should not be kept across Post, Delete or a merge.
    int CurrentRow() const { return cur >= 0 && cur < int(view.size()) ? view[cur] : -1; }

    // --- notification -------------------------------------------------------------------
    void Notify(Note n, int field = -1) {
        // Notifications are dropped while disabled, not queued; EnableControls sends a single
        // DataSetChanged in their place. Detail datasets listen by the same path, so they too
        // stand still until then.
        if (disableCount > 0) return;
        // The sources, and below them the listeners, are walked as copies: a handler may add or
        // remove some, which would invalidate the iterators of a loop over the members themselves.
        std::vector<TZoDataSource*> srcs = sources;
        for (TZoDataSource* s : srcs) {
            std::vector<TZoDataSource::Listener*> ls = s->d_->listeners;
            for (auto* l : ls) {
                switch (n) {
                case nChanged: l->DataSetChanged(); break;
                case nRecord: l->RecordChanged(field); break;
                case nScrolled: l->DataSetScrolled(); break;
                case nState: l->StateChanged(); break;
                }
            }
        }
    }
    void Fire(const Event& e) {
        if (e) e(*self);
    }

    // --- view ---------------------------------------------------------------------------
    std::vector<Value> MasterValues(std::vector<int>& detailIdx) const {
        std::vector<Value> mv;
        TZoClientDataSet* m = masterSource ? masterSource->DataSet() : nullptr;
        auto mf = SplitNames(masterFieldsText);
        auto df = SplitNames(detailFieldsText);
        for (auto& n : df) detailIdx.push_back(FieldIndexOrThrow(n));
        for (size_t i = 0; i < df.size(); ++i) {
            // A missing or closed master gives NULL link values. Rebuild matches nothing against
            // NULL, so the detail view is then empty instead of showing every row.
            if (!m || !m->Active() || i >= mf.size()) {
                mv.emplace_back();
                continue;
            }
            // GetValue reads the master's edit buffer while it is being edited, so details follow
            // a key that has been typed but not yet posted.
            mv.push_back(m->FieldByName(mf[i]).GetValue());
        }
        return mv;
    }

    // A source without detail field names links nothing, and the view is then not restricted.
    bool HasMaster() const { return masterSource && !detailFieldsText.empty(); }

    // Rebuilds the view; the cursor goes to storage row keepRow if visible, else stays at its
    // position (clamped).
    void Rebuild(int keepRow) {
        // Raised before the rows are tested, so that a filter on a lookup or aggregate field does
        // not get a result cached for the former rows.
        ++version;
        view.clear();
        if (!active) {
            cur = -1;
            bof = eof = true;
            return;
        }
        std::vector<int> detailIdx;
        std::vector<Value> mv;
        bool master = HasMaster();
        if (master) {
            mv = MasterValues(detailIdx);
            // Remembered so that MasterMoved can tell a master move that keeps the link values
            // from one that changes them.
            appliedMaster = std::make_unique<std::vector<Value>>(mv);
        }
        bool useFilter = filtered && filter;
        if (useFilter) {
            // Filled in the order of FieldNames, because the filter asks for its operands by
            // position k in that list. Resolved again on each rebuild, as field indices may have
            // changed since the filter was set.
            filterFields.clear();
            for (auto& n : filter->FieldNames()) filterFields.push_back(FieldIndexOrThrow(n));
        }
        view.reserve(rows.size());
        for (int i = 0; i < int(rows.size()); ++i) {
            const Row& r = rows[i];
            if (r.st == UpdateStatus::Deleted) continue;
            if (master) {
                bool ok = true;
                for (size_t k = 0; k < detailIdx.size() && ok; ++k) {
                    Value v = ValueOf(V(r), detailIdx[k]);
                    // NULL on either side never links, unlike Locate, where NULL matches NULL.
                    ok = !v.IsNull() && !mv[k].IsNull() && Value::Compare(v, mv[k]) == 0;
                }
                if (!ok) continue;
            }
            if (useFilter && !filter->Eval([&](int k) { return ValueOf(V(r), filterFields[k]); }))
                continue;
            view.push_back(i);
        }
        // Sorts by the link fields first and the index fields after them. Within a linked view the
        // rows compare equal on the link fields, so the index fields decide there.
        std::vector<int> order = detailIdx;
        for (auto& n : SplitNames(indexFieldNames)) order.push_back(FieldIndexOrThrow(n));
        if (!order.empty()) {
            // Stable, so records with equal sort values keep their storage order and do not jump
            // about when the view is rebuilt.
            std::stable_sort(view.begin(), view.end(), [&](int a, int b) {
                for (int f : order) {
                    int c = Value::Compare(ValueOf(V(rows[a]), f), ValueOf(V(rows[b]), f));
                    if (c) return c < 0;
                }
                return false;
            });
        }
        // Raised a second time because an aggregate read by the filter during the loop was
        // computed over a half-filled view and cached under the first number.
        ++version;
        if (keepRow >= 0) {
            auto it = std::find(view.begin(), view.end(), keepRow);
            if (it != view.end()) cur = int(it - view.begin());
        }
        // Without a visible keepRow the cursor keeps its position and is only clamped: at position
        // 4 with three rows left it goes to 2. This is how Delete lands on the record that
        // followed the deleted one.
        if (view.empty()) cur = -1;
        else if (cur < 0) cur = 0;
        else if (cur >= int(view.size())) cur = int(view.size()) - 1;
        bof = cur <= 0;
        eof = view.empty();
    }

    // Reacts to a master event: when the link values really differ from those the view was built
    // for, a pending edit is posted, the view is rebuilt and the cursor goes to the first record.
    // With force the comparison is skipped.
    void MasterMoved(bool force) {
        if (!active || !HasMaster()) return;
        std::vector<int> detailIdx;
        std::vector<Value> mv = MasterValues(detailIdx);
        if (!force && appliedMaster && mv == *appliedMaster) return;
        // Posted before the view changes, as the record being edited may not belong to the new
        // one. An error from Post leaves by this line, before the rebuild below.
        if (state == DataSetState::Edit || state == DataSetState::Insert) self->Post();
        // Set before Rebuild, which keeps the position it finds and turns 0 into -1 for an empty
        // view.
        cur = 0;
        Rebuild(-1);
        bof = true;
        eof = view.empty();
        Notify(nChanged);
        Fire(self->AfterScroll);
    }

    // --- editing helpers ----------------------------------------------------------------
    void CheckActive() const {
        if (!active) throw EZoDataError("dataset is not active");
    }
    void CheckEditable() const {
        CheckActive();
        if (self->ReadOnly) throw EZoDataError("dataset is read-only");
    }
    // Moves, filters and sort changes come through here, so leaving a record saves it. An error
    // from Post stops the calling operation before it has changed anything.
    void CheckBrowse() {
        if (state == DataSetState::Edit || state == DataSetState::Insert) self->Post();
    }

    // Common path of the navigation methods. The pending edit is posted first because Post may
    // rebuild the view, so pos is clamped against the new size only afterwards. An empty view
    // fires no scroll events. For other views the caller sets bof and eof after the return.
    void MoveTo(int pos) {
        CheckBrowse();
        if (view.empty()) {
            bof = eof = true;
            return;
        }
        pos = std::clamp(pos, 0, int(view.size()) - 1);
        // Fired while the cursor is still on the old record; a handler that throws prevents the
        // move.
        Fire(self->BeforeScroll);
        cur = pos;
        Notify(nScrolled);
        Fire(self->AfterScroll);
    }

    // Data of a new empty record; a detail record gets its master's link values.
    void InitBuffer() {
        buf.assign(ncols, Value());
        if (HasMaster()) {
            std::vector<int> detailIdx;
            auto mv = MasterValues(detailIdx);
            for (size_t k = 0; k < detailIdx.size(); ++k) {
                TZoField& f = *fields[detailIdx[k]];
                if (f.col_ >= 0 && !mv[k].IsNull())
                    buf[f.col_] = packet_io::FitValue(PacketFieldOf(f.def_), mv[k]);
            }
        }
    }

    // Starts a new record in the edit buffer; nothing is added to rows until Post. The pending
    // edit is posted first, then the events fire around a change to Insert state. Append differs
    // from Insert only in the storage position remembered for Post.
    void BeginInsert(bool append) {
        CheckEditable();
        CheckBrowse();
        Fire(self->BeforeInsert);
        Fire(self->BeforeScroll);
        // Read after CheckBrowse, since posting can shift storage indices. With an empty view
        // CurrentRow gives -1, which means append here as well.
        insertBefore = append ? -1 : CurrentRow();
        // Runs while the state is still Browse, so a link value refused by the conversion does not
        // leave the dataset half in Insert.
        InitBuffer();
        state = DataSetState::Insert;
        Notify(nState);
        try {
            // The handler runs in Insert state and can therefore set default values through the
            // fields. If it throws, the new record is dropped and the dataset is back in Browse.
            Fire(self->OnNewRecord);
        } catch (...) {
            buf.clear();
            state = DataSetState::Browse;
            Notify(nState);
            throw;
        }
        Notify(nRecord, -1);
        Fire(self->AfterInsert);
        Fire(self->AfterScroll);
    }

    // --- packets ------------------------------------------------------------------------
    class Loader;
    void Load(DataPacket&& p);
    void LoadXml(const std::string& xml);
    std::string Write(bool deltaOnly) const;
};

// --- TZoField ----------------------------------------------------------------------------

TZoField::TZoField(TZoClientDataSet* ds, FieldDef def, int index)
    : ds_(ds), def_(std::move(def)), index_(index) {}
const std::string& TZoField::FieldName() const { return def_.Name; }
FieldType TZoField::DataType() const { return def_.Type; }
FieldKind TZoField::Kind() const { return def_.Kind; }
int TZoField::Size() const { return def_.Size; }
int TZoField::Precision() const { return def_.Precision; }
int TZoField::Scale() const { return def_.Scale; }
int TZoField::Index() const { return index_; }
TZoClientDataSet& TZoField::DataSet() const { return *ds_; }
const FieldDef& TZoField::Def() const { return def_; }

// Aggregates go round CurrentValue, which returns NULL when there is no current record: a SUM(1)
// field has to give 0 for an empty view.
Value TZoField::GetValue() const {
    auto& d = ds_->impl();
    if (def_.Kind == FieldKind::Aggregate) return d.Aggregate(index_);
    return d.CurrentValue(index_);
}

// Enters a value into the edit buffer. The checks come first, then the conversion, then OnValidate
// with the new value in place, and last OnChange and the notification. Calculated fields own a
// column and may be set; lookup and aggregate fields may not.
void TZoField::SetValue(const Value& v) {
    auto& d = ds_->impl();
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert)
        throw EZoDataError("field '" + def_.Name + "': dataset is not in edit or insert mode");
    if (col_ < 0)
        throw EZoDataError("field '" + def_.Name + "' cannot be modified (computed field)");
    if (ReadOnly) throw EZoDataError("field '" + def_.Name + "' is read-only");
    Value nv;
    const bool fits = FitsAsItStands(def_, v);
    // Conversion comes before the buffer is touched, so a refused value leaves the old one
    // standing. The error is raised again with the field's name in front.
    if (!fits) {
        try {
            nv = packet_io::FitValue(PacketFieldOf(def_), v);
        } catch (const EZoDataError& e) {
            throw EZoDataError("field '" + def_.Name + "': " + e.what());
        }
    }
    if (OnValidate) {
        // OnValidate receives the field, not the value, so the new value must already be in the
        // buffer for the handler to read it. The old one is kept aside and put back if the handler
        // throws.
        Value old = std::move(d.buf[col_]);
        d.buf[col_] = fits ? v : std::move(nv);
        try {
            OnValidate(*this);
        } catch (...) {
            d.buf[col_] = std::move(old);
            throw;
        }
    } else if (fits) {
        d.buf[col_] = v;
    } else {
        d.buf[col_] = std::move(nv);
    }
    ++d.version;
    // Fires after the value is stored; an exception from here does not take the value back, unlike
    // one from OnValidate.
    if (OnChange) OnChange(*this);
    d.Notify(TZoClientDataSet::Impl::nRecord, index_);
}

bool TZoField::IsNull() const { return GetValue().IsNull(); }
void TZoField::Clear() { SetValue(Value()); }
std::string TZoField::AsString() const { return GetValue().AsString(); }
void TZoField::SetAsString(const std::string& v) {
    // An empty text in a non-text field means "no value", as typed into a grid cell.
    if (v.empty() && def_.Type != FieldType::String && def_.Type != FieldType::FixedString)
        SetValue(Value());
    else SetValue(Value(v));
}
std::int64_t TZoField::AsInteger() const { return GetValue().AsInteger(); }
void TZoField::SetAsInteger(std::int64_t v) { SetValue(Value(v)); }
double TZoField::AsFloat() const { return GetValue().AsFloat(); }
void TZoField::SetAsFloat(double v) { SetValue(Value(v)); }
Decimal TZoField::AsDecimal() const { return GetValue().AsDecimal(); }
void TZoField::SetAsDecimal(const Decimal& v) { SetValue(Value(v)); }
bool TZoField::AsBoolean() const { return GetValue().AsBoolean(); }
void TZoField::SetAsBoolean(bool v) { SetValue(Value(v)); }
// A handler replaces the default conversion entirely; it has to set the field itself if the typed
// text is to have an effect.
void TZoField::SetText(const std::string& typed) {
    if (OnSetText) OnSetText(*this, typed);
    else SetAsString(typed);
}
std::string TZoField::DisplayText() const { return GetValue().AsString(); }

// Value before the first change since the last merge. An inserted record has none and gives NULL.
// A modified row answers from its originals, and an unmodified one from its stored cells, which a
// pending edit has not touched. A lookup field is looked up with the original key.
Value TZoField::OldValue() const {
    auto& d = ds_->impl();
    int r = d.CurrentRow();
    if (r < 0 || (d.state == DataSetState::Insert)) return {};
    const auto& row = d.rows[r];
    if (row.st == UpdateStatus::Inserted) return {};
    if (row.orig) return d.ValueOf(*row.orig, index_);
    return d.ValueOf(d.V(row), index_);
}

// --- TZoClientDataSet --------------------------------------------------------------------

TZoClientDataSet::TZoClientDataSet() : d_(std::make_unique<Impl>(this)) {}

// Both directions of the links are cut: the master's source must not call a listener that is gone,
// and this dataset's own sources must not keep a pointer to it.
TZoClientDataSet::~TZoClientDataSet() {
    if (d_->masterSource) d_->masterSource->RemoveListener(&d_->masterLink);
    for (TZoDataSource* s : d_->sources) s->d_->ds = nullptr;
}

TZoField& TZoClientDataSet::AddField(const FieldDef& def) {
    auto& d = *d_;
    if (!IsIdentifier(def.Name)) throw EZoDataError("bad field name '" + def.Name + "'");
    if (d.FindFieldIndex(def.Name) >= 0)
        throw EZoDataError("duplicate field name '" + def.Name + "'");
    // A Precision of 0 means unspecified and skips the comparison with Scale. Precision 5 with
    // Scale 7 is refused. The upper bound of 18 is the same digit count at which FitsAsItStands
    // stops checking.
    if (def.Type == FieldType::Decimal &&
        (def.Scale < 0 || def.Scale > 18 || (def.Precision && def.Precision < def.Scale)))
        throw EZoDataError("field '" + def.Name + "': bad precision/scale");
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert)
        throw EZoDataError("cannot add field '" + def.Name + "' while editing");
    // The old column numbers are needed to move existing values, and AssignColumns below
    // overwrites them.
    std::vector<int> oldCols;
    for (auto& f : d.fields) oldCols.push_back(f->col_);
    d.fields.emplace_back(new TZoField(this, def, int(d.fields.size())));
    d.AssignColumns();
    // Only a field that stores a value changes the row layout. With A (data) in column 0 and B
    // (calculated) in column 1, adding C (data) gives C column 1 and moves B to 2, so every row
    // has to be rewritten.
    if (d.active && StoresValue(def.Kind)) {
        // Re-lay every row for the new column layout.
        auto relay = [&](std::vector<Value>& v) {
            std::vector<Value> n(d.ncols);
            // Stops before the last field, the one just added, whose column stays NULL in existing
            // rows.
            for (size_t i = 0; i + 1 < d.fields.size(); ++i)
                if (oldCols[i] >= 0 && oldCols[i] < int(v.size()))
                    n[d.fields[i]->col_] = std::move(v[oldCols[i]]);
            v = std::move(n);
        };
        // Taken out of the dataset first, because AppendCells writes the new layout into the same
        // members.
        std::vector<Cell> oldCells = std::move(d.cells);
        std::string oldTexts = std::move(d.texts);
        d.cells.clear();
        d.texts.clear();
        d.cells.reserve(d.rows.size() * d.ncols);
        // The one added stored field accounts for exactly one column more than before.
        int oldNcols = d.ncols - 1;
        for (auto& r : d.rows) {
            std::vector<Value> v;
            for (int c = 0; c < oldNcols; ++c)
                v.push_back(oldCells[r.off + size_t(c)].Get(oldTexts));
            relay(v);
            r.off = d.AppendCells(v);
            // Original values use the same column numbers as the row and must move with it, or a
            // later cancel or delta would put them into the wrong fields.
            if (r.orig) relay(*r.orig);
        }
        d.garbage = d.textGarbage = 0;
    }
    d.Rebuild(d.CurrentRow());
    return *d.fields.back();
}

TZoField& TZoClientDataSet::AddStringField(const std::string& name, int size) {
    FieldDef f;
    f.Name = name;
    f.Type = FieldType::String;
    f.Size = size;
    return AddField(f);
}

TZoField& TZoClientDataSet::AddIntegerField(const std::string& name) {
    FieldDef f;
    f.Name = name;
    f.Type = FieldType::Integer;
    return AddField(f);
}

TZoField& TZoClientDataSet::AddDecimalField(const std::string& name, int precision, int scale) {
    FieldDef f;
    f.Name = name;
    f.Type = FieldType::Decimal;
    f.Precision = precision;
    f.Scale = scale;
    return AddField(f);
}

// The source is kept as a pointer and read each time the field is, so it must live as long as the
// field is used. keyFields name fields of this dataset, sourceKeys those of the source, paired by
// position; a difference in length is noticed only at the first read.
TZoField& TZoClientDataSet::AddLookupField(const std::string& name, int size,
                                           TZoClientDataSet& source, const std::string& keyFields,
                                           const std::string& sourceKeys,
                                           const std::string& resultField) {
    FieldDef f;
    f.Name = name;
    f.Type = FieldType::String;
    f.Size = size;
    f.Kind = FieldKind::Lookup;
    f.LookupDataSet = &source;
    f.KeyFields = keyFields;
    f.LookupKeyFields = sourceKeys;
    f.LookupResultField = resultField;
    return AddField(f);
}

// Opens the dataset empty with its present field list. A pending edit is discarded without events.
// The token and change counters keep counting, so a token given to an earlier row is not handed
// out again.
void TZoClientDataSet::CreateDataSet() {
    auto& d = *d_;
    d.rows.clear();
    d.cells.clear();
    d.texts.clear();
    d.garbage = d.textGarbage = 0;
    d.buf.clear();
    d.active = true;
    d.state = DataSetState::Browse;
    d.cur = -1;
    d.Rebuild(-1);
    d.Notify(Impl::nState);
    d.Notify(Impl::nChanged);
}

// Drops rows, changes and any pending edit without posting; fields, filter, index and master link
// stay. Rebuild takes its inactive path, which also raises the version and so outdates lookups
// into this dataset.
void TZoClientDataSet::Close() {
    auto& d = *d_;
    d.rows.clear();
    d.cells.clear();
    d.texts.clear();
    d.garbage = d.textGarbage = 0;
    d.buf.clear();
    d.active = false;
    d.state = DataSetState::Inactive;
    d.Rebuild(-1);
    d.Notify(Impl::nState);
    d.Notify(Impl::nChanged);
}

// Removes the rows together with their change log, so a delta written afterwards lists no deletes.
// To have the records deleted at the receiver of the delta, use Delete on each.
void TZoClientDataSet::EmptyDataSet() {
    auto& d = *d_;
    d.CheckActive();
    d.rows.clear();
    d.cells.clear();
    d.texts.clear();
    d.garbage = d.textGarbage = 0;
    d.buf.clear();
    d.state = DataSetState::Browse;
    d.Rebuild(-1);
    d.Notify(Impl::nChanged);
}

bool TZoClientDataSet::Active() const { return d_->active; }
DataSetState TZoClientDataSet::State() const { return d_->state; }
int TZoClientDataSet::FieldCount() const { return int(d_->fields.size()); }

TZoField& TZoClientDataSet::Field(int index) {
    if (index < 0 || index >= FieldCount())
        throw EZoDataError("field index " + std::to_string(index) + " out of range");
    return *d_->fields[index];
}

TZoField* TZoClientDataSet::FindField(const std::string& name) {
    int i = d_->FindFieldIndex(name);
    return i < 0 ? nullptr : d_->fields[i].get();
}

TZoField& TZoClientDataSet::FieldByName(const std::string& name) {
    return *d_->fields[d_->FieldIndexOrThrow(name)];
}

void TZoClientDataSet::First() {
    d_->MoveTo(0);
    // Set after MoveTo, which leaves both flags alone unless the view is empty.
    d_->bof = true;
    d_->eof = d_->view.empty();
}

void TZoClientDataSet::Last() {
    d_->MoveTo(int(d_->view.size()) - 1);
    d_->eof = true;
    d_->bof = d_->view.empty();
}

void TZoClientDataSet::Next() {
    auto& d = *d_;
    // Posted before cur and the view size are read, since Post may move the record to another
    // position or out of the view.
    d.CheckBrowse();
    if (d.cur + 1 < int(d.view.size())) {
        d.MoveTo(d.cur + 1);
        d.bof = false;
        d.eof = false;
    } else {
        // The cursor stays on the last record. With three records, after First, two calls of Next
        // reach the third, and one more call only sets eof while RecNo still gives 3.
        d.eof = true;
    }
}

void TZoClientDataSet::Prior() {
    auto& d = *d_;
    d.CheckBrowse();
    if (d.cur > 0) {
        d.MoveTo(d.cur - 1);
        d.bof = false;
        d.eof = false;
    } else {
        d.bof = true;
    }
}

bool TZoClientDataSet::Eof() const { return d_->eof || d_->view.empty(); }
bool TZoClientDataSet::Bof() const { return d_->bof || d_->view.empty(); }
bool TZoClientDataSet::IsEmpty() const { return d_->view.empty(); }
int TZoClientDataSet::RecordCount() const { return int(d_->view.size()); }
int TZoClientDataSet::RecNo() const { return d_->view.empty() ? 0 : d_->cur + 1; }

void TZoClientDataSet::SetRecNo(int recNo) {
    if (recNo < 1 || recNo > RecordCount())
        throw EZoDataError("record number " + std::to_string(recNo) + " out of range");
    d_->MoveTo(recNo - 1);
    d_->bof = d_->cur == 0;
    d_->eof = false;
}

// Finds the first record in view order whose fields equal the values and moves there. A pending
// edit is posted first. When nothing matches, the result is false and the cursor does not move.
// NULL matches only NULL.
bool TZoClientDataSet::Locate(const std::string& fields, const std::vector<Value>& values,
                              unsigned options) {
    auto& d = *d_;
    d.CheckActive();
    d.CheckBrowse();
    std::vector<int> idx;
    for (auto& n : SplitNames(fields)) idx.push_back(d.FieldIndexOrThrow(n));
    if (idx.size() != values.size())
        throw EZoDataError("Locate: " + std::to_string(idx.size()) + " fields but " +
                           std::to_string(values.size()) + " values");
    auto fold = [](std::string s) {
        for (char& c : s) c = LowerAscii(c);
        return s;
    };
    for (int p = 0; p < int(d.view.size()); ++p) {
        const Cell* vals = d.V(d.rows[d.view[p]]);
        bool ok = true;
        for (size_t k = 0; k < idx.size() && ok; ++k) {
            Value fv = d.ValueOf(vals, idx[k]);
            const Value& w = values[k];
            if (fv.IsNull() || w.IsNull()) {
                ok = fv.IsNull() && w.IsNull();
            } else if ((options & (loCaseInsensitive | loPartialKey)) &&
                       (fv.Kind() == ValueKind::String || w.Kind() == ValueKind::String)) {
                std::string a = fv.AsString(), b = w.AsString();
                if (options & loCaseInsensitive) a = fold(a), b = fold(b);
                // A partial key compares the beginning only: for "Smithson" and "Smith" the first
                // 5 characters are equal, so the record matches. An empty text is the beginning of
                // any non-NULL value.
                ok = (options & loPartialKey) ? a.compare(0, b.size(), b) == 0 : a == b;
            } else if (fv.Kind() == ValueKind::String || w.Kind() == ValueKind::String) {
                // With text on one side both are compared as text, so the integer 12 matches "12"
                // but not "012".
                ok = fv.AsString() == w.AsString();
            } else {
                ok = Value::Compare(fv, w) == 0;
            }
        }
        if (ok) {
            d.MoveTo(p);
            d.bof = p == 0;
            d.eof = false;
            return true;
        }
    }
    return false;
}

// Reads any visible record by its 0-based view position without moving the cursor. The record
// under edit is answered from the buffer. A record being inserted has no view position yet, so
// during an insert each position gives stored values.
Value TZoClientDataSet::ValueAt(int row, int field) const {
    auto& d = *d_;
    if (field < 0 || field >= FieldCount())
        throw EZoDataError("field index " + std::to_string(field) + " out of range");
    if (row < 0 || row >= int(d.view.size()))
        throw EZoDataError("row " + std::to_string(row) + " out of range");
    if (row == d.cur && d.state == DataSetState::Edit) return d.ValueOf(d.buf, field);
    return d.ValueOf(d.V(d.rows[d.view[row]]), field);
}

UpdateStatus TZoClientDataSet::UpdateStatusAt(int row) const {
    if (row < 0 || row >= int(d_->view.size()))
        throw EZoDataError("row " + std::to_string(row) + " out of range");
    return d_->rows[d_->view[row]].st;
}

void TZoClientDataSet::Append() { d_->BeginInsert(true); }
void TZoClientDataSet::Insert() { d_->BeginInsert(false); }

void TZoClientDataSet::Edit() {
    auto& d = *d_;
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert) return;
    d.CheckEditable();
    // There is nothing to edit in an empty view, so a new record is started instead; the state
    // afterwards is Insert, not Edit.
    if (d.view.empty()) {
        Insert();
        return;
    }

    if (BeforeEdit) BeforeEdit(*this);
    // Determined after BeforeEdit, so a handler that moves the cursor or throws does its work
    // before the row is fixed.
    d.editRow = d.CurrentRow();
    d.buf = d.RowValues(d.rows[d.editRow]);
    d.state = DataSetState::Edit;
    d.Notify(Impl::nState);
    if (AfterEdit) AfterEdit(*this);
}

// Only sets capacity aside for coming inserts. It moves the cell array, but rows refer to it by
// offset and stay valid.
void TZoClientDataSet::ReserveRows(int rows) {
    auto& d = *d_;
    if (rows <= 0) return;
    d.rows.reserve(d.rows.size() + size_t(rows));
    d.cells.reserve(d.cells.size() + size_t(rows) * size_t(d.ncols));
    d.view.reserve(d.view.size() + size_t(rows));
}

// Moves the edit buffer into storage: an insert becomes a new row, an edit updates its row and, on
// the first change, keeps the originals for the change log. Outside Edit and Insert it does
// nothing. An error before the row is stored leaves state and buffer as they are, so the entry can
// be corrected and posted again.
void TZoClientDataSet::Post() {
    auto& d = *d_;
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert) return;
    if (BeforePost) BeforePost(*this);
    // Checked after BeforePost, so the handler can still fill in required values.
    for (auto& f : d.fields)
        if (f->Required && f->col_ >= 0 && d.buf[f->col_].IsNull())
            throw EZoDataError("field '" +
                               (f->DisplayLabel.empty() ? f->def_.Name : f->DisplayLabel) +
                               "' must have a value");
    int keep;
    bool appended = false;
    if (d.state == DataSetState::Insert) {
        Impl::Row r;
        r.off = d.AppendCells(d.buf);
        r.token = d.nextToken++;
        r.st = UpdateStatus::Inserted;
        r.seq = d.nextSeq++;
        // The cells were appended at the end in any case; only the row entry goes to its place.
        // With 5 rows and insertBefore 2 the new row becomes index 2 and the former rows 2 to 4
        // become 3 to 5, so the view must be rebuilt.
        int at = d.insertBefore >= 0 && d.insertBefore <= int(d.rows.size()) ? d.insertBefore
                                                                             : int(d.rows.size());
        appended = at == int(d.rows.size());
        d.rows.insert(d.rows.begin() + at, std::move(r));
        keep = at;
    } else {
        Impl::Row& r = d.rows[d.editRow];
        std::vector<Value> cur = d.RowValues(r);
        // Posting an edit that changed nothing leaves the status alone, so the record does not
        // appear in the delta.
        if (d.buf != cur) {
            // Only the first change takes the originals and a sequence number. A later edit of a
            // Modified row keeps both, and an Inserted row stays Inserted with its new values.
            if (r.st == UpdateStatus::Unmodified) {
                r.orig = std::make_unique<std::vector<Value>>(std::move(cur));
                r.st = UpdateStatus::Modified;
                r.seq = d.nextSeq++;
            }
            d.SetRow(r, d.buf);
        }
        keep = d.editRow;
    }
    d.buf.clear();
    d.state = DataSetState::Browse;
    // A row appended to a view of every row in storage order goes to its end: rebuilding
    // the view on every posted row would make entering many rows quadratic.
    if (appended && d.active && !d.HasMaster() && !(d.filtered && d.filter) &&
        SplitNames(d.indexFieldNames).empty()) {
        ++d.version;
        d.view.push_back(keep);
        d.cur = int(d.view.size()) - 1;
        d.bof = d.cur <= 0;
        d.eof = false;
    } else {
        d.Rebuild(keep);
    }
    d.Notify(Impl::nState);
    d.Notify(Impl::nChanged);
    if (AfterPost) AfterPost(*this);
}

// Stored rows were not touched during the edit, so dropping the buffer is the whole undo. The
// cursor has not moved either, and after an insert it is back on the record it stood on before.
void TZoClientDataSet::Cancel() {
    auto& d = *d_;
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert) return;
    if (BeforeCancel) BeforeCancel(*this);
    d.buf.clear();
    d.state = DataSetState::Browse;
    d.Notify(Impl::nState);
    d.Notify(Impl::nRecord, -1);
    if (AfterCancel) AfterCancel(*this);
}

void TZoClientDataSet::Delete() {
    auto& d = *d_;
    d.CheckEditable();
    // The new record exists only in the buffer, so cancelling it is all there is to delete. The
    // delete events do not fire.
    if (d.state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (d.state == DataSetState::Edit) {
        d.buf.clear();
        d.state = DataSetState::Browse;
        d.Notify(Impl::nState);
    }
    if (d.view.empty()) throw EZoDataError("cannot delete: the dataset is empty");
    if (BeforeDelete) BeforeDelete(*this);
    if (BeforeScroll) BeforeScroll(*this);
    int i = d.CurrentRow();
    Impl::Row& r = d.rows[i];
    // Left at -1 so that Rebuild keeps the position. Deleting B from A, B, C leaves position 1,
    // now C; deleting C clamps it to B.
    int keep = -1;
    switch (r.st) {
    case UpdateStatus::Inserted:
        // After the erase r refers to another row or to none, so this case must not use it again.
        // The cells stay in the array, counted as garbage, and the storage indices of later rows
        // go down by one.
        d.rows.erase(d.rows.begin() + i);  // inserted then deleted: nothing left
        d.garbage += d.ncols;
        break;
    case UpdateStatus::Unmodified:
        // A deleted row needs originals although nothing was edited, because Write and Data take
        // its values from orig.
        r.orig = std::make_unique<std::vector<Value>>(d.RowValues(r));
        r.st = UpdateStatus::Deleted;
        r.seq = d.nextSeq++;
        break;
    case UpdateStatus::Modified:
        // The sequence number of the first edit is kept, so the delete takes that place in the
        // delta's order.
        d.SetRow(r, *r.orig);  // edit then delete: a delete of the originals
        r.st = UpdateStatus::Deleted;
        break;
    case UpdateStatus::Deleted: break;
    }
    d.Rebuild(keep);
    d.eof = d.view.empty();
    d.Notify(Impl::nChanged);
    if (AfterDelete) AfterDelete(*this);
    if (AfterScroll) AfterScroll(*this);
}

UpdateStatus TZoClientDataSet::GetUpdateStatus() const {
    if (d_->state == DataSetState::Insert) return UpdateStatus::Inserted;
    int r = d_->CurrentRow();
    return r < 0 ? UpdateStatus::Unmodified : d_->rows[r].st;
}

// Walks the rows and not the view, so deleted rows and changes hidden by a filter or master link
// count as well. An edit not yet posted does not.
int TZoClientDataSet::ChangeCount() const {
    int n = 0;
    for (auto& r : d_->rows) n += r.st != UpdateStatus::Unmodified;
    return n;
}

// Accepts the changes: deleted rows go for good, the others become Unmodified without originals,
// and the next delta is empty. Tokens stay with their rows.
void TZoClientDataSet::MergeChangeLog() {
    auto& d = *d_;
    int keep = d.CurrentRow();
    std::vector<Impl::Row> kept;
    kept.reserve(d.rows.size());
    int newKeep = -1;
    for (int i = 0; i < int(d.rows.size()); ++i) {
        auto& r = d.rows[i];
        if (r.st == UpdateStatus::Deleted) {
            d.garbage += d.ncols;
            continue;
        }
        r.st = UpdateStatus::Unmodified;
        r.orig.reset();
        r.seq = 0;
        // Dropped rows shift the ones behind them, so the cursor's storage index is translated:
        // with one deleted row in front, row 3 becomes row 2.
        if (i == keep) newKeep = int(kept.size());
        kept.push_back(std::move(r));
    }
    d.rows = std::move(kept);
    // Must follow the assignment of rows, since Compact keeps the cells of exactly those rows that
    // are listed there.
    if (d.garbage || d.textGarbage) d.Compact();
    d.Rebuild(newKeep);
    d.Notify(Impl::nChanged);
}

// Takes back every change since the last merge or load: inserted rows vanish, modified and deleted
// rows get their originals back, and deleted ones become visible again. The cursor keeps its
// position as far as the view reaches.
void TZoClientDataSet::CancelUpdates() {
    auto& d = *d_;
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert) Cancel();
    std::vector<Impl::Row> kept;
    kept.reserve(d.rows.size());
    for (auto& r : d.rows) {
        if (r.st == UpdateStatus::Inserted) {
            d.garbage += d.ncols;
            continue;
        }
        if (r.orig) d.SetRow(r, *r.orig);
        r.orig.reset();
        r.st = UpdateStatus::Unmodified;
        r.seq = 0;
        kept.push_back(std::move(r));
    }
    d.rows = std::move(kept);
    if (d.garbage || d.textGarbage) d.Compact();
    d.Rebuild(-1);
    d.Notify(Impl::nChanged);
}

void TZoClientDataSet::SetFilter(const std::string& text) {
    auto& d = *d_;
    std::unique_ptr<FilterExpr> e;
    if (!TrimBlanks(text).empty()) {
        e = FilterExpr::Compile(text);
        // Names can be checked only once there are fields; a filter set before that is resolved
        // when the view is rebuilt. The new expression is compiled and checked before the old one
        // is replaced, so a bad text leaves the filter in force.
        if (!d.fields.empty())
            for (auto& n : e->FieldNames())
                if (d.FindFieldIndex(n) < 0)
                    throw EZoDataError("bad filter '" + text + "': unknown field '" + n + "'");
    }
    d.CheckBrowse();
    d.filter = std::move(e);
    d.filterText = text;
    if (d.filtered) {
        d.Rebuild(d.CurrentRow());
        d.Notify(Impl::nChanged);
    }
}

const std::string& TZoClientDataSet::Filter() const { return d_->filterText; }

void TZoClientDataSet::SetFiltered(bool on) {
    auto& d = *d_;
    if (d.filtered == on) return;
    // Posted before the switch, so an edited record is stored under the old setting and then
    // judged by the new one.
    d.CheckBrowse();
    d.filtered = on;
    d.Rebuild(d.CurrentRow());
    d.Notify(Impl::nChanged);
}

bool TZoClientDataSet::Filtered() const { return d_->filtered; }

// Checks the names before anything changes, then posts and sorts the view again. An empty list
// returns to storage order, except that link fields still lead in a detail dataset.
void TZoClientDataSet::SetIndexFieldNames(const std::string& fields) {
    auto& d = *d_;
    if (!d.fields.empty())
        for (auto& n : SplitNames(fields)) d.FieldIndexOrThrow(n);
    d.CheckBrowse();
    d.indexFieldNames = fields;
    d.Rebuild(d.CurrentRow());
    d.Notify(Impl::nChanged);
}

const std::string& TZoClientDataSet::IndexFieldNames() const { return d_->indexFieldNames; }

// Links this dataset to a master, or unlinks it when master is null. The field lists are paired by
// position and must be equally long. The listener is taken off the old source before the new one
// is stored, otherwise moves of the old master would still arrive here.
void TZoClientDataSet::SetMasterSource(TZoDataSource* master, const std::string& masterFields,
                                       const std::string& detailFields) {
    auto& d = *d_;
    if (SplitNames(masterFields).size() != SplitNames(detailFields).size())
        throw EZoDataError("master and detail field lists differ in length");
    if (d.masterSource) d.masterSource->RemoveListener(&d.masterLink);
    d.masterSource = master;
    d.masterFieldsText = masterFields;
    d.detailFieldsText = detailFields;
    if (master) master->AddListener(&d.masterLink);
    d.cur = 0;
    d.Rebuild(-1);
    d.Notify(Impl::nChanged);
}

// --- packets -----------------------------------------------------------------------------

// Loads a packet's rows straight into new cells, then swaps them in. Nothing of the dataset
// changes until Commit, so a fault anywhere in the packet leaves it exactly as it was.
class TZoClientDataSet::Impl::Loader : public packet_io::RowSink {
public:
    explicit Loader(Impl& d) : d_(d) {}

    // Plans the new field list: declared fields stay (in their order) and bind by name; other
    // packet fields follow in packet order, reusing a field object of the same name from the
    // previous load.
    void Begin(const std::vector<PacketField>& pfields, size_t hint) override {
        // Called again when the fast reader hands over to the full parser: start over.
        plan_.clear();
        colSrc_.clear();
        colConvert_.clear();
        colDef_.clear();
        cells_.clear();
        texts_.clear();
        // Kept as a pointer: Row sizes its buffer from this list, so the caller has to keep it
        // alive until the last row is read.
        pf_ = &pfields;
        std::vector<bool> used(pfields.size(), false);
        auto packetIndex = [&](const std::string& name) {
            for (size_t i = 0; i < pfields.size(); ++i)
                if (IEquals(pfields[i].Name, name)) return int(i);
            return -1;
        };
        for (auto& f : d_.fields) {
            if (!f->declared_) continue;
            // Declared fields stay whether or not the packet has them; one without a packet column
            // keeps src -1 and is NULL in each loaded row.
            Plan pl{f.get(), f->def_, true, -1};
            if (f->def_.Kind == FieldKind::Data) {
                int src = packetIndex(f->def_.Name);
                if (src >= 0 && !used[src]) {
                    used[src] = true;
                    pl.src = src;
                }
            }
            plan_.push_back(std::move(pl));
        }
        for (size_t i = 0; i < pfields.size(); ++i) {
            if (used[i]) continue;
            const PacketField& pf = pfields[i];
            if (!IsIdentifier(pf.Name)) throw EZoDataError("数据包的字段名“" + pf.Name + "”无效");
            // A declared lookup or calculated field does not bind to a packet column, so a packet
            // column with the same name arrives here and is refused as a duplicate.
            for (auto& o : plan_)
                if (IEquals(o.def.Name, pf.Name))
                    throw EZoDataError("数据包的字段“" + pf.Name + "”重复");
            Plan pl;
            pl.def.Name = pf.Name;
            pl.def.Type = pf.Type;
            pl.def.Size = pf.Size;
            pl.def.Precision = pf.Precision;
            pl.def.Scale = pf.Scale;
            pl.src = int(i);
            // Reusing the object keeps pointers to the field and the handlers set on it valid from
            // one load to the next.
            for (auto& f : d_.fields)
                if (!f->declared_ && IEquals(f->def_.Name, pf.Name)) pl.existing = f.get();
            plan_.push_back(std::move(pl));
        }
        // Data fields in plan order take columns 0..; calculated ones follow.
        for (auto& pl : plan_) {
            if (pl.def.Kind != FieldKind::Data) continue;
            colSrc_.push_back(pl.src);
            PacketField target = PacketFieldOf(pl.def);
            bool conv = false;
            if (pl.src >= 0) {
                const PacketField& pf = pfields[pl.src];
                // Values are copied unconverted only if the packet's limits are at least as narrow
                // as the field's. A packet size of 20 fits a declared 30; a packet size of 40, or
                // 0 for unlimited, goes through FitValue for each value. A target size of 0
                // accepts any.
                conv = !(pf.Type == target.Type && pf.Scale == target.Scale &&
                         (target.Size == 0 || (pf.Size != 0 && pf.Size <= target.Size)) &&
                         (target.Precision == 0 ||
                          (pf.Precision != 0 && pf.Precision <= target.Precision)));
            }
            colConvert_.push_back(conv);
            colDef_.push_back(std::move(target));
        }
        newData_ = int(colSrc_.size());
        int calc = 0;
        for (auto& pl : plan_) calc += pl.def.Kind == FieldKind::Calculated;
        newCols_ = newData_ + calc;
        // Straight parsing needs as many columns as the packet has, each fed unconverted from its
        // own position. A declared text of size 10 over a packet field of size 20 is enough to
        // turn it off.
        identity_ = newCols_ == int(pfields.size());
        for (int c = 0; c < newData_ && identity_; ++c)
            identity_ = colSrc_[c] == c && !colConvert_[c];
        cells_.reserve(hint * newCols_);
    }

    // A packet laid out as the dataset keeps it is parsed straight into the cells.
    Cell* CellRow(std::string*& arena) override {
        // Null tells the reader to use Row and EndRow instead, where values can be reordered and
        // converted.
        if (!identity_) return nullptr;
        direct_ = true;
        arena = &texts_;
        const size_t at = cells_.size();
        // The resize may move earlier cells, so a pointer from this method is good only until the
        // next call.
        cells_.resize(at + size_t(newCols_));
        return cells_.data() + at;
    }

    // Otherwise the reader fills one row of Values at a time; EndRow turns it into cells.
    Value* Row() override {
        direct_ = false;
        // The buffer is reused between rows and cleared here, otherwise a field absent from one
        // row would keep the value of the row before.
        if (tmp_.size() != pf_->size()) tmp_.assign(pf_->size(), Value());
        else
            for (Value& v : tmp_)
                if (!v.IsNull()) v = Value();
        return tmp_.data();
    }

    void EndRow(long rowNo) override {
        // Every row takes newCols_ cells: row i starts at cell i * newCols_.
        if (direct_) return;
        if (identity_) {
            for (int c = 0; c < newCols_; ++c)
                cells_.emplace_back().Assign(tmp_[size_t(c)], texts_);
            return;
        }
        for (int c = 0; c < newCols_; ++c) {
            // Calculated columns and fields that the packet lacks still get an empty cell, because
            // Commit finds row i by multiplying i with the row width.
            if (c >= newData_ || colSrc_[c] < 0) {
                cells_.emplace_back();
                continue;
            }
            const Value& v = tmp_[colSrc_[c]];
            if (!colConvert_[c] || v.IsNull()) {
                cells_.emplace_back().Assign(v, texts_);
                continue;
            }
            try {
                cells_.emplace_back().Assign(packet_io::FitValue(colDef_[c], v), texts_);
            } catch (const EZoDataError& e) {
                throw EZoDataError(long(rowNo), colDef_[c].Name, e.what());
            }
        }
    }

    // Reads the loader's own cells and texts, so it is usable only until Commit hands them to the
    // dataset.
    std::vector<Value> ValuesAt(size_t off) const {
        std::vector<Value> v;
        v.reserve(size_t(newCols_));
        for (int c = 0; c < newCols_; ++c) v.push_back(cells_[off + size_t(c)].Get(texts_));
        return v;
    }

    // meta: one entry per row, or none when every row is plain.
    void Commit(std::vector<packet_io::RowMeta>& meta, size_t rowCount) {
        std::vector<Impl::Row> newRows;
        newRows.reserve(rowCount);
        size_t garbage = 0;
        std::int64_t tokenBase = d_.nextToken, maxToken = 0;
        std::uint64_t maxSeq = 0;
        // Found before any row is numbered, so that changed rows without a sequence number are
        // placed behind those that have one.
        for (auto& m : meta) maxSeq = std::max(maxSeq, m.ChangeSeq);
        // Tokens from a packet made by Data() are kept when every row has a distinct one.
        bool tokensUsable = !meta.empty();
        {
            std::unordered_map<std::int64_t, int> seen;
            for (auto& m : meta) {
                // An original row carries the token of the modified row after it, which would look
                // like a duplicate.
                if (m.RowState == rsOriginal) continue;
                std::int64_t t = 0;
                // One missing, unreadable, non-positive or repeated token rejects them all: with
                // 5, 7, 5 the second 5 finds its count at 1, and every row gets a fresh token.
                // Mixing kept and fresh ones could give two rows the same token.
                if (m.Token.empty() || !ParseInt64(m.Token, t) || t <= 0 || seen[t]++) {
                    tokensUsable = false;
                    break;
                }
            }
        }
        for (size_t i = 0; i < rowCount; ++i) {
            Impl::Row r;
            r.off = i * size_t(newCols_);
            if (meta.empty()) {
                r.token = tokenBase + std::int64_t(i);
                maxToken = r.token;
                newRows.push_back(std::move(r));
                continue;
            }
            const int rs = meta[i].RowState;
            switch (rs) {
            case rsNone: break;
            case rsInserted: r.st = UpdateStatus::Inserted; break;
            case rsDeleted:
                r.st = UpdateStatus::Deleted;
                // Deleted rows arrive with their original values, so the stored cells and orig
                // start out equal, as the log's rule for them demands.
                r.orig = std::make_unique<std::vector<Value>>(ValuesAt(r.off));
                break;
            case rsOriginal:  // pairing checked by the reader: the 8 row follows
                r.orig = std::make_unique<std::vector<Value>>(ValuesAt(r.off));
                garbage += newCols_;
                // Steps over the pair: for an original at i = 3 the row takes its current values
                // from cells of row 4, and the metadata read below is that of row 4 too. The
                // original's cells have been copied to orig and count as garbage.
                r.off = ++i * size_t(newCols_);
                r.st = UpdateStatus::Modified;
                break;
            default:
                throw EZoDataError("第 " + std::to_string(i + 1) + " 行：未知的 RowState " +
                                   std::to_string(rs));
            }
            if (r.st != UpdateStatus::Unmodified) {
                // With a highest known number of 7, two changed rows without one get 8 and 9 in
                // row order.
                r.seq = meta[i].ChangeSeq ? meta[i].ChangeSeq : ++maxSeq;
                maxSeq = std::max(maxSeq, r.seq);
            }
            std::int64_t t = 0;
            // Fresh tokens count finished rows and not packet rows, since an original and its
            // modified row form one row here.
            if (tokensUsable && ParseInt64(meta[i].Token, t)) r.token = t;
            else r.token = tokenBase + std::int64_t(newRows.size());
            maxToken = std::max(maxToken, r.token);
            newRows.push_back(std::move(r));
        }

        // The filter, the index and the master link must still name fields of the new layout.
        auto known = [&](const std::string& n) {
            for (auto& pl : plan_)
                if (IEquals(pl.def.Name, n)) return true;
            return false;
        };
        // Checked while the dataset is still untouched; otherwise Rebuild would fail on the
        // missing name after the old rows were gone. A filter that is switched off is not
        // considered.
        std::vector<std::string> names = SplitNames(d_.indexFieldNames);
        for (auto& n : SplitNames(d_.detailFieldsText)) names.push_back(n);
        if (d_.filter && d_.filtered)
            for (auto& n : d_.filter->FieldNames()) names.push_back(n);
        for (auto& n : names)
            if (!known(n))
                throw EZoDataError("数据包缺少字段“" + n + "”（过滤、索引或主从关联要用到它）");

        // Commit: nothing below throws for packet content.
        std::vector<std::unique_ptr<TZoField>> newFields;
        for (auto& pl : plan_) {
            std::unique_ptr<TZoField> f;
            // Slots already emptied by an earlier match are null as well; matching one for a field
            // without an existing object merely yields null, and the next line then creates the
            // object.
            for (auto& old : d_.fields)
                if (old.get() == pl.existing) f = std::move(old);
            if (!f) f.reset(new TZoField(d_.self, pl.def, 0));
            // A reused packet field takes the new packet's type and size, while a declared field
            // keeps its own definition.
            if (!pl.declared) {
                f->def_ = pl.def;
                f->declared_ = false;
            }
            newFields.push_back(std::move(f));
        }
        // Old packet fields that the new packet lacks are destroyed here, and pointers held to
        // them end with that.
        d_.fields = std::move(newFields);
        d_.AssignColumns();
        d_.rows = std::move(newRows);
        d_.cells = std::move(cells_);
        d_.texts = std::move(texts_);
        d_.garbage = garbage;
        d_.textGarbage = 0;
        if (garbage) d_.Compact();
        // Above both the loaded tokens and the ones given out before, so a token from before the
        // load is not reused for a new row.
        d_.nextToken = std::max(maxToken, d_.nextToken) + 1;
        // Changes made from now on sort after those loaded with the packet.
        d_.nextSeq = maxSeq + 1;
        d_.buf.clear();
        d_.active = true;
        d_.state = DataSetState::Browse;
        d_.cur = 0;
        d_.Rebuild(-1);
        d_.bof = true;
        d_.Notify(nState);
        d_.Notify(nChanged);
    }

private:
    struct Plan {
        TZoField* existing = nullptr;
        FieldDef def;
        bool declared = false;
        int src = -1;  // packet column
    };
    Impl& d_;
    const std::vector<PacketField>* pf_ = nullptr;
    std::vector<Plan> plan_;
    std::vector<int> colSrc_;  // per new data column: packet column or -1
    std::vector<bool> colConvert_;
    std::vector<PacketField> colDef_;
    int newData_ = 0, newCols_ = 0;
    bool identity_ = false;
    bool direct_ = false;  // the row under way was handed out by CellRow
    std::vector<Cell> cells_;
    std::string texts_;
    std::vector<Value> tmp_;
};

// The reader drives the loader through Begin and the row calls, and Commit runs only when the
// whole text has been read. If reading throws, the half-filled loader is discarded with its cells.
void TZoClientDataSet::Impl::LoadXml(const std::string& xml) {
    Loader loader(*this);
    std::vector<PacketField> fields;
    std::vector<packet_io::RowMeta> meta;
    const size_t rows = packet_io::ReadInto(xml, loader, fields, meta);
    loader.Commit(meta, rows);
}

// Loads rows already checked by SetData, moving their values out of the packet. It uses the Row
// and EndRow path, so Begin's plan applies just as it does to text.
void TZoClientDataSet::Impl::Load(DataPacket&& p) {
    Loader loader(*this);
    std::vector<packet_io::RowMeta> meta;
    meta.reserve(p.Rows.size());
    loader.Begin(p.Fields, p.Rows.size());
    for (size_t i = 0; i < p.Rows.size(); ++i) {
        Value* v = loader.Row();
        auto& r = p.Rows[i];
        for (size_t c = 0; c < p.Fields.size() && c < r.Values.size(); ++c)
            v[c] = std::move(r.Values[c]);
        loader.EndRow(long(i) + 1);
        meta.push_back({r.RowState, std::move(r.Token), r.ChangeSeq});
    }
    loader.Commit(meta, meta.size());
}

// Writes the rows as a packet in two passes. The first counts row positions for the change log,
// which stands in the header; the second writes the rows in the same order and with the same
// omissions, or the log would point to the wrong rows. A delta leaves out unmodified rows and adds
// each row's token.
std::string TZoClientDataSet::Impl::Write(bool deltaOnly) const {
    std::vector<PacketField> pf = PacketFields();
    // CHANGE_LOG needs every row's position before the rows are written.
    std::vector<packet_io::ChangeLogEntry> log;
    long pos = 0;
    for (const auto& r : rows) {
        switch (r.st) {
        case UpdateStatus::Unmodified:
            if (!deltaOnly) ++pos;
            break;
        case UpdateStatus::Inserted:
            ++pos;
            log.push_back({r.seq, pos, 0, rsInserted});
            break;
        case UpdateStatus::Deleted:
            ++pos;
            log.push_back({r.seq, pos, pos, rsDeleted});
            break;
        case UpdateStatus::Modified:
            // A modified row takes two places, the original first. For rows Modified, Unmodified,
            // Inserted, a full packet logs current 2 with original 1, then the insert at 4; a
            // delta logs the same pair and the insert at 3.
            pos += 2;
            log.push_back({r.seq, pos, pos - 1, rsModified});
            break;
        }
    }
    const std::string cl = packet_io::ComposeChangeLog(std::move(log));
    std::string out;
    // Sized from the rows to write, so that the text does not regrow.
    out.reserve(size_t(pos) * (packet_io::XmlRowEstimate(pf) + (deltaOnly ? 32 : 0)) + cl.size() +
                512);
    packet_io::AppendHeader(out, pf, cl);
    {
        // Rows straight from the cells; original rows are kept as Values.
        packet_io::XmlRowWriter w(out, pf);
        char tokBuf[24];
        std::string_view tok;
        for (const auto& r : rows) {
            if (deltaOnly) {
                // Tokens go into deltas, where a result can be matched back to its row by
                // BackfillDataSet; in a full packet tok stays empty. The 24 bytes hold any 64-bit
                // number, which takes up to 20 characters with its sign.
                if (r.st == UpdateStatus::Unmodified) continue;
                tok = std::string_view(
                    tokBuf,
                    size_t(std::to_chars(tokBuf, tokBuf + sizeof tokBuf, r.token).ptr - tokBuf));
            }
            switch (r.st) {
            case UpdateStatus::Unmodified: w.Row(V(r), texts, rsNone, tok); break;
            case UpdateStatus::Inserted: w.Row(V(r), texts, rsInserted, tok); break;
            case UpdateStatus::Deleted: w.Row(r.orig->data(), rsDeleted, tok); break;
            case UpdateStatus::Modified:
                w.Row(r.orig->data(), rsOriginal, tok);
                w.Row(V(r), texts, rsModified, tok);
                break;
            }
        }
        w.Done();
    }
    packet_io::AppendFooter(out);
    return out;
}

// The rows with their change log as XML. Stored rows are read, so an edit that has not been posted
// is not included.
std::string TZoClientDataSet::GetXMLData() const {
    d_->CheckActive();
    return d_->Write(false);
}

void TZoClientDataSet::SetXMLData(const std::string& xml) { d_->LoadXml(xml); }

std::string TZoClientDataSet::GetXMLDelta() const {
    d_->CheckActive();
    return d_->Write(true);
}

// The same content as the full XML but as a structure, with the token and sequence number of each
// row, so that SetData can restore row identity and change order.
DataPacket TZoClientDataSet::Data() const {
    auto& d = *d_;
    d.CheckActive();
    DataPacket p;
    p.Fields = d.PacketFields();
    // Rows hold calculated columns behind the data ones; both helpers cut them off to match
    // Fields.
    auto dataOf = [&](const Value* v) { return std::vector<Value>(v, v + d.ndata); };
    auto cellsOf = [&](const Impl::Row& r) {
        std::vector<Value> v = d.RowValues(r);
        v.resize(size_t(d.ndata));
        return v;
    };
    for (const auto& r : d.rows) {
        DataPacket::Row pr;
        pr.Token = std::to_string(r.token);
        pr.ChangeSeq = r.seq;
        switch (r.st) {
        case UpdateStatus::Unmodified: pr.Values = cellsOf(r); break;
        case UpdateStatus::Inserted: pr.Values = cellsOf(r), pr.RowState = rsInserted; break;
        case UpdateStatus::Deleted:
            pr.Values = dataOf(r.orig->data()), pr.RowState = rsDeleted;
            break;
        case UpdateStatus::Modified: {
            // Copied from pr while it holds only the token and sequence number, so the original
            // and the modified row carry the same ones.
            DataPacket::Row o = pr;
            o.Values = dataOf(r.orig->data());
            o.RowState = rsOriginal;
            p.Rows.push_back(std::move(o));
            pr.Values = cellsOf(r);
            pr.RowState = rsModified;
            break;
        }
        }
        p.Rows.push_back(std::move(pr));
    }
    return p;
}

void TZoClientDataSet::SetData(const DataPacket& packet) {
    // Validate the copy as the reader validates text: field types, values and row pairing.
    DataPacket p = packet;
    for (size_t i = 0; i < p.Rows.size(); ++i) {
        auto& r = p.Rows[i];
        // A short row is filled up with NULLs and a long one is cut, which gives the loop below a
        // value for each field.
        if (r.Values.size() != p.Fields.size()) r.Values.resize(p.Fields.size());
        for (size_t c = 0; c < p.Fields.size(); ++c) {
            try {
                r.Values[c] = packet_io::FitValue(p.Fields[c], r.Values[c]);
            } catch (const EZoDataError& e) {
                throw EZoDataError(long(i + 1), p.Fields[c].Name, e.what());
            }
        }
        // The loader takes the row after an original as its modified row without looking, so the
        // pairing has to be certain before Load.
        if (r.RowState == rsOriginal &&
            (i + 1 >= p.Rows.size() || p.Rows[i + 1].RowState != rsModified))
            throw EZoDataError("第 " + std::to_string(i + 1) +
                               " 行：原值行（RowState 1）之后没有修改行");
        if (r.RowState == rsModified && (i == 0 || p.Rows[i - 1].RowState != rsOriginal))
            throw EZoDataError("第 " + std::to_string(i + 1) +
                               " 行：修改行（RowState 8）之前没有它的原值行");
        if (r.RowState != rsNone && r.RowState != rsOriginal && r.RowState != rsModified &&
            r.RowState != rsInserted && r.RowState != rsDeleted)
            throw EZoDataError("第 " + std::to_string(i + 1) + " 行：未知的 RowState " +
                               std::to_string(r.RowState));
    }
    d_->Load(std::move(p));
}

void TZoClientDataSet::DisableControls() { ++d_->disableCount; }

void TZoClientDataSet::EnableControls() {
    // An extra call is ignored, so the count cannot go negative. Calls nest, and only the
    // outermost one announces the changes made meanwhile.
    if (d_->disableCount == 0) return;
    if (--d_->disableCount == 0) d_->Notify(Impl::nChanged);
}

bool TZoClientDataSet::ControlsDisabled() const { return d_->disableCount > 0; }

// --- TZoDataSource -----------------------------------------------------------------------

TZoDataSource::TZoDataSource(TZoClientDataSet* ds) : d_(std::make_unique<Impl>()) {
    SetDataSet(ds);
}

TZoDataSource::~TZoDataSource() {
    // Detail datasets linked through this source lose their master; the other listeners hear
    // one last DataSetChanged with no dataset, so that controls let go of the source.
    std::vector<Listener*> rest;
    for (auto* l : d_->listeners) {
        // Clearing the pointer also keeps the detail dataset's destructor from calling
        // RemoveListener on a source that no longer exists.
        if (auto* link = dynamic_cast<TZoClientDataSet::Impl::MasterLink*>(l))
            link->d->masterSource = nullptr;
        else rest.push_back(l);
    }
    d_->listeners = std::move(rest);
    SetDataSet(nullptr);
}

TZoClientDataSet* TZoDataSource::DataSet() const { return d_->ds; }

// Attaches the source to another dataset or to none. Both sides hold each other, so it is first
// taken off the old dataset's list, then entered in the new one's, and the listeners are told
// last, when they can already read the new dataset.
void TZoDataSource::SetDataSet(TZoClientDataSet* ds) {
    if (d_->ds == ds) return;
    if (d_->ds) {
        auto& s = d_->ds->impl().sources;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    d_->ds = ds;
    if (ds) ds->impl().sources.push_back(this);
    for (auto* l : std::vector<Listener*>(d_->listeners)) l->DataSetChanged();
}

void TZoDataSource::AddListener(Listener* l) {
    // A listener is entered once, however often it is added, so it gets each event once and a
    // single RemoveListener is enough.
    if (std::find(d_->listeners.begin(), d_->listeners.end(), l) == d_->listeners.end())
        d_->listeners.push_back(l);
}

void TZoDataSource::RemoveListener(Listener* l) {
    d_->listeners.erase(std::remove(d_->listeners.begin(), d_->listeners.end(), l),
                        d_->listeners.end());
}

// --- TZoUpdateDataSet --------------------------------------------------------------------

struct TZoUpdateDataSet::Impl {
    DataPacket packet;
};

TZoUpdateDataSet::TZoUpdateDataSet() : d_(std::make_unique<Impl>()) {}
TZoUpdateDataSet::~TZoUpdateDataSet() = default;

// Takes the delta returned for a save. Blank text means no rows to fill back. Each row must have a
// token, since that is the only link to the dataset's rows. The packet is stored last, so a faulty
// text leaves the former one in place.
void TZoUpdateDataSet::SetXMLDelta(const std::string& xml) {
    DataPacket p;
    if (!TrimBlanks(xml).empty()) p = DataPacket::Parse(xml);
    for (size_t i = 0; i < p.Rows.size(); ++i)
        if (p.Rows[i].Token.empty())
            throw EZoDataError("result delta row " + std::to_string(i + 1) + " has no row token");
    d_->packet = std::move(p);
}

int TZoUpdateDataSet::RowCount() const { return int(d_->packet.Rows.size()); }

// Writes values of the result delta into the rows with the same tokens, for instance keys assigned
// during the save. NULLs and fields that are not data fields of this dataset are skipped, so a
// NULL in the result does not clear a value.
void TZoUpdateDataSet::BackfillDataSet(TZoClientDataSet& ds) {
    auto& d = ds.impl();
    const DataPacket& p = d_->packet;
    if (p.Rows.empty()) return;
    std::unordered_map<std::int64_t, int> byToken;
    // Built over the stored rows and not the view, so rows that are deleted or filtered out are
    // found too.
    for (int i = 0; i < int(d.rows.size()); ++i) byToken.emplace(d.rows[i].token, i);
    std::vector<int> fieldOf(p.Fields.size(), -1);
    for (size_t c = 0; c < p.Fields.size(); ++c) {
        int fi = d.FindFieldIndex(p.Fields[c].Name);
        if (fi >= 0 && d.fields[fi]->col_ >= 0 && d.fields[fi]->def_.Kind == FieldKind::Data)
            fieldOf[c] = fi;
    }
    // Check and convert everything first: a bad result delta leaves the dataset untouched.
    struct Write {
        int row, col;
        Value v;
    };
    std::vector<Write> writes;
    for (size_t i = 0; i < p.Rows.size(); ++i) {
        const auto& r = p.Rows[i];
        std::int64_t t = 0;
        auto it = ParseInt64(r.Token, t) ? byToken.find(t) : byToken.end();
        if (it == byToken.end())
            throw EZoDataError("result delta row " + std::to_string(i + 1) + ": row token '" +
                               r.Token + "' matches no row of the dataset");
        for (size_t c = 0; c < p.Fields.size() && c < r.Values.size(); ++c) {
            // A value for a field this dataset does not hold (a window that never loaded the
            // server's row version, say) is passed over: the save has already been committed,
            // so refusing here would report a stored change as failed.
            if (r.Values[c].IsNull() || fieldOf[c] < 0) continue;
            const TZoField& f = *d.fields[fieldOf[c]];
            try {
                writes.push_back(
                    {it->second, f.col_, packet_io::FitValue(PacketFieldOf(f.def_), r.Values[c])});
            } catch (const EZoDataError& e) {
                throw EZoDataError("result delta row " + std::to_string(i + 1) + ", field '" +
                                   f.def_.Name + "': " + e.what());
            }
        }
    }
    // The row under edit has a copy in the buffer, which must receive the value as well; otherwise
    // Post would see a difference and write the old value back as a change.
    int editing = d.state == DataSetState::Edit ? d.editRow : -1;
    for (auto& w : writes) {
        // Goes past the change log on purpose of the data flow here: status, originals and
        // sequence number stay as they are, so a backfilled value does not turn an unmodified row
        // into a changed one.
        d.SetCell(d.rows[w.row], w.col, w.v);
        if (w.row == editing) d.buf[w.col] = w.v;
    }
    // The new values may affect filter, sort order and master link, so the view is rebuilt, with
    // the cursor staying on its record if that is still visible.
    d.Rebuild(d.CurrentRow());
    d.Notify(TZoClientDataSet::Impl::nChanged);
}

}  // namespace zo
