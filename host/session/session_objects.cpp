// Cache-ownable objects of the session.
#include "host/session/session_objects.h"

namespace zo {

TZoDataSetObject::TZoDataSetObject() = default;
TZoDataSetObject::~TZoDataSetObject() = default;

}  // namespace zo
