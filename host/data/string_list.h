// Strings paired with objects (TZoStringList), the base of every object such a list or the
// session cache can own, and the variant value object the lists carry.
#pragma once

#include "host/data/value.h"

#include <string>
#include <utility>
#include <vector>

namespace zo {

// Base of everything a string list or the session cache can own. The destructors below are
// defined in the library, not inline: a class whose virtual functions are all inline gets its
// vtable in every library that creates one, and an object a plug-in module left in the host's
// session cache would then be destroyed through code that is gone once the module is unloaded.
class TZoObject {
public:
    virtual ~TZoObject();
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
    int IndexOf(const std::string& s) const;  // -1 if absent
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
    ~TZoDataObject() override;  // key function, see TZoObject
    Value Value_;
    const Value& GetValue() const { return Value_; }
};

}  // namespace zo
