// Property: random datasets (NULLs, empty texts, Chinese, quotes, ampersands, line feeds,
// extreme decimals, random pending changes) survive GetXMLData -> SetXMLData unchanged, change
// log included, and Data() -> SetData likewise. The same packets, mutated, are read alike by the
// fast row scanner and by the full parser.
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace zo {
namespace {

const char* kPieces[] = {"",   "a", "黑色", "\"", "&",  "\n",    "\r\n", "\t",
                         "<>", "'", " ",    "é",  "𠀀", "&amp;", "]]>",  "x y"};

struct Gen {
    std::mt19937_64 rng;
    explicit Gen(unsigned seed) : rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(int pct) { return Int(1, 100) <= pct; }

    Value For(const TZoField& f) {
        if (Chance(20)) return {};
        switch (f.DataType()) {
        case FieldType::String:
        case FieldType::FixedString: {
            std::string s;
            int n = Int(0, 4);
            for (int i = 0; i < n; ++i) s += kPieces[Int(0, int(std::size(kPieces)) - 1)];
            while (Utf8Chars(s) > size_t(f.Size())) s.clear();
            return Value(s);
        }
        case FieldType::Integer:
            return Value(
                std::int64_t(Chance(20) ? (Chance(50) ? INT32_MIN : INT32_MAX) : Int(-1000, 1000)));
        case FieldType::LargeInt:
            return Value(Chance(30) ? (Chance(50) ? INT64_MIN : INT64_MAX) : std::int64_t(rng()));
        case FieldType::Float: {
            double pool[] = {0.1, -0.0, 1e300, -2.5e-300, 123456.789, 1.0 / 3};
            return Value(pool[Int(0, 5)]);
        }
        case FieldType::Decimal: {
            if (Chance(30)) return Value(Decimal(Chance(50) ? INT64_MAX : INT64_MIN, f.Scale()));
            return Value(Decimal(std::int64_t(rng() % 2000000) - 1000000, f.Scale()));
        }
        case FieldType::Boolean: return Value(Chance(50));
        }
        return {};
    }
    static size_t Utf8Chars(const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }
};

void Declare(TZoClientDataSet& ds, Gen& g) {
    int n = g.Int(1, 7);
    for (int i = 0; i < n; ++i) {
        FieldDef d;
        d.Name = "F" + std::to_string(i);
        d.Type = FieldType(g.Int(0, 6));
        if (d.Type == FieldType::String || d.Type == FieldType::FixedString) d.Size = g.Int(1, 30);
        if (d.Type == FieldType::Decimal) d.Scale = g.Int(0, 18);  // precision 0: any size
        ds.AddField(d);
    }
}

void Fill(TZoClientDataSet& ds, Gen& g) {
    auto setAll = [&] {
        for (int f = 0; f < ds.FieldCount(); ++f)
            if (g.Chance(60)) ds.Field(f).SetValue(g.For(ds.Field(f)));
    };
    int rows = g.Int(0, 12);
    for (int r = 0; r < rows; ++r) {
        ds.Append();
        setAll();
        ds.Post();
    }
    ds.MergeChangeLog();
    int edits = g.Int(0, 10);
    for (int e = 0; e < edits; ++e) {
        int op = g.Int(0, 2);
        if (op == 0 || ds.IsEmpty()) {
            ds.Append();
            setAll();
            ds.Post();
            continue;
        }
        ds.SetRecNo(g.Int(1, ds.RecordCount()));
        if (op == 1) {
            ds.Edit();
            setAll();
            ds.Post();
        } else {
            ds.Delete();
        }
    }
}

TEST(RoundTrip, RandomDataSetsSurviveWriteAndRead) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Gen g(seed);
        TZoClientDataSet ds;
        Declare(ds, g);
        ds.CreateDataSet();
        Fill(ds, g);
        const std::string xml = ds.GetXMLData();

        TZoClientDataSet back;
        back.SetXMLData(xml);
        ASSERT_EQ(back.GetXMLData(), xml) << "seed " << seed;
        ASSERT_EQ(back.ChangeCount(), ds.ChangeCount()) << "seed " << seed;
        ASSERT_EQ(back.RecordCount(), ds.RecordCount()) << "seed " << seed;
        for (int r = 0; r < ds.RecordCount(); ++r) {
            ASSERT_EQ(back.UpdateStatusAt(r), ds.UpdateStatusAt(r)) << "seed " << seed;
            for (int f = 0; f < ds.FieldCount(); ++f)
                ASSERT_EQ(back.ValueAt(r, f), ds.ValueAt(r, f))
                    << "seed " << seed << " row " << r << " field " << f;
        }
        // Data() is an independent copy: changing the original later does not reach it.
        DataPacket p = ds.Data();
        TZoClientDataSet copy;
        copy.SetData(p);
        ASSERT_EQ(copy.GetXMLDelta(), ds.GetXMLDelta()) << "seed " << seed;
        ds.CancelUpdates();
        back.CancelUpdates();
        ASSERT_EQ(back.GetXMLData(), ds.GetXMLData()) << "seed " << seed;
        ASSERT_EQ(copy.GetXMLData(), xml) << "seed " << seed;
    }
}

