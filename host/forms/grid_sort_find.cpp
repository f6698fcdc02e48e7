// TZoRowOrder and the pinyin helpers of the grid's sort and find.
#include "host/forms/grid_sort_find.h"

#include "host/forms/dataset_model.h"

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace zo {

namespace {

// The syllable of one Han character ("hei"), cached: the transliterator is costly per call and
// the lists repeat the same few thousand characters.
const QString& Syllable(char32_t c) {
    // References to the values of an unordered_map survive rehashing, so a returned syllable stays
    // valid while later calls add more.
    static std::unordered_map<char32_t, QString> cache;
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    // Created once, on first use. If ICU cannot provide it the pointer stays null, every syllable
    // is empty, and the find works on the plain text alone.
    static std::unique_ptr<icu::Transliterator> t = [] {
        UErrorCode st = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> r(icu::Transliterator::createInstance(
            "Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, st));
        return U_SUCCESS(st) ? std::move(r) : nullptr;
    }();
    QString out;
    if (t) {
        icu::UnicodeString s{UChar32(c)};
        t->transliterate(s);
        for (QChar q :
             QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getBuffer()), s.length()))
            if (q.isLetterOrNumber()) out += q;
    }
    // Empty results are cached too, so a character without a reading is not tried again.
    return cache.emplace(c, out).first->second;
}

bool IsHan(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

const icu::Collator* ZhCollator() {
    static std::unique_ptr<icu::Collator> c = [] {
        UErrorCode st = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> r(icu::Collator::createInstance(icu::Locale("zh"), st));
        return U_SUCCESS(st) ? std::move(r) : nullptr;
    }();
    return c.get();
}

}  // namespace

// "黑色A1" gives "黑色a1", "heisea1" and "hsa1". The line breaks keep a needle from matching across
// two of the forms. Spaces and punctuation stay in the first form but are left out of both pinyin
// forms.
QString FindHaystack(const QString& text) {
    QString lower = text.toLower();
    // Whole code points, so that a Han character stored as a surrogate pair is looked up as one.
    const QList<uint> ucs = text.toUcs4();
    if (std::none_of(ucs.begin(), ucs.end(), [](uint c) { return IsHan(char32_t(c)); }))
        return lower;
    QString full, initials;
    for (uint u : ucs) {
        const char32_t c = char32_t(u);
        if (IsHan(c)) {
            const QString& s = Syllable(c);
            full += s;
            if (!s.isEmpty()) initials += s.front();
        } else if (QChar::isLetterOrNumber(c)) {
            const QString l = QString::fromUcs4(&c, 1).toLower();
            full += l;
            initials += l;
        }
    }
    return lower + QLatin1Char('\n') + full + QLatin1Char('\n') + initials;
}

bool FindMatches(const QString& text, const QString& needleLower) {
    if (needleLower.isEmpty()) return true;
    // The plain comparison comes first because it needs no transliteration.
    if (text.contains(needleLower, Qt::CaseInsensitive)) return true;
    // Pinyin is only worth computing for a needle a pinyin can contain.
    for (QChar c : needleLower)
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) return false;
    // The first character past the bound decides: the haystack is built at most once per call.
    for (QChar c : text)
        if (c.unicode() >= 0x2E80) return FindHaystack(text).contains(needleLower);
    return false;
}

std::string PinyinSortKey(const std::string& utf8) {
    const icu::Collator* c = ZhCollator();
    if (!c) return utf8;
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    std::string key(64, '\0');
    // getSortKey returns the length it needs even when the buffer is too small. A key of 90 bytes
    // does not fit the first 64, so the buffer grows to 90 and the second call fills it. A result
    // of 0 leaves an empty key.
    int32_t n = c->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (n > int32_t(key.size())) {
        key.resize(size_t(n));
        n = c->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), n);
    }
    key.resize(size_t(std::max(0, n)));
    return key;
}

// SortOrder and the find texts are kept; the texts have their own DropFindTexts.
void TZoRowOrder::Clear() {
    SortColumn = -1;
    Find.clear();
    active_ = false;
    builtFor_ = -1;
    rows_.clear();
    inverse_.clear();
}

