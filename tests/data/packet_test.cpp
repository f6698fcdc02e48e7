// Packets: reading what the layout allows, writing what readers expect, refusing bad input.
#include "host/data/packet.h"
#include "host/data/dataset.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

// Sends packet text through DataPacket::Parse, Delta::Parse or a dataset's SetXMLData and compares
// the outcome as typed values, as fragments of an error message or as text written out again. The
// writers are checked against each other: the dataset, DataPacket::ToXML and PacketWriter must
// agree byte for byte, and written text must come out unchanged after another parse. Datasets
// built by hand follow one order: add the fields, CreateDataSet, then Append, set values and Post
// for each row. MergeChangeLog then settles those rows, so that they are written without a
// RowState and later edits count as changes.
const char* kColors = R"(<?xml version="1.0" encoding="utf-8"?>
<DATAPACKET Version="2.0">
  <METADATA>
    <FIELDS>
      <FIELD attrname="COLOR_ID" fieldtype="fixedFMT" width="0" PRECISION="6"/>
      <FIELD attrname="COLOR_NUM" fieldtype="string.uni" width="6"/>
      <FIELD attrname="COLOR_NAME" fieldtype="string.uni" width="20"/>
      <FIELD attrname="RGB_VAL" fieldtype="fixedFMT" width="0" PRECISION="10"/>
    </FIELDS>
    <PARAMS/>
  </METADATA>
  <ROWDATA>
    <ROW COLOR_ID="1" COLOR_NUM="BK" COLOR_NAME="黑色" RGB_VAL="0"/>
    <ROW COLOR_NUM="WH" COLOR_ID="2" COLOR_NAME=""/>
  </ROWDATA>
</DATAPACKET>)";

TEST(Packet, LoadsTheDocumentedExample) {
    TZoClientDataSet ds;
    ds.SetXMLData(kColors);
    ASSERT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(ds.FieldByName("COLOR_ID").DataType(), FieldType::Decimal);
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").Size(), 20);
    // The second row lists COLOR_NUM before COLOR_ID and leaves RGB_VAL out, so attributes have to
    // be matched to fields by name, not by position.
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "黑色");
    // A stored 0 is a value. The second row, where the attribute is absent, must read as null
    // instead, and the last check of this test keeps the two apart.
    EXPECT_EQ(ds.FieldByName("RGB_VAL").AsInteger(), 0);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "WH");
    EXPECT_FALSE(ds.FieldByName("COLOR_NAME").IsNull());  // empty text
    EXPECT_TRUE(ds.FieldByName("RGB_VAL").IsNull());      // absent attribute
}

}  // namespace
}  // namespace zo

