// The color packet the data benchmarks load and write: four fields (id, number, name with
// Chinese text and characters to escape, RGB value NULL in one row of seven), rows many.
#pragma once

#include "host/data/packet.h"

#include <string>
#include <vector>

namespace zo::bench {

inline std::string MakeColorPacket(int rows) {
    std::vector<zo::PacketField> f = {{"COLOR_ID", zo::FieldType::Decimal, 0, 7, 0},
                                      {"COLOR_NUM", zo::FieldType::String, 6},
                                      {"COLOR_NAME", zo::FieldType::String, 20},
                                      {"RGB_VAL", zo::FieldType::Decimal, 0, 10, 0}};
    zo::PacketWriter w(f);
    const char* names[] = {"黑色", "白色", "大红", "藏青 & 灰", "Sky \"Blue\"", "米白"};
    for (int i = 0; i < rows; ++i) {
        zo::Value v[4] = {
            zo::Value(zo::Decimal(i + 1, 0)), zo::Value("C" + std::to_string(i % 99999)),
            zo::Value(std::string(names[i % 6]) + std::to_string(i)),
            i % 7 ? zo::Value(zo::Decimal((i * 2654435761u) % 16777216, 0)) : zo::Value()};
        w.AddRow(v);
    }
    return w.Finish();
}

}  // namespace zo::bench
