// The XML data packet reader and writer (layout: DATAPACKET / METADATA / FIELDS / FIELD, PARAMS
// with CHANGE_LOG, ROWDATA / ROW, one attribute per non-null value). The reader is lenient where
// it costs nothing (BOM, case of `width`, unknown attributes, foreign nodes in ROWDATA) and
// strict about everything that would change a value.
#include "host/data/packet.h"

#include "host/data/binary_packet.h"
#include "host/data/cell.h"
#include "host/data/change_log.h"
#include "host/data/packet_io.h"
#include "host/data/text_sink.h"
#include "host/data/text_util.h"
#include "host/data/utf8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zo {

namespace packet_io {

namespace {

// Looks the attribute up as a, then as b when b is given; a missing one yields dflt. One that is
// present has to parse to a number from 0 to 1000000000, which also keeps the cast to int exact.
// Otherwise the error names the field by its attrname, and names the attribute as a even when the
// value came from b.
int AttrInt(const pugi::xml_node& n, const char* a, const char* b, int dflt) {
    pugi::xml_attribute at = n.attribute(a);
    if (!at && b) at = n.attribute(b);
    if (!at) return dflt;
    std::int64_t v = 0;
    if (!ParseInt64(TrimBlanks(at.value()), v) || v < 0 || v > 1000000000)
        throw EZoDataError(std::string("字段“") + n.attribute("attrname").value() + "”的 " + a +
                           "“" + at.value() + "”无效");
    return int(v);
}

// Turns one FIELD element into a PacketField. Several wire types share one field type: i1 to i4
// and ui1, ui2 become Integer, while ui4 needs LargeInt because its upper half lies beyond a
// signed 32-bit integer. An unknown type raises an error, since its values could not be read
// reliably.
PacketField ReadFieldDef(const pugi::xml_node& n) {
    PacketField f;
    f.Name = n.attribute("attrname").value();
    if (f.Name.empty()) throw EZoDataError("字段定义（FIELD）缺少 attrname");
    std::string type = n.attribute("fieldtype").value();
    std::string sub = n.attribute("SUBTYPE").value();
    // A subtype may follow the type after a colon and then replaces the SUBTYPE attribute:
    // "string:FixedChar" becomes type "string" with sub "FixedChar".
    if (auto c = type.find(':'); c != std::string::npos) {
        sub = type.substr(c + 1);
        type.resize(c);
    }
    int width = AttrInt(n, "width", "WIDTH", 0);
    if (type == "string.uni" || type == "string") {
        // The condition is the whole "or": either the ZO.FIXED flag, which AppendHeader writes, or
        // the subtype FixedChar makes the text fixed.
        f.Type = n.attribute("ZO.FIXED").as_bool() || sub == "FixedChar" ? FieldType::FixedString
                                                                         : FieldType::String;
        f.Size = width;
    } else if (type == "i4" || type == "i2" || type == "i1" || type == "ui1" || type == "ui2") {
        f.Type = FieldType::Integer;
    } else if (type == "i8" || type == "ui4") {
        f.Type = FieldType::LargeInt;
    } else if (type == "r8" || type == "r4") {
        f.Type = FieldType::Float;
    } else if (type == "fixedFMT" || type == "fixed") {
        f.Type = FieldType::Decimal;
        // The scale comes from DECIMALS, then decimals, then width, so a field carrying only
        // width="2" gets scale 2. AppendHeader writes both width and DECIMALS with the same
        // number.
        f.Scale = AttrInt(n, "DECIMALS", "decimals", width);
        f.Precision = AttrInt(n, "PRECISION", "precision", 0);
        // Scales stop at 18 because kPow10 ends at 10^18 and the fast decimal paths index it with
        // the field's scale minus the text's.
        if (f.Scale > 18) throw EZoDataError("字段“" + f.Name + "”的小数位数超过 18");
        // A precision below the scale cannot describe a number, so it is dropped: PRECISION="2"
        // with DECIMALS="4" leaves 0, which PrecisionFits takes as no limit.
        if (f.Precision && f.Precision < f.Scale) f.Precision = 0;
    } else if (type == "boolean") {
        f.Type = FieldType::Boolean;
    } else {
        // The message reads the attribute again because type may have been cut at the colon above.
        throw EZoDataError("字段“" + f.Name + "”的类型“" + n.attribute("fieldtype").value() +
                           "”未知");
    }
    return f;
}

// Accepts a UTF-8 BOM and blanks before the declaration; refuses a declared non-UTF-8 encoding.
std::string_view PrepareText(std::string_view xml) {
    // The result is a view into the caller's text, never a copy. ReadInto relies on this: it
    // subtracts the two data pointers to learn how many bytes were skipped and adds them to the
    // offsets in its messages.
    if (xml.size() >= 3 && (unsigned char)xml[0] == 0xEF && (unsigned char)xml[1] == 0xBB &&
        (unsigned char)xml[2] == 0xBF)
        xml.remove_prefix(3);
    size_t b = 0;
    while (b < xml.size() && (xml[b] == ' ' || xml[b] == '\t' || xml[b] == '\r' || xml[b] == '\n'))
        ++b;
    xml.remove_prefix(b);
    if (xml.substr(0, 5) == "<?xml") {
        size_t end = xml.find("?>");
        if (end == std::string_view::npos) throw EZoDataError("XML 声明不完整");
        std::string_view decl = xml.substr(0, end);
        size_t e = decl.find("encoding");
        // A declaration without an encoding is accepted as it stands. With one, the text between
        // the first quote after the word and its matching quote is compared; a missing closing
        // quote gives an empty name, which is refused like any other encoding.
        if (e != std::string_view::npos) {
            size_t q = decl.find_first_of("\"'", e);
            if (q != std::string_view::npos) {
                size_t q2 = decl.find(decl[q], q + 1);
                std::string_view enc =
                    decl.substr(q + 1, q2 == std::string_view::npos ? 0 : q2 - q - 1);
                if (!IEquals(enc, "utf-8") && !IEquals(enc, "utf8"))
                    throw EZoDataError("不支持 XML 编码“" + std::string(enc) + "”（只接受 UTF-8）");
            }
        }
    }
    return xml;
}

// Indexed by a count of digits from 0 to 18. 10^18 is the largest power of ten a signed 64-bit
// integer holds, so the table cannot grow and each index has to be limited to 18 first.
constexpr std::int64_t kPow10[19] = {1LL,
                                     10LL,
                                     100LL,
                                     1000LL,
                                     10000LL,
                                     100000LL,
                                     1000000LL,
                                     10000000LL,
                                     100000000LL,
                                     1000000000LL,
                                     10000000000LL,
                                     100000000000LL,
                                     1000000000000LL,
                                     10000000000000LL,
                                     100000000000000LL,
                                     1000000000000000LL,
                                     10000000000000000LL,
                                     100000000000000000LL,
                                     1000000000000000000LL};

// "-123.45" with at most 18 digits: mantissa and scale. False for anything else.
bool FastDecimal(std::string_view t, std::int64_t& m, int& scale) {
    // Collects the digits as one integer and counts those after the point: "-123.45" gives v =
    // 12345 and sc = 2, so m = -12345 and scale = 2. "5." and ".5" pass, while a plus sign, a
    // blank, an exponent or a second point returns false and leaves m and scale untouched.
    size_t i = 0, n = t.size();
    bool neg = n > 0 && t[0] == '-';
    if (neg) ++i;
    std::int64_t v = 0;
    int digits = 0, sc = 0;
    bool point = false;
    for (; i < n; ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            // Leading and trailing zeros count as digits too. Eighteen digits stay below 10^18, so
            // v cannot overflow and needs no check per step.
            if (++digits > 18) return false;
            v = v * 10 + (c - '0');
            sc += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Refuses an empty text, a lone "-" and a lone ".", which get through the loop without a
    // digit.
    if (!digits) return false;
    m = neg ? -v : v;
    scale = sc;
    return true;
}

}  // namespace

// Digits before the point may not exceed precision - scale: |mantissa| < 10^precision.
bool PrecisionFits(const PacketField& f, std::int64_t m) {
    // Precision 0 means no limit, and above 18 the table has no entry, so both pass. The mantissa
    // is taken at the field's scale: precision 5 with scale 2 allows -99999 to 99999, that is
    // -999.99 to 999.99.
    if (f.Precision <= 0 || f.Precision > 18) return true;
    return m > -kPow10[f.Precision] && m < kPow10[f.Precision];
}

void CheckText(const PacketField& f, std::string_view text) {
    switch (TextCheck c = CheckXmlText(text); c.Fault) {
    case TextFault::None: break;
    case TextFault::Control: throw EZoDataError("文本含有控制字符");
    case TextFault::NonCharacter:
        throw EZoDataError("文本含有 XML 不能携带的字符（U+FFFE 或 U+FFFF）");
    case TextFault::BadUtf8:
        throw EZoDataError("文本不是有效的 UTF-8（第 " + std::to_string(c.Offset + 1) +
                           " 个字节）");
    }
    // Size counts characters, not bytes, and 0 means no limit. A character takes at least one
    // byte, so a text whose byte count is within Size needs no counting. With Size 4, a text of
    // two three-byte characters has 6 bytes, is counted, and passes with 2.
    if (f.Size > 0 && text.size() > size_t(f.Size) && Utf8Length(text) > size_t(f.Size))
        throw EZoDataError("文本有 " + std::to_string(Utf8Length(text)) + " 个字符，超过上限 " +
                           std::to_string(f.Size) + " 个字符");
}

Value ParseValue(const PacketField& f, std::string_view text, bool clean) {
    switch (f.Type) {
    case FieldType::String:
    case FieldType::FixedString:
        // With clean set the caller has already ruled out control characters, so only the length
        // limit is left. CheckText is then called just for texts with more bytes than Size, the
        // only ones that could have too many characters.
        if (!clean) CheckText(f, text);
        else if (f.Size > 0 && text.size() > size_t(f.Size)) CheckText(f, text);
        return Value(std::string(text));
    case FieldType::Integer:
    case FieldType::LargeInt: {
        std::int64_t v = 0;
        if (!ParseInt64(text, v)) throw EZoDataError("“" + std::string(text) + "”不是有效的整数");
        // Both integer types are held as 64-bit values, so the narrower range of Integer has to be
        // enforced here.
        if (f.Type == FieldType::Integer && (v < INT32_MIN || v > INT32_MAX))
            throw EZoDataError("“" + std::string(text) + "”超出 32 位整数的范围");
        return Value(v);
    }
    case FieldType::Float: {
        double d = 0;
        if (!ParseDouble(text, d)) throw EZoDataError("“" + std::string(text) + "”不是有效的数字");
        return Value(d);
    }
    case FieldType::Decimal: {
        // Fast path for the common short form; anything unusual takes the exact general path,
        // which also words the errors.
        std::int64_t m = 0;
        int scale = 0;
        // Brings the mantissa to the field's scale: "12.3" for scale 2 gives m = 123 and scale =
        // 1, then 123 * 10 = 1230. The scale test has to come before the multiplication, or the
        // table index would be negative. After an overflow m is useless, but the path below starts
        // again from the text.
        if (FastDecimal(text, m, scale) && scale <= f.Scale &&
            !__builtin_mul_overflow(m, kPow10[f.Scale - scale], &m) && PrecisionFits(f, m))
            return Value(Decimal(m, f.Scale));
        // Texts of 19 digits or more, extra decimals and other spellings arrive here. Rescaling
        // comes first because FitValue measures the precision on the mantissa at the field's
        // scale.
        Decimal d = Decimal::Parse(text).Rescaled(f.Scale);
        return FitValue(f, Value(d));
    }
    case FieldType::Boolean: {
        bool b = false;
        if (!ParseBool(text, b)) throw EZoDataError("“" + std::string(text) + "”不是有效的布尔值");
        return Value(b);
    }
    }
    return {};
}

namespace {
// ParseCell, inline for the row readers below.
inline void ToCell(const PacketField& f, std::string_view text, bool clean, Cell& cell,
                   std::string& arena) {
    // Text and short decimals go straight into the cell without building a Value in between;
    // everything else is parsed by ParseValue and then assigned. The decimal test repeats the one
    // in ParseValue and has to accept the same texts with the same results, so change both
    // together.
    switch (f.Type) {
    case FieldType::String:
    case FieldType::FixedString:
        if (!clean || (f.Size > 0 && text.size() > size_t(f.Size))) CheckText(f, text);
        // The arena passed here has to be the one later given when the cell's text is read back,
        // since a cell's text is looked up together with its arena.
        cell.SetText(text, arena);
        return;
    case FieldType::Decimal: {
        std::int64_t m = 0;
        int scale = 0;
        if (FastDecimal(text, m, scale) && scale <= f.Scale &&
            !__builtin_mul_overflow(m, kPow10[f.Scale - scale], &m) &&
            (f.Precision <= 0 || f.Precision > 18 ||
             (m > -kPow10[f.Precision] && m < kPow10[f.Precision]))) {
            cell.SetDecimal(m, f.Scale);
            return;
        }
        // Leaves the switch, not the function: a decimal the short form cannot take is parsed by
        // ParseValue below, which also raises its errors.
        break;
    }
    default: break;
    }
    cell.Assign(ParseValue(f, text, clean), arena);
}
}  // namespace

void ParseCell(const PacketField& f, std::string_view text, bool clean, Cell& cell,
               std::string& arena) {
    ToCell(f, text, clean, cell, arena);
}

// Converts a value to the field's own kind, so that what is written can be read back under the
// same definition. NULL passes for every type. It and ParseValue call each other without looping:
// ParseValue sends only decimals here, and this sends back only non-strings bound for text fields,
// which ParseValue finishes itself.
Value FitValue(const PacketField& f, const Value& v) {
    if (v.IsNull()) return v;
    switch (f.Type) {
    case FieldType::String:
    case FieldType::FixedString: {
        if (v.Kind() != ValueKind::String) return ParseValue(f, v.AsString());
        CheckText(f, v.AsStringRef());
        return v;
    }
    case FieldType::Integer: {
        std::int64_t i = v.AsInteger();
        if (i < INT32_MIN || i > INT32_MAX)
            throw EZoDataError(std::to_string(i) + " 超出 32 位整数的范围");
        return Value(i);
    }
    case FieldType::LargeInt: return Value(v.AsInteger());
    case FieldType::Float: return Value(v.AsFloat());
    case FieldType::Decimal: {
        // A float is converted with the field's scale directly; other kinds become a decimal first
        // and are then rescaled. In both cases the mantissa is at the field's scale when the
        // precision is tested below.
        Decimal d = v.Kind() == ValueKind::Float ? Decimal::FromDouble(v.AsFloat(), f.Scale)
                                                 : v.AsDecimal().Rescaled(f.Scale);
        if (!PrecisionFits(f, d.Mantissa()))
            throw EZoDataError("数值 " + d.ToString() + " 超出精度（共 " +
                               std::to_string(f.Precision) + " 位，其中小数 " +
                               std::to_string(f.Scale) + " 位）");
        return Value(d);
    }
    case FieldType::Boolean: return Value(v.AsBoolean());
    }
    return v;
}

// Writes all that comes before the first row and leaves ROWDATA and DATAPACKET open for
// AppendFooter. Field names are escaped, but changeLog is copied as it stands, so it may hold only
// text that needs no escaping, such as the numbers and blanks ReadChangeOrder reads.
void AppendHeader(std::string& out, const std::vector<PacketField>& fields,
                  const std::string& changeLog) {
    out +=
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DATAPACKET "
        "Version=\"2.0\"><METADATA><FIELDS>";
    for (const auto& f : fields) {
        out += "<FIELD attrname=\"";
        AppendAttrEscaped(out, f.Name);
        out += "\" fieldtype=\"";
        switch (f.Type) {
        case FieldType::String:
            out += "string.uni\" width=\"" + std::to_string(f.Size) + "\"";
            break;
        case FieldType::FixedString:
            out += "string.uni\" width=\"" + std::to_string(f.Size) + "\" ZO.FIXED=\"True\"";
            break;
        case FieldType::Integer: out += "i4\""; break;
        case FieldType::LargeInt: out += "i8\""; break;
        case FieldType::Float: out += "r8\""; break;
        case FieldType::Decimal:
            out += "fixedFMT\" width=\"" + std::to_string(f.Scale) + "\" DECIMALS=\"" +
                   std::to_string(f.Scale) + "\"";
            // An unlimited precision is expressed by leaving the attribute out; ReadFieldDef then
            // falls back to 0.
            if (f.Precision > 0) out += " PRECISION=\"" + std::to_string(f.Precision) + "\"";
            break;
        case FieldType::Boolean: out += "boolean\""; break;
        }
        out += "/>";
    }
    out += "</FIELDS>";
    if (changeLog.empty()) {
        out += "<PARAMS/>";
    } else {
        out += "<PARAMS CHANGE_LOG=\"";
        out += changeLog;
        out += "\"/>";
    }
    out += "</METADATA>\n<ROWDATA>\n";
}

// Writes one attribute for each value that is not NULL, taking fields and values in parallel, so
// both arrays need count entries. A NULL leaves no trace: on reading, an attribute that is absent
// leaves its value NULL.
void AppendRowValues(std::string& out, const PacketField* fields, const Value* values,
                     size_t count) {
    char buf[64];
    for (size_t i = 0; i < count; ++i) {
        const Value& v = values[i];
        if (v.IsNull()) continue;
        out += ' ';
        out += fields[i].Name;
        out += "=\"";
        switch (v.Kind()) {
        case ValueKind::String: AppendAttrEscaped(out, v.AsStringRef()); break;
        case ValueKind::Integer: {
            auto r = std::to_chars(buf, buf + sizeof buf, v.AsInteger());
            out.append(buf, r.ptr);
            break;
        }
        case ValueKind::Decimal: {
            Decimal d = v.AsDecimal();
            // A decimal in a decimal field is written with the number of decimals the header
            // announced, even when the value was held at another scale.
            if (fields[i].Type == FieldType::Decimal && d.Scale() != fields[i].Scale)
                d = d.Rescaled(fields[i].Scale);
            out += d.ToString();
            break;
        }
        default: out += v.AsString(); break;
        }
        out += '"';
    }
}

// Writes a complete ROW element; values must hold one entry per field. State 0 and an empty token
// are left out, and the reader starts each row with just these defaults.
void AppendRow(std::string& out, const std::vector<PacketField>& fields, const Value* values,
               int rowState, std::string_view token) {
    out += "<ROW";
    if (rowState) {
        out += " RowState=\"";
        out += std::to_string(rowState);
        out += '"';
    }
    if (!token.empty()) {
        out += ' ';
        out += kRowTokenAttr;
        out += "=\"";
        AppendAttrEscaped(out, token);
        out += '"';
    }
    AppendRowValues(out, fields.data(), values, fields.size());
    out += "/>\n";
}

void AppendFooter(std::string& out) { out += "</ROWDATA></DATAPACKET>\n"; }

// Returns the named positions sorted, each with its order number counted from 1. For "2 0 4 1 0 4"
// row 2 is mentioned first and row 1 second, so the result is (1, 2), (2, 1). An empty log gives
// an empty order.
ChangeOrder ReadChangeOrder(std::string_view cl) {
    // CHANGE_LOG triples name the 1-based position of each changed record's row; a record's
    // order is that of its first mention.
    std::vector<long> nums;
    nums.reserve(cl.size() / 4);
    size_t i = 0;
    while (i < cl.size()) {
        while (i < cl.size() && cl[i] == ' ') ++i;
        size_t b = i;
        while (i < cl.size() && cl[i] != ' ') ++i;
        if (i > b) {
            // Plain digits, the usual case, without a call; anything else as ParseInt64 takes it.
            std::int64_t v = 0;
            // Up to 18 digits cannot overflow v. A longer number, or one with another character,
            // is read again from its text by ParseInt64, which discards whatever the loop had
            // gathered in v.
            bool digits = i - b <= 18;
            for (size_t k = b; digits && k < i; ++k) {
                digits = cl[k] >= '0' && cl[k] <= '9';
                v = v * 10 + (cl[k] - '0');
            }
            if (!digits && !ParseInt64(cl.substr(b, i - b), v))
                throw EZoDataError("CHANGE_LOG 的格式错误");
            nums.push_back(long(v));
        }
    }
    ChangeOrder order;
    auto& byPos = order.byPos_;
    byPos.reserve(nums.size() / 3);
    bool ascending = true;
    // Only whole triples count; one or two numbers left at the end are ignored. The second and
    // third number of a triple are not used here.
    for (size_t t = 0; t + 2 < nums.size(); t += 3) {
        if (nums[t] == 0) continue;  // "0 0 8": inserted then deleted, nothing left
        // The comparison is strict, so a position mentioned twice also clears the flag and takes
        // the longer way below.
        ascending = ascending && (byPos.empty() || nums[t] > byPos.back().first);
        byPos.emplace_back(nums[t], 0);
    }
    if (ascending) {  // the usual log: every record once, in row order
        // Numbering starts at 1 because Of returns 0 for a row the log does not name.
        for (size_t k = 0; k < byPos.size(); ++k) byPos[k].second = k + 1;
        return order;
    }
    // Records mentioned more than once, or out of row order: a record's first mention counts.
    std::vector<size_t> idx(byPos.size());
    for (size_t k = 0; k < idx.size(); ++k) idx[k] = k;
    // Groups the mentions by position. The sort has to be stable: equal positions keep their order
    // of mention, so the first of each group is the first mention picked out below.
    std::stable_sort(idx.begin(), idx.end(),
                     [&](size_t x, size_t y) { return byPos[x].first < byPos[y].first; });
    std::vector<std::pair<size_t, long>> firsts;  // (mention, position)
    for (size_t k = 0; k < idx.size(); ++k)
        if (k == 0 || byPos[idx[k]].first != byPos[idx[k - 1]].first)
            firsts.emplace_back(idx[k], byPos[idx[k]].first);
    // Back to the order of mention, so that the numbers given next are consecutive whatever
    // duplicates were dropped.
    std::sort(firsts.begin(), firsts.end());
    byPos.clear();
    for (size_t k = 0; k < firsts.size(); ++k) byPos.emplace_back(firsts[k].second, k + 1);
    // Of searches by position and therefore needs the entries sorted by it again.
    std::sort(byPos.begin(), byPos.end());
    return order;
}

// Returns the order number of the row at pos, or 0 if it is not named. The cursor next_ makes
// rising queries cheap: with entries at 2 and 5, asking for 1 finds it below the first entry, 2
// hits and moves the cursor, 3 falls in the gap, and 5 hits again. Queries in another order still
// work through the search below.
std::uint64_t ChangeOrder::Of(long pos) {
    if (next_ < byPos_.size() && byPos_[next_].first == pos) return byPos_[next_++].second;
    // Between the last answer and the next entry: not named.
    if ((next_ == 0 || byPos_[next_ - 1].first < pos) &&
        (next_ == byPos_.size() || pos < byPos_[next_].first))
        return 0;
    // When the cursor's entry lies before pos, the search can start there; otherwise pos lies
    // further back and the whole list is searched.
    auto from = next_ < byPos_.size() && byPos_[next_].first < pos ? byPos_.begin() + long(next_)
                                                                   : byPos_.begin();
    // Order numbers start at 1, so the pair (pos, 0) sorts directly before the entry for pos, if
    // there is one.
    auto it = std::lower_bound(from, byPos_.end(), std::pair<long, std::uint64_t>(pos, 0));
    next_ = size_t(it - byPos_.begin());
    if (it == byPos_.end() || it->first != pos) return 0;
    ++next_;
    return it->second;
}

namespace {

// Turns ROW attributes into sink values and row metadata; shared by both readers below.
class RowReader {
public:
    // Keeps references to the fields, the sink and the metadata, which have to outlive the reader.
    // The field list must be complete before construction, since the name index is built here; of
    // two fields with the same name, emplace keeps the first.
    RowReader(const std::vector<PacketField>& fields, RowSink& sink, std::vector<RowMeta>& meta,
              ChangeOrder seqOfPos, size_t hint)
        : fields_(fields), sink_(sink), meta_(meta), seqOfPos_(std::move(seqOfPos)), hint_(hint) {
        for (size_t i = 0; i < fields.size(); ++i) byName_.emplace(fields[i].Name, int(i));
    }

