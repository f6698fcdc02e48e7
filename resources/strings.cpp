// Texts of the module's own messages. Formats take their arguments in the order given.
#include "resources/strings.h"

namespace prodbase::resources {

std::string LoadStr(int id) {
    switch (id) {
    // Filled in with the windows that use them.
    default: return {};
    }
}

}  // namespace prodbase::resources
