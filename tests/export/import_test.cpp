// The import core on a dataset and a recording Save: the typing rules per cell, the modes, all
// or nothing, skipping bad rows, a refusal of the bean put on its row, dry runs and cancelling.
#include "host/export/import_rows.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace zo;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Checks ImportRows on a single table, from the reading of a cell to the report file. The tests
// build sheets with a header row, run the import into a dataset that starts with the colours BK
// and WT, then check the report, the number of Save calls and what the dataset holds afterwards.
// Rows accepted by one import stay for the next one in the same test, so the order of the runs
// matters. The fixture's Save accepts or refuses a whole call; the refusal test replaces it with
// callbacks of its own.
ImportOptions Opts(ImportMode mode, bool dryRun = false, bool skipBadRows = false) {
    ImportOptions o;
    o.Mode = mode;
    o.DryRun = dryRun;
    o.SkipBadRows = skipBadRows;
    return o;
}

class ImportFixture : public ::testing::Test {
protected:
    TZoClientDataSet ds;
    // Each entry has the value to store, a code and a description. The cases below expect both pcs
    // and 打 to match, the latter storing DOZ. The title opens the message about an unknown unit.
    // The target keeps a pointer to this member.
    ImportLookup units{"计量单位", {{Value("PCS"), "PCS", "个"}, {Value("DOZ"), "DOZ", "打"}}};
    ImportTarget target;
    // Counts refused calls as well, since Save raises it before looking at refusal.
    int saves = 0;
    std::string refusal;  // the bean's message, "" to accept
    // Numbers of the rows changed in the last accepted call; those of earlier calls are cleared.
    std::vector<std::string> savedNumbers;

    void SetUp() override {
        // COLOR_NUM must stay column 0 and COLOR_NAME column 1, since the Save callbacks read them
        // by position.
        ds.AddStringField("COLOR_NUM", 6);
        ds.AddStringField("COLOR_NAME", 20);
        // Ten digits and no fraction: 9999999999 fits, while 12345678901 with its eleven digits
        // and 1.5 do not.
        ds.AddDecimalField("RGB_VAL", 10, 0);
        ds.AddStringField("UOM", 5);
        ds.CreateDataSet();
        for (auto [num, name] : {std::pair{"BK", "黑色"}, std::pair{"WT", "白色"}}) {
            ds.Append();
            ds.FieldByName("COLOR_NUM").SetAsString(num);
            ds.FieldByName("COLOR_NAME").SetAsString(name);
            ds.Post();
        }
        // Makes BK and WT stored rows. Otherwise they would count as pending changes and turn up
        // in savedNumbers.
        ds.MergeChangeLog();
        target.Data = &ds;
        target.NumberField = "COLOR_NUM";
        target.Fields = {{"COLOR_NUM", "颜色编号", true, true},
                         {"COLOR_NAME", "颜色名称", true},
                         {"RGB_VAL", "颜色值"},
                         {"UOM", "单位", false, false, &units}};
        target.Save = [this](TZoClientDataSet& d, std::string& error) {
            ++saves;
            if (!refusal.empty()) {
                error = refusal;
                return false;
            }
            savedNumbers.clear();
            for (int r = 0; r < d.RecordCount(); ++r)
                if (d.UpdateStatusAt(r) != UpdateStatus::Unmodified)
                    savedNumbers.push_back(d.ValueAt(r, 0).AsString());
            // Save has to merge what it accepted, or the rows would still be pending and be
            // reported as changed at the next call.
            d.MergeChangeLog();
            return true;
        };
    }
    static SheetRows Sheet(Rows data) {
        data.insert(data.begin(), {"颜色编号", "颜色名称", "颜色值", "单位"});
        return {std::move(data)};
    }
    // Moves the current record to the row with this number. If there is none, the test is marked
    // failed but goes on with the name in whatever record is current.
    std::string Name(const std::string& num) {
        EXPECT_TRUE(ds.Locate("COLOR_NUM", {Value(num)}));
        return ds.FieldByName("COLOR_NAME").AsString();
    }
};

