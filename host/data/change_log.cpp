// One ordering rule for every CHANGE_LOG written.
#include "host/data/change_log.h"

#include <algorithm>
#include <charconv>

namespace zo::packet_io {

std::string ComposeChangeLog(std::vector<ChangeLogEntry> entries) {
    auto before = [](const ChangeLogEntry& x, const ChangeLogEntry& y) {
        if ((x.Seq == 0) != (y.Seq == 0)) return x.Seq != 0;
        return x.Seq < y.Seq;
    };
    // Rows entered one after the other are already in the order of their changes: a pass
    // finds that, where the stable sort would allocate and move every entry.
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::stable_sort(entries.begin(), entries.end(), before);
    std::string s;
    s.reserve(entries.size() * 12);
    for (const auto& e : entries) {
        char buf[64];  // three numbers of up to 20 characters and their separators
        char* p = buf;
        if (!s.empty()) *p++ = ' ';
        p = std::to_chars(p, p + 20, e.Current).ptr;
        *p++ = ' ';
        p = std::to_chars(p, p + 20, e.Original).ptr;
        *p++ = ' ';
        p = std::to_chars(p, p + 20, e.Kind).ptr;
        s.append(buf, size_t(p - buf));
    }
    return s;
}

}  // namespace zo::packet_io
