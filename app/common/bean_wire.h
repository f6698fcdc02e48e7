// The limits of the wire between clients and zo-server, held by both sides before a message
// is taken whole (see bean_wire.proto for what travels).
#pragma once

#include <chrono>
#include <cstddef>

namespace zo::remote {

// One call or one answer (a save of about a million rows fits).
inline constexpr std::size_t kMaxMessageBytes = std::size_t(64) << 20;
// Headers (metadata) of one call or answer: ours are a few hundred bytes.
inline constexpr std::size_t kMaxMetadataBytes = std::size_t(16) << 10;
// The HTTP/2 window of one call: how much of a message may be under way before its reader
// acknowledges it (64 KiB by default: a list of 1,000 rows would wait for a round trip).
inline constexpr std::size_t kStreamWindowBytes = std::size_t(4) << 20;
// How long a client waits for one call, retries included. A save of many rows may take a while.
inline constexpr std::chrono::seconds kCallDeadline{120};
inline constexpr std::chrono::seconds kSaveDeadline{600};

}  // namespace zo::remote
