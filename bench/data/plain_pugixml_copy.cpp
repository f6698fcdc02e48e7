// The baseline of `zo-packet copy`: pugixml reads a packet file, every attribute of every ROW is
// walked, and the document is saved raw to another file; with --load-only nothing is saved (the
// baseline of packet_load_only).
//   plain_pugixml_copy IN OUT | --load-only IN
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool loadOnly = std::strcmp(argv[1], "--load-only") == 0;
    const char* in = loadOnly ? argv[2] : argv[1];
    pugi::xml_document doc;
    if (!doc.load_file(in, pugi::parse_default, pugi::encoding_utf8)) return 1;
    size_t n = 0;
    for (pugi::xml_node r : doc.child("DATAPACKET").child("ROWDATA").children("ROW"))
        for (pugi::xml_attribute a : r.attributes()) n += a.name()[0] + std::strlen(a.value());
    if (!loadOnly && !doc.save_file(argv[2], "", pugi::format_raw, pugi::encoding_utf8)) return 1;
    // The walk is used, so that no compiler leaves it out.
    return n == 0 ? 3 : 0;
}