    // Has to come before the row's first Attr. The sink chooses how it is filled: if CellRow
    // returns cells, values go there and into the arena it names, else into the Value array from
    // Row. The pointers are fetched anew for each row because a sink may hand out different
    // storage each time.
    void BeginRow() {
        ++pos_;
        k_ = 0;
        cells_ = sink_.CellRow(arena_);
        if (!cells_) vals_ = sink_.Row();
        m_.RowState = rsNone;
        m_.Token.clear();
        m_.ChangeSeq = 0;
    }

    // The attribute name expected next (from the previous row), or "".
    std::string_view Predicted() const {
        // The view points into predicted_ and holds only until Attr replaces that entry, so it has
        // to be used before Attr is called.
        return k_ < predicted_.size() ? std::string_view(predicted_[k_].first) : std::string_view();
    }

    // clean: the value is known to hold no control character.
    // predictedHit: the caller already found name equal to Predicted().
    void Attr(std::string_view name, std::string_view value, bool clean = false,
              bool predictedHit = false) {
        int idx;
        // Attribute order is usually the same in every row: predict by position.
        if (predictedHit || (k_ < predicted_.size() && predicted_[k_].first == name)) {
            idx = predicted_[k_].second;
        } else {
            // On a miss the name is looked up and takes this place in the prediction, so the next
            // row is compared with the latest one. A row that leaves out a NULL shifts the places
            // and costs a few lookups, but cannot put a value in the wrong field, because names
            // are compared before an entry is used.
            idx = Resolve(name);
            if (k_ >= predicted_.size()) predicted_.resize(k_ + 1);
            predicted_[k_] = {std::string(name), idx};
        }
        ++k_;
        if (idx >= 0 && cells_) {
            // The parsing functions do not know where a value came from; the row number and field
            // name are added to their errors here.
            try {
                ToCell(fields_[idx], value, clean, cells_[idx], *arena_);
            } catch (const EZoDataError& e) {
                throw EZoDataError(pos_, fields_[idx].Name, e.what());
            }
        } else if (idx >= 0) {
            try {
                if (vals_[idx].IsNull()) {
                    // Build the value in its (NULL) cell instead of moving it there.
                    Value* cell = &vals_[idx];
                    // Between this call and the placement new the slot holds no object. If parsing
                    // throws, the handler builds a NULL there before passing the error on, because
                    // the sink's array will later destroy or reuse every slot.
                    cell->~Value();
                    try {
                        new (cell) Value(ParseValue(fields_[idx], value, clean));
                    } catch (...) {
                        new (cell) Value();
                        throw;
                    }
                } else {
                    // The slot is already filled, for example when a row names the field twice in
                    // different letter case; the later attribute then wins.
                    vals_[idx] = ParseValue(fields_[idx], value, clean);
                }
            } catch (const EZoDataError& e) {
                throw EZoDataError(pos_, fields_[idx].Name, e.what());
            }
        } else if (idx == kRowState) {
            std::int64_t rs = 0;
            // A number outside the known states is refused instead of being treated as a plain
            // row, since it would change what the row means.
            if (!ParseInt64(value, rs) || (rs != 0 && rs != rsOriginal && rs != rsDeleted &&
                                           rs != rsInserted && rs != rsModified))
                throw EZoDataError("第 " + std::to_string(pos_) + " 行：未知的 RowState“" +
                                   std::string(value) + "”");
            m_.RowState = int(rs);
        } else if (idx == kToken) {
            m_.Token = std::string(value);
        }
    }

