// ImportRows: the header is matched once, every row is turned into field values and checked as
// typing would check it, then the good rows go into the dataset and out in one Save. A refusal
// of the bean is put on the row whose number it quotes.
#include "host/export/import_rows.h"

#include "host/data/number.h"
#include "host/data/text_util.h"
#include "host/data/utf8.h"
#include "host/export/export_table.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <unordered_map>

namespace zo {

ImportLookup LookupFrom(TZoClientDataSet& ds, const char* key, const char* code, const char* desc,
                        std::string what, const char* onlyField, const Value& only) {
    ImportLookup l;
    l.What = std::move(what);
    const int k = ds.FieldByName(key).Index(), c = ds.FieldByName(code).Index(),
              d = ds.FieldByName(desc).Index();
    const int o = onlyField ? ds.FieldByName(onlyField).Index() : -1;
    for (int r = 0; r < ds.RecordCount(); ++r)
        if (o < 0 || Value::Compare(ds.ValueAt(r, o), only) == 0)
            l.Entries.push_back(
                {ds.ValueAt(r, k), ds.ValueAt(r, c).AsString(), ds.ValueAt(r, d).AsString()});
    return l;
}

const ImportLookup::Entry* ImportLookup::Find(std::string_view text) const {
    // One table of three kinds of key, by precedence: the first entry of a key wins, and a
    // code beats a description beats a code in other letter case.
    if (ByText.empty() && !Entries.empty()) {
        for (size_t i = 0; i < Entries.size(); ++i) ByText.try_emplace("c" + Entries[i].Code, i);
        for (size_t i = 0; i < Entries.size(); ++i)
            ByText.try_emplace("d" + Entries[i].Description, i);
        for (size_t i = 0; i < Entries.size(); ++i)
            ByText.try_emplace("u" + UpperAscii(Entries[i].Code), i);
    }
    for (const char kind : {'c', 'd'}) {
        std::string key(1, kind);
        key += text;
        if (auto it = ByText.find(key); it != ByText.end()) return &Entries[it->second];
    }
    if (auto it = ByText.find("u" + UpperAscii(text)); it != ByText.end())
        return &Entries[it->second];
    return nullptr;
}

namespace {

constexpr int kProgressStep = 500;

bool IsNumberType(FieldType t) {
    return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float ||
           t == FieldType::Decimal;
}

// A key's text, the same for 10, 10.0 and 10.00000000: ids come as decimals of several scales.
std::string KeyText(const Value& v) {
    if (v.Kind() == ValueKind::String) return v.AsStringRef();
    if (v.Kind() != ValueKind::Decimal && v.Kind() != ValueKind::Float) return v.AsString();
    std::string t = v.AsDecimal().ToString();
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    return t;
}

size_t Chars(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string Quoted(const std::string& what, const std::string& text) {
    return what + "“" + text + "”";
}

struct Column {
    const ImportField* Field = nullptr;
    TZoClientDataSet* Ds = nullptr;  // the master's dataset or the lines'
    bool Line = false;
    int FieldIndex = -1;
    int SheetColumn = -1;
};

// One row turned into values, before it touches the dataset.
struct Prepared {
    int SheetRow = 0;
    size_t First = 0;      // its values, one per Column, from here in the importer's values_
    std::string Key;       // the number's values, joined: matched on
    int Existing = -1;     // dataset row of its number, -1 if none
    bool HasLine = false;  // master-detail: the row holds a line
    std::string LineKey;   // ... and this is its number
};

class Importer {
public:
    Importer(const SheetRows& sheet, ImportTarget& t, const ImportOptions& o)
        : sheet_(sheet), t_(t), o_(o), ds_(*t.Data) {
        for (size_t b = 0; b < t.NumberField.size();) {
            size_t e = t.NumberField.find(';', b);
            if (e == std::string::npos) e = t.NumberField.size();
            if (e > b) keys_.push_back(t.NumberField.substr(b, e - b));
            b = e + 1;
        }
    }

    ImportReport Run() {
        if (!MatchHeader()) return Finish();
        IndexNumbers();
        std::vector<Prepared> good;
        good.reserve(sheet_.Rows.size());
        values_.reserve(sheet_.Rows.size() * columns_.size());
        const int total = int(sheet_.Rows.size()) - 1;
        for (size_t r = 1; r < sheet_.Rows.size(); ++r) {
            if (o_.Progress && r % kProgressStep == 0 && !o_.Progress(int(r), total)) {
                report_.Cancelled = true;
                return Finish();
            }
            const auto& cells = sheet_.Rows[r];
            if (std::all_of(cells.begin(), cells.end(), [](auto& c) { return c.empty(); }))
                continue;
            ++report_.Rows;
            Prepared p;
            if (PrepareRow(int(r) + 1, cells, p)) good.push_back(std::move(p));
            else values_.resize(p.First);
        }
        if (o_.Progress && !o_.Progress(total, total)) {
            report_.Cancelled = true;
            return Finish();
        }
        RefuseDuplicates(good);
        if (t_.Lines) SaveGroups(good);
        else SaveRows(good);
        return Finish();
    }

private:
    void Problem(int row, const std::string& column, const std::string& value,
                 const std::string& message) {
        report_.Problems.push_back({row, column, value, message});
    }

    const std::string& Cell(const std::vector<std::string>& cells, int c) const {
        static const std::string empty;
        return c >= 0 && size_t(c) < cells.size() ? cells[size_t(c)] : empty;
    }

    bool MatchHeader() {
        if (sheet_.Rows.empty()) {
            Problem(0, {}, {}, "文件中没有标题行。");
            return false;
        }
        const auto& header = sheet_.Rows[0];
        std::vector<std::pair<const ImportField*, bool>> fields;
        for (const ImportField& f : t_.Fields) fields.emplace_back(&f, false);
        if (t_.Lines)
            for (const ImportField& f : t_.Lines->Fields) fields.emplace_back(&f, true);
        bool anyLine = false;
        for (const auto& [fp, line] : fields) {
            const ImportField& f = *fp;
            Column c;
            c.Field = &f;
            c.Line = line;
            c.Ds = line ? t_.Lines->Data : &ds_;
            TZoField* field = c.Ds->FindField(f.Name);
            if (!field) continue;  // the bean lists no such field: nothing to fill
            c.FieldIndex = field->Index();
            for (size_t h = 0; h < header.size(); ++h) {
                const std::string_view title = TrimBlanks(header[h]);
                if (title == f.Label || IEquals(title, f.Name)) {
                    c.SheetColumn = int(h);
                    break;
                }
            }
            if (c.SheetColumn < 0) {
                // Updates may leave out what they do not change; the number and, for new
                // rows, what is required must be there. Lines may be left out altogether.
                const bool isNumber = line ? f.Name == t_.Lines->NumberField : IsKey(f.Name);
                if (!line && (isNumber || (f.Required && o_.Mode != ImportMode::Update)))
                    Problem(1, f.Label, {}, "文件中没有“" + f.Label + "”一列。");
                if (line && isNumber) missingLineNumber_ = f.Label;
                continue;
            }
            if (!line && IsKey(f.Name)) keyColumns_.push_back(int(columns_.size()));
            if (line && f.Name == t_.Lines->NumberField) lineKeyColumn_ = int(columns_.size());
            anyLine = anyLine || line;
            columns_.push_back(c);
        }
        if (anyLine && lineKeyColumn_ < 0)
            Problem(1, missingLineNumber_, {}, "文件中没有“" + missingLineNumber_ + "”一列。");
        if (lineKeyColumn_ >= 0 && columns_[size_t(lineKeyColumn_)].Field->Scoped)
            for (size_t c = 0; c < columns_.size(); ++c)
                if (columns_[c].Line &&
                    columns_[c].Field->Name == columns_[size_t(lineKeyColumn_)].Field->ScopeField)
                    lineScopeColumn_ = int(c);
        return report_.Problems.empty();
    }

    bool IsKey(const std::string& name) const {
        return std::find(keys_.begin(), keys_.end(), name) != keys_.end();
    }

    void IndexNumbers() {
        std::vector<int> cols;
        for (const std::string& k : keys_) {
            const TZoField* f = ds_.FindField(k);
            if (!f) return;
            cols.push_back(f->Index());
        }
        if (cols.empty()) return;
        existing_.reserve(size_t(ds_.RecordCount()));
        for (int r = 0; r < ds_.RecordCount(); ++r) {
            std::string key;
            for (int c : cols) key += KeyText(ds_.ValueAt(r, c)) + '\x1f';
            existing_.emplace(std::move(key), r);
        }
    }

    // The cell as the field would take it from typing; false with a problem reported.
    bool ToValue(int row, const Column& c, const std::string& raw, Value& out,
                 bool optional = false) {
        const ImportField& f = *c.Field;
        const TZoField& field = c.Ds->Field(c.FieldIndex);
        std::string text(f.Lookup || IsNumberType(field.DataType()) || f.Upper
                             ? TrimBlanks(raw)
                             : std::string_view(raw));
        if (text.empty()) {
            if (f.Required && !optional) {
                Problem(row, f.Label, raw, f.Label + "不能为空。");
                return false;
            }
            out = Value();
            return true;
        }
        if (f.Upper)
            for (char& ch : text)
                if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');  // as UpperAscii does
        if (f.Scoped) {
            out = Value(std::move(text));  // looked up once its master's value is known
            return true;
        }
        if (f.Lookup) {
            const ImportLookup::Entry* e = f.Lookup->Find(text);
            if (!e) {
                Problem(row, f.Label, raw, Quoted(f.Lookup->What, text) + "不存在。");
                return false;
            }
            out = e->Key;
        } else if (IsNumberType(field.DataType())) {
            const std::optional<Decimal> d = ParseNumber(text);
            if (!d) {
                Problem(row, f.Label, raw, NotANumberMessage(f.Label, text));
                return false;
            }
            // A whole number for an integer field as an integer: the field then takes it as
            // it stands (its range is still the field's to check).
            const FieldType type = field.DataType();
            if (d->Scale() == 0 && (type == FieldType::Integer || type == FieldType::LargeInt))
                out = Value(d->Mantissa());
            else out = Value(*d);
        } else if (field.DataType() == FieldType::Boolean) {
            bool b = false;
            if (text == "是") b = true;
            else if (text == "否") b = false;
            else if (!ParseBool(text, b)) {
                Problem(row, f.Label, raw, f.Label + "：“" + text + "”应为“是”或“否”。");
                return false;
            }
            out = Value(b);
        } else {
            if (!IsXmlText(text)) {
                Problem(row, f.Label, raw, "“" + f.Label + "”的值含有不能保存的控制字符。");
                return false;
            }
            if (field.Size() > 0 && Chars(text) > size_t(field.Size())) {
                Problem(row, f.Label, raw,
                        "“" + f.Label + "”的值“" + text + "”超过 " + std::to_string(field.Size()) +
                            " 个字符。");
                return false;
            }
            out = Value(std::move(text));
        }
        return true;
    }

    // Why the field refused the text of a cell, in the person's words (texts are checked before,
    // so this is mostly a number beyond the field's digits).
    std::string Refusal(const Column& c, const std::string& raw) const {
        const std::string text(TrimBlanks(raw));
        const TZoField& field = c.Ds->Field(c.FieldIndex);
        const std::string& label = c.Field->Label;
        if (field.DataType() == FieldType::String || field.DataType() == FieldType::FixedString) {
            if (CheckXmlText(raw).Fault != TextFault::None)
                return "“" + label + "”的值含有不能保存的控制字符。";
            if (field.Size() > 0 && Chars(raw) > size_t(field.Size()))
                return "“" + label + "”的值“" + raw + "”超过 " + std::to_string(field.Size()) +
                       " 个字符。";
        }
        return OutOfRangeMessage(label, text);
    }

    bool PrepareRow(int row, const std::vector<std::string>& cells, Prepared& p) {
        p.SheetRow = row;
        p.First = values_.size();
        values_.resize(p.First + columns_.size());
        const size_t before = report_.Problems.size();
        for (const Column& c : columns_)
            p.HasLine = p.HasLine || (c.Line && !TrimBlanks(Cell(cells, c.SheetColumn)).empty());
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].Line && !p.HasLine) continue;
            // With lines, a master's required field may be given on another of its rows.
            const bool optional = t_.Lines && !columns_[c].Line && !IsKey(columns_[c].Field->Name);
            ToValue(row, columns_[c], Cell(cells, columns_[c].SheetColumn), V(p)[c], optional);
        }
        if (p.HasLine && lineKeyColumn_ >= 0) {
            p.LineKey = KeyText(V(p)[lineKeyColumn_]);
            // A number read within the line's own scope (a spec within the line's spec type)
            // is the same number only in the same scope.
            if (lineScopeColumn_ >= 0)
                p.LineKey = KeyText(V(p)[lineScopeColumn_]) + '\x1f' + p.LineKey;
        }
        if (report_.Problems.size() != before) {
            ++report_.Refused;
            return false;
        }
        if (!keyColumns_.empty() && keyColumns_.size() == keys_.size()) {
            for (int kc : keyColumns_) {
                p.Key += KeyText(V(p)[kc]);
                p.Key += '\x1f';
            }
            if (auto e = existing_.find(p.Key); e != existing_.end()) p.Existing = e->second;
            if (o_.Mode == ImportMode::Insert && p.Existing >= 0) return RefuseKey(p, "已存在。");
            if (o_.Mode == ImportMode::Update && p.Existing < 0) return RefuseKey(p, "不存在。");
        }
        return true;
    }