namespace zo {
namespace {

// Pastes the pieces in as they are, without escaping, so callers pass finished markup and can also
// pass broken markup on purpose. The params text lands after FIELDS inside METADATA, where
// CHANGE_LOG belongs.
std::string Doc(const std::string& fields, const std::string& rows,
                const std::string& params = "<PARAMS/>") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><DATAPACKET "
           "Version=\"2.0\"><METADATA><FIELDS>" +
           fields + "</FIELDS>" + params + "</METADATA><ROWDATA>" + rows +
           "</ROWDATA></DATAPACKET>";
}

TEST(Packet, ReadsLenientlyWhereItCostsNothing) {
    // WIDTH is in capitals here and in small letters elsewhere. The Size of 3 checked below shows
    // that both spellings are read.
    const std::string f = R"(<FIELD attrname="N" fieldtype="string.uni" WIDTH="3"/>)";
    struct Case {
        const char* name;
        std::string xml;
        int rows;
    } cases[] = {
        {"bom and blanks", "\xEF\xBB\xBF \n" + Doc(f, R"(<ROW N="abc"/>)"), 1},
        {"no ROWDATA",
         R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)" + f +
             "</FIELDS></METADATA></DATAPACKET>",
         0},
        {"unknown attributes", Doc(f, R"(<ROW N="a" OTHER="1"/>)"), 1},
        {"foreign nodes", Doc(f, R"(<!-- c --><X/><ROW N="a"/>text<ROW/>)"), 2},
        {"skipped inserted-then-deleted triple",
         Doc(f, R"(<ROW N="a" RowState="4"/>)", R"(<PARAMS CHANGE_LOG="0 0 8 1 0 4"/>)"), 1},
    };
    // In the foreign nodes case the comment, the X element and the loose text add no rows, but the
    // bare ROW does, as a row of nulls, which makes 2. In the last case the log triple 0 0 8 names
    // no row and is passed over, while 1 0 4 belongs to the one row present.
    for (auto& c : cases) {
        DataPacket p = DataPacket::Parse(c.xml);
        ASSERT_EQ(p.Fields.size(), 1u) << c.name;
        EXPECT_EQ(p.Fields[0].Size, 3) << c.name;
        EXPECT_EQ(int(p.Rows.size()), c.rows) << c.name;
    }
    DataPacket types = DataPacket::Parse(Doc(
        R"(<FIELD attrname="A" fieldtype="string" width="8"/><FIELD attrname="B" fieldtype="fixed" width="2"/>)"
        R"(<FIELD attrname="C" fieldtype="i2"/><FIELD attrname="D" fieldtype="i8"/><FIELD attrname="E" fieldtype="r8:Money"/>)"
        R"(<FIELD attrname="F" fieldtype="boolean"/><FIELD attrname="G" fieldtype="string.uni" width="2" ZO.FIXED="True"/>)",
        R"(<ROW A="x" B="1.5" C="-3" D="9000000000" E="0.25" F="False" G="ab"/>)"));
    std::vector<FieldType> want = {FieldType::String,     FieldType::Decimal, FieldType::Integer,
                                   FieldType::LargeInt,   FieldType::Float,   FieldType::Boolean,
                                   FieldType::FixedString};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(types.Fields[i].Type, want[i]) << i;
    // For a fixed field the width is the number of decimal places, so "1.5" under width 2 is held
    // as 150 with two places, that is 1.50.
    EXPECT_EQ(types.Rows[0].Values[1], Value(Decimal(150, 2)));
    // 9000000000 does not fit in 32 bits, so this fails if an i8 field is read through a narrower
    // integer.
    EXPECT_EQ(types.Rows[0].Values[3], Value(std::int64_t(9000000000)));
    EXPECT_EQ(types.Rows[0].Values[5], Value(false));
}

