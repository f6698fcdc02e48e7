// Bad input at the data layer's doors: text that is not well-formed UTF-8, characters XML cannot
// carry (also smuggled in as character references), refused with a message that says where, and
// nothing changed.
#include "host/data/code_table.h"
#include "host/data/condition.h"
#include "host/data/dataset.h"
#include "host/data/filter.h"
#include "host/data/pack.h"
#include "host/data/packet.h"
#include "host/data/string_list.h"
#include "host/data/utf8.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

// Feeds malformed or oversized input to the UTF-8 checks, the packet reader and writer, unpacking,
// the filter compiler and the condition tree, and expects EZoDataError wherever input is refused.
// Packet cases run twice where it matters, once in the plain shape and once with a comment put
// among the rows, so that both readers must give the same verdict. Several tests pair the refusal
// with a nearby input that has to be accepted, which keeps a limit from being tightened unnoticed.
// The constant stands for "no error found" in the offset tests and "text not found" in the message
// tests.
constexpr size_t npos = std::string_view::npos;

TEST(Utf8, FindsTheFirstByteThatIsNotWellFormed) {
    struct Case {
        const char* name;
        std::string text;
        // Byte offset where the bad sequence starts, not where it breaks off. In "cut short" the
        // first character fills bytes 0 to 2 and the unfinished one begins at 3. npos means the
        // text is well-formed.
        size_t at;
    } cases[] = {
        {"ascii", "COLOR_NAME", npos},
        {"chinese and emoji", "黑色\xF0\x9F\x98\x80", npos},
        {"latin-1 byte", "caf\xE9", 3},
        {"lone continuation", "a\x80", 1},
        {"overlong slash", "a\xC0\xAF", 1},
        {"overlong three bytes", "\xE0\x80\xAF", 0},
        {"encoded surrogate", "x\xED\xA0\x80", 1},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"cut short", "黑\xE8\x89", 3},
        {"after the fast ascii stretch", std::string(21, 'a') + "\xFF", 21},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ErrorOffset(c.text), c.at) << c.name;
    // EF BF BF is U+FFFF: well-formed UTF-8, so only the XML check can catch it.
    EXPECT_EQ(CheckXmlText("a\xEF\xBF\xBF").Fault, TextFault::NonCharacter);
    // Tab, line feed and carriage return are the only characters below U+0020 that XML 1.0 allows.
    EXPECT_EQ(CheckXmlText("tab\tok\r\n").Fault, TextFault::None);
    // The explicit length keeps the NUL and the "b"; built from the literal alone, the string
    // would end after "a".
    EXPECT_EQ(CheckXmlText(std::string("a\0b", 3)).Fault, TextFault::Control);
}

// Wraps rows in a packet with one string field. Both arguments go in unescaped, which lets a case
// place raw bytes and character references exactly where it wants them.
std::string Doc(const std::string& rows, const std::string& fieldName = "N") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><DATAPACKET "
           "Version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"" +
           fieldName +
           "\" fieldtype=\"string.uni\" width=\"20\"/></FIELDS><PARAMS/></METADATA>"
           "<ROWDATA>" +
           rows + "</ROWDATA></DATAPACKET>";
}

