// Reading and writing the binary packet (layout in binary_packet.h). The reader trusts nothing:
// every length is checked against the bytes that remain before anything is allocated for it,
// and every value passes the checks the XML reader makes (type, range, size, control
// characters, UTF-8).
#include "host/data/binary_packet.h"

#include "host/data/cell.h"
#include "host/data/text_util.h"
#include "host/data/utf8.h"

#include <cstring>
#include <new>

namespace zo::packet_io {

namespace {

// Stable codes of the field types on the wire.
constexpr FieldType kTypeCodes[] = {FieldType::String,   FieldType::FixedString, FieldType::Integer,
                                    FieldType::LargeInt, FieldType::Float,       FieldType::Decimal,
                                    FieldType::Boolean};

// The code on the wire is the type's index in kTypeCodes, which ReadField uses to look the type up
// again. Reordering or removing an entry there would change what existing packets mean.
unsigned char TypeCode(FieldType t) {
    for (unsigned char i = 0; i < sizeof kTypeCodes / sizeof kTypeCodes[0]; ++i)
        if (kTypeCodes[i] == t) return i;
    throw EZoDataError("字段类型没有二进制代码");
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that a small negative number makes a short varint as well;
// plain two's complement would take ten bytes for -1.
std::uint64_t ZigZag(std::int64_t v) { return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63); }
std::int64_t UnZigZag(std::uint64_t v) { return std::int64_t(v >> 1) ^ -std::int64_t(v & 1); }

// i_ never passes the end of d_, because Byte and Bytes check before they advance, so Left()
// cannot wrap. The views Bytes hands out point into the packet, which must outlive them.
class Cursor {
public:
    explicit Cursor(std::string_view d) : d_(d) {}
    size_t Offset() const { return i_; }
    size_t Left() const { return d_.size() - i_; }
    // Names the next unread byte, counted from 1. A value that was read and then refused is
    // therefore reported just past its end.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EZoDataError("二进制数据包已损坏：" + what + "（第 " + std::to_string(i_ + 1) +
                           " 个字节）");
    }
    unsigned char Byte() {
        if (i_ >= d_.size()) Fail("数据不完整");
        return (unsigned char)d_[i_++];
    }
    // Low seven bits first, the high bit meaning that more follow: AC 02 is 0x2C + (2 << 7) = 300.
    std::uint64_t Varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            unsigned char b = Byte();
            // The tenth byte has room only for bit 63, so any value above 1, a continuation bit
            // included, would not fit 64 bits.
            if (shift == 63 && b > 1) Fail("数字超出范围");
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        Fail("数字超出范围");
    }
    // A count or length that must not exceed limit.
    size_t Size(std::uint64_t limit, const char* what) {
        // Compared as 64 bits before the cast, so that a huge number cannot be cut down to an
        // acceptable size_t.
        std::uint64_t v = Varint();
        if (v > limit) Fail(std::string(what) + "超出范围");
        return size_t(v);
    }
    std::string_view Bytes(size_t n) {
        // Compared with what is left rather than as i_ + n, which could wrap for a large n.
        if (n > Left()) Fail("长度超出数据末尾");
        std::string_view s = d_.substr(i_, n);
        i_ += n;
        return s;
    }
    std::uint64_t Fixed64() {
        std::string_view b = Bytes(8);
        std::uint64_t v = 0;
        // Goes from the highest byte down, which reads little-endian whatever the byte order of
        // the machine.
        for (int i = 7; i >= 0; --i) v = v << 8 | (unsigned char)b[size_t(i)];
        return v;
    }

private:
    std::string_view d_;
    size_t i_ = 0;
};

// A text in a packet (name, token, value): UTF-8 without the control characters XML refuses.
std::string_view CleanText(Cursor& c, size_t n, const char* what) {
    std::string_view s = c.Bytes(n);
    if (!IsXmlText(s))
        c.Fail(std::string(what) + "不是有效的 UTF-8 文本，或含有 XML 不能携带的字符");
    return s;
}

// kMaxWidth fits an int, so ReadField can narrow sizes and precisions without overflow.
constexpr std::uint64_t kMaxFields = 4096, kMaxName = 1024, kMaxWidth = 1000000000;

