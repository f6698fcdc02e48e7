// The one syntax of a number a person types, pastes, imports or sends in a query condition:
//
//   blanks [+|-] (digits [. [digits]] | . digits) [(E|e) [+|-] digits] blanks
//
// Read exactly (never through a binary float): "1E-3" is the decimal 0.001, "2.5e2" is 250.
// No group separators, no currency marks, no hex, no "inf" or "nan". Packets keep their own
// stricter form (no exponent, no blanks): this is for text from people and their files.
#pragma once

#include "host/data/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace zo {

// nullopt: not a number of this syntax, or beyond 18 digits after the point or 64 bits.
std::optional<Decimal> ParseNumber(std::string_view text);

// The one wording for a text that is no number: "换算比例：“1E-3x”不是有效的数值。"
std::string NotANumberMessage(const std::string& label, const std::string& text);
// A number that its field cannot hold (too many digits, a fraction in an integer):
// "换算比例：“1.1234567”超出允许的范围。"
std::string OutOfRangeMessage(const std::string& label, const std::string& text);

}  // namespace zo