TEST(Packet, RefusesTextThatIsNotUtf8OrNotXmlAndSaysWhere) {
    // Each row also in a shape the fast reader leaves to the full parser (a comment among the
    // rows).
    struct Case {
        const char* name;
        std::string xml;
        // Text the error message must contain: the encoding, the kind of fault, or the place, such
        // as row 1, field N.
        const char* mentions;
    } cases[] = {
        {"latin-1 value", Doc("<ROW N=\"caf\xE9\"/>"), "UTF-8"},
        {"overlong value", Doc("<ROW N=\"\xC0\xAF\"/>"), "UTF-8"},
        {"encoded surrogate value", Doc("<ROW N=\"\xED\xA0\x80\"/>"), "UTF-8"},
        {"latin-1 field name", Doc("<ROW/>", "N\xE9"), "UTF-8"},
        {"surrogate reference", Doc("<ROW N=\"&#xD800;\"/>"), "第 1 行字段“N”"},
        {"nul reference", Doc("<ROW N=\"Q&#0;Z\"/>"), "字符引用"},
        {"nul reference in hex", Doc("<ROW N=\"Q&#x00;Z\"/>"), "字符引用"},
        {"non-character reference", Doc("<ROW N=\"&#xFFFF;\"/>"), "第 1 行字段“N”"},
        {"reference above U+10FFFF", Doc("<ROW N=\"&#x110000;\"/>"), "字符引用"},
        {"literal non-character", Doc("<ROW N=\"\xEF\xBF\xBE\"/>"), "不能携带"},
        {"non-character after CJK", Doc("<ROW N=\"黑色\xEF\xBF\xBF\"/>"), "不能携带"},
        {"CJK sequence cut by the quote", Doc("<ROW N=\"黑色\xE9\xBB\"/>"), "UTF-8"},
        {"bad continuation past eight bytes", Doc("<ROW N=\"abcdefgh黑\xE9\x41\xB2\"/>"), "UTF-8"},
        {"control reference", Doc("<ROW N=\"a&#1;\"/>"), "第 1 行字段“N”"},
    };
    for (const auto& c : cases) {
        for (const std::string& xml : {c.xml, [&] {
                                           std::string full = c.xml;
                                           // "<ROWDATA>" is 9 characters long, so the comment
                                           // lands right behind the opening tag.
                                           full.insert(full.find("<ROWDATA>") + 9, "<!-- c -->");
                                           return full;
                                       }()}) {
            // Each attempt starts from a data set that already holds a row. Comparing its XML
            // before and after shows that a refused load leaves the old contents whole, even if
            // the fault is found late in the text.
            TZoClientDataSet ds;
            ds.SetXMLData(Doc("<ROW N=\"keep\"/>"));
            const std::string before = ds.GetXMLData();
            try {
                ds.SetXMLData(xml);
                ADD_FAILURE() << "accepted: " << c.name;
            } catch (const EZoDataError& e) {
                EXPECT_NE(std::string(e.what()).find(c.mentions), npos)
                    << c.name << ": " << e.what();
            }
            EXPECT_EQ(ds.GetXMLData(), before) << c.name;
        }
    }
    // The byte offset counts in the text as given, a BOM included.
    try {
        DataPacket::Parse("\xEF\xBB\xBF" + Doc("<ROW N=\"\xFF\"/>"));
        ADD_FAILURE();
    } catch (const EZoDataError& e) {
        // FF occurs nowhere in well-formed UTF-8, so find hits the one bad byte. The message
        // counts from 1, hence the + 1, and the three BOM bytes are part of the count.
        const std::string xml = "\xEF\xBB\xBF" + Doc("<ROW N=\"\xFF\"/>");
        EXPECT_NE(
            std::string(e.what()).find("第 " + std::to_string(xml.find('\xFF') + 1) + " 个字节"),
            npos)
            << e.what();
    }
}

TEST(Packet, NeverTakesInWhatItCouldNotWriteBack) {
    TZoClientDataSet ds;
    ds.AddStringField("N", 20);
    ds.CreateDataSet();
    ds.Append();
    for (const std::string& bad : {std::string("caf\xE9"), std::string("\xED\xA0\x80"),
                                   std::string("a\xEF\xBF\xBF"), std::string("Q\0Z", 3)}) {
        EXPECT_THROW(ds.FieldByName("N").SetAsString(bad), EZoDataError) << bad;
        PacketWriter w({{"N", FieldType::String, 20}});
        // Built outside EXPECT_THROW on purpose: a Value may hold the bad text, and the refusal
        // has to come from AddRow.
        Value v(bad);
        EXPECT_THROW(w.AddRow(&v), EZoDataError) << bad;
    }
}

TEST(Packet, RefusesWhatCostsMoreThanTheCallerAllows) {
    // Three rows of two fields, 6 values; in the fast shape and in one the full parser reads.
    const std::string rows = "<ROW A=\"1\"/><ROW/><ROW B=\"x\"/>";
    const std::string fast =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"string.uni\" "
        "width=\"4\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>" +
        rows + "</ROWDATA></DATAPACKET>";
    std::string full = fast;
    full.insert(full.find("<ROWDATA>") + 9, "<!-- c -->");
    struct Case {
        const char* name;
        // In order: bytes of text, rows, values, and a further cap on values that the next test
        // singles out. Each refused case sets one limit too low and leaves the others roomy, so
        // the message shows which one was hit.
        PacketLimits limits;
        const char* mentions;
    } cases[] = {
        {"text", {fast.size() - 1, 10, 100, 100}, "个字节"},
        {"rows", {1 << 20, 2, 100, 100}, "3 行"},
        {"values", {1 << 20, 10, 5, 100}, "6 个值"},
        {"exactly at every limit", {full.size(), 3, 6, 6}, nullptr},
    };
    for (const auto& c : cases) {
        for (const std::string& xml : {fast, full}) {
            // A null `mentions` marks the case that must be accepted. Limits are inclusive: 3 rows
            // and 6 values pass under 3, 6 and 6, while 2 rows or 5 values are refused. Missing
            // fields count as values, since the three rows carry only two attributes.
            if (!c.mentions) {
                EXPECT_EQ(DataPacket::Parse(xml, c.limits).Rows.size(), 3u) << c.name;
                continue;
            }
            try {
                DataPacket::Parse(xml, c.limits);
                ADD_FAILURE() << "accepted: " << c.name;
            } catch (const EZoDataError& e) {
                EXPECT_NE(std::string(e.what()).find(c.mentions), npos)
                    << c.name << ": " << e.what();
                EXPECT_NE(std::string(e.what()).find("上限"), npos) << c.name << ": " << e.what();
            }
        }
    }
    // The caller's cap on unpacked text holds for every pack option.
    const std::string text(100000, 'x');
    // The cap applies to the unpacked length: 100,000 passes and 99,999 throws, however short the
    // packed form is.
    for (PackOptions o :
         {PackOptions(0), PackOptions(poCompress), PackOptions(poCompress | poEncode)}) {
        EXPECT_EQ(ZoUnpack(ZoPack(text, o), text.size()), text) << o;
        EXPECT_THROW(ZoUnpack(ZoPack(text, o), text.size() - 1), EZoDataError) << o;
    }
}

