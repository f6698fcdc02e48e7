// The help pages compiled into the module (Markdown), by help context; the main page for 0 or
// a context without a page of its own.
#pragma once

#include <string_view>

namespace prodbase::resources {
std::string_view HelpText(int helpContext);
}
