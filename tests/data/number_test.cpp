// The one number syntax of typed, pasted, imported and queried text.
#include "host/data/number.h"

#include <gtest/gtest.h>

#include <optional>

namespace zo {
namespace {

// Feeds each text to ParseNumber and pins either the exact text of the resulting Decimal or a
// refusal. The table stands on both sides of the limits: 18 decimal places pass and 19 fail, and
// 9223372036854775807 passes while one more fails, as for a signed 64-bit integer. A second test
// fixes the wording of the two messages that report a bad text for a named field.
TEST(ParseNumber, ReadsOneSyntaxExactly) {
    struct Case {
        const char* in;
        std::optional<const char*> out;  // Decimal::ToString of the result
    } cases[] = {
        {"2.5", "2.5"},
        {"  -12.50\t", "-12.50"},
        {"+7", "7"},
        {".5", "0.5"},
        {"5.", "5"},
        {"1E-3", "0.001"},
        {"1e-3", "0.001"},
        {"2.5e+2", "250"},
        {"25E2", "2500"},
        {"-1.5E1", "-15"},
        {"0E0", "0"},
        {"1.000000000000000000000E0", std::nullopt},  // 21 places before the exponent
        {"123456789E-18", "0.000000000123456789"},
        {"1E-19", std::nullopt},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", std::nullopt},
        {"1E19", std::nullopt},
        {"1E99999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1,000", std::nullopt},
        {"1 000", std::nullopt},
        {"1 E3", std::nullopt},
        {"1E 3", std::nullopt},
        {"E5", std::nullopt},
        {"2.5E", std::nullopt},
        {"2.5E-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"¥5", std::nullopt},
        {"--1", std::nullopt},
        // Around the plain short form read in one pass and the longer ones read in full.
        {"007", "7"},
        {"-0.00", "0.00"},
        {"-.5", "-0.5"},
        {"+.5", "0.5"},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"-.", std::nullopt},
        {"5..", std::nullopt},
        {"123456789012345678", "123456789012345678"},
        {"-1234567890123456789", "-1234567890123456789"},
        {"0.123456789012345678", "0.123456789012345678"},
        {"0.1234567890123456789", std::nullopt},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-9223372036854775809", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const std::optional<Decimal> got = ParseNumber(c.in);
        // A mismatch ends the whole test, so later inputs do not run. Past this line both sides
        // are set or both are empty, so testing got alone is enough before c.out is read.
        ASSERT_EQ(got.has_value(), c.out.has_value());
        if (got) {
            // Comparing text also checks the number of places: "-0.00" must give "0.00", without
            // its sign but with both zeros.
            EXPECT_EQ(got->ToString(), *c.out);
        }
    }
}

TEST(ParseNumber, MessagesNameTheFieldAndTheText) {
    EXPECT_EQ(NotANumberMessage("换算比例", "1E-3x"), "换算比例：“1E-3x”不是有效的数值。");
    EXPECT_EQ(OutOfRangeMessage("换算比例", "1.1234567"), "换算比例：“1.1234567”超出允许的范围。");
}

}  // namespace
}  // namespace zo