    void EndRow() {
        // Plain rows do not ask for an order number, whatever the log says about their position.
        if (m_.RowState) {
            m_.ChangeSeq = seqOfPos_.Of(pos_);
        }
        sink_.EndRow(pos_);
        // Plain rows before the first that is not leave no entry: most packets are all plain.
        if (meta_.empty() && m_.RowState == rsNone && m_.Token.empty()) return;
        if (meta_.empty()) {
            meta_.reserve(hint_);
            // Once one row needs an entry, the earlier ones get default entries so that meta[i]
            // belongs to row i + 1. If row 5 is the first that is not plain, four entries are
            // filled in and its own becomes the fifth. From then on plain rows add an entry too.
            meta_.resize(size_t(pos_ - 1));
        }
        meta_.push_back(std::move(m_));
    }
    size_t Rows() const { return size_t(pos_); }

private:
    // Negative, so that one int can carry either a field index or one of these special meanings
    // through the prediction.
    enum { kIgnore = -1, kRowState = -2, kToken = -3 };
    // Tries the metadata names, then the exact field name, then a comparison without regard to
    // case over all fields. The slow last step is paid only when the prediction misses. An unknown
    // attribute gives kIgnore, and Attr drops its value without parsing it.
    int Resolve(std::string_view name) const {
        if (name == "RowState") return kRowState;
        if (name == kRowTokenAttr) return kToken;
        auto it = byName_.find(std::string(name));
        if (it != byName_.end()) return it->second;
        for (size_t i = 0; i < fields_.size(); ++i)
            if (IEquals(fields_[i].Name, name)) return int(i);
        return kIgnore;
    }

