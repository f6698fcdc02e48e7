// Value and Decimal: conversions between the six value kinds. Decimals are exact: every
// arithmetic step goes through a 128-bit intermediate and raises on overflow or lost digits.
#include "host/data/value.h"

#include "host/data/text_util.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zo {

// Converts between the value kinds and does decimal arithmetic on a 64-bit mantissa with a decimal
// scale. Text and doubles become decimals through Decimal::Parse; rescaling, comparing and adding
// multiply by powers of ten in 128 bits and check the range before a result that may have grown is
// narrowed. Value's accessors switch on the stored kind and pass decimals and texts on to Decimal
// or the shared parsers, and Value::Compare builds on those accessors. Conversion failures surface
// as EZoDataError, whose row form keeps row, field and reason beside the combined message.
EZoDataError::EZoDataError(long row, const std::string& field, const std::string& reason)
    : std::runtime_error("第 " + std::to_string(row) + " 行字段“" + field + "”：" + reason),
      row_(row), field_(field), reason_(reason) {}

EZoDataError::~EZoDataError() = default;

namespace {

// 10^18 is the largest power of ten that fits in 64 signed bits, so the number 1 can still be held
// at the greatest scale.
constexpr int kMaxScale = 18;

// With n up to 18, a 64-bit mantissa times this stays below 10^37, far inside the signed 128-bit
// range, so callers can multiply first and check afterwards.
__int128 Pow10(int n) {
    __int128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

bool FitsInt64(__int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() &&
           v <= std::numeric_limits<std::int64_t>::max();
}

}  // namespace

// Blanks are not skipped here; callers trim first. The scale counts the digits written after the
// point, trailing zeros included: "1.50" becomes mantissa 150 with scale 2. "5." is accepted with
// scale 0, while "-" and "." fail for lack of a digit.
Decimal Decimal::Parse(std::string_view text) {
    size_t i = 0, n = text.size();
    bool neg = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    unsigned __int128 m = 0;
    int digits = 0, scale = 0;
    bool point = false;
    for (; i < n; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            m = m * 10 + unsigned(c - '0');
            // The limit is one above the positive maximum because the sign is applied only after
            // the loop: 9223372036854775808 must get through here to allow the most negative
            // value. The range check after the loop refuses it without a minus. Testing at each
            // digit also keeps m from overflowing.
            if (m > (unsigned __int128)std::numeric_limits<std::int64_t>::max() + 1)
                throw EZoDataError("数值“" + std::string(text) + "”超出范围");
            ++digits;
            if (point) ++scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            throw EZoDataError("“" + std::string(text) + "”不是有效的数值");
        }
    }
    if (digits == 0) throw EZoDataError("“" + std::string(text) + "”不是有效的数值");
    if (scale > kMaxScale) throw EZoDataError("数值“" + std::string(text) + "”的小数超过 18 位");
    __int128 v = neg ? -(__int128)m : (__int128)m;
    if (!FitsInt64(v)) throw EZoDataError("数值“" + std::string(text) + "”超出范围");
    return Decimal(std::int64_t(v), scale);
}

Decimal Decimal::FromDouble(double v, int scale) {
    if (!std::isfinite(v)) throw EZoDataError("不是有限的数值");
    if (scale < 0 || scale > kMaxScale) throw EZoDataError("小数位数超出范围");
    // The shortest text that reads back as v is what a person means by v: 1.005 is "1.005",
    // not 1.00499999..., so it rounds to 1.01 as expected.
    char buf[512];
    // Fixed notation is needed because Parse refuses exponents. Large doubles then take up to 309
    // digits, hence the big buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) throw EZoDataError("数值超出范围");
    std::string_view s(buf, r.ptr - buf);
    // Cut digits beyond what can matter before parsing (keeps the mantissa in range).
    auto dot = s.find('.');
    // One digit beyond the scale is enough, since rounding half away from zero depends only on the
    // first dropped digit. For 1.005 at scale 2 all three decimals stay, and 1005 / 10 leaves 100
    // with remainder 5, which rounds up to 1.01.
    if (dot != std::string_view::npos && s.size() - dot - 1 > size_t(scale) + 1)
        s = s.substr(0, dot + 1 + scale + 1);
    return Parse(s).RoundedTo(scale);
}