PacketField ReadField(Cursor& c) {
    PacketField f;
    size_t n = c.Size(kMaxName, "字段名长度");
    if (n == 0) c.Fail("字段没有名称");
    f.Name = std::string(CleanText(c, n, "字段名"));
    unsigned char type = c.Byte();
    if (type >= sizeof kTypeCodes / sizeof kTypeCodes[0]) c.Fail("字段“" + f.Name + "”的类型未知");
    f.Type = kTypeCodes[type];
    f.Size = int(c.Size(kMaxWidth, "字段宽度"));
    f.Precision = int(c.Size(kMaxWidth, "字段精度"));
    f.Scale = int(c.Size(18, "字段小数位数"));
    // As the XML reader: only strings keep a size, only decimals a precision and scale.
    if (f.Type != FieldType::String && f.Type != FieldType::FixedString) f.Size = 0;
    if (f.Type != FieldType::Decimal) f.Precision = f.Scale = 0;
    // A precision below the scale, such as 2 with scale 4, is dropped to 0 instead of failing the
    // packet.
    if (f.Precision && f.Precision < f.Scale) f.Precision = 0;
    return f;
}

// A text value of field f, checked as the XML reader checks it.
std::string_view ReadText(Cursor& c, const PacketField& f) {
    std::string_view s = CleanText(c, c.Size(c.Left(), "文本长度"), "文本");
    // A text never has more characters than bytes, so the characters are counted only when the
    // bytes exceed the limit. Four Chinese characters take 12 bytes: with Size 10 they are
    // counted, and pass as 4.
    if (f.Size > 0 && s.size() > size_t(f.Size) && Utf8Length(s) > size_t(f.Size))
        c.Fail("文本有 " + std::to_string(Utf8Length(s)) + " 个字符，超过上限 " +
               std::to_string(f.Size) + " 个字符");
    return s;
}

// A decimal's mantissa at field f's scale, within its precision.
std::int64_t ReadMantissa(Cursor& c, const PacketField& f) {
    std::int64_t m = UnZigZag(c.Varint());
    if (!PrecisionFits(f, m)) c.Fail("数值 " + Decimal(m, f.Scale).ToString() + " 超出字段精度");
    return m;
}

Value ReadValue(Cursor& c, const PacketField& f) {
    switch (f.Type) {
    case FieldType::String:
    case FieldType::FixedString: return Value(std::string(ReadText(c, f)));
    case FieldType::Integer: {
        std::int64_t v = UnZigZag(c.Varint());
        if (v < INT32_MIN || v > INT32_MAX) c.Fail(std::to_string(v) + " 超出 32 位整数范围");
        return Value(v);
    }
    case FieldType::LargeInt: return Value(UnZigZag(c.Varint()));
    case FieldType::Float: {
        std::uint64_t bits = c.Fixed64();
        double d;
        std::memcpy(&d, &bits, 8);
        return Value(d);
    }
    case FieldType::Decimal: return Value(Decimal(ReadMantissa(c, f), f.Scale));
    case FieldType::Boolean: {
        unsigned char b = c.Byte();
        if (b > 1) c.Fail("布尔值字节无效");
        return Value(b == 1);
    }
    }
    return {};
}

// ReadValue into a dataset cell, without a Value for the common types.
void ReadCell(Cursor& c, const PacketField& f, Cell& cell, std::string& arena) {
    switch (f.Type) {
    case FieldType::String:
    case FieldType::FixedString: cell.SetText(ReadText(c, f), arena); return;
    case FieldType::LargeInt: cell.SetInteger(UnZigZag(c.Varint())); return;
    case FieldType::Decimal: cell.SetDecimal(ReadMantissa(c, f), f.Scale); return;
    // Integer, Float and Boolean go through ReadValue, which holds the 32-bit range check and the
    // Boolean byte check.
    default: cell.Assign(ReadValue(c, f), arena); return;
    }
}

}  // namespace

