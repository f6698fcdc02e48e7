// TZoStringList: search and sort ignore letter case unless CaseSensitive is set.
#include "host/data/string_list.h"

#include "host/data/text_util.h"

#include <algorithm>

namespace zo {

TZoObject::~TZoObject() = default;

TZoDataObject::~TZoDataObject() = default;

TZoStringList::~TZoStringList() { Clear(); }

int TZoStringList::Count() const { return int(items_.size()); }

const std::string& TZoStringList::operator[](int i) const {
    if (i < 0 || i >= Count())
        throw EZoDataError("string list index " + std::to_string(i) + " out of range");
    return items_[i].first;
}

void TZoStringList::Set(int i, const std::string& s) {
    (void)(*this)[i];
    // The index operator above is called only for its range check, which throws before anything
    // changes. The paired object stays.
    items_[i].first = s;
}

int TZoStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

// With OwnsObjects set, an object may be in the list only once, or it would be deleted twice;
// nullptr is fine.
int TZoStringList::AddObject(const std::string& s, TZoObject* obj) {
    items_.emplace_back(s, obj);
    return Count() - 1;
}

TZoObject* TZoStringList::GetObject(int i) const {
    (void)(*this)[i];
    return items_[i].second;
}

// Returns the first match when strings repeat; case folding covers A-Z only.
int TZoStringList::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (CaseSensitive ? items_[i].first == s : IEquals(items_[i].first, s)) return i;
    return -1;
}

void TZoStringList::Delete(int i) {
    (void)(*this)[i];
    TZoObject* o = items_[i].second;
    // The entry leaves the list before its object is deleted, so the object's destructor no longer
    // finds it there.
    items_.erase(items_.begin() + i);
    if (OwnsObjects) delete o;
}

void TZoStringList::Clear() {
    // Moved to a local first, so that destructors run below already see an empty list.
    auto items = std::move(items_);
    items_.clear();
    if (OwnsObjects)
        for (auto& it : items) delete it.second;
}

void TZoStringList::Sort() {
    auto key = [this](const std::string& s) {
        if (CaseSensitive) return s;
        std::string r = s;
        for (char& c : r) c = LowerAscii(c);
        return r;
    };
    // Strings and objects move as pairs. The sort is stable, so strings equal but for case keep
    // their order: b, A, a becomes A, a, b.
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
}

// Replaces the whole content. A throw on malformed quotes leaves the elements read before it in
// the list.
void TZoStringList::LoadElementsFromStr(const std::string& text) {
    Clear();
    // Blank text gives no elements, whereas a pair of empty quotes gives one empty element.
    if (TrimBlanks(text).empty()) return;
    size_t i = 0, n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::string el;
        if (i < n && text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n) throw EZoDataError("unterminated quoted element in '" + text + "'");
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        el += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Quoted text is kept untrimmed, commas and blanks included.
                el += text[i++];
            }
            while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
            if (i < n && text[i] != ',')
                throw EZoDataError("text after a quoted element in '" + text + "'");
        } else {
            size_t b = i;
            while (i < n && text[i] != ',') ++i;
            el = std::string(TrimBlanks(std::string_view(text).substr(b, i - b)));
        }
        Add(el);
        // Tested before the comma is skipped, so "a," takes one more turn at the end of the text
        // and yields a and an empty element.
        if (i >= n) break;
        ++i;  // the comma
    }
}

std::vector<std::string> TZoStringList::Strings() const {
    std::vector<std::string> r;
    r.reserve(items_.size());
    for (auto& it : items_) r.push_back(it.first);
    return r;
}

}  // namespace zo