// The cases share one dataset, so a row meant to be accepted needs a number not stored yet. YL is
// stored by the case of twenty characters; the later YL cases expect the problem of the cell
// alone, not one about the existing number.
TEST_F(ImportFixture, EveryCellGoesThroughTheTypingRules) {
    struct Case {
        const char* name;
        std::vector<std::string> row;
        std::string column, message;  // "" column and message: accepted
    } cases[] = {
        {"code upper-cased, exponent, unit by description", {"rd", "红色", "2.55E2", "打"}, "", ""},
        {"unit by code in any case", {"GR", "绿色", "", "pcs"}, "", ""},
        {"required name", {"YL", "", "1", ""}, "颜色名称", "颜色名称不能为空。"},
        {"required number, blanks only", {"  ", "黄色", "", ""}, "颜色编号", "颜色编号不能为空。"},
        {"not a number", {"YL", "黄色", "abc", ""}, "颜色值", "颜色值：“abc”不是有效的数值。"},
        {"group separators are no number",
         {"YL", "黄色", "1,000", ""},
         "颜色值",
         "颜色值：“1,000”不是有效的数值。"},
        {"fraction in a whole number",
         {"YL", "黄色", "1.5", ""},
         "颜色值",
         "颜色值：“1.5”超出允许的范围。"},
        {"beyond the field's digits",
         {"YL", "黄色", "12345678901", ""},
         "颜色值",
         "颜色值：“12345678901”超出允许的范围。"},
        {"the most digits the field holds", {"WH", "白色", "9999999999", ""}, "", ""},
        {"length in characters",
         {"YL", "一二三四五六七八九十一二三四五六七八九十一", "", ""},
         "颜色名称",
         "“颜色名称”的值“一二三四五六七八九十一二三四五六七八九十一”超过 20 个字符。"},
        {"twenty characters fit",
         {"YL", "一二三四五六七八九十一二三四五六七八九十", "", ""},
         "",
         ""},
        {"unknown unit", {"YL", "黄色", "", "箱"}, "单位", "计量单位“箱”不存在。"},
        {"existing number on insert", {"bk", "黑", "", ""}, "颜色编号", "颜色编号“BK”已存在。"},
        {"control character",
         {"YL", "黄\x01色", "", ""},
         "颜色名称",
         "“颜色名称”的值含有不能保存的控制字符。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saves = 0;
        ImportReport r = ImportRows(Sheet({c.row}), target);
        if (c.message.empty()) {
            // The message after << is read only when the check fails, that is when Problems has a
            // first entry.
            EXPECT_TRUE(r.Problems.empty()) << r.Problems[0].Message;
            EXPECT_EQ(r.Inserted, 1);
            EXPECT_TRUE(r.Saved);
        } else {
            ASSERT_EQ(r.Problems.size(), 1u);
            EXPECT_EQ(r.Problems[0].Row, 2);
            EXPECT_EQ(r.Problems[0].Column, c.column);
            EXPECT_EQ(r.Problems[0].Message, c.message);
            EXPECT_EQ(saves, 0);
            EXPECT_EQ(r.Refused, 1);
        }
    }
    // Reads back the first case: rd became RD, 2.55E2 became 255 and the description 打 became the
    // unit DOZ.
    ASSERT_TRUE(ds.Locate("COLOR_NUM", {Value("RD")}));
    EXPECT_EQ(ds.FieldByName("RGB_VAL").AsString(), "255");
    EXPECT_EQ(ds.FieldByName("UOM").AsString(), "DOZ");
}

TEST_F(ImportFixture, OneBadRowSavesNothingUnlessBadRowsAreSkipped) {
    // Sheet rows 2 to 6 are RD, a bad value, a blank row, GR and RD again. The blank row is not
    // counted but keeps its place, so the repeated RD is reported at row 6.
    const SheetRows sheet = Sheet({{"RD", "红色", "1", ""},
                                   {"YL", "黄色", "x", ""},
                                   {},
                                   {"GR", "绿色", "", ""},
                                   {"RD", "又红", "", ""}});
    ImportReport all = ImportRows(sheet, target);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(all.Saved);
    EXPECT_EQ(all.Rows, 4);  // the blank row is no row
    EXPECT_EQ(all.Refused, 2);
    ASSERT_EQ(all.Problems.size(), 2u);
    EXPECT_EQ(all.Problems[0].Row, 3);
    EXPECT_EQ(all.Problems[1].Row, 6);
    EXPECT_EQ(all.Problems[1].Message, "颜色编号“RD”在文件中重复（第 2 行已有）。");
    // The refused import must leave the two stored rows and no pending change, or the run below
    // would start from rows already there.
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.ChangeCount(), 0);

    ImportReport skip = ImportRows(sheet, target, Opts(ImportMode::Insert, false, true));
    EXPECT_TRUE(skip.Saved);
    EXPECT_EQ(skip.Inserted, 2);
    // Of the two RD rows the first is saved; the second is the one skipped.
    EXPECT_EQ(savedNumbers, (std::vector<std::string>{"RD", "GR"}));
}

