// TZoClientDataSet: rows, cursor, edit buffer and change log.
//
// Storage: `rows` in storage order, one std::vector<Value> per row (data columns first, in field
// order, so a row is directly a packet row). Deleted rows stay in `rows` (hidden) until the log is
// merged. `view` lists the storage indices the cursor walks: not deleted, inside the master
// range, passing the filter, in index order.
//
// Change log invariants, per row:
//   Unmodified: no orig.            Inserted: no orig (inserted then deleted: row removed).
//   Modified:   orig = values before the first change, kept across later edits.
//   Deleted:    values = orig = values before the first change (edit then delete: originals).
//   seq: order of the first change; the delta lists changes in that order.
// Row tokens are per-dataset monotonic ids that never change while the row lives.
#include "host/data/dataset.h"

#include "host/data/filter.h"
#include "host/data/packet.h"
#include "host/data/packet_io.h"
#include "host/data/text_util.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace zo {

namespace {

struct ValuesLess {
    bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            int c = Value::Compare(a[i], b[i]);
            if (c) return c < 0;
        }
        return a.size() < b.size();
    }
};

PacketField PacketFieldOf(const FieldDef& d) {
    PacketField f;
    f.Name = d.Name;
    f.Type = d.Type;
    f.Size = d.Size;
    f.Precision = d.Precision;
    f.Scale = d.Scale;
    return f;
}

bool StoresValue(FieldKind k) { return k == FieldKind::Data || k == FieldKind::Calculated; }

}  // namespace

struct TZoField::LookupCache {
    const void* dataset = nullptr;
    std::uint64_t version = ~0ULL;
    std::uint64_t ownStructure = ~0ULL;
    std::vector<int> keyFields;        // in the field's own dataset
    std::vector<int> lookupKeyFields;  // in the lookup dataset
    int resultField = -1;
    std::map<std::vector<Value>, int, ValuesLess> index;   // key -> storage row of the lookup dataset
};

struct TZoDataSource::Impl {
    TZoClientDataSet* ds = nullptr;
    std::vector<Listener*> listeners;
};

struct TZoClientDataSet::Impl {
    struct Row {
        std::vector<Value> v;
        std::unique_ptr<std::vector<Value>> orig;
        std::int64_t token = 0;
        UpdateStatus st = UpdateStatus::Unmodified;
        std::uint64_t seq = 0;
    };

    enum Note { nChanged, nRecord, nScrolled, nState };

    // Follows the master's moves and changes on behalf of a detail dataset.
    struct MasterLink : TZoDataSource::Listener {
        Impl* d = nullptr;
        void DataSetChanged() override { d->MasterMoved(); }
        void DataSetScrolled() override { d->MasterMoved(); }
        void RecordChanged(int) override {}
        void StateChanged() override {}
    };

    explicit Impl(TZoClientDataSet* s) : self(s) { masterLink.d = this; }

    TZoClientDataSet* self;
    std::vector<std::unique_ptr<TZoField>> fields;
    int ncols = 0;                       // data columns (packet order), then calculated ones
    int ndata = 0;
    std::vector<Row> rows;
    std::vector<int> view;
    int cur = -1;
    bool bof = true, eof = true;
    bool active = false;
    DataSetState state = DataSetState::Inactive;
    std::vector<Value> buf;
    int editRow = -1;                    // storage row being edited
    int insertBefore = -1;               // storage position for Insert; -1 appends
    std::int64_t nextToken = 1;
    std::uint64_t nextSeq = 1;
    std::uint64_t version = 1;           // bumps on every change of rows, view or values
    std::uint64_t structure = 1;         // bumps when the field list changes

    std::string filterText;
    std::unique_ptr<FilterExpr> filter;
    std::vector<int> filterFields;
    bool filtered = false;
    std::string indexFieldNames;

    TZoDataSource* masterSource = nullptr;
    std::string masterFieldsText, detailFieldsText;
    MasterLink masterLink;

