// Small data components: code table, string list with objects, data object, packing.
#pragma once

#include "host/data/condition.h"
#include "host/data/value.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zo {

// Base of everything a string list or the session cache can own.
class TZoObject {
public:
    virtual ~TZoObject() = default;
};

// Named values (the session's "SESSION_ID", "UNIT_ID"), optionally carrying a condition tree
// with sort order: a browse form's ConditionTable, whose XML is the condition sent to beans.
class TZoCodeTable {
public:
    std::string GetValue(const std::string& name) const;   // "" if absent
    void SetValue(const std::string& name, const std::string& value);
    bool HasValue(const std::string& name) const;
    TZoConditionTree& Conditions() { return conditions_; }
    const TZoConditionTree& Conditions() const { return conditions_; }
    // The condition tree's XML (with its sort); "" when there is no condition and no sort.
    std::string GetXML() const;

private:
    std::map<std::string, std::string> values_;
    TZoConditionTree conditions_;
};

// Strings paired with objects. Search and sort ignore letter case by default. With
// OwnsObjects the list deletes its objects when they are removed or the list dies.
class TZoStringList : public TZoObject {
public:
    TZoStringList() = default;
    ~TZoStringList() override;
    TZoStringList(const TZoStringList&) = delete;
    TZoStringList& operator=(const TZoStringList&) = delete;

    bool OwnsObjects = false;
    bool CaseSensitive = false;
    int Count() const;
    const std::string& operator[](int i) const;
    const std::string& Get(int i) const { return (*this)[i]; }
    void Set(int i, const std::string& s);
    int Add(const std::string& s);
    int AddObject(const std::string& s, TZoObject* obj);
    TZoObject* GetObject(int i) const;
    int IndexOf(const std::string& s) const;          // -1 if absent
    void Delete(int i);
    void Clear();
    void Sort();
    // Comma-separated elements, blanks around each trimmed; "a, b" -> a|b; an element holding a
    // comma is written in double quotes ("x,y"), "" inside quotes is one quote.
    void LoadElementsFromStr(const std::string& text);
    std::vector<std::string> Strings() const;

private:
    std::vector<std::pair<std::string, TZoObject*>> items_;
};

// One variant value: empty, a text, or a data packet (dataset XML).
class TZoDataObject : public TZoObject {
public:
    TZoDataObject() = default;
    explicit TZoDataObject(Value v) : Value_(std::move(v)) {}
    Value Value_;
    const Value& GetValue() const { return Value_; }
};

// Pack options: a set of flags. The packed text records the options it was made with.
// poBinary changes nothing in the text packed: it tells the receiver that the sender reads the
// binary packet form, and a bean answers such a request with binary packets.
enum PackOption : unsigned { poCompress = 1, poEncode = 2, poBinary = 4 };
using PackOptions = unsigned;

std::string ZoPack(const std::string& text, PackOptions options);
// The options a packed text was made with (0 for an empty text); raises for a damaged header.
PackOptions ZoPackOptionsOf(const std::string& packed);
// The header ZoPack writes: without compression and encoding, ZoPack(text, o) is
// ZoPackHeader(o) + text, so a writer can put its packet straight behind it.
std::string ZoPackHeader(PackOptions options);
// Raises EZoDataError for damaged text; output is capped (hostile length fields cannot make it
// allocate without bound).
std::string ZoUnpack(const std::string& text);
// "1", "True", "true", "T", "Y", "yes" -> true; "0", "False", "", ... -> false.
bool ZoStrToBool(const std::string& text);

}  // namespace zo
