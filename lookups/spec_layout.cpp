// Spec layout: one "number=title" entry per visible spec number, composed once per session
// from the cached spec list and the two "UI Style" settings, then served from the cache.
#include "lookups/lookup_services.h"

#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/data/text_util.h"
#include "lookups/session_cache.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace prodbase {
namespace {

// String lists compare ignoring letter case by default; the working lists follow them.
std::string Folded(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = zo::LowerAscii(c);
    return r;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)zo::LowerAscii(a[i]),
                      y = (unsigned char)zo::LowerAscii(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Distinct texts in first-seen order, distinctness ignoring letter case.
class DistinctTexts {
public:
    void Add(const std::string& s) {
        if (seen_.insert(Folded(s)).second) items_.push_back(s);
    }
    std::vector<std::string>& Items() { return items_; }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> items_;
};

int RequiredField(const zo::DataPacket& p, const char* name) {
    int i = p.FieldIndex(name);
    if (i < 0) throw zo::EZoDataError(std::string("规格列表中没有字段 ") + name + "。");
    return i;
}

bool IsCurrentRow(const zo::DataPacket::Row& row) {
    return row.RowState != zo::rsOriginal && row.RowState != zo::rsDeleted;
}

std::int64_t SpecTypeIdOf(const std::string& text) {
    std::int64_t v = 0;
    if (!zo::ParseInt64(text, v)) throw zo::EZoDataError("“" + text + "”不是有效的整数。");
    return v;
}

}  // namespace

std::vector<std::string> ComposeSpecLayout(const zo::DataPacket& specs,
                                           const std::string& hiddenSpecTypes, bool multiLine) {
    const int fTypeId = RequiredField(specs, "SPEC_TYPE_ID");
    const int fTypeNum = RequiredField(specs, "SPEC_TYPE_NUM");
    const int fNum = RequiredField(specs, "SPEC_NUM");
    const int fName = multiLine ? RequiredField(specs, "SPEC_NAME") : -1;

    zo::TZoStringList hiddenList;
    hiddenList.LoadElementsFromStr(hiddenSpecTypes);
    std::unordered_set<std::string> hidden;
    for (int i = 0; i < hiddenList.Count(); ++i) hidden.insert(Folded(hiddenList[i]));
    // Rows come grouped by few spec types: remember each exact type number's answer.
    std::unordered_map<std::string, bool> hiddenByNum;
    auto isHidden = [&](const std::string& typeNum) {
        auto it = hiddenByNum.find(typeNum);
        if (it == hiddenByNum.end())
            it = hiddenByNum.emplace(typeNum, hidden.count(Folded(typeNum)) != 0).first;
        return it->second;
    };

    // Walk: the distinct visible spec numbers and spec type ids.
    DistinctTexts numbers, typeIds;
    for (const auto& row : specs.Rows) {
        if (!IsCurrentRow(row) || isHidden(row.Values[fTypeNum].AsString())) continue;
        typeIds.Add(row.Values[fTypeId].AsString());
        numbers.Add(row.Values[fNum].AsString());
    }
    auto& nums = numbers.Items();
    auto& ids = typeIds.Items();
    std::sort(nums.begin(), nums.end(), LessIgnoringCase);
    std::sort(ids.begin(), ids.end(), LessIgnoringCase);

    std::vector<std::string> entries;
    entries.reserve(nums.size());
    if (!multiLine) {
        for (const auto& n : nums) entries.push_back(n + "=" + n);
        return entries;
    }

    // Title lines: one cell per (entry, visible type), filled in one pass over the rows through
    // two indexes (type id -> title line positions, exact spec number -> entry), so the cost is
    // rows + entries x types rather than rows x entries. A cell takes the first matching row.
    const size_t types = ids.size();
    std::unordered_map<std::int64_t, std::vector<size_t>> linesOfType;
    for (size_t j = 0; j < types; ++j) linesOfType[SpecTypeIdOf(ids[j])].push_back(j);
    std::unordered_map<std::string, size_t> entryOfNum;
    entryOfNum.reserve(nums.size());
    for (size_t e = 0; e < nums.size(); ++e) entryOfNum.emplace(nums[e], e);
    std::vector<const zo::Value*> cells(nums.size() * types, nullptr);
    for (const auto& row : specs.Rows) {
        if (!IsCurrentRow(row)) continue;
        const zo::Value& id = row.Values[fTypeId];
        std::int64_t typeId = 0;
        if (id.Kind() == zo::ValueKind::Integer) {
            typeId = id.AsInteger();
        } else if (!zo::ParseInt64(id.AsString(), typeId)) {
            continue;  // no integer: it cannot equal a visible type id
        }
        auto lines = linesOfType.find(typeId);
        if (lines == linesOfType.end()) continue;
        auto entry = entryOfNum.find(row.Values[fNum].AsString());
        if (entry == entryOfNum.end()) continue;
        for (size_t j : lines->second) {
            const zo::Value*& cell = cells[entry->second * types + j];
            if (!cell) cell = &row.Values[fName];
        }
    }
    for (size_t e = 0; e < nums.size(); ++e) {
        std::string text = nums[e] + "=";
        for (size_t j = 0; j < types; ++j) {
            if (j > 0) text.push_back('\n');
            if (const zo::Value* name = cells[e * types + j]) text += name->AsString();
        }
        entries.push_back(std::move(text));
    }
    return entries;
}

std::string EncodeLayout(const std::vector<std::string>& entries) {
    std::string out;
    size_t total = 0;
    for (const auto& e : entries) total += e.size() + 12;
    out.reserve(total);
    for (const auto& e : entries) {
        out += std::to_string(e.size());
        out.push_back(':');
        out += e;
    }
    return out;
}

std::vector<std::string> DecodeLayout(const std::string& kept) {
    std::vector<std::string> entries;
    size_t at = 0;
    while (at < kept.size()) {
        size_t colon = kept.find(':', at);
        size_t len = 0;
        if (colon == std::string::npos) throw zo::EZoDataError("规格布局缓存已损坏。");
        auto r = std::from_chars(kept.data() + at, kept.data() + colon, len);
        if (r.ec != std::errc() || r.ptr != kept.data() + colon || colon == at ||
            len > kept.size() - colon - 1)
            throw zo::EZoDataError("规格布局缓存已损坏。");
        entries.emplace_back(kept, colon + 1, len);
        at = colon + 1 + len;
    }
    return entries;
}

bool GetProductSpecLayout(zo::TZoStringList& layout, std::string& errorText) {
    if (!cache::Bound(errorText)) return false;
    if (auto* kept = cache::Find<zo::TZoDataObject>(kCacheSpecLayout)) {
        auto entries = DecodeLayout(kept->Value_.AsString());
        layout.Clear();
        for (auto& e : entries) layout.Add(e);
        return true;
    }

    zo::TZoClientDataSet specs;
    if (!GetProductSpecList(specs, errorText)) return false;
    zo::TSysInfo& s = cache::Session();
    std::string hidden =
        s.SettingsStore2 ? s.SettingsStore2->ReadString(kUiStyleSection, kHiddenSpecTypesKey, "")
                         : std::string();
    std::string multiText =
        s.SettingsStore1 ? s.SettingsStore1->ReadString(kUiStyleSection, kSpecTitleMultiLineKey,
                                                        zo::Constants::Boolean_True)
                         : std::string(zo::Constants::Boolean_True);
    auto entries = ComposeSpecLayout(specs.Data(), hidden, zo::ZoStrToBool(multiText));

    for (const auto& e : entries) layout.Add(e);
    // Only the composed entries are kept: what the first caller's list held before is its own
    // and must not reach later callers.
    cache::Add(kCacheSpecLayout,
               std::make_unique<zo::TZoDataObject>(zo::Value(EncodeLayout(entries))));
    return true;
}

}  // namespace prodbase
