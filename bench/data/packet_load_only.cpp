// One side of bench_packet_file's load figure: a packet file read whole and loaded into a
// dataset (SetXMLData), nothing written. Its baseline is plain_pugixml_copy --load-only.
//   packet_load_only FILE
#include "host/data/dataset.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    std::string text;
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    std::fclose(f);
    zo::TZoClientDataSet ds;
    ds.SetXMLData(text);
    return ds.RecordCount() > 0 ? 0 : 3;
}
