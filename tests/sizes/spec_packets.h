// Builders of the packets the fake spec bean answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sizes_test {

struct SpecTypeRow {
    std::optional<std::int64_t> Id;
    std::string Num, Name;
};
struct SpecRow {
    std::optional<std::int64_t> Id;
    std::string Num, Name, Description;
};

std::string SpecTypeXml(const std::vector<SpecTypeRow>& rows);
std::string SpecXml(const std::vector<SpecRow>& rows);
// A result delta giving `field` = first, first + 1, ... to every inserted row of `sentDelta`.
std::string IdsForInserts(const std::string& sentDelta, const std::string& field,
                          std::int64_t first);

}  // namespace sizes_test
