// Packing, Boolean texts, string lists and the code table.
#include "host/data/code_table.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace zo {
namespace {

// Puts text packing, Boolean texts, the string list and the code table through their public calls.
// The packing cases run input through ZoPack and compare what ZoUnpack returns, or damage the
// packed text and expect EZoDataError. Packed text is a four-character header followed by the
// payload, which is why several cases cut and splice at offset 4. The string list case counts
// destructor runs to show when attached objects are deleted. The cases share no state and can run
// in any order.
TEST(Pack, RoundTripsUnderEveryOptionSet) {
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "<ROW COLOR_NAME=\"黑色\" ID=\"" + std::to_string(i) + "\"/>\n";
    // The explicit length keeps the embedded zero byte; built from the literal alone, the string
    // would end after "a".
    std::string binary("a\0b\xff\r\n", 6);
    for (PackOptions o :
         {0u, unsigned(poCompress), unsigned(poEncode), unsigned(poCompress | poEncode),
          unsigned(poBinary), unsigned(poCompress | poEncode | poBinary)}) {
        for (const std::string& text : {std::string(), std::string("x"), binary, big}) {
            std::string packed = ZoPack(text, o);
            EXPECT_EQ(ZoUnpack(packed), text) << "options " << o;
            EXPECT_EQ(ZoPackOptionsOf(packed), o);
            if (o & poEncode) {
                for (unsigned char c : packed)
                    ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "options " << o;
            }
        }
    }
    EXPECT_LT(ZoPack(big, poCompress | poEncode).size(), big.size() / 4);
    EXPECT_EQ(ZoUnpack(""), "");
}

TEST(Pack, EncodedTextReadsAcrossBlanksAndLineBreaks) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "颜色" + std::to_string(i) + ";";
    for (PackOptions o : {PackOptions(poEncode), PackOptions(poCompress | poEncode)}) {
        std::string packed = ZoPack(text, o);
        // Broken where a mail program or a person would break it, at uneven places too.
        std::string wrapped = packed.substr(0, 4);
        // Starting at 4 keeps the header whole. A blank follows index 29 and 58, a line break
        // follows index 76.
        for (size_t i = 4; i < packed.size(); ++i) {
            wrapped += packed[i];
            if (i % 76 == 0) wrapped += "\r\n";
            else if (i % 29 == 0) wrapped += ' ';
        }
        EXPECT_EQ(ZoUnpack(wrapped), text) << "options " << o;
    }
    // Padding belongs at the end only.
    std::string packed = ZoPack("ab", poEncode);
    // Two input bytes leave the last encoded group short, so the payload ends in padding;
    // repeating the payload moves that padding into the middle.
    EXPECT_THROW(ZoUnpack(packed + packed.substr(4)), EZoDataError);
}

TEST(Pack, DamagedTextIsAClearError) {
    std::string good = ZoPack("hello, world", poCompress | poEncode);
    std::string raw = ZoPack("hello, world", poCompress);
    // Cutting 3 bytes from raw falls inside the 4-byte checksum that ends a zlib stream, so the
    // text is complete and just the end check can notice.
    const std::string cases[] = {
        "hello",                          // no header
        "ZP19abc",                        // unknown options
        good.substr(0, good.size() - 4),  // truncated
        good.substr(0, 4) + "!!!!" + good.substr(8),
        raw.substr(0, raw.size() - 3),  // truncated stream
        raw + "junk",                   // trailing bytes
        "ZP11" + std::string(20, 'x'),  // not a zlib stream
    };
    for (const auto& c : cases) EXPECT_THROW(ZoUnpack(c), EZoDataError) << c;
}

