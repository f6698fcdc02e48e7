// Values and exact decimals: parsing, formatting, rescaling, rounding, conversions and errors.
#include "host/data/value.h"

#include <gtest/gtest.h>

#include <limits>

namespace zo {
namespace {

// Fixes the rules of exact decimals and of Value, the variant that holds NULL, a number, a text or
// a Boolean. A Decimal is a 64-bit mantissa with a scale, so "1.50" is 150 at scale 2 and keeps
// its last zero when printed. Value converts on request and raises EZoDataError where the content
// does not fit, while Value::Compare orders any of the tested pairs without raising.
TEST(Decimal, ParsesAndFormatsEveryDigitOfItsScale) {
    struct Case {
        const char* in;
        std::int64_t mantissa;
        int scale;
        const char* out;
    } cases[] = {
        {"0", 0, 0, "0"},
        {"-12.345", -12345, 3, "-12.345"},
        {".5", 5, 1, "0.5"},
        {"1.50", 150, 2, "1.50"},
        {"-0.05", -5, 2, "-0.05"},
        {"+7", 7, 0, "7"},
        {"9223372036854775807", INT64_MAX, 0, "9223372036854775807"},
        {"-9223372036854775808", INT64_MIN, 0, "-9223372036854775808"},
        {"-9.223372036854775808", INT64_MIN, 18, "-9.223372036854775808"},
    };
    for (auto& c : cases) {
        Decimal d = Decimal::Parse(c.in);
        EXPECT_EQ(d.Mantissa(), c.mantissa) << c.in;
        EXPECT_EQ(d.Scale(), c.scale) << c.in;
        EXPECT_EQ(d.ToString(), c.out) << c.in;
    }
    // The long integer is one above the 64-bit maximum. The long fraction has a mantissa that
    // would fit, but its 19 decimals exceed the largest scale accepted above, 18.
    for (const char* bad : {"", "-", ".", "1e5", "1.2.3", "12a", " 1", "9223372036854775808",
                            "0.1234567890123456789", "1,5"})
        EXPECT_THROW(Decimal::Parse(bad), EZoDataError) << bad;
}

TEST(Decimal, RescalesExactlyRoundsHalfAwayAndComparesAcrossScales) {
    EXPECT_EQ(Decimal(15, 1).Rescaled(3).ToString(), "1.500");
    // Reducing the scale is allowed here because only zeros are dropped.
    EXPECT_EQ(Decimal(1500, 3).Rescaled(1).ToString(), "1.5");
    EXPECT_THROW(Decimal(1501, 3).Rescaled(2), EZoDataError);       // would lose a digit
    EXPECT_THROW(Decimal(INT64_MAX, 0).Rescaled(1), EZoDataError);  // overflow
    struct Case {
        Decimal in;
        int scale;
        const char* out;
    } rounds[] = {{Decimal(125, 2), 1, "1.3"},
                  {Decimal(-125, 2), 1, "-1.3"},
                  {Decimal(124, 2), 1, "1.2"},
                  {Decimal(5, 1), 0, "1"}};
    for (auto& c : rounds) EXPECT_EQ(c.in.RoundedTo(c.scale).ToString(), c.out);
    // The double nearest to 1.005 lies slightly below it, so rounding the exact binary value would
    // give 1.00. The result must follow the decimal reading.
    EXPECT_EQ(Decimal::FromDouble(1.005, 2).ToString(), "1.01");
    EXPECT_EQ(Decimal::FromDouble(-2.5, 0).ToString(), "-3");
    EXPECT_EQ(Decimal::FromDouble(0.1 + 0.2, 2).ToString(), "0.30");
    EXPECT_EQ(Decimal(15, 1), Decimal(150, 2));
    EXPECT_LT(Decimal(INT64_MIN, 18), Decimal(-9, 0));
    // Bringing the left side to scale 18 would overflow 64 bits, so comparison cannot simply
    // rescale both sides.
    EXPECT_GT(Decimal(INT64_MAX, 0), Decimal(INT64_MAX, 18));
    EXPECT_EQ((Decimal(15, 1) + Decimal(-275, 2)).ToString(), "-1.25");
    EXPECT_THROW(Decimal(INT64_MAX, 0) + Decimal(1, 0), EZoDataError);
}

TEST(Value, ConvertsWhereSensibleAndRaisesWhereImpossible) {
    EXPECT_TRUE(Value().IsNull());
    // NULL converts quietly to an empty text and to 0, whereas the empty text in the loop below
    // raises for every number type.
    EXPECT_EQ(Value().AsString(), "");
    EXPECT_EQ(Value().AsInteger(), 0);
    EXPECT_EQ(Value(true).AsString(), "True");
    EXPECT_EQ(Value(" 42 ").AsInteger(), 42);
    // 2.50 is a tie and rounds away from zero, to 3.
    EXPECT_EQ(Value(Decimal(250, 2)).AsInteger(), 3);
    EXPECT_DOUBLE_EQ(Value("1.25").AsFloat(), 1.25);
    EXPECT_EQ(Value(0.1).AsString(), "0.1");
    EXPECT_EQ(Value(1.25).AsDecimal(), Decimal(125, 2));
    EXPECT_EQ(Value("-3.10").AsDecimal().ToString(), "-3.10");
    EXPECT_TRUE(Value("true").AsBoolean());
    EXPECT_FALSE(Value("0").AsBoolean());
    for (const Value& v : {Value("abc"), Value("1.5x"), Value("")}) {
        EXPECT_THROW(v.AsInteger(), EZoDataError) << v.AsString();
        EXPECT_THROW(v.AsFloat(), EZoDataError) << v.AsString();
        EXPECT_THROW(v.AsDecimal(), EZoDataError) << v.AsString();
    }
    EXPECT_THROW(Value("maybe").AsBoolean(), EZoDataError);
    EXPECT_THROW(Value(1e300).AsInteger(), EZoDataError);
    EXPECT_NE(Value(1), Value(Decimal(1, 0)));  // == is same kind and value
}

TEST(Value, OrdersNullFirstNumbersAcrossKindsTextsByBytes) {
    // NULL sorts before any number and numbers before texts. "B" precedes "a" because byte 0x42 is
    // below 0x61. Integer 2 and decimal 2.00 compare as 0 although == treats different kinds as
    // unequal.
    struct Case {
        Value a, b;
        int want;
    } cases[] = {
        {Value(), Value(-5), -1},
        {Value(), Value(), 0},
        {Value(2), Value(Decimal(200, 2)), 0},
        {Value(2), Value(2.5), -1},
        {Value(Decimal(INT64_MAX, 0)), Value(INT64_MAX), 0},
        {Value("B"), Value("a"), -1},
        {Value("10"), Value(9), 1},
        {Value("x"), Value(9), 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Value::Compare(c.a, c.b), c.want) << c.a.AsString() << " vs " << c.b.AsString();
        // Swapping the operands must flip the sign; sorting relies on this symmetry.
        EXPECT_EQ(Value::Compare(c.b, c.a), -c.want) << c.b.AsString() << " vs " << c.a.AsString();
    }
}

}  // namespace
}  // namespace zo