TEST_F(ImportFixture, ModesMatchOnTheNumber) {
    const SheetRows sheet = Sheet({{"bk", "乌黑", "", ""}, {"NEW", "新色", "", ""}});
    ImportReport update = ImportRows(sheet, target, Opts(ImportMode::Update));
    ASSERT_EQ(update.Problems.size(), 1u);
    EXPECT_EQ(update.Problems[0].Message, "颜色编号“NEW”不存在。");
    // BK exists and could have been updated, but the missing NEW stops the whole sheet.
    EXPECT_EQ(Name("BK"), "黑色");

    ImportReport upsert = ImportRows(sheet, target, Opts(ImportMode::Upsert));
    EXPECT_TRUE(upsert.Problems.empty());
    EXPECT_EQ(upsert.Updated, 1);
    EXPECT_EQ(upsert.Inserted, 1);
    EXPECT_EQ(Name("BK"), "乌黑");
    EXPECT_EQ(Name("NEW"), "新色");
    EXPECT_EQ(Name("WT"), "白色");

    // Rows as they are stored make no call.
    saves = 0;
    ImportReport same = ImportRows(sheet, target, Opts(ImportMode::Upsert));
    // Having nothing to save counts as success.
    EXPECT_TRUE(same.Saved);
    EXPECT_EQ(saves, 0);
    // An update may leave out what it does not change; the number it cannot.
    ImportReport partial =
        ImportRows({{{"颜色编号", "颜色名称"}, {"WT", "雪白"}}}, target, Opts(ImportMode::Update));
    EXPECT_TRUE(partial.Problems.empty());
    EXPECT_EQ(Name("WT"), "雪白");
    ImportReport noNumber =
        ImportRows({{{"颜色名称"}, {"雪白"}}}, target, Opts(ImportMode::Update));
    ASSERT_EQ(noNumber.Problems.size(), 1u);
    // A missing column is a matter of the header, hence row 1.
    EXPECT_EQ(noNumber.Problems[0].Row, 1);
    EXPECT_EQ(noNumber.Problems[0].Message, "文件中没有“颜色编号”一列。");
    // Field names match as well as labels.
    ImportReport byName = ImportRows({{{"color_num", "COLOR_NAME"}, {"BL", "蓝"}}}, target);
    // Upper or lower case makes no difference to a field name in the header: color_num finds
    // COLOR_NUM.
    EXPECT_TRUE(byName.Saved);
}

