// One ordering rule for every CHANGE_LOG written.
#include "host/data/change_log.h"

#include <algorithm>

namespace zo::packet_io {

std::string ComposeChangeLog(std::vector<ChangeLogEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ChangeLogEntry& x, const ChangeLogEntry& y) {
                         // Seq 0 means unknown and would sort first by plain comparison, so it is
                         // tested separately: orders 0, 3, 1 come out as 1, 3, 0. Two unknown
                         // records compare equal, and the stable sort keeps them in place.
                         if ((x.Seq == 0) != (y.Seq == 0)) return x.Seq != 0;
                         return x.Seq < y.Seq;
                     });
    std::string s;
    for (const auto& e : entries) {
        if (!s.empty()) s += ' ';
        s += std::to_string(e.Current) + ' ' + std::to_string(e.Original) + ' ' +
             std::to_string(e.Kind);
    }
    return s;
}

}  // namespace zo::packet_io
