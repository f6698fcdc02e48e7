// The binary packet: the same content as the XML packet through every reader, and damaged input
// refused with a clear error, leaving a dataset as it was.
#include "host/data/binary_packet.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/data/packet.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

// Every field type, NULLs next to empty texts, texts XML must escape, and a change log with each
// kind of change and row tokens.
const char* kMixed = R"(<?xml version="1.0" encoding="utf-8"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="ID" fieldtype="i4"/>
<FIELD attrname="BIG" fieldtype="i8"/>
<FIELD attrname="NAME" fieldtype="string.uni" width="8"/>
<FIELD attrname="CODE" fieldtype="string.uni" width="3" ZO.FIXED="True"/>
<FIELD attrname="RATE" fieldtype="r8"/>
<FIELD attrname="PRICE" fieldtype="fixedFMT" width="2" PRECISION="9"/>
<FIELD attrname="OK" fieldtype="boolean"/>
<FIELD attrname="F8" fieldtype="i4"/><FIELD attrname="F9" fieldtype="i4"/>
</FIELDS><PARAMS CHANGE_LOG="3 2 8 1 0 4 4 4 2"/></METADATA><ROWDATA>
<ROW RowState="4" ZO.ROW="7" ID="-5" BIG="9007199254740993" NAME="黑&quot;&amp;&lt;&#9;" CODE="" RATE="0.1" PRICE="-12.05" OK="True" F9="1"/>
<ROW RowState="1" ZO.ROW="3" ID="1" NAME="a"/>
<ROW RowState="8" ZO.ROW="3" ID="1" NAME="b" OK="False"/>
<ROW RowState="2" ZO.ROW="4" ID="2"/>
<ROW ID="2147483647" BIG="-9223372036854775808" RATE="-1e-300" PRICE="9999999.99"/>
</ROWDATA></DATAPACKET>)";

TEST(BinaryPacket, CarriesEverythingTheXmlPacketCarries) {
    DataPacket xml = DataPacket::Parse(kMixed);
    std::string bin = xml.ToBinary();
    ASSERT_TRUE(packet_io::IsBinaryPacket(bin));
    DataPacket back = DataPacket::Parse(bin);
    EXPECT_EQ(back.Fields, xml.Fields);
    ASSERT_EQ(back.Rows.size(), xml.Rows.size());
    for (size_t i = 0; i < xml.Rows.size(); ++i) {
        EXPECT_EQ(back.Rows[i].Values, xml.Rows[i].Values) << "row " << i + 1;
        EXPECT_EQ(back.Rows[i].RowState, xml.Rows[i].RowState) << "row " << i + 1;
        EXPECT_EQ(back.Rows[i].Token, xml.Rows[i].Token) << "row " << i + 1;
        EXPECT_EQ(back.Rows[i].ChangeSeq, xml.Rows[i].ChangeSeq) << "row " << i + 1;
    }
    EXPECT_EQ(back.ToXML(), xml.ToXML());
    EXPECT_EQ(back.ToBinary(), bin);

    // A dataset loads either form into the same content and change log.
    TZoClientDataSet a, b;
    a.SetXMLData(kMixed);
    b.SetXMLData(bin);
    EXPECT_EQ(b.GetXMLData(), a.GetXMLData());
    EXPECT_EQ(b.GetXMLDelta(), a.GetXMLDelta());
    EXPECT_EQ(b.ChangeCount(), 3);
    EXPECT_EQ(Delta::Parse(DataPacket::Parse(a.GetXMLDelta()).ToBinary()).Changes.size(), 3u);
}

TEST(BinaryPacket, StreamingWriterWritesWhatTheXmlWriterWrites) {
    std::vector<PacketField> fields = {{"ID", FieldType::Decimal, 0, 6, 0},
                                       {"NAME", FieldType::String, 4},
                                       {"RATE", FieldType::Decimal, 0, 5, 2}};
    PacketWriter x(fields), b(fields, PacketForm::Binary, 2, ZoPackHeader(poBinary));
    for (PacketWriter* w : {&x, &b}) {
        w->BeginRow();
        w->Int(1);
        w->Text("黑&色");
        w->Put(Value(Decimal(125, 2)));
        w->EndRow();
        Value second[] = {Value(2), Value(), Value(Decimal(3, 0))};
        w->AddRow(second);
    }
    std::string xml = x.Finish(), packed = b.Finish();
    EXPECT_EQ(ZoPackOptionsOf(packed), unsigned(poBinary));
    EXPECT_EQ(DataPacket::Parse(ZoUnpack(packed)).ToXML(), xml);

    // What would not load is refused when written, in either form.
    for (PacketForm form : {PacketForm::Xml, PacketForm::Binary}) {
        PacketWriter w(fields, form);
        w.BeginRow();
        EXPECT_THROW(w.Int(1000000), EZoDataError);  // seven digits for six
        for (const char* text : {"x\x01", "五个字符啊"}) {
            PacketWriter t(fields, form);
            t.BeginRow();
            t.Null();
            EXPECT_THROW(t.Text(text), EZoDataError) << text;
        }
    }
}

