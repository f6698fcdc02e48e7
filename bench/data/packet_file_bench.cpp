// `zo-packet copy` of a 1M-row color packet file next to plain_pugixml_copy (pugixml reads the
// same file, walks every attribute and saves the document raw), each a whole process with its
// own allocator settings, alternating; time and peak resident memory of each process.
//   bench_packet_file [--benchmark_repetitions=N] [--rows=N]
#include "bench/common/color_packet.h"
#include "bench/common/process_pairs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int reps = zo::bench::Repetitions(argc, argv, 7);
    int rows = 1000000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0) rows = std::atoi(argv[i] + 7);
    const std::string bin = fs::canonical("/proc/self/exe").parent_path().string();
    std::string dir = (fs::temp_directory_path() / "prodbase-packet-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    const std::string in = dir + "/colors.xml";
    {
        const std::string text = zo::bench::MakeColorPacket(rows);
        std::ofstream(in, std::ios::binary) << text;
    }
    zo::bench::Side copy{"zo-packet copy", {bin + "/zo-packet", "copy", in, dir + "/zo.xml"}, {}};
    zo::bench::Side plain{
        "plain_pugixml_copy", {bin + "/plain_pugixml_copy", in, dir + "/plain.xml"}, {}};
    const auto p = zo::bench::RunPairs(copy, plain, reps);
    int rc = 0;
    if (!p.Ok) {
        std::fprintf(stderr, "a run failed\n");
        rc = 1;
    } else {
        std::printf("%d rows, %.1f MiB of XML, %d interleaved repetitions: median [min-max]\n",
                    rows, double(fs::file_size(in)) / 1048576, reps);
        using zo::bench::PrintSpread;
        using zo::bench::SpreadOf;
        PrintSpread("zo-packet copy, ms", SpreadOf(p.MsA), "");
        PrintSpread("plain_pugixml_copy, ms", SpreadOf(p.MsB), "");
        PrintSpread("zo-packet copy, peak MiB", SpreadOf(p.MiBA), "");
        PrintSpread("plain_pugixml_copy, peak MiB", SpreadOf(p.MiBB), "");
        PrintSpread("time: zo-packet copy / pugixml parse, walk and save", SpreadOf(p.TimeRatio),
                    "", 1.2);
        PrintSpread("peak memory: zo-packet copy / pugixml parse, walk and save",
                    SpreadOf(p.MemRatio), "", 0.7);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