// Widening multiplies the mantissa and may overflow; narrowing divides and is allowed only without
// a remainder. 1.50 at scale 1 becomes 1.5, while 1.55 at scale 1 raises.
Decimal Decimal::Rescaled(int scale) const {
    if (scale < 0 || scale > kMaxScale) throw EZoDataError("小数位数超出范围");
    if (scale == scale_) return *this;
    if (scale > scale_) {
        __int128 v = (__int128)mantissa_ * Pow10(scale - scale_);
        if (!FitsInt64(v)) throw EZoDataError("数值 " + ToString() + " 超出范围");
        return Decimal(std::int64_t(v), scale);
    }
    __int128 p = Pow10(scale_ - scale);
    if (mantissa_ % p != 0)
        throw EZoDataError("数值 " + ToString() + " 的小数超过 " + std::to_string(scale) + " 位");
    return Decimal(std::int64_t(mantissa_ / p), scale);
}

Decimal Decimal::RoundedTo(int scale) const {
    if (scale < 0 || scale > kMaxScale) throw EZoDataError("小数位数超出范围");
    if (scale >= scale_) return Rescaled(scale);
    __int128 p = Pow10(scale_ - scale);
    // Division truncates toward zero and the remainder takes the mantissa's sign, so the remainder
    // is made positive and the correction follows the sign. -1.25 at scale 1 gives q = -12 and rem
    // = 5, then -13, which is -1.3. No range check is needed, because dividing by at least 10
    // shrinks the mantissa.
    __int128 q = mantissa_ / p, rem = mantissa_ % p;
    if (rem < 0) rem = -rem;
    if (rem * 2 >= p) q += mantissa_ < 0 ? -1 : 1;
    return Decimal(std::int64_t(q), scale);
}

std::string Decimal::ToString() const {
    // Widening comes before the negation because the most negative 64-bit value has no positive
    // counterpart in 64 bits.
    unsigned __int128 m =
        mantissa_ < 0 ? (unsigned __int128)(-(__int128)mantissa_) : (unsigned __int128)mantissa_;
    char buf[48];
    int len = 0;
    // Digits are collected last first, and the loop runs at least once so that zero yields a
    // digit. The padding after it guarantees a digit before the point: mantissa 5 at scale 2
    // becomes "0.05".
    do {
        buf[len++] = char('0' + int(m % 10));
        m /= 10;
    } while (m);
    while (len <= scale_) buf[len++] = '0';
    std::string out;
    out.reserve(len + 2);
    if (mantissa_ < 0) out += '-';
    for (int i = len - 1; i >= 0; --i) {
        out += buf[i];
        // At this moment i equals the number of digits still to be written, so the point belongs
        // here when that is the scale.
        if (i == scale_ && scale_ > 0) out += '.';
    }
    return out;
}

