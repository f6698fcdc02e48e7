// `zo-packet copy` of a 1M-row color packet file next to plain_pugixml_copy (pugixml reads the
// same file, walks every attribute and saves the document raw), and the load alone
// (packet_load_only: the file read and SetXMLData) next to pugixml reading and walking it; each
// a whole process with its own allocator settings, the two sides alternating; time and peak
// resident memory of each process, input text included.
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
    using zo::bench::PrintSpread;
    using zo::bench::Side;
    using zo::bench::SpreadOf;
    const Side copy{"zo-packet copy", {bin + "/zo-packet", "copy", in, dir + "/zo.xml"}, {}};
    const Side plainCopy{
        "plain_pugixml_copy", {bin + "/plain_pugixml_copy", in, dir + "/plain.xml"}, {}};
    const Side load{"packet_load_only", {bin + "/packet_load_only", in}, {}};
    const Side plainLoad{
        "plain_pugixml_copy --load-only", {bin + "/plain_pugixml_copy", "--load-only", in}, {}};
    std::printf("%d rows, %.1f MiB of XML, %d interleaved repetitions: median [min-max]\n", rows,
                double(fs::file_size(in)) / 1048576, reps);
    int rc = 0;
    struct Pair {
        const Side &a, &b;
        const char* what;
        double timeGoal, memGoal;
    };
    for (const Pair& c : {Pair{copy, plainCopy, "copy (read, load, write back)", 1.2, 0.7},
                          Pair{load, plainLoad, "load (read, parse into a dataset)", 0, 0}}) {
        const auto p = zo::bench::RunPairs(c.a, c.b, reps);
        if (!p.Ok) {
            std::fprintf(stderr, "%s: a run failed\n", c.what);
            rc = 1;
            continue;
        }
        std::printf("-- %s\n", c.what);
        PrintSpread((c.a.Name + ", ms").c_str(), SpreadOf(p.MsA), "");
        PrintSpread((c.b.Name + ", ms").c_str(), SpreadOf(p.MsB), "");
        PrintSpread((c.a.Name + ", peak MiB").c_str(), SpreadOf(p.MiBA), "");
        PrintSpread((c.b.Name + ", peak MiB").c_str(), SpreadOf(p.MiBB), "");
        PrintSpread(("time: " + c.a.Name + " / " + c.b.Name).c_str(), SpreadOf(p.TimeRatio), "",
                    c.timeGoal);
        PrintSpread(("peak memory: " + c.a.Name + " / " + c.b.Name).c_str(), SpreadOf(p.MemRatio),
                    "", c.memGoal);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