    const std::vector<PacketField>& fields_;
    RowSink& sink_;
    std::vector<RowMeta>& meta_;
    ChangeOrder seqOfPos_;
    std::unordered_map<std::string, int> byName_;
    // For each place in the row, the attribute name last seen there and what it resolved to.
    std::vector<std::pair<std::string, int>> predicted_;
    long pos_ = 0;
    size_t k_ = 0;
    Value* vals_ = nullptr;
    Cell* cells_ = nullptr;
    std::string* arena_ = nullptr;
    RowMeta m_;
    size_t hint_;
};

}  // namespace

// Refuses a packet of more rows or values than the caller allows, before any row is built.
void CheckRowCount(const PacketLimits& limits, size_t rows, size_t fields, size_t bytes) {
    if (rows > limits.MaxRows)
        throw EZoDataError("数据包有 " + std::to_string(rows) + " 行，超过本次读取的上限 " +
                           std::to_string(limits.MaxRows) + " 行");
    // The allowed number of values grows with the packet's size, because a row as short as
    // "<ROW/>" still costs one value per field. With FreeCells 1000 and a packet of 500 bytes the
    // cap is 1250, unless MaxCells is lower; 100 fields then allow 1250 / 100 = 12 rows.
    const size_t cap = std::min(limits.MaxCells, limits.FreeCells + bytes / 2);
    // Dividing the cap instead of multiplying rows by fields keeps the test free of overflow.
    // Without fields only the row limit applies.
    if (fields && rows > cap / fields)
        throw EZoDataError("数据包有 " + std::to_string(rows) + " 行、" + std::to_string(fields) +
                           " 个字段，共 " + std::to_string(rows * fields) +
                           " 个值，超过本次读取对 " + std::to_string(bytes) +
                           " 个字节的数据包的上限 " + std::to_string(cap) + " 个值");
}

namespace {

// Signals that the fast reader met something it leaves to the full parser.
struct NotSimple {};

// Character classes of the fast reader, one table lookup per byte.
enum : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4, kValueStop = 8 };
// Built at compile time. Bytes from 0x80 up keep class 0: they may occur in values, which are
// checked separately, but are not name characters, so a packet with non-ASCII attribute names goes
// to the full parser.
struct CharClasses {
    unsigned char c[256] = {};
    constexpr CharClasses() {
        for (int i = 0; i < 0x20; ++i) c[i] = kValueStop;
        // Added with "or", so that tab and line breaks are both blanks between attributes and stop
        // characters inside a value. The space is only a blank.
        for (unsigned char s : {' ', '\t', '\n', '\r'}) c[s] |= kSpace;
        for (int i = 'A'; i <= 'Z'; ++i) c[i] = kNameStart | kNameChar;
        for (int i = 'a'; i <= 'z'; ++i) c[i] = kNameStart | kNameChar;
        for (int i = '0'; i <= '9'; ++i) c[i] = kNameChar;
        c['_'] = c[':'] = kNameStart | kNameChar;
        c['.'] = c['-'] = kNameChar;
        for (unsigned char s : {'<', '&'}) c[s] = kValueStop;  // and the value's own quote
    }
};
constexpr CharClasses kClasses;
inline unsigned char Cls(char ch) { return kClasses.c[(unsigned char)ch]; }

// The high bit of each byte of w that is zero, exactly (no borrow from a lower byte).
inline std::uint64_t ZeroBytes(std::uint64_t w) {
    // Adding 0x7F to the low seven bits sets the high bit unless they are all zero, and no sum
    // carries into the next byte. A byte 0x00 ends as 0x7F and is inverted to 0x80; 0x01 and 0x80
    // both end as 0xFF and give 0.
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((w & low7) + low7) | w | low7);
}
// The high bit of each byte of w that ends or interrupts an attribute value quoted by q: q,
// '<', '&' or a byte below 0x20.
inline std::uint64_t StopBytes(std::uint64_t w, std::uint64_t quotes) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, low7 = 0x7F7F7F7F7F7F7F7FULL;
    // The same scheme with 0x60 added: 0x1F becomes 0x7F and counts as a stop, 0x20 becomes 0x80
    // and does not. Bytes from 0x80 up are kept out by the "or" with w, so non-ASCII text does not
    // stop the scan.
    const std::uint64_t below20 = ~(((w & low7) + ones * (0x80 - 0x20)) | w | low7);
    return below20 | ZeroBytes(w ^ quotes) | ZeroBytes(w ^ (ones * '<')) |
           ZeroBytes(w ^ (ones * '&'));
}

// a[0..n) == b[0..n) for the short names of attributes, without a call.
inline bool SameBytes(const char* a, const char* b, size_t n) {
    auto load8 = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto load4 = [](const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    // Two loads that may overlap cover the whole length: for n = 11 they compare bytes 0 to 7 and
    // 3 to 10. Both texts need n readable bytes, which the caller has to check.
    if (n >= 8 && n <= 16) return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
    if (n >= 4 && n < 8) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    return std::memcmp(a, b, n) == 0;
}

bool IsXmlSpace(char c) { return Cls(c) & kSpace; }
bool IsNameStart(char c) { return Cls(c) & kNameStart; }

// Expects a code point up to 0x10FFFF that is no surrogate; DecodeValue refuses the others before
// calling. U+4E2D becomes the bytes E4 B8 AD.
void AppendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)),
            out += char(0x80 | (cp & 0x3F));
    else
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
            out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
}

// Decodes the entity references of an attribute value; anything unusual is left to the full
// parser (which words the error when there is one).
std::string_view DecodeValue(std::string_view raw, size_t amp, std::string& buf) {
    // amp is the place of the first '&' within raw, or npos. Without one the result is raw itself;
    // otherwise it points into buf and holds until the next call. For "a&lt;b" amp is 1: "a" is
    // copied, "lt" adds '<', then "b" follows.
    if (amp == std::string_view::npos) return raw;
    buf.assign(raw.data(), amp);
    size_t i = amp;
    while (i < raw.size()) {
        if (raw[i] != '&') {
            size_t next = raw.find('&', i);
            if (next == std::string_view::npos) next = raw.size();
            buf.append(raw.data() + i, next - i);
            i = next;
            continue;
        }
        size_t semi = raw.find(';', i);
        // Bounds how far a reference may reach. The longest code point without leading zeros,
        // "&#x10FFFF;", has its semicolon 9 bytes on and fits.
        if (semi == std::string_view::npos || semi - i > 12) throw NotSimple{};
        std::string_view ent = raw.substr(i + 1, semi - i - 1);
        if (ent == "lt") buf += '<';
        else if (ent == "gt") buf += '>';
        else if (ent == "amp") buf += '&';
        else if (ent == "quot") buf += '"';
        else if (ent == "apos") buf += '\'';
        else if (ent.size() >= 2 && ent[0] == '#') {
            unsigned long cp = 0;
            bool hex = ent[1] == 'x';
            std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty()) throw NotSimple{};
            for (char d : digits) {
                int v = d >= '0' && d <= '9'          ? d - '0'
                        : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                        : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                      : -1;
                if (v < 0) throw NotSimple{};
                cp = cp * (hex ? 16 : 10) + unsigned(v);
                // Tested after every digit, so cp never grows enough to overflow.
                if (cp > 0x10FFFF) throw NotSimple{};
            }
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) throw NotSimple{};
            AppendUtf8(buf, cp);
        } else {
            throw NotSimple{};
        }
        i = semi + 1;
    }
    return buf;
}

// How many '<' in s are not followed by '/'.
size_t CountOpeningTags(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
    size_t count = 0, k = 0;
#if defined(__SSE2__)
    // Per byte lane a counter that each match decrements (a match compares as -1), summed
    // before any lane can wrap.
    const __m128i lt = _mm_set1_epi8('<'), slash = _mm_set1_epi8('/');
    // Each round also loads the 16 bytes starting one further on, to see what follows each '<', so
    // 17 bytes have to be left.
    while (k + 17 <= n) {
        __m128i lanes = _mm_setzero_si128();
        // At most 255 rounds, because a byte lane that matched every time would wrap at the next
        // one.
        for (int round = 0; round < 255 && k + 17 <= n; ++round, k += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
            lanes = _mm_add_epi8(lanes,
                                 _mm_andnot_si128(_mm_cmpeq_epi8(b, slash), _mm_cmpeq_epi8(a, lt)));
        }
        // Negating the lanes turns the counts positive; the instruction then adds them up in two
        // halves of eight lanes. Each half is at most 8 * 255 = 2040 and fits the 16 bits read
        // from it.
        __m128i sums = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), lanes), _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    // Counts what the vector loop left over, or the whole text without SSE2. A '<' as the very
    // last byte counts as an opening tag.
    for (; k < n; ++k) count += p[k] == '<' && (k + 1 == n || p[k + 1] != '/');
    return count;
}

