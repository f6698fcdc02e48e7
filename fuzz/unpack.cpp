// Unpacking packed text: damaged text is refused with EZoDataError within the caller's cap;
// what unpacks packs again, under every option, to a text that unpacks to the same.
#include "fuzz/fuzz_check.h"
#include "host/data/code_table.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string plain;
    try {
        plain = zo::ZoUnpack(text, 1u << 20);
    } catch (const zo::EZoDataError&) {
        return 0;
    }
    FUZZ_CHECK(plain.size() <= (1u << 20));
    for (zo::PackOptions o = 0; o <= (zo::poCompress | zo::poEncode); ++o)
        FUZZ_CHECK(zo::ZoUnpack(zo::ZoPack(plain, o)) == plain);
    return 0;
}