// Rows reach the sink one by one as they are read, so when a later row raises, the sink already
// holds the earlier ones and the caller has to discard them.
void BinaryReadInto(std::string_view data, RowSink& sink, std::vector<PacketField>& fields,
                    std::vector<RowMeta>& meta, const PacketLimits& limits) {
    Cursor c(data);
    if (c.Bytes(kBinaryMagic.size()) != kBinaryMagic) c.Fail("没有二进制数据包标记");
    if (c.Byte() != kBinaryVersion) c.Fail("版本未知");
    fields.clear();
    meta.clear();
    size_t nf = c.Size(kMaxFields, "字段个数");
    for (size_t i = 0; i < nf; ++i) fields.push_back(ReadField(c));
    std::string_view changeLog = CleanText(c, c.Size(c.Left(), "修改记录长度"), "修改记录");
    ChangeOrder seqOfPos;
    try {
        // The change log is parsed before any row, since each changed row looks up its order in
        // it. A parse error is raised again through Fail to gain the byte offset.
        seqOfPos = ReadChangeOrder(changeLog);
    } catch (const EZoDataError& e) {
        c.Fail(e.what());
    }
    const size_t bitmapBytes = (nf + 7) / 8;
    // With 12 fields a row takes at least 1 + 1 + 2 = 4 bytes, so 100 bytes left allow at most 25
    // rows. Dividing avoids the overflow that multiplying a damaged count could cause.
    std::uint64_t rows = c.Fixed64();
    // Every row takes at least its state, token length and bitmap: a count that the bytes left
    // cannot hold is damage, and nothing is allocated for it.
    if (rows > c.Left() / (2 + bitmapBytes)) c.Fail("行数超过数据所能容纳的");
    CheckRowCount(limits, size_t(rows), nf, data.size());
    sink.Begin(fields, size_t(rows));
    meta.reserve(size_t(rows));
    for (std::uint64_t r = 0; r < rows; ++r) {
        // Counted from 1, like the ROW positions in the change log.
        const long pos = long(r) + 1;
        RowMeta m;
        unsigned char rs = c.Byte();
        if (rs != rsNone && rs != rsOriginal && rs != rsDeleted && rs != rsInserted &&
            rs != rsModified)
            c.Fail("第 " + std::to_string(pos) + " 行：RowState " + std::to_string(rs) + " 未知");
        m.RowState = rs;
        m.Token = std::string(CleanText(c, c.Size(c.Left(), "行标记长度"), "行标记"));
        std::string_view bitmap = c.Bytes(bitmapBytes);
        // With 10 fields, bits 2 to 7 of the last byte must be 0. The nf % 8 test also keeps
        // back() away from the empty bitmap of a packet without fields.
        if (nf % 8 && (unsigned char)bitmap.back() >> (nf % 8))
            c.Fail("第 " + std::to_string(pos) + " 行：空值位图标记了不存在的字段");
        std::string* arena = nullptr;
        // A sink that returns no cells is given Values through Row() instead. One that returns
        // cells must set arena too, as long texts go there.
        Cell* cells = sink.CellRow(arena);
        Value* vals = cells ? nullptr : sink.Row();
        for (size_t f = 0; f < nf; ++f) {
            // Nothing is written for an absent value, so the sink must hand out slots that already
            // read as NULL. Field 9 is bit 1 of byte 1.
            if (!((unsigned char)bitmap[f / 8] >> (f % 8) & 1)) continue;
            if (cells) {
                try {
                    ReadCell(c, fields[f], cells[f], *arena);
                } catch (const EZoDataError& e) {
                    throw EZoDataError("第 " + std::to_string(pos) + " 行，字段“" + fields[f].Name +
                                       "”：" + e.what());
                }
                continue;
            }
            try {
                Value* cell = &vals[f];
                // The old value is destroyed and the new one built in its place.
                cell->~Value();
                try {
                    new (cell) Value(ReadValue(c, fields[f]));
                } catch (...) {
                    // The slot holds no object at this point, yet the sink still owns it and will
                    // destroy it later, so an empty Value must be put back before the error goes
                    // on.
                    new (cell) Value();
                    throw;
                }
            } catch (const EZoDataError& e) {
                throw EZoDataError("第 " + std::to_string(pos) + " 行，字段“" + fields[f].Name +
                                   "”：" + e.what());
            }
        }
        if (m.RowState) {
            m.ChangeSeq = seqOfPos.Of(pos);
        }
        // Reached only when every value of the row was read, so meta gains one entry per completed
        // row, in ROW order.
        sink.EndRow(pos);
        meta.push_back(std::move(m));
    }
    if (c.Left()) c.Fail("最后一行之后还有数据");
}

// Writes the whole header at once. Both out and fields are kept by reference and must outlive the
// writer, and fields must not change while rows are written.
BinaryWriter::BinaryWriter(std::string& out, const std::vector<PacketField>& fields,
                           std::string_view changeLog, size_t rowsHint)
    : out_(out), fields_(fields), bitmapBytes_((fields.size() + 7) / 8) {
    // A row is rarely longer than its bitmap, state and token plus its widest values.
    size_t perRow = 2 + bitmapBytes_;
    // Only an estimate for the reserve: a string of size 20 counts 42 bytes, a number 6.
    for (const auto& f : fields)
        perRow +=
            f.Type == FieldType::String || f.Type == FieldType::FixedString ? 2 + f.Size * 2 : 6;
    out_.reserve(out_.size() + 64 + changeLog.size() + rowsHint * perRow);
    sink_.emplace(out_);
    TextSink& o = *sink_;
    o.Put(kBinaryMagic);
    o.Put(char(kBinaryVersion));
    o.PutVarint(fields.size());
    for (const auto& f : fields) {
        o.PutVarint(f.Name.size());
        o.Put(f.Name);
        o.Put(char(TypeCode(f.Type)));
        o.PutVarint(std::uint64_t(f.Size));
        o.PutVarint(std::uint64_t(f.Precision));
        o.PutVarint(std::uint64_t(f.Scale));
    }
    o.PutVarint(changeLog.size());
    o.Put(changeLog);
    // The row count is not known yet, so eight zero bytes hold its place until Finish. A varint
    // could not be filled in later, as its length depends on the number.
    countAt_ = o.Size();
    std::memset(o.Room(8), 0, 8);
    o.Advance(8);
}