    // The words of a refusal of a number are made only for a row refused.
    bool RefuseKey(const Prepared& p, const std::string& tail) {
        const auto& cells = sheet_.Rows[size_t(p.SheetRow - 1)];
        std::string raw;
        for (int kc : keyColumns_)
            raw += (raw.empty() ? "" : "、") + Cell(cells, columns_[size_t(kc)].SheetColumn);
        Problem(p.SheetRow, LabelOfNumber(), raw, Quoted(LabelOfNumber(), ShownNumber(p)) + tail);
        ++report_.Refused;
        return false;
    }

    // A number twice in the file: the later rows are refused. Sorted rather than hashed: a
    // sort of 100,000 short keys costs less than as many allocated hash nodes.
    void RefuseDuplicates(std::vector<Prepared>& rows) {
        if (keyColumns_.empty() || keyColumns_.size() != keys_.size()) return;
        // With lines a master's number repeats on each of its lines: the line's number may not.
        const bool lines = t_.Lines != nullptr;
        auto same = [&](const Prepared& a, const Prepared& b) {
            return a.Key == b.Key && (!lines || (a.HasLine && b.HasLine && a.LineKey == b.LineKey));
        };
        // The keys sorted beside their row, the file's order kept among equal ones.
        struct Sorted {
            std::string_view Key, LineKey;
            size_t Row;
        };
        std::vector<Sorted> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = {rows[i].Key, lines ? std::string_view(rows[i].LineKey) : "", i};
        auto before = [](const Sorted& x, const Sorted& y) {
            if (const int c = x.Key.compare(y.Key)) return c < 0;
            if (const int c = x.LineKey.compare(y.LineKey)) return c < 0;
            return x.Row < y.Row;
        };
        // A file exported from a list is in the order of its numbers: one pass finds that.
        if (!std::is_sorted(order.begin(), order.end(), before))
            std::sort(order.begin(), order.end(), before);
        bool any = false;
        for (size_t i = 1, first = 0; i < order.size(); ++i) {
            if (!same(rows[order[i].Row], rows[order[first].Row])) {
                first = i;
                continue;
            }
            Prepared& dup = rows[order[i].Row];
            const int firstRow = rows[order[first].Row].SheetRow;
            if (lines) {
                const Column& lc = columns_[size_t(lineKeyColumn_)];
                Problem(dup.SheetRow, lc.Field->Label, V(dup)[lineKeyColumn_].AsString(),
                        Quoted(lc.Field->Label, V(dup)[lineKeyColumn_].AsString()) + "在" +
                            Quoted(LabelOfNumber(), ShownNumber(dup)) + "中重复（第 " +
                            std::to_string(firstRow) + " 行已有）。");
                ++report_.Refused;
            } else {
                RefuseKey(dup, "在文件中重复（第 " + std::to_string(firstRow) + " 行已有）。");
            }
            dup.SheetRow = -dup.SheetRow;
            any = true;
        }
        if (any)
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [](const Prepared& p) { return p.SheetRow < 0; }),
                       rows.end());
    }

    // Puts the rows into the dataset; a value the field cannot hold (digits beyond its
    // precision or scale) is a problem of its row, which is then left out.
    void Apply(std::vector<Prepared>& rows) {
        ds_.ReserveRows(int(std::count_if(rows.begin(), rows.end(),
                                          [](const Prepared& p) { return p.Existing < 0; })));
        for (Prepared& p : rows) {
            size_t c = 0;
            try {
                if (p.Existing >= 0) {
                    ds_.SetRecNo(p.Existing + 1);
                    ds_.Edit();
                } else {
                    ds_.Append();
                }
                // A new row starts empty: only its values are set. A stored row is changed only
                // where the file differs, so an unchanged row sends no change.
                const bool fresh = p.Existing < 0;
                for (c = 0; c < columns_.size(); ++c) {
                    const Value& v = V(p)[c];
                    if (fresh && v.IsNull()) continue;
                    TZoField& f = ds_.Field(columns_[c].FieldIndex);
                    if (fresh || !(f.GetValue() == v)) f.SetValue(v);
                }
                ds_.Post();
            } catch (const std::exception& e) {
                if (ds_.State() != DataSetState::Browse) ds_.Cancel();
                if (c < columns_.size()) {
                    const std::string& label = columns_[c].Field->Label;
                    const std::string& text =
                        Cell(sheet_.Rows[size_t(p.SheetRow - 1)], columns_[c].SheetColumn);
                    // A field's own refusal is worded here; a window's rule on the field (a
                    // number looked up as it is written) brings its own words.
                    const bool field = dynamic_cast<const EZoDataError*>(&e) != nullptr;
                    Problem(p.SheetRow, label, text, field ? Refusal(columns_[c], text) : e.what());
                } else {
                    Problem(p.SheetRow, {}, {}, e.what());
                }
                ++report_.Refused;
                p.SheetRow = -p.SheetRow;  // left out
            }
        }
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](auto& p) { return p.SheetRow < 0; }),
                   rows.end());
    }

    // The row whose number the bean's message quotes (every part of it), or nullptr; of
    // several, the one quoted with the most text ("RD2" over "RD").
    const Prepared* Blamed(const std::vector<Prepared>& rows, const std::string& message) {
        const Prepared* best = nullptr;
        size_t bestLength = 0;
        for (const Prepared& p : rows) {
            size_t length = 0;
            const std::vector<std::pair<std::string, std::string>> parts = Parts(p);
            bool all = !parts.empty();
            for (const auto& [shown, code] : parts) {
                const bool quoted =
                    (!shown.empty() && message.find("“" + shown + "”") != std::string::npos) ||
                    (!code.empty() && message.find("“" + code + "”") != std::string::npos);
                all = all && quoted;
                length += shown.size();
            }
            if (all && length > bestLength) best = &p, bestLength = length;
        }
        return best;
    }

    // The number of a row as messages quote it: each part as its description (a code's) and
    // as its code.
    std::vector<std::pair<std::string, std::string>> Parts(const Prepared& p) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (int kc : keyColumns_) {
            const Column& c = columns_[size_t(kc)];
            std::string text = V(p)[kc].AsString(), code = text;
            if (c.Field->Lookup)
                if (const auto* e = c.Field->Lookup->Find(text))
                    text = e->Description, code = e->Code;
            out.emplace_back(std::move(text), std::move(code));
        }
        return out;
    }

    std::string ShownNumber(const Prepared& p) const {
        std::string out;
        for (const auto& part : Parts(p)) out += (out.empty() ? "" : "、") + part.first;
        return out;
    }

    void SaveRows(std::vector<Prepared>& rows) {
        ds_.DisableControls();
        struct Enable {
            TZoClientDataSet& ds;
            ~Enable() { ds.EnableControls(); }
        } enable{ds_};
        for (;;) {
            Apply(rows);
            if (o_.DryRun) {
                Count(rows);
                ds_.CancelUpdates();
                return;
            }
            if (!report_.Problems.empty() && !o_.SkipBadRows) {
                ds_.CancelUpdates();
                return;
            }
            if (rows.empty()) return;
            Count(rows);
            // Rows the file gives as they are stored change nothing: no call for no change.
            if (ds_.ChangeCount() == 0) {
                report_.Saved = true;
                return;
            }
            std::string error;
            if (t_.Save(ds_, error)) {
                report_.Saved = true;
                return;
            }
            ds_.CancelUpdates();
            report_.Inserted = report_.Updated = 0;
            const Prepared* blamed = Blamed(rows, error);
            if (o_.SkipBadRows) {
                // The good rows are to be saved anyway: in parts, until each refusal is one
                // row's, also when the bean's message names none.
                report_.Saved = SaveInParts(std::move(rows), error, blamed ? blamed->SheetRow : 0);
                return;
            }
            // The bean refused the whole save: every row stays unsaved.
            const std::string label = blamed ? LabelOfNumber() : std::string();
            Problem(blamed ? blamed->SheetRow : 0, label, blamed ? ShownNumber(*blamed) : "",
                    error);
            report_.Refused = report_.Rows;
            return;
        }
    }

    // Saves rows the bean refused as a whole with `error`: the row it quotes is left out and
    // the rest saved again; a refusal that quotes none halves the rows. True if any was saved.
    bool SaveInParts(std::vector<Prepared> rows, std::string error, int blamedRow) {
        if (rows.size() == 1 || blamedRow > 0) {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const Prepared& p) {
                return rows.size() == 1 || p.SheetRow == blamedRow;
            });
            Problem(it->SheetRow, LabelOfNumber(), ShownNumber(*it), error);
            ++report_.Refused;
            rows.erase(it);
            return !rows.empty() && SavePart(std::move(rows));
        }
        // A refusal of every part (no right to save) would halve down to single rows: after as
        // many refusals as finding a few bad rows takes, the rest is refused as a whole.
        if (++refusedParts_ > 16 + 2 * int(std::bit_width(size_t(report_.Rows)))) {
            if (!gaveUp_) Problem(0, {}, {}, error);
            gaveUp_ = true;
            report_.Refused += int(rows.size());
            return false;
        }
        std::vector<Prepared> second(std::make_move_iterator(rows.begin() + long(rows.size() / 2)),
                                     std::make_move_iterator(rows.end()));
        rows.resize(rows.size() / 2);
        const bool a = SavePart(std::move(rows));
        const bool b = SavePart(std::move(second));
        return a || b;
    }

    // One part's save; a refused part goes on in smaller parts.
    bool SavePart(std::vector<Prepared> rows) {
        ds_.CancelUpdates();
        Apply(rows);
        if (rows.empty()) return false;
        int inserted = 0, updated = 0;
        for (const Prepared& p : rows) ++(p.Existing >= 0 ? updated : inserted);
        std::string error;
        if (ds_.ChangeCount() == 0 || t_.Save(ds_, error)) {
            report_.Inserted += inserted;
            report_.Updated += updated;
            return true;
        }
        ds_.CancelUpdates();
        const Prepared* blamed = Blamed(rows, error);
        return SaveInParts(std::move(rows), error, blamed ? blamed->SheetRow : 0);
    }

    // --- master-detail ---------------------------------------------------------------------

    // What a saved master needs to be taken back: the master inserted, or its values before,
    // and the lines it changed (their values before) or added.
    struct Saved {
        Value MasterId;
        std::string Number;  // as messages quote it
        bool InsertedMaster = false;
        std::vector<Value> MasterBefore;  // by Column (master columns)
        std::vector<std::pair<Value, std::vector<Value>>> LinesBefore;  // line id, by Column
        std::vector<Value> AddedLines;                                  // their ids
    };

    static bool LocateId(TZoClientDataSet& ds, const std::string& field, const Value& id) {
        const int f = ds.FieldByName(field).Index();
        for (int r = 0; r < ds.RecordCount(); ++r)
            if (Value::Compare(ds.ValueAt(r, f), id) == 0) {
                ds.SetRecNo(r + 1);
                return true;
            }
        return false;
    }

    // Sets a row's values for the columns of one side; a value equal to the stored one stays.
    void SetSide(TZoClientDataSet& ds, const Value* values, bool line, bool fresh) {
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].Line != line || (fresh && values[c].IsNull())) continue;
            if (!line && columns_[c].SheetColumn < 0) continue;
            TZoField& f = ds.Field(columns_[c].FieldIndex);
            lastColumn_ = c;
            if (fresh || !(f.GetValue() == values[c])) f.SetValue(values[c]);
        }
    }
    std::vector<Value> SideOf(TZoClientDataSet& ds, bool line) {
        std::vector<Value> out(columns_.size());
        for (size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].Line == line) out[c] = ds.Field(columns_[c].FieldIndex).GetValue();
        return out;
    }

    // Takes back what earlier masters of this import saved, newest first.
    void Undo(std::vector<Saved>& saved) {
        TZoClientDataSet& lines = *t_.Lines->Data;
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            std::string error;
            bool ok = true;
            try {
                ds_.CancelUpdates();
                if (!LocateId(ds_, t_.IdField, it->MasterId)) continue;
                if (it->InsertedMaster) {
                    ds_.Delete();
                    lines.EmptyDataSet();
                } else {
                    ds_.Edit();
                    SetSide(ds_, it->MasterBefore.data(), false, false);
                    ds_.Post();
                    ok = t_.Lines->Load(it->MasterId, lines, error);
                    for (const Value& id : it->AddedLines)
                        if (ok && LocateId(lines, t_.Lines->IdField, id)) lines.Delete();
                    for (auto& [id, before] : it->LinesBefore)
                        if (ok && LocateId(lines, t_.Lines->IdField, id)) {
                            lines.Edit();
                            SetSide(lines, before.data(), true, false);
                            lines.Post();
                        }
                }
                if (ok && (ds_.ChangeCount() > 0 || lines.ChangeCount() > 0))
                    ok = t_.SaveWithLines(ds_, lines, error);
            } catch (const std::exception& e) {
                ok = false, error = e.what();
            }
            if (!ok)
                Problem(0, {}, {},
                        "已保存的" + Quoted(LabelOfNumber(), it->Number) + "未能撤回：" + error);
        }
        ds_.CancelUpdates();
    }

    // The cells of scoped lookups, read among the records their master's value selects;
    // false with a problem reported.
    bool ResolveScoped(Prepared& p, const Value* master, int masterRow, bool line) {
        bool ok = true;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const ImportField& f = *columns_[c].Field;
            if (!f.Scoped || columns_[c].Line != line || V(p)[c].IsNull()) continue;
            // The scope is a field of the line's own row (a line's spec type) or of its master.
            Value scope;
            for (size_t m = 0; m < columns_.size() && scope.IsNull(); ++m)
                if (columns_[m].Field->Name == f.ScopeField)
                    scope = columns_[m].Line ? (line ? V(p)[m] : Value()) : master[m];
            if (scope.IsNull() && masterRow >= 0)
                scope = ds_.ValueAt(masterRow, ds_.FieldByName(f.ScopeField).Index());
            const ImportLookup* l = scope.IsNull() ? nullptr : f.Scoped(scope);
            const std::string text = V(p)[c].AsString();
            const ImportLookup::Entry* e = l ? l->Find(text) : nullptr;
            if (!e) {
                Problem(p.SheetRow, f.Label, text,
                        Quoted(l ? l->What : f.Label, text) + "不存在。");
                ok = false;
                continue;
            }
            V(p)[c] = e->Key;
            if (line && int(c) == lineKeyColumn_) p.LineKey = KeyText(e->Key);
        }
        return ok;
    }

    void SaveGroups(std::vector<Prepared>& rows) {
        TZoClientDataSet& lines = *t_.Lines->Data;
        // Groups in the order their masters first appear.
        std::vector<std::vector<size_t>> groups;
        std::unordered_map<std::string, size_t> groupOf;
        for (size_t i = 0; i < rows.size(); ++i) {
            auto [it, fresh] = groupOf.try_emplace(rows[i].Key, groups.size());
            if (fresh) groups.emplace_back();
            groups[it->second].push_back(i);
        }
        // A master's field is its first row's value, or the first a later row gives; later
        // rows may leave it empty but not say otherwise. The value lands in the first row.
        for (auto& g : groups) {
            Prepared& first = rows[g.front()];
            std::vector<int> from(columns_.size(), first.SheetRow);
            for (size_t k = 1; k < g.size(); ++k) {
                Prepared& p = rows[g[k]];
                for (size_t c = 0; c < columns_.size() && p.SheetRow > 0; ++c) {
                    if (columns_[c].Line || V(p)[c].IsNull() || V(p)[c] == V(first)[c]) continue;
                    if (V(first)[c].IsNull()) {
                        V(first)[c] = V(p)[c];
                        from[c] = p.SheetRow;
                        continue;
                    }
                    const std::string& label = columns_[c].Field->Label;
                    Problem(p.SheetRow, label, V(p)[c].AsString(),
                            "同一" + Quoted(LabelOfNumber(), ShownNumber(p)) + "的各行，“" + label +
                                "”应相同（第 " + std::to_string(from[c]) + " 行为“" +
                                V(first)[c].AsString() + "”）。");
                    ++report_.Refused;
                    p.SheetRow = -p.SheetRow;
                }
            }
            // What is required of a new master, asked of the master, not of each line's row;
            // a master without it is refused with all its rows.
            bool complete = ResolveScoped(first, V(first), first.Existing, false);
            for (size_t i : g)
                if (rows[i].SheetRow > 0 && rows[i].HasLine &&
                    !ResolveScoped(rows[i], V(first), first.Existing, true))
                    complete = false;
            for (size_t c = 0; c < columns_.size(); ++c)
                if (!columns_[c].Line && columns_[c].Field->Required && V(first)[c].IsNull() &&
                    first.Existing < 0) {
                    const std::string& label = columns_[c].Field->Label;
                    Problem(first.SheetRow, label, {}, label + "不能为空。");
                    complete = false;
                }
            if (!complete) {
                for (size_t i : g) report_.Refused += rows[i].SheetRow > 0;
                g.clear();
                continue;
            }
            g.erase(
                std::remove_if(g.begin(), g.end(), [&](size_t i) { return rows[i].SheetRow < 0; }),
                g.end());
        }
        if (!report_.Problems.empty() && !o_.SkipBadRows && !o_.DryRun) return;
        std::vector<Saved> saved;
        ds_.DisableControls();
        struct Enable {
            TZoClientDataSet& ds;
            ~Enable() { ds.EnableControls(); }
        } enable{ds_};
        int inserted = 0, updated = 0;
        for (size_t gi = 0; gi < groups.size(); ++gi) {
            const std::vector<size_t>& g = groups[gi];
            if (g.empty()) continue;
            if (o_.Progress && !o_.Progress(int(gi), int(groups.size()))) {
                report_.Cancelled = true;
                Undo(saved);
                return;
            }
            Prepared& first = rows[g.front()];
            Saved undo;
            undo.Number = ShownNumber(first);
            int groupInserted = 0, groupUpdated = 0;
            std::string error;
            bool ok = true, changed = false;
            size_t failedRow = g.front();
            try {
                ds_.CancelUpdates();
                if (first.Existing >= 0) {
                    ds_.SetRecNo(first.Existing + 1);
                    undo.MasterId = ds_.FieldByName(t_.IdField).GetValue();
                    undo.MasterBefore = SideOf(ds_, false);
                    ds_.Edit();
                    SetSide(ds_, V(first), false, false);
                    ds_.Post();
                    ok = t_.Lines->Load(undo.MasterId, lines, error);
                } else {
                    undo.InsertedMaster = true;
                    ds_.Append();
                    SetSide(ds_, V(first), false, true);
                    ds_.Post();
                    lines.EmptyDataSet();
                }
                std::unordered_map<std::string, int> stored;
                if (ok && lineKeyColumn_ >= 0) {
                    const int f = lines.FieldByName(t_.Lines->NumberField).Index();
                    for (int r = 0; r < lines.RecordCount(); ++r)
                        stored.emplace(KeyText(lines.ValueAt(r, f)), r);
                }
                for (size_t k = 0; ok && k < g.size(); ++k) {
                    Prepared& p = rows[g[k]];
                    failedRow = g[k];
                    if (!p.HasLine) {
                        ++(first.Existing >= 0 ? groupUpdated : groupInserted);
                        continue;
                    }
                    auto it = stored.find(p.LineKey);
                    if (it != stored.end()) {
                        lines.SetRecNo(it->second + 1);
                        undo.LinesBefore.emplace_back(
                            lines.FieldByName(t_.Lines->IdField).GetValue(), SideOf(lines, true));
                        lines.Edit();
                        SetSide(lines, V(p), true, false);
                        ++groupUpdated;
                    } else {
                        lines.Append();
                        SetSide(lines, V(p), true, true);
                        if (!undo.InsertedMaster)
                            lines.FieldByName(t_.Lines->ParentField).SetValue(undo.MasterId);
                        ++groupInserted;
                    }
                    lines.Post();
                }
                failedRow = g.front();
                std::vector<int> addedRows;  // kept by a save's back-fill and merge
                for (int r = 0; r < lines.RecordCount(); ++r)
                    if (lines.UpdateStatusAt(r) == UpdateStatus::Inserted) addedRows.push_back(r);
                changed = ds_.ChangeCount() > 0 || lines.ChangeCount() > 0;
                if (ok && !o_.DryRun && changed) {
                    ok = t_.SaveWithLines(ds_, lines, error);
                    if (ok && undo.InsertedMaster)
                        undo.MasterId = ds_.FieldByName(t_.IdField).GetValue();
                    // The lines this call added, by the ids the bean gave them.
                    if (ok && !undo.InsertedMaster) {
                        const int idf = lines.FieldByName(t_.Lines->IdField).Index();
                        for (int r : addedRows) undo.AddedLines.push_back(lines.ValueAt(r, idf));
                    }
                }
            } catch (const EZoDataError&) {
                // A value its field cannot hold (more digits than it keeps).
                ok = false;
                const Column& c = columns_[lastColumn_];
                const std::string& text =
                    Cell(sheet_.Rows[size_t(rows[failedRow].SheetRow - 1)], c.SheetColumn);
                error = Refusal(c, text);
            }
            if (lines.State() != DataSetState::Browse) lines.Cancel();
            if (ds_.State() != DataSetState::Browse) ds_.Cancel();
            if (o_.DryRun) {
                lines.CancelUpdates();
                ds_.CancelUpdates();
                inserted += groupInserted, updated += groupUpdated;
                continue;
            }
            if (!ok) {
                lines.CancelUpdates();
                ds_.CancelUpdates();
                // The bean's refusal on the line it quotes, else on the master's first row.
                const Prepared* blamed = &rows[failedRow];
                for (size_t i : g)
                    if (rows[i].HasLine && !rows[i].LineKey.empty() &&
                        error.find("“" + V(rows[i])[lineKeyColumn_].AsString() + "”") !=
                            std::string::npos)
                        blamed = &rows[i];
                Problem(blamed->SheetRow, LabelOfNumber(), ShownNumber(*blamed), error);
                report_.Refused += int(g.size());
                if (!o_.SkipBadRows) {
                    Undo(saved);
                    report_.Refused = report_.Rows;
                    return;
                }
                continue;
            }
            // A master whose rows are all as stored was not saved: its rows are not counted.
            if (!changed) continue;
            saved.push_back(std::move(undo));
            inserted += groupInserted, updated += groupUpdated;
        }
        report_.Inserted = inserted;
        report_.Updated = updated;
        // Saved: every group went through (one that changed nothing made no call).
        report_.Saved = !o_.DryRun && (inserted + updated) > 0;
    }

    std::string LabelOfNumber() const {
        std::string out;
        for (int kc : keyColumns_)
            out += (out.empty() ? "" : "、") + columns_[size_t(kc)].Field->Label;
        return out;
    }

    void Count(const std::vector<Prepared>& rows) {
        report_.Inserted = report_.Updated = 0;
        for (const Prepared& p : rows) ++(p.Existing >= 0 ? report_.Updated : report_.Inserted);
    }

    ImportReport Finish() {
        // Counted are the rows saved, or on a dry run those that passed every check.
        if (report_.Cancelled || (!report_.Saved && !o_.DryRun))
            report_.Inserted = report_.Updated = 0;
        std::stable_sort(report_.Problems.begin(), report_.Problems.end(),
                         [](const auto& a, const auto& b) { return a.Row < b.Row; });
        return std::move(report_);
    }

    const SheetRows& sheet_;
    ImportTarget& t_;
    const ImportOptions& o_;
    TZoClientDataSet& ds_;
    std::vector<Column> columns_;
    std::vector<std::string> keys_;  // the number's fields
    std::vector<int> keyColumns_;    // their columns
    int refusedParts_ = 0;           // saves of parts the bean refused naming no row
    bool gaveUp_ = false;
    int lineKeyColumn_ = -1;
    int lineScopeColumn_ = -1;  // the line's own column its number is read within, if any
    size_t lastColumn_ = 0;     // the column SetSide set last
    std::string missingLineNumber_;
    std::unordered_map<std::string, int> existing_;
    std::vector<Value> values_;  // of every prepared row, in one block
    Value* V(const Prepared& p) { return values_.data() + p.First; }
    const Value* V(const Prepared& p) const { return values_.data() + p.First; }
    ImportReport report_;
};

