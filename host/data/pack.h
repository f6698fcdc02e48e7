// ZoPack / ZoUnpack: self-describing packing of the texts sent to and received from beans, and
// ZoStrToBool, the reading of Boolean texts.
#pragma once

#include "host/data/value.h"  // EZoDataError

#include <cstddef>
#include <string>

namespace zo {

// Pack options: a set of two flags. The packed text records the options it was made with.
enum PackOption : unsigned { poCompress = 1, poEncode = 2 };
using PackOptions = unsigned;

std::string ZoPack(const std::string& text, PackOptions options);
// Raises EZoDataError for damaged text; output is capped (hostile length fields cannot make it
// allocate without bound).
std::string ZoUnpack(const std::string& text);
// The same with a lower cap on the unpacked text (a server's limit per call).
std::string ZoUnpack(const std::string& text, size_t maxUnpacked);
// "1", "True", "true", "T", "Y", "yes" -> true; "0", "False", "", ... -> false.
bool ZoStrToBool(const std::string& text);

}  // namespace zo