BinaryWriter::~BinaryWriter() = default;

void BinaryWriter::BeginRow(int rowState, std::string_view token) {
    TextSink& o = *sink_;
    o.Put(char(rowState));
    o.PutVarint(token.size());
    o.Put(token);
    bitmapAt_ = o.Size();
    char* bitmap = o.Room(bitmapBytes_);
    // Present only sets bits and Null merely steps over a field, so each bit has to start at 0.
    for (size_t i = 0; i < bitmapBytes_; ++i) bitmap[i] = 0;
    o.Advance(bitmapBytes_);
    col_ = 0;
}

void BinaryWriter::Null() { ++col_; }

// Must be called before the value's bytes are written, and moves col_ on: field 10 sets bit 2 of
// byte 1.
inline void BinaryWriter::Present() {
    sink_->At(bitmapAt_ + col_ / 8) |= char(1 << (col_ % 8));
    ++col_;
}

void BinaryWriter::Text(std::string_view v) {
    Present();
    TextSink& o = *sink_;
    // Ten bytes is the longest 64-bit varint, so one request covers length and text; Advance then
    // counts only what was used. A length of 200 is written as C8 01.
    char* p = o.Room(10 + v.size());
    size_t n = 0;
    std::uint64_t len = v.size();
    while (len >= 0x80) {
        p[n++] = char((len & 0x7F) | 0x80);
        len >>= 7;
    }
    p[n++] = char(len);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!v.empty()) std::memcpy(p + n, v.data(), v.size());
    o.Advance(n + v.size());
}

void BinaryWriter::PutFloat(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char* p = sink_->Room(8);
    for (int i = 0; i < 8; ++i) p[i] = char(bits >> (8 * i));
    sink_->Advance(8);
}

void BinaryWriter::Int(std::int64_t v) {
    // Taken before Present moves col_ to the next field.
    const PacketField& f = fields_[col_];
    Present();
    // The field's type picks the encoding, not the caller. A decimal arrives as its mantissa:
    // 12.50 at scale 2 is 1250, zigzag 2500, bytes C4 13.
    switch (f.Type) {
    case FieldType::Boolean: sink_->Put(char(v != 0)); break;
    case FieldType::Float: PutFloat(double(v)); break;
    default: sink_->PutVarint(ZigZag(v)); break;
    }
}

void BinaryWriter::Put(const Value& v) {
    if (v.IsNull()) return Null();
    const PacketField& f = fields_[col_];
    switch (f.Type) {
    case FieldType::String:
    case FieldType::FixedString:
        if (v.Kind() == ValueKind::String) return Text(v.AsStringRef());
        return Text(v.AsString());
    case FieldType::Decimal: {
        Decimal d = v.AsDecimal();
        // The packet carries only the mantissa, so it must be at the field's scale: 1.5 with
        // mantissa 15 would read back as 0.15 at scale 2.
        if (d.Scale() != f.Scale) d = d.Rescaled(f.Scale);
        return Int(d.Mantissa());
    }
    case FieldType::Float:
        // The other cases mark the field through Text or Int; PutFloat writes bytes only.
        Present();
        PutFloat(v.AsFloat());
        return;
    case FieldType::Boolean: return Int(v.AsBoolean() ? 1 : 0);
    default: return Int(v.AsInteger());
    }
}

void BinaryWriter::EndRow() {
    col_ = 0;
    ++rows_;
}

// values must hold one entry per field, in field order.
void BinaryWriter::AddRow(const Value* values, int rowState, std::string_view token) {
    BeginRow(rowState, token);
    for (size_t i = 0; i < fields_.size(); ++i) Put(values[i]);
    EndRow();
}

// Call once, after the last EndRow: it fills in the reserved count, lowest byte first, and drops
// the sink, without which no other writing call can work.
void BinaryWriter::Finish() {
    for (int i = 0; i < 8; ++i) sink_->At(countAt_ + size_t(i)) = char(rows_ >> (8 * i));
    sink_->Done();
    sink_.reset();
}

}  // namespace zo::packet_io