// Each case holds one fault and a fragment that the error text must contain, so a refusal for some
// other reason does not pass. Rows in messages count from 1: the bad "1.5" follows an empty ROW
// and is reported in row 2. A RowState of 8 needs the original row before it, so alone it is
// refused.
TEST(Packet, RefusesWhatWouldChangeAValue) {
    const std::string f = R"(<FIELD attrname="N" fieldtype="i4"/>)";
    struct Case {
        const char* name;
        std::string xml;
        const char* mentions;
    } cases[] = {
        {"not well-formed", Doc(f, "<ROW N=\"1\">"), "格式错误"},
        {"other encoding", R"(<?xml version="1.0" encoding="ISO-8859-1"?><DATAPACKET/>)", "编码"},
        {"not a packet", "<HTML/>", "DATAPACKET"},
        {"unknown field type", Doc(R"(<FIELD attrname="N" fieldtype="bin.hex"/>)", ""),
         "类型“bin.hex”未知"},
        {"integer text", Doc(f, R"(<ROW/><ROW N="1.5"/>)"), "第 2 行字段“N”"},
        {"unknown row state", Doc(f, R"(<ROW N="1" RowState="16"/>)"), "RowState"},
        {"modified without original", Doc(f, R"(<ROW N="1" RowState="8"/>)"), "原值"},
        {"field without name", Doc(R"(<FIELD fieldtype="i4"/>)", ""), "attrname"},
        {"i4 above 32 bits", Doc(f, R"(<ROW N="2147483648"/>)"), "第 1 行字段“N”"},
        {"i4 below 32 bits", Doc(f, R"(<ROW N="-2147483649"/>)"), "第 1 行字段“N”"},
        {"text longer than its width",
         Doc(R"(<FIELD attrname="N" fieldtype="string.uni" width="2"/>)", R"(<ROW N="黑白灰"/>)"),
         "第 1 行字段“N”"},
    };
    for (auto& c : cases) {
        try {
            DataPacket::Parse(c.xml);
            // Reached only when Parse accepts the document. An exception of another type is not
            // caught below and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (const EZoDataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // The limits themselves load; a width counts characters, not bytes.
    DataPacket edges = DataPacket::Parse(Doc(f, R"(<ROW N="2147483647"/><ROW N="-2147483648"/>)"));
    EXPECT_EQ(edges.Rows[0].Values[0], Value(std::int64_t(2147483647)));
    EXPECT_EQ(edges.Rows[1].Values[0], Value(std::int64_t(-2147483648LL)));
    // The three characters take nine bytes in UTF-8. They fit a width of 3 here and are refused
    // under a width of 2 in the table above.
    DataPacket wide = DataPacket::Parse(
        Doc(R"(<FIELD attrname="N" fieldtype="string.uni" width="3"/>)", R"(<ROW N="黑白灰"/>)"));
    EXPECT_EQ(wide.Rows[0].Values[0], Value("黑白灰"));
}

TEST(Packet, WritesNullAbsentEmptyPresentAndEscapes) {
    TZoClientDataSet ds;
    ds.AddStringField("S", 20);
    ds.AddDecimalField("D", 18, 4);
    FieldDef b;
    b.Name = "B";
    b.Type = FieldType::Boolean;
    ds.AddField(b);
    ds.CreateDataSet();
    ds.Append();
    // Tab, line feed and carriage return must be written as character references, because an XML
    // parser turns the bare characters in an attribute into blanks and the text would come back
    // changed.
    ds.FieldByName("S").SetAsString("a\"&<>\t\n\r");
    ds.FieldByName("D").SetAsString("-1.5");
    ds.FieldByName("B").SetAsBoolean(true);
    ds.Post();
    ds.Append();
    // Setting empty text makes the field non-null, so S is written as an empty attribute. D and B
    // are never set in this row and must not appear at all.
    ds.FieldByName("S").SetAsString("");
    ds.Post();
    ds.MergeChangeLog();
    const std::string xml = ds.GetXMLData();
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the declaration.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    EXPECT_NE(xml.find(R"(<ROW S="a&quot;&amp;&lt;&gt;&#9;&#10;&#13;" D="-1.5000" B="True"/>)"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find(R"(<ROW S=""/>)"), std::string::npos) << xml;
    // The width written for a decimal field is its 4 places, not its precision of 18. The same 4
    // places turn "-1.5" into "-1.5000" in the row above.
    EXPECT_NE(xml.find(R"(<FIELD attrname="D" fieldtype="fixedFMT" width="4")"), std::string::npos)
        << xml;
    DataPacket p = DataPacket::Parse(xml);
    EXPECT_EQ(p.Rows[0].Values[0], Value("a\"&<>\t\n\r"));
    EXPECT_EQ(p.Rows[1].Values[0], Value(""));
    EXPECT_TRUE(p.Rows[1].Values[1].IsNull());
    // Writing must be stable: parsing the output and writing it again gives the same text, so
    // nothing is lost or reshaped on the second pass.
    EXPECT_EQ(DataPacket::Parse(p.ToXML()).ToXML(), p.ToXML());
}

TEST(Packet, StreamingWriterMatchesTheDataSetWriter) {
    std::vector<PacketField> fields = {{"ID", FieldType::Integer}, {"NAME", FieldType::String, 10}};
    PacketWriter w(fields);
    Value r1[] = {Value(1), Value("黑色")};
    // The values follow the order of the field list, so a null still needs its place, here as an
    // empty Value for NAME.
    Value r2[] = {Value(2), Value()};
    w.AddRow(r1);
    w.AddRow(r2);
    std::string xml = w.Finish();
    TZoClientDataSet ds;
    ds.SetXMLData(xml);
    EXPECT_EQ(ds.GetXMLData(), xml);
    EXPECT_EQ(ds.RecordCount(), 2);
}

// The dataset writes its rows from its cells, DataPacket from Values: byte for byte the same,
// for every kind of value a cell holds, and for every row state of the change log.
TEST(Packet, CellWriterMatchesTheValueWriter) {
    TZoClientDataSet ds;
    ds.AddStringField("S", 40);
    ds.AddDecimalField("D0", 18, 0);
    ds.AddDecimalField("D2", 18, 2);
    ds.AddDecimalField("D6", 18, 6);
    ds.AddIntegerField("I");
    // These fields come after S, D0, D2, D6 and I, which makes B, F and L numbers 5, 6 and 7. The
    // column order of the cases below relies on that.
    for (auto [name, type] : {std::pair{"B", FieldType::Boolean}, std::pair{"F", FieldType::Float},
                              std::pair{"L", FieldType::LargeInt}}) {
        FieldDef def;
        def.Name = name;
        def.Type = type;
        ds.AddField(def);
    }
    ds.CreateDataSet();
    // Takes the dataset's rows as they are at the moment of the call, so it can be used again
    // after the edits further down.
    auto byValues = [&] {
        DataPacket p = ds.Data();
        for (auto& r : p.Rows) r.Token.clear();  // a data packet keeps no tokens
        return p.ToXML();
    };
    // Every column is text. An empty string in any column but s leaves that field null; for s,
    // nullptr means null and "" means empty text, which is the whole difference between the last
    // two rows.
    struct Case {
        const char *s, *d0, *d2, *d6, *i, *b, *f, *l;
    };
    const Case cases[] = {
        {"黑色", "0", "0", "0", "0", "True", "0", "0"},
        {"short", "-1", "-0.01", "-0.000001", "-2147483648", "False", "-1.5",
         "-9223372036854775808"},
        {"a fourteen ch.", "999999999999999999", "9999999999999999.99", "999999999999.999999",
         "2147483647", "", "1e300", "9223372036854775807"},
        {"a text longer than fourteen bytes", "-999999999999999999", "-1.5", "12.000001", "7", "",
         "0.1", ""},
        {"8 bytes\"", "", "0.5", "-0.5", "", "", "", ""},
        {"<&>\t\n\r\"", "", "", "", "", "", "", ""},
        {"十四个字节以上的中文名称&更多", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "", ""},
        {nullptr, "", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        ds.Append();
        if (c.s) ds.Field(0).SetAsString(c.s);
        const char* nums[] = {c.d0, c.d2, c.d6, c.i, c.b, c.f, c.l};
        // nums starts at the second field, so entry k belongs to field k + 1; field 0 is S and is
        // set separately above.
        for (int k = 0; k < 7; ++k)
            if (*nums[k]) ds.Field(k + 1).SetAsString(nums[k]);
        ds.Post();
    }
    // Without this the rows would still count as inserted, and the edit and delete below would not
    // give the modified and deleted states the test wants.
    ds.MergeChangeLog();
    EXPECT_EQ(ds.GetXMLData(), byValues());
    // Each row state: modified (original row first), deleted, inserted, and a delta's tokens.
    ds.SetRecNo(2);
    ds.Edit();
    ds.Field(2).SetAsString("3.25");
    ds.Post();
    ds.SetRecNo(4);
    ds.Delete();
    ds.Append();
    ds.Field(0).SetAsString("新\"行\"");
    ds.Field(3).SetAsString("-7.125");
    ds.Post();
    const std::string xml = ds.GetXMLData();
    EXPECT_EQ(xml, byValues());
    EXPECT_NE(xml.find(R"(D2="3.25")"), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(D2="-0.01" D6="-0.000001")"), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(RowState="1")"), std::string::npos) << xml;
    DataPacket delta = DataPacket::Parse(ds.GetXMLDelta());
    // One modified record gives two rows, its original and its new version. With one deleted and
    // one inserted row that makes 4; untouched rows stay out of a delta.
    ASSERT_EQ(delta.Rows.size(), 4u);
    // Tokens are not cleared here as they are in byValues, so they too must survive the parse and
    // be written back the same.
    EXPECT_EQ(ds.GetXMLDelta(), delta.ToXML());
}

TEST(DeltaParse, GivesKindTokenOriginalAndCurrent) {
    const std::string f =
        R"(<FIELD attrname="ID" fieldtype="i4"/><FIELD attrname="N" fieldtype="string.uni" width="5"/>)";
    // The log is read in triples and decides the order of the changes. 3 2 8 says row 3 modifies
    // row 2, 4 4 2 says row 4 is deleted, and 1 0 4 says row 1 is inserted. The insertion
    // therefore comes last although its row stands first.
    Delta d = Delta::Parse(Doc(
        f,
        R"(<ROW RowState="4" ZO.ROW="7" ID="3"/>)"
        R"(<ROW RowState="1" ZO.ROW="2" ID="1" N="a"/><ROW RowState="8" ZO.ROW="2" ID="1" N="b"/>)"
        R"(<ROW RowState="2" ZO.ROW="5" ID="9"/>)",
        R"(<PARAMS CHANGE_LOG="3 2 8 4 4 2 1 0 4"/>)"));
    ASSERT_EQ(d.Changes.size(), 3u);
    EXPECT_EQ(d.Changes[0].Kind, UpdateStatus::Modified);
    EXPECT_EQ(d.Changes[0].Token, "2");
    // The field is declared as N and looked up as n, so the lookup must ignore case.
    EXPECT_EQ(d.Changes[0].Original[d.FieldIndex("n")], Value("a"));
    EXPECT_EQ(d.Changes[0].Current[1], Value("b"));
    EXPECT_EQ(d.Changes[1].Kind, UpdateStatus::Deleted);
    EXPECT_EQ(d.Changes[1].Original[0], Value(9));
    // A deleted row has only original values. Code that reads Current must look at Kind first,
    // since indexing it here would run past the end.
    EXPECT_TRUE(d.Changes[1].Current.empty());
    EXPECT_EQ(d.Changes[2].Kind, UpdateStatus::Inserted);
    EXPECT_EQ(d.Changes[2].Token, "7");
    // Empty text stands for no changes and is not an error, unlike a document whose row lacks a
    // state.
    EXPECT_TRUE(Delta::Parse("").Changes.empty());
    EXPECT_THROW(Delta::Parse(Doc(f, R"(<ROW ID="1"/>)")),
                 EZoDataError);  // a delta row needs a state
}

// Both writers order CHANGE_LOG by one rule: by change order, equal orders in row order, rows of
// unknown order (0) after all others in row order, as the reader numbers them.
TEST(ChangeLogOrder, DataPacketAndDataSetWriteTheSameLog) {
    DataPacket p;
    p.Fields = {PacketField{"ID", FieldType::Integer}};
    auto row = [](int id, int state, std::uint64_t seq) {
        DataPacket::Row r;
        r.Values = {Value(id)};
        r.RowState = state;
        r.ChangeSeq = seq;
        return r;
    };
    p.Rows = {row(1, rsInserted, 0), row(2, rsDeleted, 2),  row(3, rsOriginal, 1),
              row(3, rsModified, 1), row(5, rsInserted, 2), row(6, rsInserted, 0)};
    // Rows 3 and 4 share order 1 and give the single triple 4 3 8, as an original row has none of
    // its own. Rows 2 and 5 tie at order 2 and keep row order. Rows 1 and 6 have order 0 and go
    // last.
    const std::string log = R"(CHANGE_LOG="4 3 8 2 2 2 5 0 4 1 0 4 6 0 4")";
    EXPECT_NE(p.ToXML().find(log), std::string::npos) << p.ToXML();
    TZoClientDataSet ds;
    ds.SetData(p);
    EXPECT_NE(ds.GetXMLData().find(log), std::string::npos) << ds.GetXMLData();
    EXPECT_EQ(DataPacket::Parse(ds.GetXMLData()).ToXML(), ds.GetXMLData());
}

}  // namespace
}  // namespace zo

namespace zo {
namespace {

// Plain packets are read by a fast row scanner; anything else by the full parser. Both must give
// the same packet: each document is read as it is and again with a comment inside ROWDATA,
// which only the full parser takes.
TEST(PacketReaders, FastAndFullReadersAgree) {
    // Ends inside ROWDATA, so every body must be followed by the closing tags. The CHANGE_LOG fits
    // the three rows of the first body; the others carry it too, and there only the agreement of
    // both readers counts.
    const std::string head = R"(<?xml version="1.0" encoding="utf-8"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="ID" fieldtype="i4"/>
<FIELD attrname="N" fieldtype="string.uni" width="10"/><FIELD attrname="D" fieldtype="fixedFMT" width="2"/></FIELDS>
<PARAMS CHANGE_LOG="3 2 8 1 0 4"/></METADATA>
<ROWDATA>)";
    const char* bodies[] = {
        R"(<ROW RowState="4" ID="1" N="a&amp;b&lt;&gt;&quot;&apos;"/><ROW RowState="1" ID="2" D="1.5"/><ROW RowState="8" ID="2" D="-2"/>)",
        R"(<ROW ID='1' N='it"s'/>  <ROW   ID = "2"   N="&#x9ED1;&#33394;" ></ROW>)",
        R"(<ROW ID="1" N="" OTHER="x"/><ROW N="tab&#9;lf&#10;cr&#13;"/><ROW/>)",
        R"(<ROW ID="1" N="line
break"/>)",  // a literal line feed in an attribute is a blank (XML normalisation)
        "",
    };
    for (const char* body : bodies) {
        const std::string plain = head + body + "</ROWDATA></DATAPACKET>";
        const std::string other = head + body + "<!-- x --></ROWDATA></DATAPACKET>";
        DataPacket a = DataPacket::Parse(plain), b = DataPacket::Parse(other);
        EXPECT_EQ(a.ToXML(), b.ToXML()) << body;
        // Stops before the loop, which indexes both row lists by the size of the first.
        ASSERT_EQ(a.Rows.size(), b.Rows.size()) << body;
        for (size_t i = 0; i < a.Rows.size(); ++i)
            EXPECT_EQ(a.Rows[i].Values, b.Rows[i].Values) << body;
    }
    // The loop above would pass if both readers were wrong in the same way, so these two checks
    // pin the values themselves: a line feed given as a reference is kept, and a bare one becomes
    // a blank.
    EXPECT_EQ(
        DataPacket::Parse(head + R"(<ROW N="x&#10;y"/></ROWDATA></DATAPACKET>)").Rows[0].Values[1],
        Value("x\ny"));
    EXPECT_EQ(
        DataPacket::Parse(head + "<ROW N=\"x\ny\"/></ROWDATA></DATAPACKET>").Rows[0].Values[1],
        Value("x y"));
    // ROWDATA closed in its own tag, with no declaration and no PARAMS, is still a whole packet
    // with zero rows.
    const std::string empty =
        R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="ID" fieldtype="i4"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>)";
    EXPECT_EQ(DataPacket::Parse(empty).Rows.size(), 0u);

    // Faults in the plain shape are refused as the full parser refuses them.
    const char* broken[] = {
        R"(<ROW ID="1/></ROWDATA></DATAPACKET>)",
        R"(<ROW ID="1"/></ROWDATA>)",
        R"(<ROW ID="1"/><ROW ID="2"></ROWDATA></DATAPACKET>)",
        R"(<ROW ID="1"/></ROWDATA></DATAPACKET><ROW ID="2"/>)",
        R"(<ROW ID="1"/></ROWDATA></DATAPACKET>)"
        "\x01",
        // Shapes the fast scanner meets first; each is refused by the full parser.
        R"(<ROW ID="1"N="a"/></ROWDATA></DATAPACKET>)",
        R"(<ROW ID='1'N="a"/></ROWDATA></DATAPACKET>)",
        R"(<ROW ID=1/></ROWDATA></DATAPACKET>)",
        R"(<ROW ID/></ROWDATA></DATAPACKET>)",
        R"(<ROW ID="1" / ></ROWDATA></DATAPACKET>)",
        R"(<ROW ID="1"></ROWX></ROWDATA></DATAPACKET>)",
        R"(<ROW ID="1">123456</ROWDATA></DATAPACKET>)",
        R"(<ROWID="1"/></ROWDATA></DATAPACKET>)",
        R"(<ROW 1D="1"/></ROWDATA></DATAPACKET>)",
        R"(<ROW ID="1"/></ROWDATA ></DATAPACKET></DATAPACKET>)",
        R"(<ROW ID="1"/></ROWDATA></DATAPACKET>x)",
    };
    // These bodies bring their own closing tags, since several faults lie in or after them. The
    // blank in "</ROWDATA >" is legal XML; what must be refused there is the second closing
    // DATAPACKET.
    for (const char* body : broken) {
        // A fresh dataset for each document, so that nothing from an earlier load can affect the
        // outcome.
        TZoClientDataSet ds;
        EXPECT_THROW(ds.SetXMLData(head + body), EZoDataError) << body;
    }
}

}  // namespace
}  // namespace zo