// Going through the text rounds once, to the nearest double. Converting a large mantissa and then
// dividing by a power of ten could round twice.
double Decimal::ToDouble() const {
    if (scale_ == 0) return double(mantissa_);
    std::string s = ToString();
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

// Both mantissas are brought to the larger scale, so 1.5 and 1.50 compare as 150 and 150 and are
// equal, although their texts differ.
int Decimal::Compare(const Decimal& o) const {
    int s = std::max(scale_, o.scale_);
    __int128 a = (__int128)mantissa_ * Pow10(s - scale_);
    __int128 b = (__int128)o.mantissa_ * Pow10(s - o.scale_);
    return a < b ? -1 : a > b ? 1 : 0;
}

// The sum keeps the larger scale: 1.5 + 0.25 is 150 + 25 = 175 at scale 2.
Decimal Decimal::operator+(const Decimal& o) const {
    int s = std::max(scale_, o.scale_);
    __int128 v =
        (__int128)mantissa_ * Pow10(s - scale_) + (__int128)o.mantissa_ * Pow10(s - o.scale_);
    if (!FitsInt64(v)) throw EZoDataError("数值之和超出范围");
    return Decimal(std::int64_t(v), s);
}

// --- Value ---------------------------------------------------------------------------------

std::string Value::AsString() const {
    switch (Kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case ValueKind::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case ValueKind::Float: return FormatDouble(std::get<double>(v_));
    case ValueKind::Decimal: return std::get<Decimal>(v_).ToString();
    case ValueKind::String: return std::get<std::string>(v_);
    }
    return {};
}

const std::string& Value::AsStringRef() const {
    if (Kind() != ValueKind::String) throw EZoDataError("值不是文本");
    return std::get<std::string>(v_);
}

std::int64_t Value::AsInteger() const {
    switch (Kind()) {
    case ValueKind::Null: return 0;
    case ValueKind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case ValueKind::Integer: return std::get<std::int64_t>(v_);
    case ValueKind::Float: {
        double d = std::get<double>(v_);
        // The bound lies slightly below 2^63 (about 9.223e18), so llround never gets a value it
        // cannot represent. It rounds halves away from zero, as RoundedTo does for decimals.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            throw EZoDataError("数值 " + AsString() + " 超出整数的范围");
        return std::int64_t(std::llround(d));
    }
    case ValueKind::Decimal: return std::get<Decimal>(v_).RoundedTo(0).Mantissa();
    case ValueKind::String: {
        // Text must be a whole number: " 12 " is read, but "12.5" raises, whereas a float of 12.5
        // gives 13.
        std::string_view s = TrimBlanks(std::get<std::string>(v_));
        std::int64_t r = 0;
        if (!ParseInt64(s, r))
            throw EZoDataError("“" + std::get<std::string>(v_) + "”不是有效的整数");
        return r;
    }
    }
    return 0;
}

double Value::AsFloat() const {
    switch (Kind()) {
    case ValueKind::Null: return 0;
    case ValueKind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case ValueKind::Integer: return double(std::get<std::int64_t>(v_));
    case ValueKind::Float: return std::get<double>(v_);
    case ValueKind::Decimal: return std::get<Decimal>(v_).ToDouble();
    case ValueKind::String: {
        double d = 0;
        if (!ParseDouble(TrimBlanks(std::get<std::string>(v_)), d))
            throw EZoDataError("“" + std::get<std::string>(v_) + "”不是有效的数字");
        return d;
    }
    }
    return 0;
}

Decimal Value::AsDecimal() const {
    switch (Kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Boolean: return Decimal::FromInt(std::get<bool>(v_) ? 1 : 0);
    case ValueKind::Integer: return Decimal::FromInt(std::get<std::int64_t>(v_));
    case ValueKind::Float: {
        double d = std::get<double>(v_);
        if (!std::isfinite(d)) throw EZoDataError("不是有限的数值");
        char buf[512];
        auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        std::string_view s(buf, r.ptr - buf);
        auto dot = s.find('.');
        // Digits past the 18th decimal are cut, not rounded, because Parse would refuse them.
        // 1e-19 therefore becomes zero at scale 18.
        if (dot != std::string_view::npos && s.size() - dot - 1 > 18)
            return Decimal::Parse(s.substr(0, dot + 19)).RoundedTo(18);
        return Decimal::Parse(s);
    }
    case ValueKind::Decimal: return std::get<Decimal>(v_);
    case ValueKind::String: return Decimal::Parse(TrimBlanks(std::get<std::string>(v_)));
    }
    return {};
}

bool Value::AsBoolean() const {
    switch (Kind()) {
    case ValueKind::Null: return false;
    case ValueKind::Boolean: return std::get<bool>(v_);
    case ValueKind::Integer: return std::get<std::int64_t>(v_) != 0;
    case ValueKind::Float: return std::get<double>(v_) != 0;
    case ValueKind::Decimal: return std::get<Decimal>(v_).Mantissa() != 0;
    case ValueKind::String: {
        // Only true, false, 1 and 0 are understood, so the text "2" raises although the integer 2
        // counts as true. Empty text raises as well.
        bool b = false;
        if (!ParseBool(TrimBlanks(std::get<std::string>(v_)), b))
            throw EZoDataError("“" + std::get<std::string>(v_) + "”不是有效的布尔值");
        return b;
    }
    }
    return false;
}

int Value::Compare(const Value& a, const Value& b) {
    ValueKind ka = a.Kind(), kb = b.Kind();
    if (ka == ValueKind::Null || kb == ValueKind::Null)
        return ka == kb ? 0 : ka == ValueKind::Null ? -1 : 1;
    // Booleans count as numbers here, so true compares equal to 1, while operator== tells the two
    // kinds apart.
    auto numeric = [](ValueKind k) { return k != ValueKind::String; };
    if (ka == ValueKind::String && kb == ValueKind::String) {
        int c = std::get<std::string>(a.v_).compare(std::get<std::string>(b.v_));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (numeric(ka) && numeric(kb)) {
        // A float on either side moves the comparison to doubles, where integers beyond 2^53 may
        // tie with a neighbour. Without floats it stays exact.
        if (ka == ValueKind::Float || kb == ValueKind::Float) {
            double x = a.AsFloat(), y = b.AsFloat();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return a.AsDecimal().Compare(b.AsDecimal());
    }
    // A number against a text: numerically when the text reads as a number, else numbers first.
    const Value& s = ka == ValueKind::String ? a : b;
    const Value& num = ka == ValueKind::String ? b : a;
    // For a = "10" and b = 9, num is 9 and c is -1; the sign turns this into 1, so a sorts after
    // b.
    int sign = ka == ValueKind::String ? -1 : 1;  // result is from num's point of view
    double d = 0;
    if (ParseDouble(TrimBlanks(std::get<std::string>(s.v_)), d)) {
        double x = num.AsFloat();
        int c = x < d ? -1 : x > d ? 1 : 0;
        return c * sign;
    }
    return -1 * sign;
}

}  // namespace zo