TEST(Pack, HostileStreamCannotInflateWithoutBound) {
    // 300 MiB of zeros deflate to a few hundred kilobytes; unpacking must stop at its cap.
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, Z_BEST_SPEED), Z_OK);
    std::string zeros(1 << 20, '\0'), out;
    char chunk[1 << 16];
    for (int i = 0; i < 300; ++i) {
        // The same 1 MiB buffer is fed again on each pass, so 300 MiB go in without being held in
        // memory.
        zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
        zs.avail_in = uInt(zeros.size());
        int flush = i == 299 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled chunk may mean deflate has more output waiting, so it is called
        // again until some space is left over.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk);
            zs.avail_out = sizeof chunk;
            deflate(&zs, flush);
            out.append(chunk, sizeof chunk - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    try {
        ZoUnpack("ZP11" + out);
        ADD_FAILURE() << "unpacked a 300 MiB bomb";
    } catch (const EZoDataError& e) {
        // Checking for the cap in the message separates this refusal from one caused by a
        // malformed stream.
        EXPECT_NE(std::string(e.what()).find("256 MiB"), std::string::npos) << e.what();
    }
}

// Case and outer blanks are ignored, but the whole text must match: "truex" and "2" are false.
// Unknown text gives false and does not raise.
TEST(StrToBool, KnownTrueTextsOnly) {
    for (const char* t : {"1", "True", "true", "TRUE", "T", "Y", "yes", " yes "})
        EXPECT_TRUE(ZoStrToBool(t)) << t;
    for (const char* f : {"0", "False", "", "no", "N", "2", "truex"})
        EXPECT_FALSE(ZoStrToBool(f)) << f;
}

struct Counted : TZoObject {
    // The counter is borrowed and written in the destructor, so it must outlive the object.
    explicit Counted(int* n) : n_(n) {}
    ~Counted() override { ++*n_; }
    int* n_;
};

TEST(StringList, SearchesIgnoringCaseAndOwnsObjectsWhenAsked) {
    int freed = 0;
    {
        TZoStringList l;
        l.OwnsObjects = true;
        l.AddObject("COLOR", new Counted(&freed));
        l.AddObject("spec", new Counted(&freed));
        l.Add("Sat");
        EXPECT_EQ(l.IndexOf("color"), 0);
        EXPECT_EQ(l.IndexOf("SAT"), 2);
        EXPECT_EQ(l.IndexOf("none"), -1);
        EXPECT_NE(l.GetObject(1), nullptr);
        l.Delete(0);
        EXPECT_EQ(freed, 1);
        l.Sort();
        EXPECT_EQ(l.Strings(), (std::vector<std::string>{"Sat", "spec"}));
        l.CaseSensitive = true;
        EXPECT_EQ(l.IndexOf("SAT"), -1);
        EXPECT_THROW(l.GetObject(5), EZoDataError);
    }
    // Delete(0) freed one object and leaving the scope freed the one attached to "spec"; "Sat" has
    // none, so the total is 2.
    EXPECT_EQ(freed, 2);
    TZoStringList notOwning;
    // This object lives on the stack, so a list that deleted it would corrupt memory. OwnsObjects
    // is left at its default here.
    Counted kept(&freed);
    notOwning.AddObject("x", &kept);
    notOwning.Clear();
    EXPECT_EQ(freed, 2);
}

TEST(StringList, LoadsCommaSeparatedElements) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"a, b ,c", {"a", "b", "c"}},
        {"", {}},
        {"  one  ", {"one"}},
        {"a,,b", {"a", "", "b"}},
        {R"("x,y", z)", {"x,y", "z"}},
        {R"( "say ""hi""" ,"")", {"say \"hi\"", ""}},
        {"S,M,L,XL", {"S", "M", "L", "XL"}},
    };
    for (auto& c : cases) {
        TZoStringList l;
        // The earlier entry must be gone after loading, which shows that loading replaces the
        // content.
        l.Add("old");
        l.LoadElementsFromStr(c.in);
        EXPECT_EQ(l.Strings(), c.out) << c.in;
    }
    TZoStringList l;
    // An unclosed quote and text straight after a closing quote are both errors.
    EXPECT_THROW(l.LoadElementsFromStr(R"("open, x)"), EZoDataError);
    EXPECT_THROW(l.LoadElementsFromStr(R"("a"b)"), EZoDataError);
}

TEST(CodeTable, ValuesAndConditionXml) {
    TZoCodeTable t;
    t.SetValue("SESSION_ID", "abc");
    EXPECT_EQ(t.GetValue("SESSION_ID"), "abc");
    EXPECT_EQ(t.GetValue("UNIT_ID"), "");
    EXPECT_FALSE(t.HasValue("UNIT_ID"));
    EXPECT_EQ(t.GetXML(), "");
    t.Conditions().Sort.emplace_back("COLOR_NUM", "颜色编号");
    std::string withSort = t.GetXML();
    EXPECT_FALSE(withSort.empty());
    EXPECT_EQ(TZoConditionTree::FromXML(withSort).Sort.size(), 1u);
    TZoDataObject o(Value("packet"));
    EXPECT_EQ(o.GetValue(), Value("packet"));
    EXPECT_TRUE(TZoDataObject().GetValue().IsNull());
}

}  // namespace
}  // namespace zo