TEST_F(ImportFixture, TheBeansRefusalLandsOnTheRowItQuotes) {
    const SheetRows sheet = Sheet({{"RD", "红色", "", ""}, {"RD2", "红二", "", ""}});
    refusal = "颜色编号“RD2”已存在。";
    ImportReport all = ImportRows(sheet, target);
    EXPECT_FALSE(all.Saved);
    ASSERT_EQ(all.Problems.size(), 1u);
    EXPECT_EQ(all.Problems[0].Row, 3);  // "RD2", not "RD" which it also contains
    EXPECT_EQ(all.Problems[0].Message, refusal);
    EXPECT_EQ(ds.ChangeCount(), 0);

    int calls = 0;
    // Refuses the first call and accepts the next. The import has to drop the quoted row and save
    // again with RD alone.
    target.Save = [&](TZoClientDataSet& d, std::string& error) {
        if (++calls == 1) return error = "颜色编号“RD2”已存在。", false;
        savedNumbers.clear();
        for (int r = 0; r < d.RecordCount(); ++r)
            if (d.UpdateStatusAt(r) != UpdateStatus::Unmodified)
                savedNumbers.push_back(d.ValueAt(r, 0).AsString());
        d.MergeChangeLog();
        return true;
    };
    ImportReport skip = ImportRows(sheet, target, Opts(ImportMode::Insert, false, true));
    EXPECT_TRUE(skip.Saved);
    EXPECT_EQ(skip.Inserted, 1);
    EXPECT_EQ(savedNumbers, std::vector<std::string>{"RD"});

    // A refusal that names no row: the rows are saved in parts until the row it is about is
    // found (a pair of units that are the same, say).
    int parts = 0;
    target.Save = [&](TZoClientDataSet& d, std::string& error) {
        ++parts;
        // One bad row refuses its whole part, and the message quotes no number, so the row can be
        // found just by trying smaller parts.
        for (int r = 0; r < d.RecordCount(); ++r)
            if (d.UpdateStatusAt(r) == UpdateStatus::Inserted && d.ValueAt(r, 1).AsString() == "坏")
                return error = "原始单位不能和目的单位一致。", false;
        d.MergeChangeLog();
        return true;
    };
    Rows many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"N" + std::to_string(i), i == 29 ? "坏" : "好", "", ""});
    ImportReport found = ImportRows(Sheet(many), target, Opts(ImportMode::Insert, false, true));
    ASSERT_EQ(found.Problems.size(), 1u);
    // i = 29 is the thirtieth data row, which is row 31 with the header.
    EXPECT_EQ(found.Problems[0].Row, 31);
    EXPECT_EQ(found.Problems[0].Message, "原始单位不能和目的单位一致。");
    EXPECT_EQ(found.Inserted, 39);
    // Halving 40 rows down to one takes up to six steps. At two calls each plus the first call
    // that is 13, within the limit; saving row by row would take 40.
    EXPECT_LE(parts, 16);
    // One that refuses every part (no right to save) ends after a bounded number of calls,
    // naming the file.
    parts = 0;
    target.Save = [&](TZoClientDataSet&, std::string& error) {
        ++parts;
        return error = "没有修改商品颜色的权限。", false;
    };
    many.clear();
    for (int i = 0; i < 5000; ++i) many.push_back({"M" + std::to_string(i), "色", "", ""});
    ImportReport rights = ImportRows(Sheet(many), target, Opts(ImportMode::Insert, false, true));
    EXPECT_FALSE(rights.Saved);
    // No part was accepted, so all rows count as refused, though the limit below allows at most
    // 100 calls.
    EXPECT_EQ(rights.Refused, 5000);
    ASSERT_FALSE(rights.Problems.empty());
    EXPECT_EQ(rights.Problems.back().Message, "没有修改商品颜色的权限。");
    EXPECT_LE(parts, 100);  // some 2 log2(rows), not rows
}

TEST_F(ImportFixture, DryRunsAndCancelsSaveNothing) {
    Rows many;
    // More than 1000 rows are needed, so that the Progress callback further down gets to cancel
    // before the end.
    for (int i = 0; i < 1200; ++i) many.push_back({"C" + std::to_string(i), "色", "", ""});
    const SheetRows sheet = Sheet(many);
    ImportReport dry = ImportRows(sheet, target, Opts(ImportMode::Insert, true));
    EXPECT_EQ(saves, 0);
    // A dry run counts what it would have inserted.
    EXPECT_EQ(dry.Inserted, 1200);
    EXPECT_FALSE(dry.Saved);
    EXPECT_EQ(ds.RecordCount(), 2);

    ImportOptions cancel;
    int calls = 0;
    cancel.Progress = [&](int done, int total) {
        ++calls;
        EXPECT_EQ(total, 1200);
        // Goes on while fewer than 1000 rows are done. At least two calls are expected, so the
        // import has to report progress along the way and not just once.
        return done < 1000;
    };
    ImportReport c = ImportRows(sheet, target, cancel);
    EXPECT_TRUE(c.Cancelled);
    // Rows read before the cancel are not counted as inserted.
    EXPECT_EQ(c.Inserted, 0);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_GE(calls, 2);
}

TEST_F(ImportFixture, TheReportIsASheetOfRowColumnValueAndMessage) {
    ImportReport r = ImportRows(Sheet({{"YL", "黄色", "abc", ""}}), target);
    // The process id in the name keeps test processes running side by side from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zo_import_report_" + std::to_string(::getpid()) + ".csv"))
                                 .string();
    WriteImportReport(path, r);
    // The report is read back through ReadCsv, so writer and reader must agree on encoding and
    // quoting.
    EXPECT_EQ(ReadCsv(path).Rows, (Rows{{"行号", "列", "值", "错误信息"},
                                        {"2", "颜色值", "abc", "颜色值：“abc”不是有效的数值。"}}));
    std::filesystem::remove(path);
}

}  // namespace
