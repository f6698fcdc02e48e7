// ParseNumber: the digits are gathered as Decimal::Parse reads them, the exponent then moves
// the point, so the value is exact or refused.
#include "host/data/number.h"

#include "host/data/text_util.h"

#include <limits>

namespace zo {

namespace {

// The common case, a sign, digits and perhaps a point, at most 18 digits: what the general path
// gives for it, read in one pass. Anything else is left to the general path (false).
bool PlainNumber(std::string_view text, Decimal& out) {
    size_t i = 0;
    bool neg = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) neg = text[i++] == '-';
    std::int64_t m = 0;
    int digits = 0, scale = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 18) return false;
            m = m * 10 + (c - '0');
            scale += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    out = Decimal(neg ? -m : m, scale);
    return true;
}

}  // namespace

std::optional<Decimal> ParseNumber(std::string_view text) {
    text = TrimBlanks(text);
    if (Decimal d; PlainNumber(text, d)) return d;
    std::string_view mantissa = text;
    long exponent = 0;
    if (const auto e = text.find_first_of("Ee"); e != std::string_view::npos) {
        mantissa = text.substr(0, e);
        std::string_view exp = text.substr(e + 1);
        bool neg = false;
        if (!exp.empty() && (exp.front() == '+' || exp.front() == '-'))
            neg = exp.front() == '-', exp.remove_prefix(1);
        if (exp.empty()) return std::nullopt;
        for (char c : exp) {
            if (c < '0' || c > '9') return std::nullopt;
            exponent = exponent * 10 + (c - '0');
            if (exponent > 40) return std::nullopt;  // far past what 64 bits and 18 places hold
        }
        if (neg) exponent = -exponent;
    }
    // Decimal::Parse refuses blanks, so "1 E3" and "1E 3" fail here as they should.
    if (mantissa.empty() || mantissa.find_first_of(" \t") != std::string_view::npos)
        return std::nullopt;
    Decimal d;
    try {
        d = Decimal::Parse(mantissa);
    } catch (const EZoDataError&) {
        return std::nullopt;
    }
    __int128 m = d.Mantissa();
    long scale = long(d.Scale()) - exponent;
    // Trailing zeros beyond 18 places carry nothing: 1.0000000000000000000E0 is 1.
    while (scale > 18 && m % 10 == 0) m /= 10, --scale;
    if (scale > 18) return std::nullopt;
    for (; scale < 0; ++scale) {
        m *= 10;
        if (m > std::numeric_limits<std::int64_t>::max() ||
            m < std::numeric_limits<std::int64_t>::min())
            return std::nullopt;
    }
    return Decimal(std::int64_t(m), int(scale));
}

std::string NotANumberMessage(const std::string& label, const std::string& text) {
    return label + "：“" + text + "”不是有效的数值。";
}

std::string OutOfRangeMessage(const std::string& label, const std::string& text) {
    return label + "：“" + text + "”超出允许的范围。";
}

}  // namespace zo
