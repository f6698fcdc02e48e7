// The window definitions compiled into the module, by file name without extension
// ("prod_color_browse"). Empty when there is none of that name.
#pragma once

#include <string_view>

namespace prodbase::resources {
std::string_view WindowDefinition(std::string_view name);
}
