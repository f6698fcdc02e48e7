// The spreadsheet readers: workbooks as openpyxl and LibreOffice Calc write them, CSV in the
// encodings and quoting that spreadsheets save, what the writers wrote read back cell for cell.
#include "host/export/export_table.h"
#include "host/export/sheet_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace zo;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Checks that the xlsx and CSV readers return the expected cell texts, row by row. The first call
// of Dir creates a temporary directory and runs a script that fills it with sample workbooks;
// later calls reuse it, and tests put files of their own there. A static Removed owns the
// directory and deletes it when the process exits normally. Encodings and quoting are tested on
// byte strings through ParseCsv, without a file.
struct Removed {
    fs::path Path;
    ~Removed() {
        // With an error code, a failed removal is reported there instead of thrown, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
};

fs::path Dir() {
    static const Removed d{[] {
        fs::path p = fs::temp_directory_path() / ("zo_reader_" + std::to_string(::getpid()));
        fs::create_directories(p);
        const std::string cmd = ZO_MAKE_SHEETS " " + p.string();
        // If the script fails, the exception leaves the static uninitialised, so the next call of
        // Dir runs it again.
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make_sheets.py failed");
        return p;
    }()};
    return d.Path;
}

void Write(const fs::path& p, const std::string& bytes) {
    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete before a reader opens it.
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(ReadXlsx, ReadsWhatOpenpyxlWrites) {
    // The expected rows end at their last filled cell, so they differ in length. A date at
    // midnight comes without a time.
    const Rows want = {
        {"颜色编号", "颜色名称", "颜色值", "有效", "日期"},
        {"007", "黑色", "255", "TRUE", "2026-01-31"},
        {"RD", "红色, \"正\"", "0.001", "FALSE", "2026-02-01 08:30:00"},
        {"", "空编号"},
        {"M1", "合并", "1.5"},
        {"M1", "", "2"},  // the merged number repeats on the row it covers
        {"", "隔行"},
    };
    EXPECT_EQ(ReadXlsx((Dir() / "openpyxl.xlsx").string()).Rows, want);
}

TEST(ReadXlsx, ReadsWhatCalcWritesFromItsFirstSheet) {
    const Rows want = {
        {"原始单位", "目的单位", "换算比例", "日期"},
        {" 打 ", "个", "1E-3", "2026-01-31"},
        {},
        {"", "", "#DIV/0!", "", "12.5"},
    };
    EXPECT_EQ(ReadXlsx((Dir() / "calc.xlsx").string()).Rows, want);
}

TEST(ReadXlsx, ReadsBackWhatWriteXlsxWrote) {
    struct Source : ExportSource {
        std::vector<ExportColumn> cols{{"编号", 8}, {"比例", 8, true, 2}};
        const std::vector<ExportColumn>& Columns() const override { return cols; }
        int RowCount() const override { return 2; }
        void Row(int r, std::vector<ExportCell>& c) const override {
            c = r == 0
                    ? std::vector<ExportCell>{{CellKind::Text, "=A1"}, {CellKind::Number, "1.50"}}
                    : std::vector<ExportCell>{{CellKind::Text, "007"}, {}};
        }
    } source;
    const fs::path p = Dir() / "written.xlsx";
    WriteXlsx(p.string(), source, {}, "表");
    // The number comes back by value as 1.5, while the CSV below keeps the text 1.50. The empty
    // last cell is missing here but is an empty field there.
    EXPECT_EQ(ReadXlsx(p.string()).Rows, (Rows{{"编号", "比例"}, {"=A1", "1.5"}, {"007"}}));
    const fs::path c = Dir() / "written.csv";
    WriteCsv(c.string(), source);
    EXPECT_EQ(ReadCsv(c.string()).Rows, (Rows{{"编号", "比例"}, {"=A1", "1.50"}, {"007", ""}}));
}

TEST(ReadXlsx, RefusesWhatIsNoWorkbookNamingTheFile) {
    const fs::path p = Dir() / "not.xlsx";
    Write(p, "颜色编号,颜色名称\r\n");
    try {
        ReadXlsx(p.string());
        // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL();
    } catch (const ImportReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "文件 " + p.string() + " 不是有效的 Excel 工作簿（.xlsx）。");
    }
    EXPECT_THROW(ReadXlsx((Dir() / "missing.xlsx").string()), ImportReadError);
    // Cells far to the right on every row would take gigabytes: refused, not allocated.
    EXPECT_THROW(ReadXlsx((Dir() / "wide.xlsx").string()), ImportReadError);
}

TEST(ReadCsv, EncodingsAndQuoting) {
    struct Case {
        const char* name;
        std::string bytes;
        Rows want;
    } cases[] = {
        {"utf8 with bom, crlf",
         "\xEF\xBB\xBF编号,名称\r\nBK,黑色\r\n",
         {{"编号", "名称"}, {"BK", "黑色"}}},
        {"utf8 without bom, lf, no last line end",
         "编号,名称\nBK,黑色",
         {{"编号", "名称"}, {"BK", "黑色"}}},
        // "编号,黑色" in GB18030
        {"gb18030", "\xB1\xE0\xBA\xC5,\xBA\xDA\xC9\xAB\r\n", {{"编号", "黑色"}}},
        {"quotes, commas and line breaks",
         "\"a,b\",\"他说\"\"好\"\"\",\"两\r\n行\"\r\n",
         {{"a,b", "他说\"好\"", "两\r\n行"}}},
        {"empty fields", ",,\r\n\"\",x\r\n", {{"", "", ""}, {"", "x"}}},
        {"the formula guard comes off, a plain apostrophe stays",
         "\"'=1+1\",'abc,\"'x\"\r\n",
         {{"=1+1", "'abc", "'x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseCsv(c.bytes).Rows, c.want);
    }
    EXPECT_THROW(ParseCsv("\"open,x\r\n"), ImportReadError);
    // FF bytes are valid in neither UTF-8 nor GB18030, so no encoding is left to try.
    EXPECT_THROW(ParseCsv("\xFF\xFF\xFF"), ImportReadError);
}

}  // namespace
