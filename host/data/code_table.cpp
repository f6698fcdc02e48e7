// TZoCodeTable: named values; its XML is that of its condition tree, or "" when it holds none.
#include "host/data/code_table.h"

namespace zo {

std::string TZoCodeTable::GetValue(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : it->second;
}

void TZoCodeTable::SetValue(const std::string& name, const std::string& value) {
    values_[name] = value;
}

bool TZoCodeTable::HasValue(const std::string& name) const { return values_.count(name) != 0; }

std::string TZoCodeTable::GetXML() const {
    if (conditions_.IsEmpty() && conditions_.Sort.empty()) return {};
    return conditions_.GetXML();
}

}  // namespace zo
