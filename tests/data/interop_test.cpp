// Interop with Free Pascal's TBufDataset (fcl-db): what it writes loads here with the same values
// and change log, and what we write loads there.
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zo {
namespace {

std::string Probe() { return ZO_FPC_PROBE; }

// Returns everything the probe prints. Error output is merged in, so a failing probe shows its
// message in the comparison. If it cannot be started the result is empty.
std::string RunProbe(const std::string& args) {
    std::string out;
    // The probe converts its wide strings through the locale: give it a UTF-8 one.
    FILE* p = popen(("LC_ALL=C.UTF-8 " + Probe() + " " + args + " 2>&1").c_str(), "r");
    if (!p) return out;
    // Blocks are appended by length, so a multi-byte character split between two reads is joined
    // again.
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The process id keeps test processes that run at the same time apart. The caller removes the
// file.
std::string TempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("zodata_interop_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// Binary mode keeps the bytes and line ends as the probe wrote them. A missing file gives an empty
// string.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and not the test.
#define REQUIRE_PROBE()                                       \
    if (Probe().empty() || !std::filesystem::exists(Probe())) \
    GTEST_SKIP() << "Free Pascal probe not built"

TEST(FreePascalInterop, ReadsItsPacketWithChangeLog) {
    REQUIRE_PROBE();
    std::string path = TempFile("theirs.xml");
    RunProbe("write " + path);
    TZoClientDataSet ds;
    ds.SetXMLData(ReadAll(path));
    // Removed before the first assertion, so a failing ASSERT does not leave the file behind.
    std::filesystem::remove(path);

    EXPECT_EQ(ds.ChangeCount(), 3);
    EXPECT_EQ(ds.FieldByName("AMT").DataType(), FieldType::Decimal);
    EXPECT_EQ(ds.FieldByName("BIG").DataType(), FieldType::LargeInt);
    ASSERT_EQ(ds.RecordCount(), 3);  // the deleted row is hidden
    ds.First();
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "x");
    // The original text holds quotes, an ampersand and angle brackets, so it survives only if
    // escaping agrees on both sides.
    EXPECT_EQ(ds.FieldByName("NAME").OldValue(), Value("a\"b&c<黑>"));
    EXPECT_EQ(ds.FieldByName("AMT").AsDecimal(), Decimal(-5, 2));
    // Nine billion is beyond the 32-bit range, so this value needs the large integer type.
    EXPECT_EQ(ds.FieldByName("BIG").AsInteger(), 9000000000LL);
    ds.Last();
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Inserted);
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "NEW");

    // The delta carries their change log in their order: modify, delete, insert.
    Delta d = Delta::Parse(ds.GetXMLDelta());
    ASSERT_EQ(d.Changes.size(), 3u);
    EXPECT_EQ(d.Changes[0].Kind, UpdateStatus::Modified);
    EXPECT_EQ(d.Changes[1].Kind, UpdateStatus::Deleted);
    // An empty string is not NULL, and the deleted row must keep that difference.
    EXPECT_EQ(d.Changes[1].Original[d.FieldIndex("NAME")], Value(""));
    EXPECT_EQ(d.Changes[1].Original[d.FieldIndex("F")], Value(1.5));
    EXPECT_EQ(d.Changes[2].Kind, UpdateStatus::Inserted);

    ds.CancelUpdates();
    ASSERT_EQ(ds.RecordCount(), 3);  // the insert is gone, the deleted row is back
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.First();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "a\"b&c<黑>");
    EXPECT_EQ(ds.FieldByName("AMT").AsDecimal(), Decimal(1250, 2));
    // This is the restored row: its NAME is empty but present, while CODE is really NULL.
    ds.Next();
    EXPECT_FALSE(ds.FieldByName("NAME").IsNull());
    EXPECT_TRUE(ds.FieldByName("CODE").IsNull());
    EXPECT_FALSE(ds.FieldByName("B").AsBoolean());
}

TEST(FreePascalInterop, ItReadsOurPacketWithChangeLog) {
    REQUIRE_PROBE();
    TZoClientDataSet ds;
    ds.AddIntegerField("ID");
    ds.AddStringField("NAME", 10);
    ds.AddDecimalField("AMT", 10, 2);
    FieldDef b;
    b.Name = "OK";
    b.Type = FieldType::Boolean;
    ds.AddField(b);
    FieldDef f;
    f.Name = "F";
    f.Type = FieldType::Float;
    ds.AddField(f);
    ds.CreateDataSet();
    struct R {
        int id;
        const char* name;
        const char* amt;
    };
    // The rows cover a line break, quotes, an ampersand, a tab, an empty string beside a NULL
    // amount, and a small negative amount.
    for (R r : {R{1, "红色\n&\"x\"", "1.50"}, R{2, "", nullptr}, R{3, "tab\there", "-0.01"}}) {
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(r.id);
        ds.FieldByName("NAME").SetAsString(r.name);
        if (r.amt) ds.FieldByName("AMT").SetAsString(r.amt);
        ds.FieldByName("OK").SetAsBoolean(r.id == 1);
        if (r.id == 2) ds.FieldByName("F").SetAsFloat(0.25);
        ds.Post();
    }
    // Merging first means that the log holds just the three changes below: row 1 modified, row 2
    // deleted and row 9 inserted.
    ds.MergeChangeLog();
    ds.First();
    ds.Edit();
    ds.FieldByName("AMT").SetAsString("2");
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(9);
    ds.Post();

    std::string path = TempFile("ours.xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the probe opens it.
    std::ofstream(path, std::ios::binary) << ds.GetXMLData();
    std::string out = RunProbe("read " + path);
    std::filesystem::remove(path);
    // The deleted row 2 is absent until the cancel brings it back, and row 9 then disappears. The
    // probe prints amounts without trailing zeros, so 1.50 shows as [1.5]. It prints [] for an
    // empty string and <null> for NULL.
    EXPECT_EQ(out,
              "changes 3\n"
              "modified ID=[1] NAME=[红色\n&\"x\"] AMT=[2] OK=[True] F=<null>\n"
              "unmodified ID=[3] NAME=[tab\there] AMT=[-0.01] OK=[False] F=<null>\n"
              "inserted ID=[9] NAME=<null> AMT=<null> OK=<null> F=<null>\n"
              "after cancel\n"
              "unmodified ID=[1] NAME=[红色\n&\"x\"] AMT=[1.5] OK=[True] F=<null>\n"
              "unmodified ID=[2] NAME=[] AMT=<null> OK=[False] F=[0.25]\n"
              "unmodified ID=[3] NAME=[tab\there] AMT=[-0.01] OK=[False] F=<null>\n");
}

}  // namespace
}  // namespace zo
