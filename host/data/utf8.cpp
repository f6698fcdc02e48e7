// Strict UTF-8 and XML character checks (Unicode 15, table 3-7 of well-formed byte sequences).
#include "host/data/utf8.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>

namespace zo {

namespace {

// Scans text front to back and reports the byte offset of the first fault, keeping no state
// between calls. Both text checks share one loop: SkipPlain jumps over plain ASCII eight bytes at
// a time, then a single byte or one decoded sequence is handled, and the scan resumes behind it.
// DecodeOne alone decides what is well-formed. BadCharRefOffset reads raw markup, where references
// are still undecoded, and XmlParseFault maps a pugixml status to message text.
constexpr size_t npos = std::string_view::npos;

// Decodes one sequence at s[i] (s[i] >= 0x80); returns its length, 0 when it is not well-formed.
size_t DecodeOne(std::string_view s, size_t i, std::uint32_t& cp) noexcept {
    // This reads without a bounds check, so each branch below must test left before it touches a
    // continuation byte.
    const auto b = [&](size_t k) { return (unsigned char)s[i + k]; };
    const unsigned char c = b(0);
    const size_t left = s.size() - i;
    // C0 and C1 could only start overlong forms of ASCII, so the range begins at C2. C3 A9 gives 3
    // << 6 | 0x29, which is U+00E9.
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || (b(1) & 0xC0) != 0x80) return 0;
        cp = (c & 0x1Fu) << 6 | (b(1) & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3) return 0;
        // Only the second byte needs a narrower range: ED A0 80 would decode to the surrogate
        // U+D800, so after ED it may not exceed 9F.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80,
                            hi = c == 0xED ? 0x9F : 0xBF;  // overlong; surrogates
        if (b(1) < lo || b(1) > hi || (b(2) & 0xC0) != 0x80) return 0;
        cp = (c & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80,
                            hi = c == 0xF4 ? 0x8F : 0xBF;  // overlong; > U+10FFFF
        if (b(1) < lo || b(1) > hi || (b(2) & 0xC0) != 0x80 || (b(3) & 0xC0) != 0x80) return 0;
        cp = (c & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
        return 4;
    }
    return 0;
}

// Eight bytes at a time while all of them are ASCII (and, with controls, none below 0x20).
size_t SkipPlain(std::string_view s, size_t i, bool controls) noexcept {
    while (i + 8 <= s.size()) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        std::uint64_t stop = w & 0x8080808080808080ULL;
        // Subtracting 0x20 from each byte sets the high bit of those below it; & ~w drops bytes
        // that had it already. A borrow can also flag the byte above a control, which is harmless
        // because the caller then looks byte by byte. Tabs and line ends stop the skip too.
        if (controls) stop |= (w - 0x2020202020202020ULL) & ~w & 0x8080808080808080ULL;
        if (stop) break;
        i += 8;
    }
    return i;
}

}  // namespace

size_t Utf8ErrorOffset(std::string_view s) noexcept {
    size_t i = 0;
    for (;;) {
        i = SkipPlain(s, i, false);
        if (i >= s.size()) return npos;
        if ((unsigned char)s[i] < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t cp;
        size_t n = DecodeOne(s, i, cp);
        if (!n) return i;
        i += n;
    }
}

TextCheck CheckXmlText(std::string_view s) noexcept {
    size_t i = 0;
    for (;;) {
        i = SkipPlain(s, i, true);
        if (i >= s.size()) return {};
        const unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return {TextFault::Control, i};
            ++i;
            continue;
        }
        // Leads E0, ED and EF must take the slow path: the first two restrict their second byte,
        // and EF can encode U+FFFE and U+FFFF, which are recognised only after decoding.
        if (IsPlainThreeByte(reinterpret_cast<const unsigned char*>(s.data()), i, s.size())) {
            i += 3;
            continue;
        }
        std::uint32_t cp;
        size_t n = DecodeOne(s, i, cp);
        if (!n) return {TextFault::BadUtf8, i};
        if (cp == 0xFFFE || cp == 0xFFFF) return {TextFault::NonCharacter, i};
        i += n;
    }
}

size_t BadCharRefOffset(std::string_view xml) noexcept {
    for (size_t at = xml.find("&#"); at != npos; at = xml.find("&#", at + 2)) {
        size_t i = at + 2;
        const bool hex = i < xml.size() && xml[i] == 'x';
        i += hex;
        std::uint32_t cp = 0;
        size_t digits = 0;
        for (; i < xml.size(); ++i, ++digits) {
            const char d = xml[i];
            int v = d >= '0' && d <= '9'          ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
            if (v < 0) break;
            // Once cp passes 0x10FFFF it stops growing, so a long run of digits cannot wrap around
            // to a valid code point. The largest value reached is 0x10FFFFF, well inside 32 bits.
            if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
        }
        // A reference without digits or ';' is malformed and left to the parser to word.
        if (!digits || i >= xml.size() || xml[i] != ';') continue;
        if (cp == 0 || cp > 0x10FFFF) return at;
    }
    return npos;
}

const char* XmlParseFault(int pugiStatus) noexcept {
    switch (pugi::xml_parse_status(pugiStatus)) {
    case pugi::status_ok: return "没有错误";
    case pugi::status_file_not_found:
    case pugi::status_io_error: return "无法读取";
    case pugi::status_out_of_memory: return "内存不足";
    case pugi::status_no_document_element: return "没有文档元素（文本为空，或只有声明和注释）";
    case pugi::status_end_element_mismatch: return "结束标记与开始标记不配对";
    case pugi::status_unrecognized_tag: return "无法识别的标记";
    case pugi::status_bad_start_element: return "开始标记有误";
    case pugi::status_bad_end_element: return "结束标记有误";
    case pugi::status_bad_attribute: return "属性有误";
    case pugi::status_bad_pcdata:
    case pugi::status_bad_cdata: return "文本内容有误";
    case pugi::status_bad_comment: return "注释有误";
    case pugi::status_bad_pi: return "处理指令或声明有误";
    case pugi::status_bad_doctype: return "文档类型声明有误";
    case pugi::status_append_invalid_root: return "根元素无效";
    default: return "内部错误";
    }
}

}  // namespace zo