// The fast reader: the head (up to ROWDATA) goes through pugixml, the rows are scanned here.
// It accepts only the plain shape writers produce (ROW elements with quoted attributes,
// blanks between them); anything else raises NotSimple and the full parser takes over.
size_t FastRead(std::string_view xml, RowSink& sink, std::vector<PacketField>& fields,
                std::vector<RowMeta>& meta, const PacketLimits& limits) {
    size_t rd = xml.find("<ROWDATA");
    if (rd == std::string_view::npos) throw NotSimple{};
    size_t afterTag = rd + 8;
    // Only "<ROWDATA/>" and "<ROWDATA>" are taken; a blank or an attribute inside the tag sends
    // the packet to the full reader.
    bool emptyRowData = xml.substr(afterTag, 2) == "/>";
    if (!emptyRowData && xml.substr(afterTag, 1) != ">") throw NotSimple{};
    // The whole-text checks of the full reader, here for the head only: the rows are checked
    // as they are scanned (anything the checks would refuse sends the text to the full reader,
    // which words the error).
    if (CheckXmlText(xml.substr(0, rd)).Fault != TextFault::None ||
        BadCharRefOffset(xml.substr(0, rd)) != std::string_view::npos)
        throw NotSimple{};
    // The text before ROWDATA gets its own closing tag so that pugixml sees a finished document.
    // Had the search hit "<ROWDATA" inside a comment or a nested element, that comment or element
    // would still be open here, the parse would fail, and the full reader would take over.
    std::string head(xml.substr(0, rd));
    head += "</DATAPACKET>";
    pugi::xml_document doc;
    if (!doc.load_buffer(head.data(), head.size(),
                         pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol,
                         pugi::encoding_utf8))
        throw NotSimple{};
    int elements = 0;
    for (pugi::xml_node n : doc.children()) elements += n.type() == pugi::node_element;
    pugi::xml_node root = doc.child("DATAPACKET");
    if (elements != 1 || !root || root.child("ROWDATA")) throw NotSimple{};
    pugi::xml_node md = root.child("METADATA");
    fields.clear();
    meta.clear();
    // A bad field definition or change log raises EZoDataError rather than NotSimple, so it goes
    // straight to the caller without a second attempt by the full reader.
    for (pugi::xml_node f : md.child("FIELDS").children("FIELD")) fields.push_back(ReadFieldDef(f));
    auto seqOfPos = ReadChangeOrder(md.child("PARAMS").attribute("CHANGE_LOG").value());

    size_t i = afterTag + (emptyRowData ? 2 : 1);
    const size_t n = xml.size();
    // Counting the rows first lets the sink allocate once, exactly: in the plain shape every
    // opening tag left is a ROW (values hold no '<'; closing tags start "</").
    size_t hint = emptyRowData ? 0 : CountOpeningTags(xml.substr(i));
    try {
        // The count includes every kind of opening tag and may therefore be too high, but not too
        // low for rows the scan below accepts. Passing here settles the limit; a refusal is not
        // yet final.
        CheckRowCount(limits, hint, fields.size(), xml.size());
    } catch (const EZoDataError&) {
        // Other tags (comments, say) count too: refuse on the number of ROW tags alone.
        hint = 0;
        for (size_t at = xml.find("<ROW", i); at != std::string_view::npos;
             at = xml.find("<ROW", at + 4))
            ++hint;
        CheckRowCount(limits, hint, fields.size(), xml.size());
    }
    // The sink has to be started before the first row. If the scan gives up later, FullRead calls
    // Begin a second time, so a sink must drop what it received when that happens.
    sink.Begin(fields, hint);
    RowReader rows(fields, sink, meta, std::move(seqOfPos), hint);
    std::string buf;
    auto skipSpace = [&] {
        while (i < n && IsXmlSpace(xml[i])) ++i;
    };
    if (!emptyRowData) {
        for (;;) {
            skipSpace();
            if (xml.substr(i, 9) == "</ROWDATA") {
                i += 9;
                skipSpace();
                if (i >= n || xml[i] != '>') throw NotSimple{};
                ++i;
                break;
            }
            if (xml.substr(i, 4) != "<ROW" || i + 4 >= n) throw NotSimple{};
            i += 4;
            // Without this test an element whose name merely begins with ROW would be read as a
            // row.
            if (!IsXmlSpace(xml[i]) && xml[i] != '/' && xml[i] != '>') throw NotSimple{};
            rows.BeginRow();
            for (;;) {
                // Remembers whether a blank was passed, because attributes have to be separated:
                // a="1"b="2" is left to the full parser. Blanks before "/>" or ">" are optional.
                bool spaced = i < n && IsXmlSpace(xml[i]);
                skipSpace();
                if (i >= n) throw NotSimple{};
                if (xml[i] == '/') {
                    if (xml.substr(i, 2) != "/>") throw NotSimple{};
                    i += 2;
                    break;
                }
                if (xml[i] == '>') {  // <ROW ...></ROW>
                    ++i;
                    if (xml.substr(i, 6) != "</ROW>") throw NotSimple{};
                    i += 6;
                    break;
                }
                if (!spaced || !IsNameStart(xml[i])) throw NotSimple{};
                size_t nb = i;
                // The name seen at this position in the previous row usually comes again.
                std::string_view guess = rows.Predicted();
                // The length test comes first, so both the comparison and the look at the byte
                // after the name stay inside the text. That byte must not continue the name, or a
                // guess of "Name" would match the start of "Name2".
                bool hit = !guess.empty() && n - i > guess.size() &&
                           SameBytes(xml.data() + i, guess.data(), guess.size()) &&
                           !(Cls(xml[i + guess.size()]) & kNameChar);
                if (hit) i += guess.size();
                else
                    while (i < n && (Cls(xml[i]) & kNameChar)) ++i;
                std::string_view name = xml.substr(nb, i - nb);
                skipSpace();
                if (i >= n || xml[i] != '=') throw NotSimple{};
                ++i;
                skipSpace();
                if (i >= n || (xml[i] != '"' && xml[i] != '\'')) throw NotSimple{};
                // One pass to the closing quote; '<' and control characters (among them the
                // blanks XML would normalise) are left to the full parser. A value without
                // them and without references needs no control-character check later.
                char q = xml[i++];
                const std::uint64_t quotes = 0x0101010101010101ULL * (unsigned char)q;
                size_t ve = i, amp = std::string_view::npos;
                std::uint64_t high = 0;  // the high bits of the bytes passed: non-ASCII text
                for (;; ++ve) {
                    // Eight bytes at a time up to the first stop character.
                    bool found = false;
                    while (ve + 8 <= n) {
                        std::uint64_t w;
                        std::memcpy(&w, xml.data() + ve, 8);
                        // Takes the first byte of the text to be the lowest of w, as on a
                        // little-endian machine, so the lowest set bit marks the first stop.
                        if (std::uint64_t stop = StopBytes(w, quotes)) {
                            // The mask keeps the bits below the stop's marker. With the stop in
                            // byte 2 the marker is bit 23: bits 0 to 22 are added to high, and 23
                            // / 8 moves ve on by 2. Bytes after the stop must stay out, since they
                            // belong to the rest of the packet.
                            high |= w & ((stop & (0 - stop)) - 1);
                            ve += size_t(__builtin_ctzll(stop)) / 8;
                            found = true;
                            break;
                        }
                        high |= w;
                        ve += 8;
                    }
                    if (!found) {
                        // Handles the last bytes of the text, where a load of eight would read
                        // past the end. Running out before a quote means the value is not closed.
                        while (ve < n && xml[ve] != q && !(Cls(xml[ve]) & kValueStop))
                            high |= (unsigned char)xml[ve++];
                        if (ve >= n) throw NotSimple{};
                    }
                    char c = xml[ve];
                    if (c == q) break;
                    // An '&' does not end the value. Only the first one is noted, relative to the
                    // value's start as DecodeValue expects, and the scan goes on behind it.
                    if (c != '&') throw NotSimple{};
                    if (amp == std::string_view::npos) amp = ve - i;
                }
                // Non-ASCII text must be well-formed UTF-8 without the two non-characters.
                if ((high & 0x8080808080808080ULL) && !IsXmlText(xml.substr(i, ve - i)))
                    throw NotSimple{};
                // Only a value without references is passed as clean, since a numeric reference
                // can produce a control character that the raw bytes do not show. buf can be
                // reused for each value because Attr is done with it on return.
                rows.Attr(name, DecodeValue(xml.substr(i, ve - i), amp, buf),
                          amp == std::string_view::npos, hit);
                i = ve + 1;
            }
            rows.EndRow();
        }
    }
    skipSpace();
    // After ROWDATA only the closing tag and blanks may follow. A packet with anything else there,
    // such as METADATA placed last, is read by FullRead.
    if (xml.substr(i, 13) != "</DATAPACKET>") throw NotSimple{};
    i += 13;
    skipSpace();
    if (i != n) throw NotSimple{};
    return rows.Rows();
}

// Reads the packet from a complete pugixml tree, whatever the order of METADATA and ROWDATA.
// offsetBase is the number of bytes removed before xml began, so that reported positions count
// from the start of the packet.
size_t FullRead(std::string_view xml, size_t offsetBase, RowSink& sink,
                std::vector<PacketField>& fields, std::vector<RowMeta>& meta,
                const PacketLimits& limits) {
    pugi::xml_document doc;
    unsigned flags = pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol;
    pugi::xml_parse_result pr = doc.load_buffer(xml.data(), xml.size(), flags, pugi::encoding_utf8);
    if (!pr)
        throw EZoDataError(std::string("数据包的 XML 格式错误：") + XmlParseFault(pr.status) +
                           "（第 " + std::to_string(pr.offset + offsetBase + 1) + " 个字节）");
    // pugixml tolerates content after the document element; a packet does not.
    int elements = 0;
    for (pugi::xml_node n : doc.children()) {
        // Adds 2 so that loose text beside the document element fails the test below even when
        // there is only one element.
        if (n.type() == pugi::node_element) ++elements;
        else if (n.type() == pugi::node_pcdata && !TrimBlanks(n.value()).empty()) elements += 2;
    }
    size_t lastTag = xml.find_last_of('>');
    if (elements > 1 ||
        (lastTag != std::string_view::npos && !TrimBlanks(xml.substr(lastTag + 1)).empty()))
        throw EZoDataError("数据包的 XML 格式错误：文档元素之后还有内容");
    pugi::xml_node root = doc.child("DATAPACKET");
    if (!root) throw EZoDataError("不是数据包（没有 DATAPACKET 元素）");
    // Starts over: the fast reader may have filled both lists before it gave up.
    fields.clear();
    meta.clear();
    pugi::xml_node md = root.child("METADATA");
    for (pugi::xml_node f : md.child("FIELDS").children("FIELD")) fields.push_back(ReadFieldDef(f));
    pugi::xml_node rowdata = root.child("ROWDATA");
    size_t hint = 0;
    // Counts exactly the rows the loop below will read, so the limits are applied and the sink is
    // sized before any value is parsed.
    for (pugi::xml_node r = rowdata.child("ROW"); r; r = r.next_sibling("ROW")) ++hint;
    CheckRowCount(limits, hint, fields.size(), xml.size());
    sink.Begin(fields, hint);
    RowReader rows(fields, sink, meta,
                   ReadChangeOrder(md.child("PARAMS").attribute("CHANGE_LOG").value()), hint);
    for (pugi::xml_node r = rowdata.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || std::strcmp(r.name(), "ROW") != 0) continue;
        rows.BeginRow();
        // Attributes are passed without the two hints, so texts are checked in full and names are
        // compared with the prediction.
        for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute())
            rows.Attr(a.name(), a.value());
        rows.EndRow();
    }
    return rows.Rows();
}

}  // namespace

