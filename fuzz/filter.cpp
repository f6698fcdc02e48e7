// The dataset filter language: any text compiles or is refused with EZoDataError; a compiled
// filter evaluates every row, NULLs included, the same way each time.
#include "host/data/filter.h"
#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<zo::FilterExpr> f;
    try {
        f = zo::FilterExpr::Compile(text);
    } catch (const zo::EZoDataError&) {
        return 0;
    }
    const std::vector<zo::Value> samples = {zo::Value(),
                                            zo::Value(std::int64_t(0)),
                                            zo::Value(std::int64_t(-7)),
                                            zo::Value(std::string("黑色")),
                                            zo::Value(std::string("")),
                                            zo::Value(zo::Decimal(150, 2)),
                                            zo::Value(true),
                                            zo::Value(2.5)};
    for (size_t row = 0; row < samples.size(); ++row) {
        auto values = [&](int i) { return samples[(row + size_t(i)) % samples.size()]; };
        try {
            const bool first = f->Eval(values);
            FUZZ_CHECK(f->Eval(values) == first);
        } catch (const zo::EZoDataError&) {
            // A comparison of values that cannot be compared is refused, never guessed.
        }
    }
    return 0;
}