class ReportSource : public ExportSource {
public:
    explicit ReportSource(const ImportReport& r) : r_(r) {}
    const std::vector<ExportColumn>& Columns() const override { return cols_; }
    int RowCount() const override { return int(r_.Problems.size()); }
    void Row(int row, std::vector<ExportCell>& cells) const override {
        const ImportProblem& p = r_.Problems[size_t(row)];
        cells = {p.Row > 0 ? ExportCell{CellKind::Number, std::to_string(p.Row)} : ExportCell{},
                 {CellKind::Text, p.Column},
                 {CellKind::Text, p.Value},
                 {CellKind::Text, p.Message}};
    }

private:
    const ImportReport& r_;
    std::vector<ExportColumn> cols_{{"行号", 8, true, 0}, {"列", 16}, {"值", 24}, {"错误信息", 60}};
};

}  // namespace

ImportReport ImportRows(const SheetRows& sheet, ImportTarget& target,
                        const ImportOptions& options) {
    return Importer(sheet, target, options).Run();
}

void WriteImportReport(const std::string& path, const ImportReport& report) {
    ReportSource source(report);
    const bool xlsx = path.size() >= 5 && IEquals(path.substr(path.size() - 5), ".xlsx");
    if (xlsx) WriteXlsx(path, source, {}, "导入报告");
    else WriteCsv(path, source);
}

}  // namespace zo
