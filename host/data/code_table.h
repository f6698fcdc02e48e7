// TZoCodeTable: named values, optionally with a condition tree and its sort order.
#pragma once

#include "host/data/condition.h"

#include <map>
#include <string>

namespace zo {

// Named values (the session's "SESSION_ID", "UNIT_ID"), optionally carrying a condition tree
// with sort order: a browse form's ConditionTable, whose XML is the condition sent to beans.
class TZoCodeTable {
public:
    std::string GetValue(const std::string& name) const;  // "" if absent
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

}  // namespace zo