// Reads either packet form into the sink and then completes the metadata. On return meta may be
// shorter than the row count: for an XML packet of plain rows it is empty, so callers take the
// number of rows from the result and must not index meta by it.
size_t ReadInto(const std::string& xmlText, RowSink& sink, std::vector<PacketField>& fields,
                std::vector<RowMeta>& meta, const PacketLimits& limits) {
    if (xmlText.size() > limits.MaxBytes)
        throw EZoDataError("数据包有 " + std::to_string(xmlText.size()) +
                           " 个字节，超过本次读取的上限 " + std::to_string(limits.MaxBytes) +
                           " 个字节");
    size_t rows = 0;
    if (IsBinaryPacket(xmlText)) {
        BinaryReadInto(xmlText, sink, fields, meta, limits);
        // The binary form reports its rows through meta alone, one entry per row.
        rows = meta.size();
    } else {
        std::string_view xml = PrepareText(xmlText);
        // Only NotSimple leads to the second attempt. An error about a value, a limit or a
        // definition found by the fast reader is final.
        try {
            rows = FastRead(xml, sink, fields, meta, limits);
        } catch (const NotSimple&) {
            // Whole-document checks first: names, values and the change log are then all
            // well-formed UTF-8, and no character reference can smuggle in what XML cannot
            // carry (a NUL would cut its text short in the parser, changing the value without a
            // word).
            const size_t base = size_t(xml.data() - xmlText.data());
            if (TextCheck c = CheckXmlText(xml); c.Fault == TextFault::BadUtf8)
                throw EZoDataError("数据包不是有效的 UTF-8 文本（第 " +
                                   std::to_string(base + c.Offset + 1) + " 个字节）");
            else if (c.Fault != TextFault::None)
                throw EZoDataError("数据包含有 XML 不能携带的字符（第 " +
                                   std::to_string(base + c.Offset + 1) + " 个字节）");
            if (size_t at = BadCharRefOffset(xml); at != std::string_view::npos)
                throw EZoDataError("数据包含有 XML 不能携带的字符引用（第 " +
                                   std::to_string(base + at + 1) + " 个字节）");
            rows = FullRead(xml, base, sink, fields, meta, limits);  // Begin starts the sink over
        }
    }
    // Originals must sit directly before their new-values row; the pair shares one change order.
    for (size_t i = 0; i < meta.size(); ++i) {
        auto& row = meta[i];
        if (row.RowState == rsNone) continue;
        if (row.RowState == rsOriginal) {
            if (i + 1 >= meta.size() || meta[i + 1].RowState != rsModified)
                throw EZoDataError("第 " + std::to_string(i + 1) +
                                   " 行：原值行（RowState 1）之后没有修改行");
            auto& next = meta[i + 1];
            // The log may name either row of the pair; if it names both, the modified row's number
            // wins. With only row 2 named as change 1, the original in row 1 gets 1 as well.
            std::uint64_t s = next.ChangeSeq ? next.ChangeSeq : row.ChangeSeq;
            row.ChangeSeq = next.ChangeSeq = s;
            // The token may stand on either row too; afterwards both carry it, and a token of its
            // own on each is left alone.
            if (next.Token.empty()) next.Token = row.Token;
            if (row.Token.empty()) row.Token = next.Token;
            // Steps over the modified row, which would otherwise be refused below as having no
            // original.
            ++i;
        } else if (row.RowState == rsModified) {
            throw EZoDataError("第 " + std::to_string(i + 1) +
                               " 行：修改行（RowState 8）之前没有它的原值行");
        }
    }
    // Changes the CHANGE_LOG does not mention follow the mentioned ones, in row order.
    std::uint64_t maxSeq = 0;
    bool unordered = false;
    for (auto& row : meta) {
        maxSeq = std::max(maxSeq, row.ChangeSeq);
        unordered |= row.RowState && !row.ChangeSeq;
    }
    for (size_t i = 0; unordered && i < meta.size(); ++i) {
        auto& row = meta[i];
        if (row.RowState && !row.ChangeSeq) {
            // Numbers continue after the highest one in the log: if it named changes 1 and 2, the
            // first unnamed row gets 3. The two rows of a pair take one number together.
            row.ChangeSeq = ++maxSeq;
            if (row.RowState == rsOriginal) meta[i + 1].ChangeSeq = row.ChangeSeq, ++i;
        }
    }
    return rows;
}

// Parses a packet into DataPacket rows. Row values follow the packet's field order.
DataPacket Read(const std::string& xml, const PacketLimits& limits) {
    struct Sink : RowSink {
        DataPacket* p;
        void Begin(const std::vector<PacketField>&, size_t hint) override {
            // Clearing is required, not a precaution: a packet the fast reader abandons midway is
            // begun again, and its first rows would otherwise appear twice.
            p->Rows.clear();
            p->Rows.reserve(hint);
        }
        Value* Row() override {
            p->Rows.emplace_back();
            // Gives every field a NULL value in advance, so a field without an attribute in this
            // row stays NULL. Fields is the list ReadInto fills before it calls Begin, so its size
            // is known by now.
            p->Rows.back().Values.resize(p->Fields.size());
            return p->Rows.back().Values.data();
        }
        void EndRow(long) override {}
    };
    DataPacket p;
    Sink sink;
    sink.p = &p;
    std::vector<RowMeta> meta;
    ReadInto(xml, sink, p.Fields, meta, limits);
    // Runs over meta, not over the rows: when all rows are plain there may be no entries, and the
    // rows keep their defaults.
    for (size_t i = 0; i < meta.size(); ++i) {
        p.Rows[i].RowState = meta[i].RowState;
        p.Rows[i].Token = std::move(meta[i].Token);
        p.Rows[i].ChangeSeq = meta[i].ChangeSeq;
    }
    return p;
}

// CHANGE_LOG text for rows in ROW order (originals directly before their 8 rows).
std::string ChangeLogOf(const std::vector<DataPacket::Row>& rows) {
    // Builds one entry per change, with the row's position and that of its original, both counted
    // from 1. An original in row 1 and its new values in row 2 give one entry with positions 2 and
    // 1; an inserted row has 0 for the original, a deleted row its own position twice. Plain rows
    // give none.
    std::vector<ChangeLogEntry> entries;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        long pos = long(i) + 1;
        if (r.RowState == rsOriginal && i + 1 < rows.size()) {
            entries.push_back({rows[i + 1].ChangeSeq, pos + 1, pos, rsModified});
            ++i;
        } else if (r.RowState == rsInserted) {
            entries.push_back({r.ChangeSeq, pos, 0, rsInserted});
        } else if (r.RowState == rsDeleted) {
            entries.push_back({r.ChangeSeq, pos, pos, rsDeleted});
        }
    }
    return ComposeChangeLog(std::move(entries));
}

}  // namespace packet_io

int DataPacket::FieldIndex(const std::string& name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (IEquals(Fields[i].Name, name)) return int(i);
    return -1;
}

DataPacket DataPacket::Parse(const std::string& xml, const PacketLimits& limits) {
    return packet_io::Read(xml, limits);
}

namespace {
// A row's values, one per field: a row built with fewer is padded with NULLs in tmp.
const Value* FullRow(const DataPacket::Row& r, size_t fields, std::vector<Value>& tmp) {
    // A row of the right length is used in place. Otherwise the result points into tmp and holds
    // only until the next call; a row with too many values is cut to the field count.
    if (r.Values.size() == fields) return r.Values.data();
    tmp = r.Values;
    tmp.resize(fields);
    return tmp.data();
}
}  // namespace

std::string DataPacket::ToXML() const {
    std::string out;
    out.reserve(512 + Rows.size() * (packet_io::XmlRowEstimate(Fields) + 32));
    packet_io::AppendHeader(out, Fields, packet_io::ChangeLogOf(Rows));
    std::vector<Value> tmp;
    for (const auto& r : Rows)
        packet_io::AppendRow(out, Fields, FullRow(r, Fields.size(), tmp), r.RowState, r.Token);
    packet_io::AppendFooter(out);
    return out;
}

std::string DataPacket::ToBinary() const {
    std::string out;
    packet_io::BinaryWriter w(out, Fields, packet_io::ChangeLogOf(Rows), Rows.size());
    std::vector<Value> tmp;
    for (const auto& r : Rows) w.AddRow(FullRow(r, Fields.size(), tmp), r.RowState, r.Token);
    w.Finish();
    return out;
}

int Delta::FieldIndex(const std::string& name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (IEquals(Fields[i].Name, name)) return int(i);
    return -1;
}

Delta Delta::Parse(const std::string& xml, const PacketLimits& limits) {
    Delta d;
    // Blank text means no changes and is not an error.
    if (TrimBlanks(xml).empty()) return d;
    DataPacket p = packet_io::Read(xml, limits);
    d.Fields = std::move(p.Fields);
    std::vector<std::uint64_t> seqs;
    seqs.reserve(p.Rows.size());
    d.Changes.reserve(p.Rows.size());
    for (size_t i = 0; i < p.Rows.size(); ++i) {
        auto& r = p.Rows[i];
        DeltaChange c;
        c.Token = std::move(r.Token);
        switch (r.RowState) {
        case rsOriginal:
            c.Kind = UpdateStatus::Modified;
            c.Original = std::move(r.Values);
            // The pair becomes one change: the first row gives the old values, the second the new
            // ones, and the extra step skips it. r still refers to the original row, whose token
            // and order number ReadInto has made the same as its partner's.
            c.Current = std::move(p.Rows[i + 1].Values);  // Read checked the pairing
            ++i;
            break;
        case rsDeleted:
            c.Kind = UpdateStatus::Deleted;
            c.Original = std::move(r.Values);
            break;
        case rsInserted:
            c.Kind = UpdateStatus::Inserted;
            c.Current = std::move(r.Values);
            break;
        // A plain row has no place in a set of changes and is refused, not skipped.
        default: throw EZoDataError("变更数据第 " + std::to_string(i + 1) + " 行没有 RowState");
        }
        seqs.push_back(r.ChangeSeq);
        d.Changes.push_back(std::move(c));
    }
    // Usually written in change order already; otherwise the changes are put in that order.
    if (!std::is_sorted(seqs.begin(), seqs.end())) {
        // Sorts indexes by order number and then moves each change once. seqs and Changes grew
        // together, so one index serves both.
        std::vector<size_t> idx(seqs.size());
        for (size_t k = 0; k < idx.size(); ++k) idx[k] = k;
        std::stable_sort(idx.begin(), idx.end(),
                         [&](size_t a, size_t b) { return seqs[a] < seqs[b]; });
        std::vector<DeltaChange> ordered;
        ordered.reserve(idx.size());
        for (size_t k : idx) ordered.push_back(std::move(d.Changes[k]));
        d.Changes = std::move(ordered);
    }
    return d;
}