    std::vector<TZoDataSource*> sources;
    int disableCount = 0;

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
        for (auto& f : fields) f->col_ = f->def_.Kind == FieldKind::Data ? c++ : -1;
        ndata = c;
        for (auto& f : fields)
            if (f->def_.Kind == FieldKind::Calculated) f->col_ = c++;
        ncols = c;
        for (size_t i = 0; i < fields.size(); ++i) fields[i]->index_ = int(i);
        ++structure;
    }

    std::vector<PacketField> PacketFields() const {
        std::vector<PacketField> out;
        for (auto& f : fields)
            if (f->def_.Kind == FieldKind::Data) out.push_back(PacketFieldOf(f->def_));
        return out;
    }

    // --- values -------------------------------------------------------------------------
    Value ValueOf(const std::vector<Value>& vals, int field) const {
        const TZoField& f = *fields[field];
        switch (f.def_.Kind) {
        case FieldKind::Data:
        case FieldKind::Calculated: return f.col_ < int(vals.size()) ? vals[f.col_] : Value();
        case FieldKind::Lookup: return Lookup(f, vals);
        case FieldKind::Aggregate: return Aggregate(field);
        }
        return {};
    }

    Value Lookup(const TZoField& f, const std::vector<Value>& vals) const {
        TZoClientDataSet* lds = f.def_.LookupDataSet;
        if (!lds) return {};
        Impl& l = lds->impl();
        auto& cache = f.lookup_;
        if (!cache) cache = std::make_shared<TZoField::LookupCache>();
        if (cache->dataset != lds || cache->version != l.version || cache->ownStructure != structure) {
            cache->dataset = lds;
            cache->version = l.version;
            cache->ownStructure = structure;
            cache->keyFields.clear();
            cache->lookupKeyFields.clear();
            cache->index.clear();
            for (auto& n : SplitNames(f.def_.KeyFields)) cache->keyFields.push_back(FieldIndexOrThrow(n));
            for (auto& n : SplitNames(f.def_.LookupKeyFields)) cache->lookupKeyFields.push_back(l.FieldIndexOrThrow(n));
            cache->resultField = l.FieldIndexOrThrow(f.def_.LookupResultField);
            if (cache->keyFields.size() != cache->lookupKeyFields.size())
                throw EZoDataError("lookup field '" + f.def_.Name + "': key field lists differ in length");
            // Visible rows only: the lookup follows its dataset's filter. First match wins.
            for (int r : l.view) {
                std::vector<Value> key;
                key.reserve(cache->lookupKeyFields.size());
                for (int k : cache->lookupKeyFields) key.push_back(l.ValueOf(l.rows[r].v, k));
                cache->index.emplace(std::move(key), r);
            }
        }
        std::vector<Value> key;
        key.reserve(cache->keyFields.size());
        for (int k : cache->keyFields) {
            Value v = ValueOf(vals, k);
            if (v.IsNull()) return {};
            key.push_back(std::move(v));
        }
        auto it = cache->index.find(key);
        if (it == cache->index.end()) return {};
        return l.ValueOf(l.rows[it->second].v, cache->resultField);
    }

    Value Aggregate(int field) const {
        if (!self->AggregatesActive) return {};
        auto it = aggregateCache.find(field);
        if (it != aggregateCache.end() && it->second.first == version) return it->second.second;
        const FieldDef& d = fields[field]->def_;
        std::string e = UpperAscii(TrimBlanks(d.Expression));
        std::string arg;
        if (e.size() > 5 && e.compare(0, 4, "SUM(") == 0 && e.back() == ')')
            arg = std::string(TrimBlanks(std::string_view(e).substr(4, e.size() - 5)));
        else
            throw EZoDataError("aggregate field '" + d.Name + "': unsupported expression '" + d.Expression + "'");
        Value result;
        if (arg == "1") {
            result = Value(std::int64_t(view.size()));
        } else {
            int fi = FieldIndexOrThrow(arg);
            FieldType t = fields[fi]->def_.Type;
            Decimal dsum;
            double fsum = 0;
            std::int64_t isum = 0;
            bool any = false;
            for (int r : view) {
                Value v = ValueOf(rows[r].v, fi);
                if (v.IsNull()) continue;
                any = true;
                if (t == FieldType::Float) fsum += v.AsFloat();
                else if (t == FieldType::Decimal) dsum = dsum + v.AsDecimal();
                else isum += v.AsInteger();
            }
            if (any) result = t == FieldType::Float ? Value(fsum) : t == FieldType::Decimal ? Value(dsum) : Value(isum);
        }
        aggregateCache[field] = {version, result};
        return result;
    }

    // Values of the current record (edit buffer while editing), or nullptr when there is none.
    const std::vector<Value>* Current() const {
        if (state == DataSetState::Edit || state == DataSetState::Insert) return &buf;
        if (cur < 0 || cur >= int(view.size())) return nullptr;
        return &rows[view[cur]].v;
    }
    int CurrentRow() const { return cur >= 0 && cur < int(view.size()) ? view[cur] : -1; }

    // --- notification -------------------------------------------------------------------
    void Notify(Note n, int field = -1) {
        if (disableCount > 0) return;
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
            if (!m || !m->Active() || i >= mf.size()) {
                mv.emplace_back();
                continue;
            }
            mv.push_back(m->FieldByName(mf[i]).GetValue());
        }
        return mv;
    }

    bool HasMaster() const { return masterSource && !detailFieldsText.empty(); }

    // Rebuilds the view; the cursor goes to storage row keepRow if visible, else stays at its
    // position (clamped).
    void Rebuild(int keepRow) {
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
        if (master) mv = MasterValues(detailIdx);
        bool useFilter = filtered && filter;
        if (useFilter) {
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
                    Value v = ValueOf(r.v, detailIdx[k]);
                    ok = !v.IsNull() && !mv[k].IsNull() && Value::Compare(v, mv[k]) == 0;
                }
                if (!ok) continue;
            }
            if (useFilter && !filter->Eval([&](int k) { return ValueOf(r.v, filterFields[k]); })) continue;
            view.push_back(i);
        }
        std::vector<int> order = detailIdx;
        for (auto& n : SplitNames(indexFieldNames)) order.push_back(FieldIndexOrThrow(n));
        if (!order.empty()) {
            std::stable_sort(view.begin(), view.end(), [&](int a, int b) {
                for (int f : order) {
                    int c = Value::Compare(ValueOf(rows[a].v, f), ValueOf(rows[b].v, f));
                    if (c) return c < 0;
                }
                return false;
            });
        }
        ++version;
        if (keepRow >= 0) {
            auto it = std::find(view.begin(), view.end(), keepRow);
            if (it != view.end()) cur = int(it - view.begin());
        }
        if (view.empty()) cur = -1;
        else if (cur < 0) cur = 0;
        else if (cur >= int(view.size())) cur = int(view.size()) - 1;
        bof = cur <= 0;
        eof = view.empty();
    }

    void MasterMoved() {
        if (!active) return;
        if (state == DataSetState::Edit || state == DataSetState::Insert) self->Post();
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
    void CheckBrowse() {
        if (state == DataSetState::Edit || state == DataSetState::Insert) self->Post();
    }

    void MoveTo(int pos) {
        CheckBrowse();
        if (view.empty()) {
            bof = eof = true;
            return;
        }
        pos = std::clamp(pos, 0, int(view.size()) - 1);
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
                if (f.col_ >= 0 && !mv[k].IsNull()) buf[f.col_] = packet_io::FitValue(PacketFieldOf(f.def_), mv[k]);
            }
        }
    }

    void BeginInsert(bool append) {
        CheckEditable();
        CheckBrowse();
        Fire(self->BeforeInsert);
        Fire(self->BeforeScroll);
        insertBefore = append ? -1 : CurrentRow();
        InitBuffer();
        state = DataSetState::Insert;
        Notify(nState);
        try {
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
    void Load(DataPacket&& p);
    std::string Write(bool deltaOnly) const;
};

// --- TZoField ----------------------------------------------------------------------------

TZoField::TZoField(TZoClientDataSet* ds, FieldDef def, int index) : ds_(ds), def_(std::move(def)), index_(index) {}
const std::string& TZoField::FieldName() const { return def_.Name; }
FieldType TZoField::DataType() const { return def_.Type; }
FieldKind TZoField::Kind() const { return def_.Kind; }
int TZoField::Size() const { return def_.Size; }
int TZoField::Precision() const { return def_.Precision; }
int TZoField::Scale() const { return def_.Scale; }
int TZoField::Index() const { return index_; }
TZoClientDataSet& TZoField::DataSet() const { return *ds_; }
const FieldDef& TZoField::Def() const { return def_; }

Value TZoField::GetValue() const {
    auto& d = ds_->impl();
    const std::vector<Value>* vals = d.Current();
    if (def_.Kind == FieldKind::Aggregate) return d.Aggregate(index_);
    if (!vals) return {};
    return d.ValueOf(*vals, index_);
}

void TZoField::SetValue(const Value& v) {
    auto& d = ds_->impl();
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert)
        throw EZoDataError("field '" + def_.Name + "': dataset is not in edit or insert mode");
    if (col_ < 0) throw EZoDataError("field '" + def_.Name + "' cannot be modified (computed field)");
    if (ReadOnly) throw EZoDataError("field '" + def_.Name + "' is read-only");
    Value nv;
    try {
        nv = packet_io::FitValue(PacketFieldOf(def_), v);
    } catch (const EZoDataError& e) {
        throw EZoDataError("field '" + def_.Name + "': " + e.what());
    }
    Value old = std::move(d.buf[col_]);
    d.buf[col_] = std::move(nv);
    if (OnValidate) {
        try {
            OnValidate(*this);
        } catch (...) {
            d.buf[col_] = std::move(old);
            throw;
        }
    }
    ++d.version;
    if (OnChange) OnChange(*this);
    d.Notify(TZoClientDataSet::Impl::nRecord, index_);
}

