// The spreadsheet writers: CSV bytes as a spreadsheet reads them, XLSX read back from its zip,
// the formula guard, cancelling.
#include "host/export/export_table.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace zo;

namespace {

// A table held in memory. Row replaces the caller's cells with a copy and does not check the
// index, so row must lie between 0 and RowCount() - 1.
class TableSource : public ExportSource {
public:
    std::vector<ExportColumn> Cols;
    std::vector<std::vector<ExportCell>> Rows;
    const std::vector<ExportColumn>& Columns() const override { return Cols; }
    int RowCount() const override { return int(Rows.size()); }
    void Row(int row, std::vector<ExportCell>& cells) const override { cells = Rows[size_t(row)]; }
};

ExportCell T(std::string s) { return {CellKind::Text, std::move(s)}; }
ExportCell N(std::string s) { return {CellKind::Number, std::move(s)}; }

// Each row carries a hard case: leading zeros in 007, a text that looks like a formula next to
// quotes, a comma and an empty cell, and a line break inside a text. The last two columns are
// numeric, with 0 and 2 decimals.
TableSource Colors() {
    TableSource s;
    s.Cols = {{"颜色编号", 12}, {"颜色名称", 20}, {"颜色值", 8, true, 0}, {"比例", 8, true, 2}};
    s.Rows = {{T("007"), T("黑色"), N("255"), N("1.50")},
              {T("=1+1"), T("他说\"好\",走"), N("-3"), {}},
              {T("A2"), T("多行\n文字"), N("0"), N("12.25")}};
    return s;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The folder is shared by the tests of one process, and some of them count its entries, so each
// test removes it when it is done.
fs::path TempDir() {
    fs::path d = fs::temp_directory_path() / ("zo_export_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

// The members of a zip file (stored or deflated), read through its central directory.
std::map<std::string, std::string> Unzip(const std::string& z) {
    // Zip numbers are little-endian: the bytes 2E 00 give 46. The uint8_t casts stop bytes from 80
    // upwards being sign-extended into the higher bits.
    auto u16 = [&](size_t o) { return uint32_t(uint8_t(z[o])) | uint32_t(uint8_t(z[o + 1])) << 8; };
    auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    // The end record sits at the back of the archive, so the search runs backwards; a forward
    // search could stop at the same four bytes inside a member's data.
    size_t eocd = z.rfind(std::string("PK\x05\x06", 4));
    if (eocd == std::string::npos) throw std::runtime_error("no zip");
    const uint32_t count = u16(eocd + 10);
    size_t p = u32(eocd + 16);
    std::map<std::string, std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        // Sizes come from the central directory because a local header may leave them zero and put
        // them after the data.
        const uint32_t method = u16(p + 10), csize = u32(p + 20), usize = u32(p + 24);
        const uint32_t nlen = u16(p + 28), xlen = u16(p + 30), clen = u16(p + 32),
                       local = u32(p + 42);
        const std::string name = z.substr(p + 46, nlen);
        // The local header has 30 fixed bytes followed by its own name and extra field, whose
        // length can differ from the central one. For xl/worksheets/sheet1.xml, 24 bytes long, at
        // offset 0 with no extra field, the data starts at 54.
        const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
        std::string body(usize, '\0');
        if (method == 0) {
            body = z.substr(data, csize);
        } else {
            z_stream s{};
            // Negative window bits select raw deflate, since zip members have no zlib header or
            // checksum around them.
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + data));
            s.avail_in = csize;
            s.next_out = reinterpret_cast<Bytef*>(body.data());
            // The buffer has exactly the unpacked size, so a single inflate call with Z_FINISH can
            // complete the member.
            s.avail_out = usize;
            inflate(&s, Z_FINISH);
            inflateEnd(&s);
        }
        out[name] = body;
        // A central record is 46 fixed bytes plus name, extra field and comment; all three lengths
        // are needed to land on the next one.
        p += 46 + nlen + xlen + clen;
    }
    return out;
}

}  // namespace

TEST(Export, CsvFieldsQuoteAndGuardLikeASpreadsheetExpects) {
    struct Case {
        ExportCell cell;
        std::string want;
    };
    // Text starting with =, +, -, @, tab or carriage return gets a leading apostrophe and is
    // quoted even without a comma. Only the first character counts, so a=b passes unchanged. Inner
    // quotes are doubled: =HYPERLINK("x") becomes "'=HYPERLINK(""x"")".
    const Case cases[] = {
        {T("黑色"), "黑色"},
        {T("007"), "007"},
        {T("a,b"), "\"a,b\""},
        {T("say \"hi\""), "\"say \"\"hi\"\"\""},
        {T("two\nlines"), "\"two\nlines\""},
        {T("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\""},
        {T("+1"), "\"'+1\""},
        {T("-1"), "\"'-1\""},
        {T("@SUM(A1)"), "\"'@SUM(A1)\""},
        {T("\tx"), "\"'\tx\""},
        {T("\rx"), "\"'\rx\""},
        {T("a=b"), "a=b"},
        {N("-12.50"), "-12.50"},  // a number is a number, not a formula
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.cell), c.want) << c.cell.Text;
}

