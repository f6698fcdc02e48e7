// What the change log holds for a row: shared by the client dataset and the packets and deltas
// that carry its changes.
#pragma once

namespace zo {

enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

}  // namespace zo