ResultDeltaWriter::ResultDeltaWriter(std::vector<PacketField> fields)
    : fields_(std::move(fields)) {}

void ResultDeltaWriter::AddRow(const std::string& token, const std::vector<Value>& values) {
    // Values are kept in one flat list, where row r starts at r * fields_.size(). A row of another
    // length would shift every row after it.
    if (values.size() != fields_.size()) throw EZoDataError("结果数据一行的值个数与字段数不符");
    const size_t at = values_.size();
    for (size_t i = 0; i < values.size(); ++i) {
        try {
            values_.push_back(packet_io::FitValue(fields_[i], values[i]));
        } catch (const EZoDataError& e) {
            // Takes back the values of the failed row, so the writer is left as it was before the
            // call and can go on. The token is added only after all values have fitted, which
            // keeps the two lists in step.
            values_.resize(at);
            throw EZoDataError("结果数据字段“" + fields_[i].Name + "”：" + e.what());
        }
    }
    tokens_.push_back(token);
}

void ResultDeltaWriter::Reserve(size_t rows) {
    tokens_.reserve(rows);
    values_.reserve(rows * fields_.size());
}

bool ResultDeltaWriter::Empty() const { return tokens_.empty(); }

std::string ResultDeltaWriter::ToXML() const {
    // No rows give an empty text rather than a packet with only a header. ToText comes here for
    // that case in the binary form too.
    if (tokens_.empty()) return {};
    std::string out;
    out.reserve(512 + tokens_.size() * (packet_io::XmlRowEstimate(fields_) + 32));
    packet_io::AppendHeader(out, fields_, {});
    for (size_t r = 0; r < tokens_.size(); ++r)
        packet_io::AppendRow(out, fields_, values_.data() + r * fields_.size(), rsNone, tokens_[r]);
    packet_io::AppendFooter(out);
    return out;
}

std::string ResultDeltaWriter::ToText(PacketForm form) const {
    if (form == PacketForm::Xml || tokens_.empty()) return ToXML();
    std::string out;
    packet_io::BinaryWriter w(out, fields_, {}, tokens_.size());
    for (size_t r = 0; r < tokens_.size(); ++r)
        w.AddRow(values_.data() + r * fields_.size(), rsNone, tokens_[r]);
    w.Finish();
    return out;
}

namespace packet_io {

// Guesses a row's length for reserving memory, so a wrong result costs only time or space. Long
// texts count as at most 64 characters of two bytes: a field "Name" of width 100 adds 4 + 4 + 128
// = 136 to the base of 8.
size_t XmlRowEstimate(const std::vector<PacketField>& fields) {
    size_t n = 8;
    for (const auto& f : fields) {
        n += f.Name.size() + 4;
        switch (f.Type) {
        case FieldType::String:
        case FieldType::FixedString: n += size_t(std::min(f.Size, 64)) * 2; break;
        case FieldType::Decimal:
            n += size_t(std::min(f.Precision ? f.Precision : 18, 20)) + 2;
            break;
        default: n += 8; break;
        }
    }
    return n;
}

}  // namespace packet_io

namespace {

// What a text about to be written needs, found in one pass: Plain is well-formed UTF-8 of one-
// to three-byte characters with no control character and nothing to escape; Escape the same
// with one of " & < >; Check anything else (tab and line breaks, four-byte characters,
// damage), which the full check then words. chars: its characters, for Plain and Escape.
enum class TextScan { Plain, Escape, Check };

// What each byte is to ScanText: 0 a plain ASCII character, 1 one of " & < >, 2 a control
// character, 3 the lead of a two-byte character, 4 of a three-byte one, 5 anything else.
constexpr auto kByteClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[size_t(c)] = 2;
    for (char c : {'"', '&', '<', '>'}) t[size_t(c)] = 1;
    for (int c = 0x80; c < 0x100; ++c) t[size_t(c)] = 5;
    // The bytes 0x80 to 0xC1 and 0xF0 upward stay in class 5: they cannot start a two- or
    // three-byte character and are left to the full check.
    for (int c = 0xC2; c <= 0xDF; ++c) t[size_t(c)] = 3;
    for (int c = 0xE0; c <= 0xEF; ++c) t[size_t(c)] = 4;
    return t;
}();

TextScan ScanText(std::string_view v, size_t& chars) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    // A borrow may mark further bytes above a true match, but the result is nonzero only if some
    // byte is zero. That is enough here, since the word is only asked whether it holds anything
    // special.
    auto zeroByte = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    const auto* end = p + v.size();
    size_t n = 0;
    bool special = false;
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            // Eight bytes that are all plain ASCII are passed, and counted, at once. Otherwise a
            // single character is handled below and the test is tried again from the next one.
            if (!((w & highs) | ((w - ones * 0x20) & ~w & highs) | zeroByte(w ^ (ones * '"')) |
                  zeroByte(w ^ (ones * '&')) | zeroByte(w ^ (ones * '<')) |
                  zeroByte(w ^ (ones * '>')))) {
                p += 8;
                n += 8;
                continue;
            }
        }
        const unsigned c = *p;
        switch (kByteClass[c]) {
        case 0: ++p; break;
        case 1:
            special = true;
            ++p;
            break;
        case 3:
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return TextScan::Check;
            p += 2;
            break;
        case 4: {
            // Not overlong, no surrogate, neither U+FFFE nor U+FFFF.
            const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            if (end - p < 3 || p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80 ||
                (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE))
                return TextScan::Check;
            p += 3;
            break;
        }
        default: return TextScan::Check;
        }
        ++n;
    }
    // Set only when the whole text was scanned; with Check the caller's value stays as it was.
    chars = n;
    return special ? TextScan::Escape : TextScan::Plain;
}

// The decimal digits of v at p (room for 20); returns their count. Two digits per step,
// from the last one back, straight into place.
size_t WriteDigits(char* p, std::int64_t v) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    size_t sign = 0;
    std::uint64_t u = std::uint64_t(v);
    if (v < 0) {
        *p++ = '-';
        sign = 1;
        // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
        // counterpart does not fit the signed type.
        u = 0 - u;
    }
    // The digits are counted first so that they can be filled in from the right. For -1234 the
    // sign goes first, digits is 4, "34" is written and then "12", and the result is 5.
    size_t digits = 1;
    for (std::uint64_t t = u; t >= 10; t /= 10) ++digits;
    char* q = p + digits;
    while (u >= 100) {
        const unsigned d = unsigned(u % 100) * 2;
        u /= 100;
        *--q = kPairs[d + 1];
        *--q = kPairs[d];
    }
    if (u >= 10) {
        *--q = kPairs[u * 2 + 1];
        *--q = kPairs[u * 2];
    } else {
        *--q = char('0' + u);
    }
    return sign + digits;
}

}  // namespace

namespace packet_io {

constexpr size_t kRowTokenAttrSize = std::char_traits<char>::length(kRowTokenAttr);

XmlRowWriter::XmlRowWriter(std::string& out, const std::vector<PacketField>& fields)
    : fields_(fields), sink_(std::make_unique<TextSink>(out)) {
    // Everything in front of a field's value, such as ' Name="', is the same in each row and is
    // built just once.
    for (const auto& f : fields_) attrStart_.push_back(" " + f.Name + "=\"");
}

XmlRowWriter::~XmlRowWriter() = default;

void XmlRowWriter::Head(int rowState, std::string_view token) {
    // Reserves room for the fixed parts in one step: 4 bytes for the tag and 14 for the state,
    // which are 11 for ' RowState="', two digits and the quote. A state of three digits would need
    // a larger figure.
    char* p = sink_->Room(4 + 14 + kRowTokenAttrSize + 4 + token.size());
    size_t n = 4;
    std::memcpy(p, "<ROW", 4);
    if (rowState) {
        std::memcpy(p + n, " RowState=\"", 11);
        n += 11;
        n += WriteDigits(p + n, rowState);
        p[n++] = '"';
    }
    if (!token.empty()) {
        p[n++] = ' ';
        std::memcpy(p + n, kRowTokenAttr, kRowTokenAttrSize);
        n += kRowTokenAttrSize;
        p[n++] = '=';
        p[n++] = '"';
        // What was written by hand has to be handed over before Escaped and Put write through the
        // same sink.
        sink_->Advance(n);
        Escaped(token);
        sink_->Put('"');
        return;
    }
    sink_->Advance(n);
}

// A text as AppendAttrEscaped writes it; texts with nothing to escape (most) are copied whole.
void XmlRowWriter::Escaped(std::string_view v) {
    size_t i = 0;
    const size_t n = v.size();
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto zeroByte = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
    // Eight bytes at a time: none is below a blank (tab, line breaks) or one of " & < >.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, v.data() + i, 8);
        if (((w - ones * 0x20) & ~w & highs) | zeroByte(w ^ (ones * '"')) |
            zeroByte(w ^ (ones * '&')) | zeroByte(w ^ (ones * '<')) | zeroByte(w ^ (ones * '>')))
            break;
    }
    // Goes on where the word loop stopped, either at the last few bytes or at a word that held
    // something below a blank or a markup character, and looks for one that really needs escaping.
    for (; i < n; ++i) {
        const char c = v[i];
        if (c == '"' || c == '&' || c == '<' || c == '>' || c == '\t' || c == '\n' || c == '\r')
            break;
    }
    if (i == n) {
        sink_->Put(v);
        return;
    }
    scratch_.clear();
    AppendAttrEscaped(scratch_, v);
    sink_->Put(scratch_);
}

