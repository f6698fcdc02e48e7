// The zo-packet tool: dump shows NULL apart from empty text and each row's state; copy and delta
// write what the dataset writes; malformed input fails with a message and status 1.
#include "host/data/dataset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zo {
namespace {

// status is the tool's exit code, or -1 when it could not be started or did not exit normally; out
// holds its standard output and error output together.
struct ToolRun {
    int status;
    std::string out;
};

// The command line goes through the shell, so args may hold redirections and pipes. In a pipeline
// the trailing 2>&1 applies to the last command only, and the status is that command's too.
ToolRun Tool(const std::string& args) {
    ToolRun r{-1, {}};
    FILE* p = popen((std::string(ZO_PACKET_BIN) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Closing comes after the read loop has seen the end of the output. Closed earlier, a tool
    // still writing could be killed by the broken pipe, and its exit code would be lost.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Only builds a path and creates nothing. The process id keeps test processes that run at the same
// time off each other's files.
std::string Temp(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("zo_packet_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// Binary mode keeps every byte as written, so the comparisons are exact. A file that cannot be
// opened reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ZoPacketTool, DumpCopyDeltaAndErrors) {
    const std::string in = Temp("in.xml"), out = Temp("out.xml"), bad = Temp("bad.xml");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the tool reads it. CHANGE_LOG holds triples that agree with the RowState values: 3 2 8 ties
    // row 3 to row 2 with state 8, and 1 0 4 gives row 1 state 4 with no earlier row.
    std::ofstream(in)
        << R"(<?xml version="1.0" encoding="utf-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="ID" fieldtype="i4"/><FIELD attrname="NAME" fieldtype="string.uni" width="8"/>
<FIELD attrname="AMT" fieldtype="fixedFMT" width="2" PRECISION="8"/></FIELDS><PARAMS CHANGE_LOG="3 2 8 1 0 4"/></METADATA>
<ROWDATA><ROW RowState="4" ID="3" NAME=""/><ROW RowState="1" ID="1" NAME="黑&#10;色" AMT="1.5"/>
<ROW RowState="8" ID="1" AMT="2"/></ROWDATA></DATAPACKET>)";
    ToolRun d = Tool("dump " + in);
    EXPECT_EQ(d.status, 0);
    // An empty NAME prints as "", a missing attribute as NULL. AMT 1.5 is padded to 1.50 for its
    // two decimals, and the line feed inside NAME prints as \n, so each value stays on one line.
    EXPECT_EQ(d.out,
              "共 3 个字段\n  1 ID 整数\n  2 NAME 字符串(8)\n  3 AMT 定点小数(8,2)\n"
              "共 3 行\n"
              "第 1 行 新增\n  ID = 3\n  NAME = \"\"\n  AMT = NULL\n"
              "第 2 行 修改前\n  ID = 1\n  NAME = \"黑\\n色\"\n  AMT = 1.50\n"
              "第 3 行 修改后\n  ID = 1\n  NAME = NULL\n  AMT = 2.00\n");

    EXPECT_EQ(Tool("copy " + in + " " + out).status, 0);
    TZoClientDataSet ds;
    ds.SetXMLData(Slurp(in));
    EXPECT_EQ(Slurp(out), ds.GetXMLData());
    EXPECT_EQ(Tool("delta " + in + " " + out).status, 0);
    EXPECT_EQ(Slurp(out), ds.GetXMLDelta());

    // Conversion both ways keeps everything; the other commands read the binary form too.
    const std::string bin = Temp("in.zobp"), back = Temp("back.xml");
    EXPECT_EQ(Tool("binary " + in + " " + bin).status, 0);
    // rfind with position 0 matches only at the very start of the file.
    EXPECT_EQ(Slurp(bin).rfind("ZOBP", 0), 0u);
    EXPECT_EQ(Tool("dump " + bin).out, d.out);
    EXPECT_EQ(Tool("xml " + bin + " " + back).status, 0);
    // The round trip is compared with the tool's own XML of the same input, not with the
    // hand-written file, whose layout may differ.
    EXPECT_EQ(Tool("xml " + in + " " + out).status, 0);
    EXPECT_EQ(Slurp(back), Slurp(out));
    EXPECT_EQ(Tool("copy " + bin + " " + out).status, 0);
    EXPECT_EQ(Slurp(out), ds.GetXMLData());
    // One byte after a complete binary packet is enough for it to be refused.
    std::ofstream(bin, std::ios::binary | std::ios::app) << "x";
    EXPECT_EQ(Tool("xml " + bin + " " + back).status, 1);
    std::filesystem::remove(bin);
    std::filesystem::remove(back);

    std::ofstream(bad) << "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" "
                          "fieldtype=\"i4\"/></FIELDS></METADATA>"
                          "<ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>";
    for (const std::string& cmd :
         {"dump " + bad, "copy " + bad + " " + out, "delta " + Temp("missing.xml") + " " + out}) {
        ToolRun r = Tool(cmd);
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_NE(r.out.find("zo-packet: "), std::string::npos) << r.out;
    }
    EXPECT_NE(Tool("dump " + bad).out.find("第 1 行字段“A”"), std::string::npos);
    // An unknown command gives 2, apart from the 1 for input that cannot be read.
    EXPECT_EQ(Tool("frobnicate").status, 2);
    for (const auto& f : {in, out, bad}) std::filesystem::remove(f);
}

// What the tool refuses it names, and it never writes a packet a strict reader would refuse.
TEST(ZoPacketTool, RefusesFoldersAndTextThatIsNotUtf8) {
    const std::string dir = Temp("dir"), latin = Temp("latin1.xml"), out = Temp("never.xml");
    std::filesystem::create_directories(dir);
    // In UTF-8 the byte E9 opens a three-byte sequence, but here the closing quote follows it, so
    // the text cannot be decoded although the header declares utf-8.
    std::ofstream(latin, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><DATAPACKET "
           "Version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"N\" fieldtype=\"string.uni\" "
           "width=\"8\"/></FIELDS><PARAMS/></METADATA>"
           "<ROWDATA><ROW N=\"caf\xE9\"/></ROWDATA></DATAPACKET>";
    struct Case {
        std::string args;
        const char* mentions;
    } cases[] = {
        {"dump " + dir, "文件夹"},
        {"copy " + dir + " " + out, "文件夹"},
        {"dump " + latin, "UTF-8"},
        {"copy " + latin + " " + out, "UTF-8"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.out.find(c.mentions), std::string::npos) << r.out;
        // The message has to name the real cause, not the parser's complaint about an empty
        // document.
        EXPECT_EQ(r.out.find("No document element"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove_all(dir);
    std::filesystem::remove(latin);
}

TEST(ZoPacketTool, PackAndUnpackThroughPipes) {
    const std::string in = Temp("plain.txt");
    std::ofstream(in, std::ios::binary) << "<ROW NAME=\"黑色\"/>\n";
    // unpack gets no options, so it has to tell from the data alone which of the four forms pack
    // wrote.
    for (const char* opts : {"", "-c", "-e", "-c -e"}) {
        ToolRun r =
            Tool(std::string("pack ") + opts + " < " + in + " | " + ZO_PACKET_BIN + " unpack");
        EXPECT_EQ(r.status, 0) << opts;
        EXPECT_EQ(r.out, "<ROW NAME=\"黑色\"/>\n") << opts;
    }
    ToolRun bad = Tool("unpack < " + in);
    EXPECT_EQ(bad.status, 1);
    std::filesystem::remove(in);
}

}  // namespace
}  // namespace zo
