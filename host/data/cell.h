// Cell: how a client dataset stores one value, in 16 bytes instead of a 40-byte Value. Numbers
// sit in the cell itself, texts of up to 14 bytes too (most codes and names); a longer text
// lives in the dataset's text arena and the cell keeps its offset and length. Internal to
// host/data.
#pragma once

#include "host/data/value.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zo {

class Cell {
public:
    Cell() = default;  // NULL

    // The text of a long value is appended to arena.
    static Cell Of(const Value& v, std::string& arena) {
        Cell c;
        c.Assign(v, arena);
        return c;
    }

    // In place: a cell built in a temporary and copied out would be read back right after its
    // bytes were written piecewise, which stalls the processor on every short text.
    void Assign(const Value& v, std::string& arena) {
        Cell& c = *this;
        c = Cell();
        switch (v.Kind()) {
        case ValueKind::Null: break;
        case ValueKind::Boolean: c.SetBoolean(v.AsBoolean()); break;
        case ValueKind::Integer: c.SetInteger(v.AsInteger()); break;
        case ValueKind::Float: {
            double d = v.AsFloat();
            std::int64_t bits;
            std::memcpy(&bits, &d, 8);
            c.SetNumber(kFloat, bits);
            break;
        }
        case ValueKind::Decimal: {
            Decimal d = v.AsDecimal();
            if (d.Scale() < -128 || d.Scale() > 127) throw EZoDataError("数值的小数位数超出范围");
            c.SetDecimal(d.Mantissa(), d.Scale());
            break;
        }
        case ValueKind::String: c.SetText(v.AsStringRef(), arena); break;
        }
    }

    // Typed writes for readers that parse straight into cells (no Value in between).
    void SetInteger(std::int64_t v) { SetNumber(kInt, v); }
    void SetBoolean(bool v) { SetNumber(kBool, v ? 1 : 0); }
    void SetDecimal(std::int64_t mantissa, int scale) {
        SetNumber(kDecimal, mantissa);
        small_ = std::uint8_t(std::int8_t(scale));
    }
    // Short texts stay in the cell; a longer one is appended to arena.
    void SetText(std::string_view s, std::string& arena) {
        if (s.size() <= kShort) {
            kind_ = kShortText;
            small_ = std::uint8_t(s.size());
            std::memcpy(b_, s.data(), s.size());
            return;
        }
        if (s.size() > 0xFFFFFFFFu) throw EZoDataError("文本超过 4 GiB，数据集放不下");
        SetNumber(kLongText, std::int64_t(arena.size()));
        std::uint32_t len = std::uint32_t(s.size());
        std::memcpy(b_, &len, 4);
        arena.append(s);
    }

    bool IsNull() const { return kind_ == kNull; }
    // Bytes this cell keeps in the text arena.
    size_t ArenaBytes() const {
        if (kind_ != kLongText) return 0;
        std::uint32_t len;
        std::memcpy(&len, b_, 4);
        return len;
    }

    Value Get(const std::string& arena) const {
        switch (kind_) {
        case kBool: return Value(Number() != 0);
        case kInt: return Value(Number());
        case kFloat: {
            std::int64_t bits = Number();
            double d;
            std::memcpy(&d, &bits, 8);
            return Value(d);
        }
        case kDecimal: return Value(Decimal(Number(), std::int8_t(small_)));
        case kShortText:
        case kLongText: return Value(std::string(Text(arena)));
        default: return {};
        }
    }

    // What a writer needs to write the cell without a Value: its kind, its number (an integer,
    // a decimal's mantissa) and a decimal's scale.
    enum : std::uint8_t { kNull, kBool, kInt, kFloat, kDecimal, kShortText, kLongText };
    std::uint8_t Kind() const { return kind_; }
    bool IsText() const { return kind_ == kShortText || kind_ == kLongText; }
    std::int64_t Number() const {
        std::int64_t n;
        std::memcpy(&n, b_ + 6, 8);
        return n;
    }
    int DecimalScale() const { return std::int8_t(small_); }

    std::string_view Text(const std::string& arena) const {
        if (kind_ == kShortText) return {b_, small_};
        std::uint32_t len;
        std::memcpy(&len, b_, 4);
        return {arena.data() + Number(), len};
    }

    // The same cell with its text in another arena (the dataset compacting its arena).
    Cell Moved(const std::string& from, std::string& to) const {
        if (kind_ != kLongText) return *this;
        Cell c;
        c.SetText(Text(from), to);
        return c;
    }

private:
    // Bytes 0-13 of b_: a short text; or bytes 6-13 a number (an arena offset for a long text,
    // whose length is in bytes 0-3).
    static constexpr size_t kShort = 14;

    void SetNumber(std::uint8_t kind, std::int64_t n) {
        kind_ = kind;
        std::memcpy(b_ + 6, &n, 8);
    }
    std::uint8_t kind_ = kNull;
    std::uint8_t small_ = 0;  // decimal scale; short text length
    char b_[kShort] = {};
};

static_assert(sizeof(Cell) == 16);

}  // namespace zo
