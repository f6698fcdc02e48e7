// Checks for text that enters from outside (packets, conditions, command lines, password and
// settings files): strict UTF-8, and the characters XML 1.0 can carry.
#pragma once

#include <cstddef>
#include <string_view>

namespace zo {

// Offset of the first byte of s that does not belong to a well-formed UTF-8 sequence, or npos.
// Overlong forms, encoded surrogates (U+D800..U+DFFF) and code points above U+10FFFF are not
// well-formed: stored, they would be written into packets that strict parsers refuse.
size_t Utf8ErrorOffset(std::string_view s) noexcept;
inline bool IsValidUtf8(std::string_view s) noexcept {
    return Utf8ErrorOffset(s) == std::string_view::npos;
}

enum class TextFault { None, BadUtf8, Control, NonCharacter };
struct TextCheck {
    TextFault Fault = TextFault::None;
    size_t Offset = 0;  // byte offset of the first fault
};
// A text value that must travel inside XML: well-formed UTF-8, no control character other than
// tab, line feed and carriage return, and neither U+FFFE nor U+FFFF.
TextCheck CheckXmlText(std::string_view s) noexcept;
// Whether p[k] starts a three-byte sequence whose lead (E1-EC or EE) takes any two
// continuation bytes: most CJK, checked without decoding.
inline bool IsPlainThreeByte(const unsigned char* p, size_t k, size_t n) noexcept {
    const unsigned char c = p[k];
    return ((c >= 0xE1 && c <= 0xEC) || c == 0xEE) && k + 2 < n && (p[k + 1] & 0xC0) == 0x80 &&
           (p[k + 2] & 0xC0) == 0x80;
}

// Whether CheckXmlText finds no fault, with the bytes of most values (printable ASCII, most
// CJK) checked inline: for the short texts of packet values, where a call per text shows.
inline bool IsXmlText(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t k = 0;
    while (k < n) {
        const unsigned char c = p[k];
        if (c >= 0x20 && c < 0x80) {
            ++k;
        } else if (IsPlainThreeByte(p, k, n)) {
            k += 3;
        } else {
            return CheckXmlText(s.substr(k)).Fault == TextFault::None;
        }
    }
    return true;
}

// Offset of the '&' of the first character reference in XML text (&#N; or &#xN;) that a parser
// cannot hand on as it stands: NUL, or a code point above U+10FFFF; npos if there is none. A
// parser that decodes "&#0;" anyway cuts the text at the NUL, so the value would change without
// a word. (Other references to characters XML cannot carry decode to text that the value checks
// refuse, naming row and field.)
size_t BadCharRefOffset(std::string_view xml) noexcept;

// The reason a pugixml parse failed (its xml_parse_status), in words for people.
const char* XmlParseFault(int pugiStatus) noexcept;

}  // namespace zo
