// The module's own message strings, by resource id.
#pragma once

#include <string>

namespace prodbase::resources {
inline constexpr int kMsg65520 = 65520;
inline constexpr int kMsg65521 = 65521;
inline constexpr int kMsg65522 = 65522;
inline constexpr int kMsg65523 = 65523;
// The text of a message id; "" for an unknown id.
std::string LoadStr(int id);
}  // namespace prodbase::resources
