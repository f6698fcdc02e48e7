// Frames of a bean call and the table of every bean method's shape.
#include "app/common/bean_wire.h"

#include <charconv>

namespace zo::remote {

// Turns a list of strings into one length-prefixed byte string and back, and holds the fixed table
// of bean methods with how many strings each takes and gives. EncodeFrames sizes its buffer in a
// first pass and fills it in a second. The two DecodeFrames overloads accept the same bytes and
// differ in whether the body's memory is reused. FindMethod searches the table that AllMethods
// builds on first use.
std::string EncodeFrames(const std::vector<std::string>& frames) {
    std::size_t total = 0;
    for (const auto& f : frames) total += 4 + f.size();
    std::string out;
    out.reserve(total);
    for (const auto& f : frames) {
        std::uint32_t n = std::uint32_t(f.size());
        // Lowest byte first: a length of 300 (0x12C) goes out as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xff);
        out += f;
    }
    return out;
}

// An empty body is valid and gives no frames. On false, frames may hold the ones read so far, so
// it has meaning only after true.
bool DecodeFrames(std::string_view body, std::vector<std::string>& frames, std::size_t maxFrames) {
    frames.clear();
    std::size_t p = 0;
    while (p < body.size()) {
        if (frames.size() >= maxFrames || body.size() - p < 4) return false;
        std::uint32_t n = 0;
        // Without the cast to unsigned char, a byte such as 0x80 could be sign-extended and set
        // the upper bits of n.
        for (int i = 0; i < 4; ++i)
            n |= std::uint32_t(static_cast<unsigned char>(body[p + std::size_t(i)])) << (8 * i);
        p += 4;
        // Comparing n with the bytes left, rather than p + n with the size, cannot overflow.
        if (n > body.size() - p) return false;
        frames.emplace_back(body.substr(p, n));
        p += n;
    }
    return true;
}

bool DecodeFrames(std::string&& body, std::vector<std::string>& frames, std::size_t maxFrames) {
    // Frame offsets first; then every frame but the largest is copied out, and the body itself,
    // cut to the largest, becomes that one.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t p = 0;
    while (p < body.size()) {
        if (spans.size() >= maxFrames || body.size() - p < 4) return false;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= std::uint32_t(static_cast<unsigned char>(body[p + std::size_t(i)])) << (8 * i);
        p += 4;
        if (n > body.size() - p) return false;
        spans.emplace_back(p, n);
        p += n;
    }
    // The whole body has been checked by now, so a false return above leaves both frames and body
    // as they were.
    frames.clear();
    frames.resize(spans.size());
    std::size_t largest = 0;
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].second > spans[largest].second) largest = i;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (i != largest) frames[i].assign(body, spans[i].first, spans[i].second);
    if (!spans.empty()) {
        // The tail is cut first, while the offsets still count from the start of body; the erase
        // then shifts the frame to the front.
        body.resize(spans[largest].first + spans[largest].second);
        body.erase(0, spans[largest].first);
        frames[largest] = std::move(body);
    }
    return true;
}

bool ParseInt32(std::string_view text, std::int32_t& v) {
    if (text.empty()) return false;
    // from_chars accepts neither a leading space nor a plus sign. The end check rejects "12x",
    // although v is already 12 by then.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
}

const std::vector<MethodShape>& AllMethods() {
    static const std::vector<MethodShape> m = [] {
        std::vector<MethodShape> v;
        for (const char* c :
             {"TProdColorBean", "TProdSortBean", "TUomCtBean", "TUbCtrlBean", "TPbCtrlBean"}) {
            v.push_back({c, "GetList", 2, 1});
            v.push_back({c, "Save", 2, 1});
        }
        // Save takes the session, the master rows and the detail rows here, and gives back two
        // strings instead of one.
        for (const char* c : {"TProdSpecBean", "TSatBean", "TSpecScopeBean", "TProdMttBean"}) {
            v.push_back({c, "GetList", 2, 1});
            v.push_back({c, "GetDetail", 2, 1});
            v.push_back({c, "Save", 3, 2});
        }
        v.push_back({"TProdSpecBean", "GetSpecList", 2, 1});
        v.push_back({"TSatBean", "GetUnitSat", 2, 1});
        v.push_back({"TProdMttBean", "GetByID", 3, 1});
        v.push_back({"TSysBean", "Login", 2, 2});
        v.push_back({"TSysBean", "Logout", 1, 0});
        v.push_back({"TSysBean", "Authorized", 2, 1});
        v.push_back({"TSysBean", "GetCodeList", 2, 1});
        v.push_back({"TSysBean", "GetParameter", 2, 1});
        v.push_back({"TSysBean", "GetUnitList", 5, 1});
        v.push_back({"TSysBean", "GetPersonnelList", 5, 1});
        v.push_back({"TSysBean", "ReadSetting", 3, 2});
        v.push_back({"TSysBean", "WriteSetting", 4, 0});
        return v;
    }();
    return m;
}

const MethodShape* FindMethod(std::string_view cls, std::string_view method) {
    // The names are compared by content, and the pointer stays valid because the table is static
    // and never changes.
    for (const auto& m : AllMethods())
        if (cls == m.Class && method == m.Method) return &m;
    return nullptr;
}

}  // namespace zo::remote
