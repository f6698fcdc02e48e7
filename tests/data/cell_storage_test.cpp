// The dataset's compact storage: texts on either side of what a cell holds in itself (14 bytes)
// keep their exact value through edits, cancels, merges, a field added later and the packets;
// every value kind comes back as the kind it went in.
#include "host/data/cell.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

TEST(CellStorage, EveryValueKindComesBackAsItWent) {
    std::string arena;
    const Value values[] = {Value(),
                            Value(true),
                            Value(false),
                            Value(std::int64_t(INT64_MIN)),
                            Value(-0.125),
                            Value(Decimal(-123456789012345678, 18)),
                            Value(Decimal(5, -2)),
                            Value(""),
                            Value(std::string(14, 'x')),
                            Value(std::string(15, 'y')),
                            Value(std::string("a\0b", 3)),
                            Value("一二三四五六七八九十")};
    std::vector<Cell> cells;
    for (const auto& v : values) cells.push_back(Cell::Of(v, arena));
    for (size_t i = 0; i < cells.size(); ++i) {
        Value back = cells[i].Get(arena);
        EXPECT_EQ(back, values[i]) << i;
        EXPECT_EQ(back.Kind(), values[i].Kind()) << i;
    }
    EXPECT_EQ(arena.size(), 15u + 30u);  // only the texts longer than 14 bytes
}

TEST(CellStorage, LongAndShortTextsSurviveEveryChange) {
    const std::string s14 = "12345678901234", s15 = "五个汉字啊",
                      l1 = "一段很长的说明文字，超过十四个字节", l2 = "另一段也很长的说明文字内容";
    TZoClientDataSet ds;
    ds.AddIntegerField("ID");
    ds.AddStringField("T", 40);
    ds.CreateDataSet();
    for (int i = 0; i < 4; ++i) {
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(i);
        ds.FieldByName("T").SetAsString(i % 2 ? l1 + std::to_string(i) : s14);
        ds.Post();
    }
    ds.MergeChangeLog();
    auto texts = [&] {
        std::vector<std::string> out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("T").AsString());
        return out;
    };
    const auto original = texts();

    // Edits swap long and short texts, repeatedly; a delete and an insert come along.
    for (int round = 0; round < 3; ++round) {
        for (int r = 1; r <= 4; ++r) {
            ds.SetRecNo(r);
            ds.Edit();
            ds.FieldByName("T").SetAsString((r + round) % 2 ? l2 : s15);
            ds.Post();
        }
    }
    ds.SetRecNo(2);
    ds.Delete();
    ds.Append();
    ds.FieldByName("T").SetAsString(l1);
    ds.Post();
    ds.SetRecNo(1);
    EXPECT_EQ(ds.FieldByName("T").OldValue(), Value(original[0]));
    const std::string before = ds.GetXMLData();

    // The packets carry it all, and another dataset loads the same.
    TZoClientDataSet copy;
    copy.SetXMLData(DataPacket::Parse(before).ToBinary());
    EXPECT_EQ(copy.GetXMLData(), before);

    // A field added to loaded rows keeps every value.
    ds.AddStringField("EXTRA", 20);
    EXPECT_EQ(ds.GetXMLDelta(), [&] {
        TZoClientDataSet x;
        x.SetXMLData(before);
        x.AddStringField("EXTRA", 20);
        return x.GetXMLDelta();
    }());

    ds.CancelUpdates();
    EXPECT_EQ(texts(), original);
    ds.SetRecNo(4);
    ds.Edit();
    ds.FieldByName("T").SetAsString(l2);
    ds.Post();
    ds.MergeChangeLog();
    auto merged = original;
    merged[3] = l2;
    EXPECT_EQ(texts(), merged);
}

}  // namespace
}  // namespace zo