TEST(Export, CsvFileHasBomHeaderAndCrlfRows) {
    const fs::path d = TempDir(), f = d / "colors.csv";
    ASSERT_EQ(WriteCsv(f.string(), Colors()), ExportResult::Written);
    // Rows end in CRLF, while the line break inside a quoted field stays a bare LF. The empty last
    // cell of the second data row still leaves its comma, so every row has four fields.
    EXPECT_EQ(ReadAll(f),
              "\xEF\xBB\xBF颜色编号,颜色名称,颜色值,比例\r\n"
              "007,黑色,255,1.50\r\n"
              "\"'=1+1\",\"他说\"\"好\"\",走\",-3,\r\n"
              "A2,\"多行\n文字\",0,12.25\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1)
        << "no temporary left";
    fs::remove_all(d);
}

TEST(Export, XlsxReadBackKeepsTypesTitlesWidthsAndFreezesTheHeader) {
    const fs::path d = TempDir(), f = d / "colors.xlsx";
    // The empty third argument is the progress callback, so nothing can cancel this export.
    ASSERT_EQ(WriteXlsx(f.string(), Colors(), {}, "商品颜色"), ExportResult::Written);
    auto zip = Unzip(ReadAll(f));
    // Checked before the lookups below, because operator[] on the map would quietly add an empty
    // member for a missing name.
    ASSERT_TRUE(zip.count("xl/worksheets/sheet1.xml"));
    EXPECT_NE(zip["xl/workbook.xml"].find("name=\"商品颜色\""), std::string::npos);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(zip["xl/worksheets/sheet1.xml"].c_str()));
    const auto ws = doc.child("worksheet");
    const auto pane = ws.child("sheetViews").child("sheetView").child("pane");
    EXPECT_STREQ(pane.attribute("state").value(), "frozen");
    EXPECT_STREQ(pane.attribute("ySplit").value(), "1");
    // Four columns, and one header row plus three data rows, give A1:D4.
    EXPECT_STREQ(ws.child("autoFilter").attribute("ref").value(), "A1:D4");
    const auto col2 = ws.child("cols").find_child_by_attribute("col", "min", "2");
    // The column asks for width 20, and the file stores slightly more; anything from 20.2 to 21.2
    // passes.
    EXPECT_NEAR(col2.attribute("width").as_double(), 20.7, 0.5);

    // Cells by reference: the type letter and the text (inline strings) or number.
    std::map<std::string, std::pair<std::string, std::string>> cells;
    for (auto row : ws.child("sheetData").children("row"))
        for (auto c : row.children("c")) {
            // A number cell carries no t attribute, which reads as an empty string, so its pair
            // starts with "".
            const std::string t = c.attribute("t").value();
            const std::string v = t == "inlineStr" ? c.child("is").child("t").text().get()
                                                   : c.child("v").text().get();
            cells[c.attribute("r").value()] = {t, v};
        }
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(cells["A1"], P("inlineStr", "颜色编号"));
    EXPECT_EQ(cells["A2"], P("inlineStr", "007"));
    EXPECT_EQ(cells["C2"], P("", "255"));
    // The cell text 1.50 is stored as the plain value 1.5; the second decimal comes back only
    // through the 0.00 style checked below.
    EXPECT_EQ(cells["D2"], P("", "1.5"));
    EXPECT_EQ(cells["A3"], P("inlineStr", "=1+1"));  // a string, shown as typed, never a formula
    EXPECT_EQ(cells.count("D3"), 0u);                // NULL stays blank
    EXPECT_EQ(cells["B4"], P("inlineStr", "多行\n文字"));
    for (auto c : ws.select_nodes("//c")) EXPECT_FALSE(c.node().child("f")) << "no formula cell";
    // The number columns carry their decimals.
    EXPECT_NE(zip["xl/styles.xml"].find("formatCode=\"0.00\""), std::string::npos);
    fs::remove_all(d);
}

TEST(Export, CancellingLeavesTheTargetAsItWas) {
    TableSource big;
    big.Cols = {{"编号"}};
    for (int i = 0; i < 5000; ++i) big.Rows.push_back({T(std::to_string(i))});
    const fs::path d = TempDir();
    for (const char* ext : {"csv", "xlsx"}) {
        const fs::path f = d / (std::string("big.") + ext);
        { std::ofstream(f) << "before"; }
        int calls = 0;
        // Returning false on the third call asks the writer to stop. Cancelled is therefore
        // reached only if the writer calls back at least three times for 5000 rows.
        auto progress = [&](int done, int total) {
            EXPECT_EQ(total, 5000);
            return ++calls < 3;
        };
        const auto r = std::string(ext) == "csv" ? WriteCsv(f.string(), big, progress)
                                                 : WriteXlsx(f.string(), big, progress);
        EXPECT_EQ(r, ExportResult::Cancelled) << ext;
        EXPECT_EQ(ReadAll(f), "before") << ext;
    }
    // Both targets existed before the exports, so two entries are expected.
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 2)
        << "no temporary left";
    // A folder that does not exist is reported by an exception, not by an ExportResult.
    EXPECT_THROW(WriteCsv((d / "missing" / "x.csv").string(), big), ExportError);
    fs::remove_all(d);
}
