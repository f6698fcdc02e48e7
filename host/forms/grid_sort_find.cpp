// TZoRowOrder and the pinyin helpers of the grid's sort and find.
#include "host/forms/grid_sort_find.h"

#include "host/forms/dataset_model.h"

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace zo {

namespace {

// The syllable of one Han character ("hei", letters and digits only), cached: the
// transliterator is costly per call and the lists repeat the same few thousand characters. The
// common blocks sit in a flat table, the rest in a map.
const std::string& Syllable(char32_t c) {
    constexpr char32_t kFirst = 0x3400, kEnd = 0xA000;
    static std::vector<std::string> table(kEnd - kFirst);
    static std::vector<char> known(kEnd - kFirst, 0);
    static std::unordered_map<char32_t, std::string> others;
    std::string* slot = nullptr;
    if (c >= kFirst && c < kEnd) {
        slot = &table[c - kFirst];
        if (known[c - kFirst]) return *slot;
        known[c - kFirst] = 1;
    } else {
        auto it = others.find(c);
        if (it != others.end()) return it->second;
        slot = &others[c];
    }
    static std::unique_ptr<icu::Transliterator> t = [] {
        UErrorCode st = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> r(icu::Transliterator::createInstance(
            "Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, st));
        return U_SUCCESS(st) ? std::move(r) : nullptr;
    }();
    if (t) {
        icu::UnicodeString s{UChar32(c)};
        t->transliterate(s);
        std::string utf8;
        s.toUTF8String(utf8);
        for (char ch : utf8)
            if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) *slot += ch;
    }
    return *slot;
}

bool IsHan(char32_t c) {
    if (c >= 0x4E00 && c <= 0x9FFF) return true;  // the main block: Han throughout
    return c >= 0x2E80 && QChar::script(c) == QChar::Script_Han;
}

const icu::Collator* ZhCollator() {
    static std::unique_ptr<icu::Collator> c = [] {
        UErrorCode st = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> r(icu::Collator::createInstance(icu::Locale("zh"), st));
        return U_SUCCESS(st) ? std::move(r) : nullptr;
    }();
    return c.get();
}

// The UTF-8 of c at p (room for 4); returns its length.
size_t PutUtf8(char* p, char32_t c) {
    if (c < 0x80) {
        p[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        p[0] = char(0xC0 | (c >> 6));
        p[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        p[0] = char(0xE0 | (c >> 12));
        p[1] = char(0x80 | ((c >> 6) & 0x3F));
        p[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    p[0] = char(0xF0 | (c >> 18));
    p[1] = char(0x80 | ((c >> 12) & 0x3F));
    p[2] = char(0x80 | ((c >> 6) & 0x3F));
    p[3] = char(0x80 | (c & 0x3F));
    return 4;
}

void AppendUtf8(std::string& out, char32_t c) {
    char b[4];
    out.append(b, PutUtf8(b, c));
}

// Code points of well-formed UTF-8 (a dataset holds no other); a broken byte reads as itself.
// out has room for text.size() code points.
size_t DecodeUtf8(std::string_view s, char32_t* out) {
    size_t k = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        const int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n == 1 || end - p < n) {
            out[k++] = char32_t(c);
            ++p;
            continue;
        }
        char32_t cp = c & (0x7F >> n);
        for (int j = 1; j < n; ++j) cp = (cp << 6) | (p[j] & 0x3F);
        out[k++] = cp;
        p += n;
    }
    return k;
}

char32_t Lower(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return char32_t(QChar::toLower(uint(c)));
}

// The text a value is shown with, as UTF-8 (numbers as the grid shows them).
std::string_view ValueText(const Value& v, std::string& buf) {
    switch (v.Kind()) {
    case ValueKind::String: return v.AsStringRef();
    case ValueKind::Float: buf = DisplayText(v).toStdString(); return buf;
    case ValueKind::Integer:
    case ValueKind::Decimal: {
        // Whole numbers (ids, quantities, color values) without a text built on the way.
        const std::int64_t m = v.Kind() == ValueKind::Integer ? v.AsInteger()
                               : v.AsDecimal().Scale() == 0   ? v.AsDecimal().Mantissa()
                                                              : 0;
        if (v.Kind() == ValueKind::Integer || v.AsDecimal().Scale() == 0) {
            char b[24];
            buf.assign(b, size_t(std::to_chars(b, b + sizeof b, m).ptr - b));
            return buf;
        }
        buf = v.AsString();
        return buf;
    }
    default: buf = v.AsString(); return buf;
    }
}

bool HasZeroByte(std::uint64_t v) {
    return ((v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL) != 0;
}
bool HasZero32(std::uint32_t v) { return ((v - 0x01010101U) & ~v & 0x80808080U) != 0; }

// Least significant digit first, eleven bits a step, over the 96 bits of (key, next); a step
// whose digit is the same in every item is left out. Stable: equal items keep their order.
template <class Item>
void RadixSortItems(std::vector<Item>& items, bool desc) {
    constexpr int kBits = 11, kSteps = 9, kBuckets = 1 << kBits;
    const size_t n = items.size();
    if (n < 2) return;
    auto digit = [desc](const Item& it, int step) {
        const unsigned __int128 v = (static_cast<unsigned __int128>(it.key) << 32) | it.next;
        const unsigned d = unsigned(v >> (step * kBits)) & (kBuckets - 1);
        return desc ? (kBuckets - 1) - d : d;
    };
    std::vector<std::uint32_t> counts(size_t(kSteps) * kBuckets, 0);
    for (const Item& it : items)
        for (int s = 0; s < kSteps; ++s) ++counts[size_t(s) * kBuckets + digit(it, s)];
    std::vector<Item> other(n);
    for (int s = 0; s < kSteps; ++s) {
        std::uint32_t* c = counts.data() + size_t(s) * kBuckets;
        // The last step's digit has eight bits; in descending order they sit at the top.
        if (*std::max_element(c, c + kBuckets) == n) continue;
        std::uint32_t sum = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const std::uint32_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        for (const Item& it : items) other[c[digit(it, s)]++] = it;
        items.swap(other);
    }
}

}  // namespace

void AppendFindText(std::string& hay, std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (unsigned char)text[i] < 0x80) ++i;
    if (i == text.size()) {
        // ASCII (codes, numbers, most names in Latin letters): lower case, nothing else.
        const size_t at = hay.size();
        hay.append(text);
        for (size_t k = at; k < hay.size(); ++k)
            if (hay[k] >= 'A' && hay[k] <= 'Z') hay[k] = char(hay[k] + 32);
        return;
    }
    // Code points on the stack for the usual short text.
    char32_t small[128];
    std::vector<char32_t> large;
    char32_t* cps = small;
    if (text.size() > std::size(small)) {
        large.resize(text.size());
        cps = large.data();
    }
    const size_t n = DecodeUtf8(text, cps);
    // Room: four bytes a code point for the lower case and the initials, the syllables (or four
    // bytes) for the full pinyin, two separators.
    size_t full = 0;
    bool han = false;
    for (size_t i = 0; i < n; ++i) {
        const bool h = IsHan(cps[i]);
        han = han || h;
        full += h ? Syllable(cps[i]).size() : 4;
    }
    const size_t at = hay.size();
    hay.resize(at + n * 8 + full + 2);
    char* out = hay.data() + at;
    char* p = out;
    for (size_t i = 0; i < n; ++i) p += PutUtf8(p, Lower(cps[i]));
    if (han) {
        *p++ = '\n';
        for (size_t i = 0; i < n; ++i) {
            const char32_t c = cps[i];
            if (IsHan(c)) {
                const std::string& syl = Syllable(c);
                std::memcpy(p, syl.data(), syl.size());
                p += syl.size();
            } else if (QChar::isLetterOrNumber(uint(c))) {
                p += PutUtf8(p, Lower(c));
            }
        }
        *p++ = '\n';
        for (size_t i = 0; i < n; ++i) {
            const char32_t c = cps[i];
            if (IsHan(c)) {
                const std::string& syl = Syllable(c);
                if (!syl.empty()) *p++ = syl.front();
            } else if (QChar::isLetterOrNumber(uint(c))) {
                p += PutUtf8(p, Lower(c));
            }
        }
    }
    hay.resize(at + size_t(p - out));
}

std::string FindNeedle(const QString& typed) {
    std::string out;
    for (uint c : typed.toUcs4()) AppendUtf8(out, Lower(char32_t(c)));
    return out;
}

bool FindMatches(const QString& text, const QString& needle) {
    const std::string n = FindNeedle(needle);
    if (n.empty()) return true;
    std::string hay;
    AppendFindText(hay, text.toStdString());
    return hay.find(n) != std::string::npos;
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

void TZoRowOrder::DropFindTexts() {
    hay_.clear();
    hayStart_.assign(1, 0);
    hayFor_ = -1;
    found_.clear();
    foundFor_.clear();
    keysField_ = -1;
    keysFor_ = -1;
}

bool TZoRowOrder::PrepareFind(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns,
                              int budget) {
    if (!ds || !ds->Active()) return true;
    const int n = ds->RecordCount();
    std::vector<int> fields;
    for (const auto& c : columns)
        if (c.FieldIndex >= 0 && c.FieldIndex < ds->FieldCount()) fields.push_back(c.FieldIndex);
    if (hayFor_ != n || hayFields_ != fields) {
        DropFindTexts();
        hayFields_ = std::move(fields);
        hayFor_ = n;
        hayStart_.reserve(size_t(n) + 1);
        hay_.reserve(size_t(n) * 16 * hayFields_.size());
    }
    int r = FindTextsMade();
    const int end = budget >= n - r ? n : r + budget;
    std::string buf;
    for (; r < end; ++r) {
        for (int f : hayFields_) {
            const Value v = ds->ValueAt(r, f);
            if (v.IsNull()) continue;
            AppendFindText(hay_, ValueText(v, buf));
            hay_ += '\x1F';
        }
        hayStart_.push_back(hay_.size());
    }
    return FindTextsMade() == n;
}

void TZoRowOrder::FindRows(const std::string& needle, int n, int keep) {
    std::vector<int> hits;
    // A text that extends the last one can only be in the rows the last one found.
    const bool narrow = !foundFor_.empty() && needle.find(foundFor_) != std::string::npos;
    if (narrow) {
        compared_ = int(found_.size());
        for (int r : found_) {
            const std::string_view row(hay_.data() + hayStart_[size_t(r)],
                                       hayStart_[size_t(r) + 1] - hayStart_[size_t(r)]);
            if (row.find(needle) != std::string_view::npos) hits.push_back(r);
        }
    } else {
        // One pass over all the texts; a hit names its row, and the search goes on after it.
        compared_ = n;
        const char* base = hay_.data();
        const size_t size = hayStart_[size_t(n)];
        size_t pos = 0;
        auto row = hayStart_.begin();
        while (pos < size) {
            const void* hit = memmem(base + pos, size - pos, needle.data(), needle.size());
            if (!hit) break;
            const size_t at = size_t(static_cast<const char*>(hit) - base);
            row = std::upper_bound(row, hayStart_.begin() + n + 1, at) - 1;
            const int r = int(row - hayStart_.begin());
            hits.push_back(r);
            ++row;
            pos = *row;
        }
    }
    rows_.clear();
    rows_.reserve(hits.size() + 1);
    const bool extra = keep >= 0 && keep < n && !std::binary_search(hits.begin(), hits.end(), keep);
    for (int r : hits) {
        if (extra && keep < r && (rows_.empty() || rows_.back() < keep)) rows_.push_back(keep);
        rows_.push_back(r);
    }
    if (extra && (rows_.empty() || rows_.back() < keep)) rows_.push_back(keep);
    found_ = std::move(hits);
    foundFor_ = needle;
}

void TZoRowOrder::MakeSortKeys(TZoClientDataSet* ds, int field, int n) {
    keysField_ = field;
    keysFor_ = n;
    keysNumber_ = control_detail::IsNumber(ds->Field(field).DataType());
    blank_.assign(size_t(n), 0);
    keyStart_.clear();
    keyBytes_.clear();
    number_.clear();
    exact_.clear();
    if (keysNumber_) {
        number_.resize(size_t(n));
        exact_.resize(size_t(n));
        for (int r = 0; r < n; ++r) {
            Value v = ds->ValueAt(r, field);
            if (v.IsNull()) {
                blank_[size_t(r)] = 1;
                continue;
            }
            // A double orders as the exact value does, ties aside (rounding keeps order).
            number_[size_t(r)] = v.Kind() == ValueKind::Decimal && v.AsDecimal().Scale() == 0
                                     ? double(v.AsDecimal().Mantissa())
                                     : v.AsFloat();
            exact_[size_t(r)] = std::move(v);
        }
        return;
    }
    keyStart_.resize(size_t(n) + 1);
    keyBytes_.reserve(size_t(n) * 24);
    const icu::Collator* coll = ZhCollator();
    std::u16string utf16;
    std::string buf;
    for (int r = 0; r < n; ++r) {
        keyStart_[size_t(r)] = keyBytes_.size();
        const Value v = ds->ValueAt(r, field);
        const std::string_view text = v.IsNull() ? std::string_view() : ValueText(v, buf);
        if (v.IsNull() || text.empty()) {
            blank_[size_t(r)] = 1;
            continue;
        }
        const size_t at = keyBytes_.size();
        if (!coll) {
            keyBytes_.append(text);
            keyBytes_ += '\0';  // ended as a collation key is
        } else {
            // Straight from UTF-8 into the key bytes, through one reused UTF-16 buffer.
            utf16.resize(text.size());
            int32_t len = 0;
            UErrorCode st = U_ZERO_ERROR;
            u_strFromUTF8(reinterpret_cast<UChar*>(utf16.data()), int32_t(utf16.size()), &len,
                          text.data(), int32_t(text.size()), &st);
            const auto* u = reinterpret_cast<const UChar*>(utf16.data());
            size_t room = std::max<size_t>(64, text.size() * 4);
            keyBytes_.resize(at + room);
            int32_t k = coll->getSortKey(u, len, reinterpret_cast<uint8_t*>(keyBytes_.data() + at),
                                         int32_t(room));
            if (size_t(k) > room) {
                keyBytes_.resize(at + size_t(k));
                k = coll->getSortKey(u, len, reinterpret_cast<uint8_t*>(keyBytes_.data() + at), k);
            }
            keyBytes_.resize(at + size_t(std::max(0, k)));  // the length counts the ending zero
        }
    }
    keyStart_[size_t(n)] = keyBytes_.size();
    // Room to read eight bytes from anywhere in a key.
    keyBytes_.append(8, '\0');
    // Blank rows' keys are empty: their start equals the next row's.
    for (int r = n - 1; r >= 0; --r)
        if (blank_[size_t(r)]) keyStart_[size_t(r)] = keyStart_[size_t(r) + 1];
}

std::uint64_t TZoRowOrder::KeyBlock(size_t start, size_t offset) const {
    // Eight bytes as they lie (the first one lowest), cut after the key's ending zero: the
    // lowest zero byte the test finds is a true one (a false one only shows above a true one).
    std::uint64_t v;
    std::memcpy(&v, keyBytes_.data() + start + offset, 8);
    const std::uint64_t z = (v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL;
    if (z) {
        const int keep = __builtin_ctzll(z) / 8;  // bytes before the zero
        v = keep ? v & ((std::uint64_t(1) << (8 * keep)) - 1) : 0;
    }
    return __builtin_bswap64(v);  // compared as a number, the first byte counts most
}

TZoRowOrder::Item TZoRowOrder::ItemAt(int row, size_t offset) const {
    const size_t start = keyStart_[size_t(row)];
    const std::uint64_t k = KeyBlock(start, offset);
    return {k, HasZeroByte(k) ? 0 : std::uint32_t(KeyBlock(start, offset + 8) >> 32), row};
}

void TZoRowOrder::SortRows(TZoClientDataSet* ds, int field, int n) {
    if (keysField_ != field || keysFor_ != n) MakeSortKeys(ds, field, n);
    const bool desc = SortOrder == Qt::DescendingOrder;
    // Blanks go last in either direction, as in a spreadsheet; equal values keep their order.
    std::vector<int> blanks;
    using Item = TZoRowOrder::Item;
    // Twelve bytes of the key travel with the row (most keys differ within them) in sixteen
    // bytes, so that a million items sort within what the processor's caches hold.
    std::vector<Item> items;
    items.reserve(rows_.size());
    for (int r : rows_) {
        if (blank_[size_t(r)]) {
            blanks.push_back(r);
        } else if (keysNumber_) {
            // A double's bits made to sort as unsigned numbers (no -0 apart from 0).
            const double d = number_[size_t(r)] == 0 ? 0.0 : number_[size_t(r)];
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            items.push_back({bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63), 0, r});
        } else {
            items.push_back(ItemAt(r, 0));
        }
    }
    // Rows arrive in their own order and a radix sort keeps the order of equals: ties are in
    // row order. Then runs of equal items are sorted by what decides between them: the exact
    // value (numbers), the key's next twelve bytes (texts), the row number last.
    RadixSortItems(items, desc);
    struct Run {
        size_t lo, hi, offset;
    };
    std::vector<Run> runs;
    auto pushRuns = [&](size_t lo, size_t hi, size_t offset) {
        for (size_t i = lo; i < hi;) {
            size_t j = i + 1;
            while (j < hi && items[j].key == items[i].key && items[j].next == items[i].next) ++j;
            // A zero byte ends a key: collation keys end with one and hold no other, so a run
            // that holds the end is equal.
            if (j - i > 1 &&
                (keysNumber_ || (!HasZeroByte(items[i].key) && !HasZero32(items[i].next))))
                runs.push_back({i, j, offset + 12});
            i = j;
        }
    };
    pushRuns(0, items.size(), 0);
    auto byKey = [desc](const Item& a, const Item& b) {
        if (a.key != b.key) return desc ? a.key > b.key : a.key < b.key;
        if (a.next != b.next) return desc ? a.next > b.next : a.next < b.next;
        return a.row < b.row;
    };
    while (!runs.empty()) {
        const Run r = runs.back();
        runs.pop_back();
        const auto lo = items.begin() + std::ptrdiff_t(r.lo),
                   hi = items.begin() + std::ptrdiff_t(r.hi);
        if (keysNumber_) {
            std::sort(lo, hi, [&](const Item& a, const Item& b) {
                const int c = Value::Compare(exact_[size_t(a.row)], exact_[size_t(b.row)]);
                if (c != 0) return desc ? c > 0 : c < 0;
                return a.row < b.row;
            });
            continue;
        }
        for (auto it = lo; it != hi; ++it) *it = ItemAt(it->row, r.offset);
        std::sort(lo, hi, byKey);
        pushRuns(r.lo, r.hi, r.offset);
    }
    rows_.clear();
    for (const Item& i : items) rows_.push_back(i.row);
    rows_.insert(rows_.end(), blanks.begin(), blanks.end());
}

void TZoRowOrder::Rebuild(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns,
                          int keep) {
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
    if (Find.isEmpty()) {
        rows_.resize(size_t(n));
        std::iota(rows_.begin(), rows_.end(), 0);
    } else {
        PrepareFind(ds, columns);
        FindRows(FindNeedle(Find), n, keep);
    }
    if (sortField >= 0 && sortField < ds->FieldCount()) SortRows(ds, sortField, n);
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