void TZoRowOrder::PrepareFind(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns) {
    if (!ds || !ds->Active()) return;
    const int n = ds->RecordCount();
    std::vector<int> fields;
    for (const auto& c : columns)
        if (c.FieldIndex >= 0 && c.FieldIndex < ds->FieldCount()) fields.push_back(c.FieldIndex);
    // Only the row count and the field list are compared. An edited value changes neither, so the
    // texts stay stale until DropFindTexts is called.
    if (int(hay_.size()) == n && hayFields_ == fields) return;
    hay_.assign(size_t(n), QString());
    hayFields_ = fields;
    for (int r = 0; r < n; ++r) {
        QString& h = hay_[size_t(r)];
        for (int f : fields) {
            const Value v = ds->ValueAt(r, f);
            if (v.IsNull()) continue;
            h += FindHaystack(DisplayText(v));
            // Separates the columns: with "ab" and "cd" side by side, "bc" finds nothing.
            h += QChar(0x1F);
        }
    }
}

void TZoRowOrder::Rebuild(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns,
                          int keep) {
    // Everything is reset first, so each early return below leaves the identity mapping in force.
    rows_.clear();
    inverse_.clear();
    active_ = false;
    builtFor_ = -1;
    if (!ds || !ds->Active()) return;
    ++rebuilds_;
    builtFor_ = ds->RecordCount();
    const int sortField = SortColumn >= 0 && SortColumn < int(columns.size())
                              ? columns[size_t(SortColumn)].FieldIndex
                              : -1;
    if (sortField < 0 && Find.isEmpty()) return;
    const int n = ds->RecordCount();
    rows_.reserve(size_t(n));
    if (Find.isEmpty()) {
        rows_.resize(size_t(n));
        std::iota(rows_.begin(), rows_.end(), 0);
    } else {
        const QString needle = Find.toLower();
        PrepareFind(ds, columns);
        for (int r = 0; r < n; ++r)
            if (r == keep || hay_[size_t(r)].contains(needle)) rows_.push_back(r);
    }
    if (sortField >= 0) {
        const FieldType type = ds->Field(sortField).DataType();
        const bool number = control_detail::IsNumber(type);
        const bool desc = SortOrder == Qt::DescendingOrder;
        // These vectors are indexed by dataset row, not by position in rows_, which the sort moves
        // around. Entries of rows the find left out stay empty and are not read.
        std::vector<Value> values;
        values.resize(size_t(n));
        std::vector<std::string> keys;
        std::vector<char> blank(size_t(n), 0);
        if (!number) keys.resize(size_t(n));
        for (int r : rows_) {
            Value v = ds->ValueAt(r, sortField);
            blank[size_t(r)] =
                v.IsNull() || (!number && v.Kind() == ValueKind::String && v.AsStringRef().empty());
            // The collation key is made once per row here instead of twice per comparison in the
            // sort.
            if (number) values[size_t(r)] = std::move(v);
            else if (!blank[size_t(r)]) keys[size_t(r)] = PinyinSortKey(v.AsString());
        }
        // Blanks go last in either direction, as in a spreadsheet; equal values keep their order.
        std::stable_sort(rows_.begin(), rows_.end(), [&](int a, int b) {
            // Of a blank and a value, the value comes first whatever the direction; two blanks are
            // equal. Descending 3, blank, 5 gives 5, 3, blank.
            if (blank[size_t(a)] != blank[size_t(b)]) return blank[size_t(b)] != 0;
            if (blank[size_t(a)]) return false;
            const int c = number ? Value::Compare(values[size_t(a)], values[size_t(b)])
                                 : keys[size_t(a)].compare(keys[size_t(b)]);
            // Equal values must yield false in both directions: negating the ascending test would
            // break the strict ordering stable_sort requires.
            return desc ? c > 0 : c < 0;
        });
    }
    // The way back from dataset row to view row, -1 for hidden rows: with 4 records and rows_ {2,
    // 0} it becomes {1, -1, 0, -1}.
    inverse_.assign(size_t(n), -1);
    for (size_t i = 0; i < rows_.size(); ++i) inverse_[size_t(rows_[i])] = int(i);
    active_ = true;
}

// Relies on new records having the highest row numbers. With 5 records of which 2 are shown, two
// more records (5 and 6) become view rows 2 and 3, whether or not the find matches them. A closed
// dataset counts as -1, which leads to the rebuild.
void TZoRowOrder::Extend(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns) {
    const int n = ds && ds->Active() ? ds->RecordCount() : -1;
    if (!active_ || n < builtFor_) {
        Rebuild(ds, columns, -1);
        return;
    }
    inverse_.resize(size_t(n), -1);
    for (int r = builtFor_; r < n; ++r) {
        inverse_[size_t(r)] = int(rows_.size());
        rows_.push_back(r);
    }
    builtFor_ = n;
}

}  // namespace zo
