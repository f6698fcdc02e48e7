// Packets: reading what the layout allows, writing what readers expect, refusing bad input.
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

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
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("COLOR_NAME").AsString(), "黑色");
    EXPECT_EQ(ds.FieldByName("RGB_VAL").AsInteger(), 0);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("COLOR_NUM").AsString(), "WH");
    EXPECT_FALSE(ds.FieldByName("COLOR_NAME").IsNull());   // empty text
    EXPECT_TRUE(ds.FieldByName("RGB_VAL").IsNull());       // absent attribute
}

}  // namespace
}  // namespace zo
