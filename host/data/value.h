// Values held by dataset fields: NULL, Boolean, integer, float, exact decimal, text.
// Decimal is an integer mantissa with a scale (digits after the point); it never passes through
// a binary float unless AsFloat() is asked for.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace zo {

// Raised for every impossible conversion or malformed input in host/data.
class EZoDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A value of a packet that does not fit its field: what() names the row (1-based ROW
    // position) and the field; Row(), Field() and Reason() keep them apart, so that a caller
    // that knows the field's label can word the message with it.
    EZoDataError(long row, const std::string& field, const std::string& reason);
    ~EZoDataError() override;          // key function: one type identity across libraries
    long Row() const { return row_; }  // 0: no row
    const std::string& Field() const { return field_; }
    std::string Reason() const { return reason_.empty() ? std::string(what()) : reason_; }

private:
    long row_ = 0;
    std::string field_, reason_;
};

class Decimal {
public:
    Decimal() = default;
    Decimal(std::int64_t mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
    static Decimal FromInt(std::int64_t v) { return {v, 0}; }
    // Parses "-12.345", "0", ".5"; raises EZoDataError on anything else (no exponent).
    static Decimal Parse(std::string_view text);
    static Decimal FromDouble(double v, int scale);  // rounds half away from zero
    std::int64_t Mantissa() const { return mantissa_; }
    int Scale() const { return scale_; }
    Decimal Rescaled(int scale) const;   // exact or raises (overflow / lost digits)
    Decimal RoundedTo(int scale) const;  // half away from zero
    std::string ToString() const;        // every digit of its scale: "1.50"
    double ToDouble() const;
    int Compare(const Decimal& o) const;  // -1, 0, 1; exact across scales
    bool operator==(const Decimal& o) const { return Compare(o) == 0; }
    auto operator<=>(const Decimal& o) const { return Compare(o) <=> 0; }
    Decimal operator+(const Decimal& o) const;

private:
    std::int64_t mantissa_ = 0;
    int scale_ = 0;
};

enum class ValueKind { Null, Boolean, Integer, Float, Decimal, String };

class Value {
public:
    Value() = default;  // NULL
    Value(bool v) : v_(v) {}
    Value(int v) : v_(std::int64_t(v)) {}
    Value(std::int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(Decimal v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}

    ValueKind Kind() const { return ValueKind(v_.index()); }
    bool IsNull() const { return v_.index() == 0; }
    // Conversions raise EZoDataError when impossible ("abc" as integer); NULL gives "", 0, false.
    std::string AsString() const;
    // The text of a String value without a copy; raises EZoDataError for other kinds.
    const std::string& AsStringRef() const;
    std::int64_t AsInteger() const;
    double AsFloat() const;
    Decimal AsDecimal() const;
    bool AsBoolean() const;

    bool operator==(const Value& o) const = default;  // same kind and same value
    // Ordering for sort/filter/locate: NULL first, numbers compared numerically across kinds,
    // texts by bytes (UTF-8).
    static int Compare(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, Decimal, std::string> v_;
};

}  // namespace zo