// The streaming writer takes exactly the texts that load again, measures them in characters,
// and writes every integer's digits; in both forms, and past the room its size hint gave.
TEST(BinaryPacket, StreamedValuesLoadAsTheyWereWritten) {
    const std::vector<PacketField> fields = {{"T", FieldType::String, 5},
                                             {"N", FieldType::LargeInt}};
    struct TextCase {
        std::string text;
        bool loads;
    } texts[] = {
        {"", true},
        {"abcde", true},             // at the limit
        {"abcdef", false},           // one past it
        {"黑色白色灰", true},        // five three-byte characters
        {"黑色白色灰色", false},     // six
        {"a\"&<>", true},            // to escape
        {"\t\r\n", true},            // allowed controls
        {"x\x01", false},            // not allowed
        {"\xC3\xA9\xC3\xA9", true},  // two-byte characters
        {"\xF0\x9F\x98\x80", true},  // a four-byte character
        {"caf\xE9", false},          // Latin-1, not UTF-8
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong three bytes
        {"\xED\xA0\x80", false},     // a surrogate
        {"a\xEF\xBF\xBE", false},    // U+FFFE
        {"\xEF\xBF\xBD", true},      // U+FFFD
        {"\xE9\xBB", false},         // cut short
        {std::string("Q\0Z", 3), false},
    };
    const std::int64_t numbers[] = {
        0, -1, 9, 10, 99, 100, -100, 7, 12345678901234, INT64_MAX, INT64_MIN, -9, 1000000};
    for (PacketForm form : {PacketForm::Xml, PacketForm::Binary}) {
        for (const auto& c : texts) {
            PacketWriter w(fields, form);
            w.BeginRow();
            if (!c.loads) {
                EXPECT_THROW(w.Text(c.text), EZoDataError) << c.text;
                continue;
            }
            w.Text(c.text);
            w.Null();
            w.EndRow();
            DataPacket p = DataPacket::Parse(w.Finish());
            ASSERT_EQ(p.Rows.size(), 1u);
            EXPECT_EQ(p.Rows[0].Values[0], Value(c.text)) << c.text;
        }
        // Many rows without a size hint: the text grows several times while it is written.
        PacketWriter w(fields, form);
        const int rows = 30000;
        for (int i = 0; i < rows; ++i) {
            w.BeginRow();
            w.Text(i % 2 ? "颜色" : "a&b");
            w.Int(numbers[size_t(i) % std::size(numbers)]);
            w.EndRow();
        }
        DataPacket p = DataPacket::Parse(w.Finish());
        ASSERT_EQ(p.Rows.size(), size_t(rows));
        for (int i = 0; i < rows; ++i) {
            ASSERT_EQ(p.Rows[size_t(i)].Values[0], Value(i % 2 ? "颜色" : "a&b")) << i;
            ASSERT_EQ(p.Rows[size_t(i)].Values[1], Value(numbers[size_t(i) % std::size(numbers)]))
                << i;
        }
    }
}

// A small valid packet as bytes, to damage one way per case.
std::string Sample() {
    std::vector<PacketField> fields = {{"ID", FieldType::Integer},
                                       {"NAME", FieldType::String, 4},
                                       {"P", FieldType::Decimal, 0, 3, 1},
                                       {"OK", FieldType::Boolean}};
    PacketWriter w(fields, PacketForm::Binary);
    Value row[] = {Value(7), Value("黑色"), Value(Decimal(15, 1)), Value(true)};
    w.AddRow(row);
    return w.Finish();
}

// Offsets in Sample(): magic 0-3, version 4, field count 5, "ID" field 6-12 (name length 6,
// type 9), ... The cases below find their bytes by content rather than by counting.
std::string Replaced(std::string s, const std::string& what, const std::string& with) {
    size_t at = s.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return s.replace(at, what.size(), with);
}