bool TZoField::IsNull() const { return GetValue().IsNull(); }
void TZoField::Clear() { SetValue(Value()); }
std::string TZoField::AsString() const { return GetValue().AsString(); }
void TZoField::SetAsString(const std::string& v) {
    // An empty text in a non-text field means "no value", as typed into a grid cell.
    if (v.empty() && def_.Type != FieldType::String && def_.Type != FieldType::FixedString) SetValue(Value());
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
void TZoField::SetText(const std::string& typed) {
    if (OnSetText) OnSetText(*this, typed);
    else SetAsString(typed);
}
std::string TZoField::DisplayText() const { return GetValue().AsString(); }

Value TZoField::OldValue() const {
    auto& d = ds_->impl();
    int r = d.CurrentRow();
    if (r < 0 || (d.state == DataSetState::Insert)) return {};
    const auto& row = d.rows[r];
    if (row.st == UpdateStatus::Inserted) return {};
    if (row.orig) return d.ValueOf(*row.orig, index_);
    return d.ValueOf(row.v, index_);
}

// --- TZoClientDataSet --------------------------------------------------------------------

TZoClientDataSet::TZoClientDataSet() : d_(std::make_unique<Impl>(this)) {}

TZoClientDataSet::~TZoClientDataSet() {
    if (d_->masterSource) d_->masterSource->RemoveListener(&d_->masterLink);
    for (TZoDataSource* s : d_->sources) s->d_->ds = nullptr;
}

TZoField& TZoClientDataSet::AddField(const FieldDef& def) {
    auto& d = *d_;
    if (!IsIdentifier(def.Name)) throw EZoDataError("bad field name '" + def.Name + "'");
    if (d.FindFieldIndex(def.Name) >= 0) throw EZoDataError("duplicate field name '" + def.Name + "'");
    if (def.Type == FieldType::Decimal && (def.Scale < 0 || def.Scale > 18 || (def.Precision && def.Precision < def.Scale)))
        throw EZoDataError("field '" + def.Name + "': bad precision/scale");
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert)
        throw EZoDataError("cannot add field '" + def.Name + "' while editing");
    std::vector<int> oldCols;
    for (auto& f : d.fields) oldCols.push_back(f->col_);
    d.fields.emplace_back(new TZoField(this, def, int(d.fields.size())));
    d.AssignColumns();
    if (d.active && StoresValue(def.Kind)) {
        // Re-lay every row for the new column layout.
        auto relay = [&](std::vector<Value>& v) {
            std::vector<Value> n(d.ncols);
            for (size_t i = 0; i + 1 < d.fields.size(); ++i)
                if (oldCols[i] >= 0 && oldCols[i] < int(v.size())) n[d.fields[i]->col_] = std::move(v[oldCols[i]]);
            v = std::move(n);
        };
        for (auto& r : d.rows) {
            relay(r.v);
            if (r.orig) relay(*r.orig);
        }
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

void TZoClientDataSet::CreateDataSet() {
    auto& d = *d_;
    d.rows.clear();
    d.buf.clear();
    d.active = true;
    d.state = DataSetState::Browse;
    d.cur = -1;
    d.Rebuild(-1);
    d.Notify(Impl::nState);
    d.Notify(Impl::nChanged);
}

void TZoClientDataSet::Close() {
    auto& d = *d_;
    d.rows.clear();
    d.buf.clear();
    d.active = false;
    d.state = DataSetState::Inactive;
    d.Rebuild(-1);
    d.Notify(Impl::nState);
    d.Notify(Impl::nChanged);
}

void TZoClientDataSet::EmptyDataSet() {
    auto& d = *d_;
    d.CheckActive();
    d.rows.clear();
    d.buf.clear();
    d.state = DataSetState::Browse;
    d.Rebuild(-1);
    d.Notify(Impl::nChanged);
}

bool TZoClientDataSet::Active() const { return d_->active; }
DataSetState TZoClientDataSet::State() const { return d_->state; }
int TZoClientDataSet::FieldCount() const { return int(d_->fields.size()); }

TZoField& TZoClientDataSet::Field(int index) {
    if (index < 0 || index >= FieldCount()) throw EZoDataError("field index " + std::to_string(index) + " out of range");
    return *d_->fields[index];
}

TZoField* TZoClientDataSet::FindField(const std::string& name) {
    int i = d_->FindFieldIndex(name);
    return i < 0 ? nullptr : d_->fields[i].get();
}

TZoField& TZoClientDataSet::FieldByName(const std::string& name) { return *d_->fields[d_->FieldIndexOrThrow(name)]; }

void TZoClientDataSet::First() {
    d_->MoveTo(0);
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
    d.CheckBrowse();
    if (d.cur + 1 < int(d.view.size())) {
        d.MoveTo(d.cur + 1);
        d.bof = false;
        d.eof = false;
    } else {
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
    if (recNo < 1 || recNo > RecordCount()) throw EZoDataError("record number " + std::to_string(recNo) + " out of range");
    d_->MoveTo(recNo - 1);
    d_->bof = d_->cur == 0;
    d_->eof = false;
}

bool TZoClientDataSet::Locate(const std::string& fields, const std::vector<Value>& values, unsigned options) {
    auto& d = *d_;
    d.CheckActive();
    d.CheckBrowse();
    std::vector<int> idx;
    for (auto& n : SplitNames(fields)) idx.push_back(d.FieldIndexOrThrow(n));
    if (idx.size() != values.size()) throw EZoDataError("Locate: " + std::to_string(idx.size()) + " fields but " +
                                                        std::to_string(values.size()) + " values");
    auto fold = [](std::string s) {
        for (char& c : s) c = LowerAscii(c);
        return s;
    };
    for (int p = 0; p < int(d.view.size()); ++p) {
        const auto& vals = d.rows[d.view[p]].v;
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
                ok = (options & loPartialKey) ? a.compare(0, b.size(), b) == 0 : a == b;
            } else if (fv.Kind() == ValueKind::String || w.Kind() == ValueKind::String) {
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

Value TZoClientDataSet::ValueAt(int row, int field) const {
    auto& d = *d_;
    if (field < 0 || field >= FieldCount()) throw EZoDataError("field index " + std::to_string(field) + " out of range");
    if (row < 0 || row >= int(d.view.size())) throw EZoDataError("row " + std::to_string(row) + " out of range");
    if (row == d.cur && d.state == DataSetState::Edit) return d.ValueOf(d.buf, field);
    return d.ValueOf(d.rows[d.view[row]].v, field);
}

UpdateStatus TZoClientDataSet::UpdateStatusAt(int row) const {
    if (row < 0 || row >= int(d_->view.size())) throw EZoDataError("row " + std::to_string(row) + " out of range");
    return d_->rows[d_->view[row]].st;
}

void TZoClientDataSet::Append() { d_->BeginInsert(true); }
void TZoClientDataSet::Insert() { d_->BeginInsert(false); }

void TZoClientDataSet::Edit() {
    auto& d = *d_;
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert) return;
    d.CheckEditable();
    if (d.view.empty()) {
        Insert();
        return;
    }

    if (BeforeEdit) BeforeEdit(*this);
    d.editRow = d.CurrentRow();
    d.buf = d.rows[d.editRow].v;
    d.state = DataSetState::Edit;
    d.Notify(Impl::nState);
    if (AfterEdit) AfterEdit(*this);
}

void TZoClientDataSet::Post() {
    auto& d = *d_;
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert) return;
    if (BeforePost) BeforePost(*this);
    for (auto& f : d.fields)
        if (f->Required && f->col_ >= 0 && d.buf[f->col_].IsNull())
            throw EZoDataError("field '" + (f->DisplayLabel.empty() ? f->def_.Name : f->DisplayLabel) + "' must have a value");
    int keep;
    if (d.state == DataSetState::Insert) {
        Impl::Row r;
        r.v = std::move(d.buf);
        r.token = d.nextToken++;
        r.st = UpdateStatus::Inserted;
        r.seq = d.nextSeq++;
        int at = d.insertBefore >= 0 && d.insertBefore <= int(d.rows.size()) ? d.insertBefore : int(d.rows.size());
        d.rows.insert(d.rows.begin() + at, std::move(r));
        keep = at;
    } else {
        Impl::Row& r = d.rows[d.editRow];
        if (r.v != d.buf) {
            if (r.st == UpdateStatus::Unmodified) {
                r.orig = std::make_unique<std::vector<Value>>(std::move(r.v));
                r.st = UpdateStatus::Modified;
                r.seq = d.nextSeq++;
            }
            r.v = std::move(d.buf);
        }
        keep = d.editRow;
    }
    d.buf.clear();
    d.state = DataSetState::Browse;
    d.Rebuild(keep);
    d.Notify(Impl::nState);
    d.Notify(Impl::nChanged);
    if (AfterPost) AfterPost(*this);
}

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
    int keep = -1;
    switch (r.st) {
    case UpdateStatus::Inserted:
        d.rows.erase(d.rows.begin() + i);   // inserted then deleted: nothing left
        break;
    case UpdateStatus::Unmodified:
        r.orig = std::make_unique<std::vector<Value>>(r.v);
        r.st = UpdateStatus::Deleted;
        r.seq = d.nextSeq++;
        break;
    case UpdateStatus::Modified:
        r.v = *r.orig;                      // edit then delete: a delete of the originals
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

int TZoClientDataSet::ChangeCount() const {
    int n = 0;
    for (auto& r : d_->rows) n += r.st != UpdateStatus::Unmodified;
    return n;
}

void TZoClientDataSet::MergeChangeLog() {
    auto& d = *d_;
    int keep = d.CurrentRow();
    std::vector<Impl::Row> kept;
    kept.reserve(d.rows.size());
    int newKeep = -1;
    for (int i = 0; i < int(d.rows.size()); ++i) {
        auto& r = d.rows[i];
        if (r.st == UpdateStatus::Deleted) continue;
        r.st = UpdateStatus::Unmodified;
        r.orig.reset();
        r.seq = 0;
        if (i == keep) newKeep = int(kept.size());
        kept.push_back(std::move(r));
    }
    d.rows = std::move(kept);
    d.Rebuild(newKeep);
    d.Notify(Impl::nChanged);
}

void TZoClientDataSet::CancelUpdates() {
    auto& d = *d_;
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert) Cancel();
    std::vector<Impl::Row> kept;
    kept.reserve(d.rows.size());
    for (auto& r : d.rows) {
        if (r.st == UpdateStatus::Inserted) continue;
        if (r.orig) r.v = std::move(*r.orig);
        r.orig.reset();
        r.st = UpdateStatus::Unmodified;
        r.seq = 0;
        kept.push_back(std::move(r));
    }
    d.rows = std::move(kept);
    d.Rebuild(-1);
    d.Notify(Impl::nChanged);
}

void TZoClientDataSet::SetFilter(const std::string& text) {
    auto& d = *d_;
    std::unique_ptr<FilterExpr> e;
    if (!TrimBlanks(text).empty()) {
        e = FilterExpr::Compile(text);
        if (!d.fields.empty())
            for (auto& n : e->FieldNames())
                if (d.FindFieldIndex(n) < 0) throw EZoDataError("bad filter '" + text + "': unknown field '" + n + "'");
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
    d.CheckBrowse();
    d.filtered = on;
    d.Rebuild(d.CurrentRow());
    d.Notify(Impl::nChanged);
}

bool TZoClientDataSet::Filtered() const { return d_->filtered; }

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

void TZoClientDataSet::Impl::Load(DataPacket&& p) {
    // Plan the new field list without touching the current one: declared fields stay (in their
    // order) and bind by name; other packet fields follow in packet order, reusing a field
    // object of the same name from the previous load.
    struct Plan {
        TZoField* existing = nullptr;
        FieldDef def;
        bool declared = false;
        int src = -1;   // packet column
    };
    std::vector<Plan> plan;
    std::vector<bool> used(p.Fields.size(), false);
    for (auto& f : fields) {
        if (!f->declared_) continue;
        Plan pl{f.get(), f->def_, true, -1};
        if (f->def_.Kind == FieldKind::Data) {
            int src = p.FieldIndex(f->def_.Name);
            if (src >= 0) {
                if (used[src]) src = -1;
                else used[src] = true;
            }
            pl.src = src;
        }
        plan.push_back(std::move(pl));
    }
    for (size_t i = 0; i < p.Fields.size(); ++i) {
        if (used[i]) continue;
        const PacketField& pf = p.Fields[i];
        Plan pl;
        pl.def.Name = pf.Name;
        pl.def.Type = pf.Type;
        pl.def.Size = pf.Size;
        pl.def.Precision = pf.Precision;
        pl.def.Scale = pf.Scale;
        pl.src = int(i);
        for (auto& f : fields)
            if (!f->declared_ && IEquals(f->def_.Name, pf.Name)) pl.existing = f.get();
        if (!IsIdentifier(pf.Name)) throw EZoDataError("bad field name '" + pf.Name + "' in packet");
        for (auto& o : plan)
            if (IEquals(o.def.Name, pf.Name)) throw EZoDataError("duplicate field '" + pf.Name + "' in packet");
        plan.push_back(std::move(pl));
    }
    // Column mapping: data fields in plan order take columns 0..; calculated ones after.
    std::vector<int> colSrc;          // per new data column: packet column or -1
    std::vector<bool> colConvert;
    std::vector<PacketField> colDef;
    for (auto& pl : plan) {
        if (pl.def.Kind != FieldKind::Data) continue;
        colSrc.push_back(pl.src);
        PacketField target = PacketFieldOf(pl.def);
        bool conv = false;
        if (pl.src >= 0) {
            const PacketField& pf = p.Fields[pl.src];
            conv = !(pf.Type == target.Type && pf.Scale == target.Scale &&
                     (target.Size == 0 || (pf.Size != 0 && pf.Size <= target.Size)) &&
                     (target.Precision == 0 || (pf.Precision != 0 && pf.Precision <= target.Precision)));
        }
        colConvert.push_back(conv);
        colDef.push_back(std::move(target));
    }
    int newData = int(colSrc.size());
    int newCalc = 0;
    for (auto& pl : plan) newCalc += pl.def.Kind == FieldKind::Calculated;
    int newCols = newData + newCalc;
    bool identity = newCols == int(p.Fields.size());
    for (int c = 0; c < newData && identity; ++c) identity = colSrc[c] == c && !colConvert[c];

    auto mapRow = [&](std::vector<Value>&& src, long rowNo) -> std::vector<Value> {
        if (identity) return std::move(src);
        std::vector<Value> out(newCols);
        for (int c = 0; c < newData; ++c) {
            if (colSrc[c] < 0) continue;
            Value& v = src[colSrc[c]];
            if (!colConvert[c] || v.IsNull()) {
                out[c] = std::move(v);
                continue;
            }
            try {
                out[c] = packet_io::FitValue(colDef[c], v);
            } catch (const EZoDataError& e) {
                throw EZoDataError("row " + std::to_string(rowNo) + ", field '" + colDef[c].Name + "': " + e.what());
            }
        }
        return out;
    };

    std::vector<Row> newRows;
    newRows.reserve(p.Rows.size());
    std::int64_t tokenBase = nextToken;
    std::int64_t maxToken = 0;
    std::uint64_t maxSeq = 0;
    bool tokensUsable = true;
    {
        // Tokens from a packet made by Data() are kept when every changed row has a distinct one.
        std::unordered_map<std::int64_t, int> seen;
        for (auto& r : p.Rows) {
            if (r.RowState == rsOriginal) continue;
            std::int64_t t = 0;
            if (r.Token.empty() || !ParseInt64(r.Token, t) || t <= 0 || seen[t]++) {
                tokensUsable = false;
                break;
            }
        }
        if (p.Rows.empty()) tokensUsable = false;
    }
    for (size_t i = 0; i < p.Rows.size(); ++i) {
        auto& pr = p.Rows[i];
        long rowNo = long(i) + 1;
        Row r;
        switch (pr.RowState) {
        case rsNone: r.v = mapRow(std::move(pr.Values), rowNo); break;
        case rsInserted:
            r.v = mapRow(std::move(pr.Values), rowNo);
            r.st = UpdateStatus::Inserted;
            break;
        case rsDeleted:
            r.v = mapRow(std::move(pr.Values), rowNo);
            r.orig = std::make_unique<std::vector<Value>>(r.v);
            r.st = UpdateStatus::Deleted;
            break;
        case rsOriginal: {
            r.orig = std::make_unique<std::vector<Value>>(mapRow(std::move(pr.Values), rowNo));
            auto& next = p.Rows[i + 1];   // pairing checked by the reader
            r.v = mapRow(std::move(next.Values), rowNo + 1);
            r.st = UpdateStatus::Modified;
            pr.RowState = rsModified;
            ++i;
            break;
        }
        default: throw EZoDataError("row " + std::to_string(rowNo) + ": unexpected RowState " + std::to_string(pr.RowState));
        }
        if (r.st != UpdateStatus::Unmodified) {
            r.seq = pr.ChangeSeq ? pr.ChangeSeq : ++maxSeq;
            maxSeq = std::max(maxSeq, r.seq);
        }
        const auto& tokRow = pr.RowState == rsModified && i > 0 ? p.Rows[i] : pr;
        std::int64_t t = 0;
        if (tokensUsable && ParseInt64(tokRow.Token, t)) r.token = t;
        else r.token = tokenBase + std::int64_t(newRows.size());
        maxToken = std::max(maxToken, r.token);
        newRows.push_back(std::move(r));
    }

    // Commit: nothing below throws for packet content.
    std::vector<std::unique_ptr<TZoField>> newFields;
    for (auto& pl : plan) {
        std::unique_ptr<TZoField> f;
        for (auto& old : fields)
            if (old.get() == pl.existing) f = std::move(old);
        if (!f) f.reset(new TZoField(self, pl.def, 0));
        if (!pl.declared) {
            f->def_ = pl.def;
            f->declared_ = false;
        }
        newFields.push_back(std::move(f));
    }
    fields = std::move(newFields);
    AssignColumns();
    rows = std::move(newRows);
    nextToken = std::max(maxToken, nextToken) + 1;
    nextSeq = maxSeq + 1;
    buf.clear();
    active = true;
    state = DataSetState::Browse;
    cur = 0;
    Rebuild(-1);
    bof = true;
    Notify(nState);
    Notify(nChanged);
}

std::string TZoClientDataSet::Impl::Write(bool deltaOnly) const {
    std::vector<PacketField> pf = PacketFields();
    // CHANGE_LOG needs every row's position before the rows are written.
    struct Entry { std::uint64_t seq; long a, b; int k; };
    std::vector<Entry> log;
    long pos = 0;
    for (const auto& r : rows) {
        switch (r.st) {
        case UpdateStatus::Unmodified:
            if (!deltaOnly) ++pos;
            break;
        case UpdateStatus::Inserted: ++pos; log.push_back({r.seq, pos, 0, rsInserted}); break;
        case UpdateStatus::Deleted: ++pos; log.push_back({r.seq, pos, pos, rsDeleted}); break;
        case UpdateStatus::Modified: pos += 2; log.push_back({r.seq, pos, pos - 1, rsModified}); break;
        }
    }
    std::stable_sort(log.begin(), log.end(), [](const Entry& x, const Entry& y) { return x.seq < y.seq; });
    std::string cl;
    for (auto& e : log) {
        if (!cl.empty()) cl += ' ';
        cl += std::to_string(e.a) + ' ' + std::to_string(e.b) + ' ' + std::to_string(e.k);
    }
    std::string out;
    out.reserve(rows.size() * 64 + 512);
    packet_io::AppendHeader(out, pf, cl);
    std::string tok;
    for (const auto& r : rows) {
        if (deltaOnly) {
            if (r.st == UpdateStatus::Unmodified) continue;
            tok = std::to_string(r.token);
        }
        switch (r.st) {
        case UpdateStatus::Unmodified: packet_io::AppendRow(out, pf, r.v.data(), rsNone, tok); break;
        case UpdateStatus::Inserted: packet_io::AppendRow(out, pf, r.v.data(), rsInserted, tok); break;
        case UpdateStatus::Deleted: packet_io::AppendRow(out, pf, r.orig->data(), rsDeleted, tok); break;
        case UpdateStatus::Modified:
            packet_io::AppendRow(out, pf, r.orig->data(), rsOriginal, tok);
            packet_io::AppendRow(out, pf, r.v.data(), rsModified, tok);
            break;
        }
    }
    packet_io::AppendFooter(out);
    return out;
}

std::string TZoClientDataSet::GetXMLData() const {
    d_->CheckActive();
    return d_->Write(false);
}

void TZoClientDataSet::SetXMLData(const std::string& xml) { d_->Load(packet_io::Read(xml)); }

std::string TZoClientDataSet::GetXMLDelta() const {
    d_->CheckActive();
    return d_->Write(true);
}

DataPacket TZoClientDataSet::Data() const {
    auto& d = *d_;
    d.CheckActive();
    DataPacket p;
    p.Fields = d.PacketFields();
    auto dataOf = [&](const std::vector<Value>& v) {
        return std::vector<Value>(v.begin(), v.begin() + std::min<size_t>(v.size(), d.ndata));
    };
    for (const auto& r : d.rows) {
        DataPacket::Row pr;
        pr.Token = std::to_string(r.token);
        pr.ChangeSeq = r.seq;
        switch (r.st) {
        case UpdateStatus::Unmodified: pr.Values = dataOf(r.v); break;
        case UpdateStatus::Inserted: pr.Values = dataOf(r.v), pr.RowState = rsInserted; break;
        case UpdateStatus::Deleted: pr.Values = dataOf(*r.orig), pr.RowState = rsDeleted; break;
        case UpdateStatus::Modified: {
            DataPacket::Row o = pr;
            o.Values = dataOf(*r.orig);
            o.RowState = rsOriginal;
            p.Rows.push_back(std::move(o));
            pr.Values = dataOf(r.v);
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
        if (r.Values.size() != p.Fields.size()) r.Values.resize(p.Fields.size());
        for (size_t c = 0; c < p.Fields.size(); ++c) {
            try {
                r.Values[c] = packet_io::FitValue(p.Fields[c], r.Values[c]);
            } catch (const EZoDataError& e) {
                throw EZoDataError("row " + std::to_string(i + 1) + ", field '" + p.Fields[c].Name + "': " + e.what());
            }
        }
        if (r.RowState == rsOriginal && (i + 1 >= p.Rows.size() || p.Rows[i + 1].RowState != rsModified))
            throw EZoDataError("row " + std::to_string(i + 1) + ": original values not followed by a modified row");
        if (r.RowState == rsModified && (i == 0 || p.Rows[i - 1].RowState != rsOriginal))
            throw EZoDataError("row " + std::to_string(i + 1) + ": modified row without its original row");
        if (r.RowState != rsNone && r.RowState != rsOriginal && r.RowState != rsModified && r.RowState != rsInserted &&
            r.RowState != rsDeleted)
            throw EZoDataError("row " + std::to_string(i + 1) + ": unknown RowState " + std::to_string(r.RowState));
    }
    d_->Load(std::move(p));
}

void TZoClientDataSet::DisableControls() { ++d_->disableCount; }

void TZoClientDataSet::EnableControls() {
    if (d_->disableCount == 0) return;
    if (--d_->disableCount == 0) d_->Notify(Impl::nChanged);
}

bool TZoClientDataSet::ControlsDisabled() const { return d_->disableCount > 0; }

// --- TZoDataSource -----------------------------------------------------------------------

TZoDataSource::TZoDataSource(TZoClientDataSet* ds) : d_(std::make_unique<Impl>()) { SetDataSet(ds); }

TZoDataSource::~TZoDataSource() { SetDataSet(nullptr); }

TZoClientDataSet* TZoDataSource::DataSet() const { return d_->ds; }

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
    if (std::find(d_->listeners.begin(), d_->listeners.end(), l) == d_->listeners.end()) d_->listeners.push_back(l);
}

void TZoDataSource::RemoveListener(Listener* l) {
    d_->listeners.erase(std::remove(d_->listeners.begin(), d_->listeners.end(), l), d_->listeners.end());
}

// --- TZoUpdateDataSet --------------------------------------------------------------------

struct TZoUpdateDataSet::Impl {
    DataPacket packet;
};

TZoUpdateDataSet::TZoUpdateDataSet() : d_(std::make_unique<Impl>()) {}
TZoUpdateDataSet::~TZoUpdateDataSet() = default;

void TZoUpdateDataSet::SetXMLDelta(const std::string& xml) {
    DataPacket p;
    if (!TrimBlanks(xml).empty()) p = DataPacket::Parse(xml);
    for (size_t i = 0; i < p.Rows.size(); ++i)
        if (p.Rows[i].Token.empty()) throw EZoDataError("result delta row " + std::to_string(i + 1) + " has no row token");
    d_->packet = std::move(p);
}

int TZoUpdateDataSet::RowCount() const { return int(d_->packet.Rows.size()); }

void TZoUpdateDataSet::BackfillDataSet(TZoClientDataSet& ds) {
    auto& d = ds.impl();
    const DataPacket& p = d_->packet;
    if (p.Rows.empty()) return;
    std::unordered_map<std::int64_t, int> byToken;
    for (int i = 0; i < int(d.rows.size()); ++i) byToken.emplace(d.rows[i].token, i);
    std::vector<int> fieldOf(p.Fields.size(), -1);
    for (size_t c = 0; c < p.Fields.size(); ++c) {
        int fi = d.FindFieldIndex(p.Fields[c].Name);
        if (fi >= 0 && d.fields[fi]->col_ >= 0 && d.fields[fi]->def_.Kind == FieldKind::Data) fieldOf[c] = fi;
    }
    // Check and convert everything first: a bad result delta leaves the dataset untouched.
    struct Write { int row, col; Value v; };
    std::vector<Write> writes;
    for (size_t i = 0; i < p.Rows.size(); ++i) {
        const auto& r = p.Rows[i];
        std::int64_t t = 0;
        auto it = ParseInt64(r.Token, t) ? byToken.find(t) : byToken.end();
        if (it == byToken.end()) throw EZoDataError("result delta row " + std::to_string(i + 1) + ": row token '" + r.Token +
                                                    "' matches no row of the dataset");
        for (size_t c = 0; c < p.Fields.size() && c < r.Values.size(); ++c) {
            if (r.Values[c].IsNull()) continue;
            if (fieldOf[c] < 0)
                throw EZoDataError("result delta row " + std::to_string(i + 1) + ": field '" + p.Fields[c].Name +
                                   "' is not a data field of the dataset");
            const TZoField& f = *d.fields[fieldOf[c]];
            try {
                writes.push_back({it->second, f.col_, packet_io::FitValue(PacketFieldOf(f.def_), r.Values[c])});
            } catch (const EZoDataError& e) {
                throw EZoDataError("result delta row " + std::to_string(i + 1) + ", field '" + f.def_.Name + "': " + e.what());
            }
        }
    }
    int editing = d.state == DataSetState::Edit ? d.editRow : -1;
    for (auto& w : writes) {
        d.rows[w.row].v[w.col] = w.v;
        if (w.row == editing) d.buf[w.col] = w.v;
    }
    d.Rebuild(d.CurrentRow());
    d.Notify(TZoClientDataSet::Impl::nChanged);
}

}  // namespace zo