// Writes the same text as AppendRow would, but straight from the cells. cells needs one entry per
// field, and arena must be the one the cells' long texts are kept in.
void XmlRowWriter::Row(const Cell* cells, const std::string& arena, int rowState,
                       std::string_view token) {
    Head(rowState, token);
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Cell& c = cells[i];
        const std::string& attr = attrStart_[i];
        switch (c.Kind()) {
        case Cell::kNull: continue;
        case Cell::kShortText:
        case Cell::kLongText:
            sink_->Put(attr);
            Escaped(c.Text(arena));
            sink_->Put('"');
            continue;
        case Cell::kInt: {
            // WriteDigits needs up to 20 bytes, sign included, and the closing quote one more.
            char* p = sink_->Room(attr.size() + 22);
            std::memcpy(p, attr.data(), attr.size());
            size_t k = attr.size() + WriteDigits(p + attr.size(), c.Number());
            p[k++] = '"';
            sink_->Advance(k);
            continue;
        }
        case Cell::kDecimal: {
            const PacketField& f = fields_[i];
            const int scale = c.DecimalScale();
            // At the field's scale (the dataset keeps it so): the digits, a point before the
            // last `scale` of them.
            if ((f.Type != FieldType::Decimal || scale == f.Scale) && scale >= 0 && scale <= 18) {
                char* p = sink_->Room(attr.size() + 44);
                std::memcpy(p, attr.data(), attr.size());
                size_t k = attr.size();
                const std::int64_t m = c.Number();
                if (scale == 0) {
                    k += WriteDigits(p + k, m);
                } else {
                    // As Decimal::ToString writes it: zeros up to one before the point.
                    std::uint64_t u = m < 0 ? 0 - std::uint64_t(m) : std::uint64_t(m);
                    // Digits are gathered from the last to the first and padded until one stands
                    // before the point. For m = -5 and scale 2 that is 5, 0, 0; written backwards
                    // with the point before the last two, it reads "-0.05". For m = 12345 it reads
                    // "123.45".
                    char digits[24];
                    size_t d = 0;
                    do {
                        digits[d++] = char('0' + u % 10);
                        u /= 10;
                    } while (u);
                    while (d <= size_t(scale)) digits[d++] = '0';
                    if (m < 0) p[k++] = '-';
                    for (size_t j = d; j-- > 0;) {
                        p[k++] = digits[j];
                        if (j == size_t(scale)) p[k++] = '.';
                    }
                }
                p[k++] = '"';
                sink_->Advance(k);
                continue;
            }
            // Leaves the switch for the general way below, where AppendRowValues rescales the
            // decimal.
            break;
        }
        default: break;
        }
        // Anything else (floats, Booleans, a decimal off its field's scale) as AppendRow writes
        // it.
        one_.assign(1, c.Get(arena));
        scratch_.clear();
        AppendRowValues(scratch_, &fields_[i], one_.data(), 1);
        sink_->Put(scratch_);
    }
    sink_->Put(std::string_view("/>\n", 3));
}

void XmlRowWriter::Row(const Value* values, int rowState, std::string_view token) {
    Head(rowState, token);
    scratch_.clear();
    AppendRowValues(scratch_, fields_.data(), values, fields_.size());
    sink_->Put(scratch_);
    sink_->Put(std::string_view("/>\n", 3));
}

void XmlRowWriter::Done() { sink_->Done(); }

}  // namespace packet_io

PacketWriter::PacketWriter(std::vector<PacketField> fields, PacketForm form, size_t rowsHint,
                           std::string prefix)
    : fields_(std::move(fields)), form_(form), out_(std::move(prefix)) {
    // Exactly one of binary_ and sink_ is set, and the other methods choose the form by testing
    // binary_. The prefix is already in out_ when the packet is started, so the packet lands
    // directly behind it.
    if (form_ == PacketForm::Binary) {
        binary_ =
            std::make_unique<packet_io::BinaryWriter>(out_, fields_, std::string_view(), rowsHint);
    } else {
        out_.reserve(out_.size() + 512 + rowsHint * packet_io::XmlRowEstimate(fields_));
        packet_io::AppendHeader(out_, fields_, {});
        for (const auto& f : fields_) attrStart_.push_back(" " + f.Name + "=\"");
        sink_ = std::make_unique<packet_io::TextSink>(out_);
    }
}

PacketWriter::~PacketWriter() = default;

// values has to hold one entry per field, in field order.
void PacketWriter::AddRow(const Value* values) {
    BeginRow();
    for (size_t i = 0; i < fields_.size(); ++i) Put(values[i]);
    EndRow();
}

void PacketWriter::BeginRow(std::string_view token) {
    // col_ is the only record of which field comes next. After BeginRow the caller gives one Null,
    // Text, Int or Put for each field in order and then EndRow; nothing here checks the count.
    col_ = 0;
    if (binary_) {
        binary_->BeginRow(rsNone, token);
        return;
    }
    sink_->Put(std::string_view("<ROW", 4));
    if (!token.empty()) {
        sink_->Put(' ');
        sink_->Put(kRowTokenAttr);
        sink_->Put(std::string_view("=\"", 2));
        scratch_.clear();
        AppendAttrEscaped(scratch_, token);
        sink_->Put(scratch_);
        sink_->Put('"');
    }
}

void PacketWriter::Null() {
    // A NULL writes nothing in XML, yet the column has to advance or the next value would go under
    // the wrong name.
    ++col_;
    if (binary_) binary_->Null();
}

// What we write must load: a value that does not fit its field is refused here.
void PacketWriter::Text(std::string_view v) {
    const PacketField& f = fields_[col_];
    size_t chars = 0;
    TextScan scan = ScanText(v, chars);
    // A text that is too long is sent to CheckText just for the wording of the error. Check by
    // itself is no refusal: tabs, line breaks or four-byte characters may pass there, and the text
    // is then written through the escaping branch.
    if (scan != TextScan::Check && f.Size > 0 && chars > size_t(f.Size)) scan = TextScan::Check;
    if (scan == TextScan::Check) {
        try {
            packet_io::CheckText(f, v);
        } catch (const EZoDataError& e) {
            throw EZoDataError("字段“" + f.Name + "”：" + e.what());
        }
    }
    if (binary_) {
        binary_->Text(v);
    } else if (scan == TextScan::Plain) {
        // Most texts hold nothing to escape: then they are copied as they stand.
        const std::string& attr = attrStart_[col_];
        char* p = sink_->Room(attr.size() + v.size() + 1);
        std::memcpy(p, attr.data(), attr.size());
        if (!v.empty()) std::memcpy(p + attr.size(), v.data(), v.size());
        p[attr.size() + v.size()] = '"';
        sink_->Advance(attr.size() + v.size() + 1);
    } else {
        scratch_.clear();
        AppendAttrEscaped(scratch_, v);
        sink_->Put(attrStart_[col_]);
        sink_->Put(scratch_);
        sink_->Put('"');
    }
    ++col_;
}

void PacketWriter::Int(std::int64_t v) {
    const PacketField& f = fields_[col_];
    // Other field types are converted by Put. Put hands integers back for just the types accepted
    // here, so the two cannot call each other endlessly.
    if (f.Type != FieldType::Integer && f.Type != FieldType::LargeInt &&
        !(f.Type == FieldType::Decimal && f.Scale == 0))
        return Put(Value(v));
    // For a decimal with scale 0 the integer is itself the mantissa, so the precision test applies
    // to it directly.
    if ((f.Type == FieldType::Integer && (v < INT32_MIN || v > INT32_MAX)) ||
        (f.Type == FieldType::Decimal && !packet_io::PrecisionFits(f, v)))
        throw EZoDataError("字段“" + f.Name + "”：" + std::to_string(v) + " 超出字段范围");
    if (binary_) {
        binary_->Int(v);
    } else {
        const std::string& attr = attrStart_[col_];
        char* p = sink_->Room(attr.size() + 21);
        std::memcpy(p, attr.data(), attr.size());
        size_t n = attr.size() + WriteDigits(p + attr.size(), v);
        p[n++] = '"';
        sink_->Advance(n);
    }
    ++col_;
}

// Sends NULLs, texts for text fields and integers for integer-like fields to their own methods,
// which advance the column themselves. What remains is converted by FitValue: the integer 5 for a
// decimal with scale 2, for example, is written as a decimal of that scale.
void PacketWriter::Put(const Value& v) {
    if (v.IsNull()) return Null();
    const PacketField& f = fields_[col_];
    if (v.Kind() == ValueKind::String &&
        (f.Type == FieldType::String || f.Type == FieldType::FixedString))
        return Text(v.AsStringRef());
    if (v.Kind() == ValueKind::Integer &&
        (f.Type == FieldType::Integer || f.Type == FieldType::LargeInt ||
         (f.Type == FieldType::Decimal && f.Scale == 0)))
        return Int(v.AsInteger());
    Value fit;
    try {
        fit = packet_io::FitValue(f, v);
    } catch (const EZoDataError& e) {
        throw EZoDataError("字段“" + f.Name + "”：" + e.what());
    }
    if (binary_) {
        binary_->Put(fit);
    } else {
        scratch_.clear();
        // Only text can hold characters that need escaping; numbers and Booleans are written as
        // they are.
        if (fit.Kind() == ValueKind::String) AppendAttrEscaped(scratch_, fit.AsStringRef());
        else scratch_ = fit.AsString();
        sink_->Put(attrStart_[col_]);
        sink_->Put(scratch_);
        sink_->Put('"');
    }
    ++col_;
}

void PacketWriter::EndRow() {
    if (binary_) binary_->EndRow();
    else sink_->Put(std::string_view("/>\n", 3));
}

std::string PacketWriter::Finish() {
    if (binary_) {
        binary_->Finish();
    } else {
        // The order matters: the sink writes into out_, so it is finished and released before the
        // footer is appended to the string directly.
        sink_->Done();
        sink_.reset();
        packet_io::AppendFooter(out_);
    }
    binary_.reset();
    // The text is moved out and both inner writers are gone, so the object cannot take further
    // rows.
    return std::move(out_);
}

}  // namespace zo