// Empty rows under many fields: a few KiB of text that would cost megabytes.
TEST(Packet, RefusesValuesFarBeyondWhatItsTextPaysFor) {
    std::string fields, rows;
    for (int i = 0; i < 200; ++i)
        fields += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
    // Each row is 6 bytes of text but stands for 200 values, so 2,000 rows make 400,000 values.
    for (int i = 0; i < 2000; ++i) rows += "<ROW/>";
    const std::string xml = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
                            "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
    // The text, row and value limits all leave ample room here; only the last number, 100,000, is
    // exceeded.
    const PacketLimits limits{1 << 20, 100000, 10'000'000, 100'000};
    try {
        DataPacket::Parse(xml, limits);
        ADD_FAILURE() << "400,000 values for " << xml.size() << " bytes";
    } catch (const EZoDataError& e) {
        EXPECT_NE(std::string(e.what()).find("400000 个值"), npos) << e.what();
    }
    // Raising just that last limit to exactly 400,000 lets the same text through.
    EXPECT_EQ(DataPacket::Parse(xml, {1 << 20, 100000, 10'000'000, 400'000}).Rows.size(), 2000u);
}

// Parsing, evaluating and freeing a filter recurse over it: a deep or huge text is refused
// instead of overflowing the stack (found by fuzzing: 7,000 opening parentheses).
TEST(Filter, RefusesNestingAndSizeThatWouldExhaustTheStack) {
    // Three ways to grow too large: open parentheses, stacked NOT operators, and a chain of 3,001
    // comparisons that has no parentheses at all. Counting parentheses alone would miss the last
    // two.
    std::string chain = "A = 1";
    for (int i = 0; i < 3000; ++i) chain += " AND A = 1";
    std::string nots;
    for (int i = 0; i < 20000; ++i) nots += "NOT ";
    for (const std::string& text : {std::string(100000, '(') + "A = 1", nots + "A = 1", chain})
        EXPECT_THROW(FilterExpr::Compile(text), EZoDataError) << text.substr(0, 20);
    // 150 balanced levels must still compile, which sets a floor under the nesting limit.
    const std::string fine = std::string(150, '(') + "A = 1" + std::string(150, ')');
    auto f = FilterExpr::Compile(fine);
    // The callback answers 1 for whichever field is asked for, so A = 1 holds through all the
    // parentheses.
    EXPECT_TRUE(f->Eval([](int) { return Value(std::int64_t(1)); }));
}

TEST(Condition, RefusesNulReferencesAndBadUtf8) {
    // The value is spliced between head and tail without escaping, so references and raw bytes
    // reach the parser as written.
    const char* head = "<CONDITION><AND><LEAF FIELD=\"COLOR_NAME\" TYPE=\"S\" OP=\"=\"><V>";
    const char* tail = "</V></LEAF></AND></CONDITION>";
    for (const std::string& value : {std::string("黑色&#0;x"), std::string("黑色&#x0;"),
                                     std::string("黑\xE9"), std::string("&#xDFFF;")}) {
        EXPECT_THROW(TZoConditionTree::FromXML(head + value + tail), EZoDataError) << value;
    }
    // A reference to a tab is legal XML, so references as such must not be refused, only those to
    // characters XML cannot carry.
    EXPECT_NO_THROW(TZoConditionTree::FromXML(std::string(head) + "黑色&#9;x" + tail));
    TZoConditionLeafNode leaf("COLOR_NAME", "S", "=");
    // The setter has to refuse the text itself, as no XML is parsed on this path.
    EXPECT_THROW(leaf.SetAsString(1, "caf\xE9"), EZoDataError);
    EXPECT_THROW(leaf.SetAsString(1, std::string("a\0b", 3)), EZoDataError);
}

}  // namespace
}  // namespace zo
