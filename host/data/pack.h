// ZoPack / ZoUnpack: self-describing packing of the texts sent to and received from beans, and
// ZoStrToBool, the reading of Boolean texts.
#pragma once

#include "host/data/value.h"  // EZoDataError

#include <cstddef>
#include <string>

namespace zo {

// Pack options: a set of flags. The packed text records the options it was made with.
// poBinary changes nothing in the text packed: it tells the receiver that the sender reads the
// binary packet form, and a bean answers such a request with binary packets.
enum PackOption : unsigned { poCompress = 1, poEncode = 2, poBinary = 4 };
using PackOptions = unsigned;

std::string ZoPack(const std::string& text, PackOptions options);
// The options a packed text was made with (0 for an empty text); raises for a damaged header.
PackOptions ZoPackOptionsOf(const std::string& packed);
// The header ZoPack writes: without compression and encoding, ZoPack(text, o) is
// ZoPackHeader(o) + text, so a writer can put its packet straight behind it.
std::string ZoPackHeader(PackOptions options);
// Raises EZoDataError for damaged text; output is capped (hostile length fields cannot make it
// allocate without bound).
std::string ZoUnpack(const std::string& text);
// The same with a lower cap on the unpacked text (a server's limit per call).
std::string ZoUnpack(const std::string& text, size_t maxUnpacked);
// "1", "True", "true", "T", "Y", "yes" -> true; "0", "False", "", ... -> false.
bool ZoStrToBool(const std::string& text);

}  // namespace zo