// Mutations of a packet's rows, in whole characters (never inside a UTF-8 sequence), biased
// towards the bytes that decide an XML row's shape.
std::string Mutate(std::string body, Gen& g) {
    static const char kBytes[] = "\"' <>/=&;#x0A\t\n";
    auto boundary = [&](size_t at) {
        return at >= body.size() || ((unsigned char)body[at] & 0xC0) != 0x80;
    };
    auto ascii = [&](size_t at) { return at < body.size() && (unsigned char)body[at] < 0x80; };
    int n = g.Int(1, 3);
    for (int k = 0; k < n && !body.empty(); ++k) {
        size_t at = size_t(g.Int(0, int(body.size()) - 1));
        switch (g.Int(0, 4)) {
        case 0:
            if (boundary(at)) body.insert(at, 1, kBytes[g.Int(0, int(sizeof kBytes) - 2)]);
            break;
        case 1:
            if (ascii(at)) body.erase(at, 1);
            break;
        case 2:
            if (ascii(at)) body[at] = kBytes[g.Int(0, int(sizeof kBytes) - 2)];
            break;
        case 3:  // the blank between two attributes goes
            if (size_t q = body.find("\" ", at); q != std::string::npos) body.erase(q + 1, 1);
            break;
        default:  // a quote's partner changes kind
            if (size_t q = body.find('"', at); q != std::string::npos) body[q] = '\'';
            break;
        }
    }
    return body;
}

// What a reader made of a text: the packet written back, or that it refused.
std::string Reading(const std::string& xml) {
    try {
        return DataPacket::Parse(xml).ToXML();
    } catch (const EZoDataError&) {
        return "refused";
    }
}

TEST(PacketReaders, FastAndFullReadersAgreeOnGeneratedAndMutatedPackets) {
    int accepted = 0, refused = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Gen g(seed);
        TZoClientDataSet ds;
        Declare(ds, g);
        ds.CreateDataSet();
        Fill(ds, g);
        const std::string xml = ds.GetXMLData();
        const std::string open = "<ROWDATA>";
        const size_t at = xml.find(open);
        ASSERT_NE(at, std::string::npos);
        const std::string head = xml.substr(0, at + open.size()),
                          body = xml.substr(at + open.size());
        for (int m = 0; m < 8; ++m) {
            const std::string mutated = m == 0 ? body : Mutate(body, g);
            // A comment in front of the rows sends the full parser; otherwise the fast scanner
            // reads first.
            const std::string plain = Reading(head + mutated),
                              full = Reading(head + "<!---->" + mutated);
            ASSERT_EQ(plain, full) << "seed " << seed << " mutation " << m << ":\n" << mutated;
            if (m == 0) {
                ASSERT_NE(plain, "refused") << "seed " << seed;
            }
            (plain == "refused" ? refused : accepted) += 1;
        }
    }
    // Both outcomes are well represented, or the check would prove little.
    EXPECT_GT(refused, 300);
    EXPECT_GT(accepted, 300);
}

}  // namespace
}  // namespace zo