TEST(BinaryPacket, RefusesDamagedInput) {
    const std::string good = Sample();
    ASSERT_NO_THROW(DataPacket::Parse(good));
    const std::string rows = good.substr(good.size() - 13);  // the one row: from its state byte
    const std::string head = good.substr(0, good.size() - 13);
    ASSERT_EQ(rows[0], '\0');
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"version", Replaced(good, std::string("ZOBP\x01", 5), std::string("ZOBP\x02", 5))},
        {"truncated in the header", good.substr(0, 9)},
        {"truncated in a row", good.substr(0, good.size() - 1)},
        {"data after the last row", good + '\0'},
        {"unknown field type",
         Replaced(good, std::string("\x02ID\x02", 4), std::string("\x02ID\x09", 4))},
        {"field without a name",
         Replaced(good, std::string("\x02ID", 3), std::string("\x00ID", 3))},
        {"scale above 18", Replaced(good, std::string("\x01P\x05\x00\x03\x01", 6),
                                    std::string("\x01P\x05\x00\x03\x13", 6))},
        {"name length beyond the end",
         Replaced(good, std::string("\x02ID", 3), std::string("\x7fID", 3))},
        {"varint that never ends", head.substr(0, 5) + std::string(11, '\xff')},
        {"row count beyond the data", head.substr(0, head.size() - 8) +
                                          std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) +
                                          rows},
        {"unknown RowState", head + '\x03' + rows.substr(1)},
        {"bitmap bit for no field", head + rows.substr(0, 2) + '\xff' + rows.substr(3)},
        {"text not UTF-8", Replaced(good, "黑色", std::string("\xe9\xbb\x91\xff\x89\xb2", 6))},
        {"text with a control character",
         Replaced(good, "黑色", std::string("\xe9\xbb\x91\x01\x01\x01", 6))},
        {"text longer than its field", Replaced(good, std::string("\x06黑色", 7),
                                                std::string("\x06"
                                                            "abcdef",
                                                            7))},
        {"Boolean byte", good.substr(0, good.size() - 1) + '\x02'},
        {"integer beyond 32 bits",
         Replaced(good, std::string("\x0f\x0e", 2), std::string("\x0f\xfe\xff\xff\xff\x7f", 6))},
    };
    TZoClientDataSet ds;
    ds.SetXMLData(good);
    const std::string before = ds.GetXMLData();
    for (const auto& c : cases) {
        EXPECT_THROW(DataPacket::Parse(c.bytes), EZoDataError) << c.name;
        EXPECT_THROW(ds.SetXMLData(c.bytes), EZoDataError) << c.name;
        EXPECT_EQ(ds.GetXMLData(), before) << c.name;
    }
    try {
        DataPacket::Parse(good.substr(0, good.size() - 1));
    } catch (const EZoDataError& e) {
        EXPECT_NE(std::string(e.what()).find("个字节"), std::string::npos)
            << e.what();  // names the offset
    }
}

TEST(BinaryPacket, ResultDeltaBackfillsInEitherForm) {
    TZoClientDataSet ds;
    ds.AddDecimalField("ID", 6, 0);
    ds.AddStringField("NAME", 8);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("NAME").SetAsString("新");
    ds.Post();
    Delta d = Delta::Parse(DataPacket::Parse(ds.GetXMLDelta()).ToBinary());
    ASSERT_EQ(d.Changes.size(), 1u);
    ResultDeltaWriter r({{"ID", FieldType::Decimal, 0, 6, 0}});
    r.AddRow(d.Changes[0].Token, {Value(Decimal(42, 0))});
    EXPECT_EQ(r.ToText(PacketForm::Xml), r.ToXML());
    TZoUpdateDataSet u;
    u.SetXMLDelta(r.ToText(PacketForm::Binary));
    u.BackfillDataSet(ds);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 42);

    // The streaming writer writes result rows with their tokens as the result writer does.
    const std::vector<PacketField> fields = {{"ID", FieldType::Decimal, 0, 6, 0},
                                             {"ROW_VERSION", FieldType::Integer}};
    ResultDeltaWriter whole(fields);
    PacketWriter x(fields), b(fields, PacketForm::Binary);
    for (const std::string& token : {std::string("7"), std::string("a&\"<b"), std::string()}) {
        whole.AddRow(token, {Value(7), Value(2)});
        for (PacketWriter* w : {&x, &b}) {
            w->BeginRow(token);
            w->Put(Value(7));
            w->Int(2);
            w->EndRow();
        }
    }
    EXPECT_EQ(x.Finish(), whole.ToXML());
    EXPECT_EQ(b.Finish(), whole.ToText(PacketForm::Binary));
}

}  // namespace
}  // namespace zo
