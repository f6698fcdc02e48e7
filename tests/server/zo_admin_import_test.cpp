// zo-admin export and import as a company uses them: set up without SQL (init, the company
// tables, a user), lists exported, imported into an empty database and exported again cell for
// cell, and an import with faults that saves nothing and says where each fault is.
#include "host/export/sheet_reader.h"
#include "server/bean_server.h"
#include "server_fixture.h"
#include "tests/common/zo_server_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using zo::server::test::OnPostgres;
using Rows = std::vector<std::vector<std::string>>;

using Outcome = zo::server::test::AdminOutcome;

class AdminImport : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zo_admin_import_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        pw_ = (dir_ / "pw").string();
        std::ofstream(pw_) << "a-long-password\n";
    }
    void TearDown() override {
        fs::remove_all(dir_);
        for (const auto& n : pg_) zo::test::PgCluster::Get().DropDatabase(n);
    }
    // A new database on the suite's store.
    std::string NewDb(const std::string& name) {
        if (!OnPostgres()) return (dir_ / (name + ".db")).string();
        const std::string pg = "imp_" + std::to_string(::getpid()) + "_" + name;
        zo::test::PgCluster::Get().CreateDatabase(pg);
        pg_.push_back(pg);
        return zo::test::PgCluster::Get().Uri(pg);
    }
    static Outcome Admin(const std::string& args, const std::string& prelude = "") {
        return zo::server::test::RunZoAdmin(args, prelude);
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    std::string Login(const std::string& db) const {
        return " --db '" + db + "' --login boss --password-file '" + pw_ + "'";
    }
    void Boss(const std::string& db, const std::string& unit = "") {
        ASSERT_EQ(Admin("user add boss --password-file '" + pw_ + "' --db '" + db + "'" +
                        (unit.empty() ? "" : " --unit " + unit))
                      .Status,
                  0);
        ASSERT_EQ(Admin("grant boss --all --db '" + db + "'").Status, 0);
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::int64_t Count(const std::string& db, const std::string& table) {
        auto d = zo::server::OpenDatabase(db, false);
        zo::server::Stmt st = d->Prepare("SELECT COUNT(*) FROM " + table);
        st.Step();
        return st.Int(0);
    }

    fs::path dir_;
    std::string pw_;
    std::vector<std::string> pg_;
};

TEST_F(AdminImport, ACompanyIsSetUpWithoutSql) {
    const std::string db = NewDb("company");
    ASSERT_EQ(Admin("init --db '" + db + "'").Status, 0);
    const std::string d = " --db '" + db + "'";
    // Organizations, the shop's parent earlier in the same file; types by description or code.
    WriteText(File("org.csv"),
              "组织编号,组织名称,组织类型,上级组织\r\nhq,总部,总部,\r\nS1,一号店,SHOP,HQ\r\n");
    Outcome r = Admin("import organizations" + d + " --csv '" + File("org.csv") + "'");
    ASSERT_EQ(r.Status, 0) << r.Out;
    WriteText(File("units.csv"), "单位编号,单位名称,排序\r\npcs,个,1\r\nDOZ,打,2\r\n");
    ASSERT_EQ(Admin("import units" + d + " --csv '" + File("units.csv") + "'").Status, 0);
    WriteText(File("brands.csv"), "品牌编号,品牌名称\r\nA,甲牌\r\n");
    ASSERT_EQ(Admin("import brands" + d + " --csv '" + File("brands.csv") + "'").Status, 0);
    WriteText(File("people.csv"),
              "人员编号,人员姓名,人员类型,所属组织\r\nP1,张三,系统用户,一号店\r\n");
    ASSERT_EQ(Admin("import personnel" + d + " --csv '" + File("people.csv") + "'").Status, 0);
    Boss(db, "HQ");
    // The company works: a user of HQ imports conversions between the units it set up.
    WriteText(File("uom.csv"), "原始单位,目的单位,换算比例\r\n打,个,12\r\n");
    r = Admin("import TUomCtBean" + Login(db) + " --csv '" + File("uom.csv") + "'");
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_EQ(Count(db, "UOM_CT"), 1);
    // A shop whose parent is nowhere is refused, naming both; nothing of that file is saved.
    WriteText(File("bad.csv"),
              "组织编号,组织名称,组织类型,上级组织\r\nS2,二号店,店铺,\r\nS3,三号店,店铺,NONE\r\n");
    r = Admin("import organizations" + d + " --csv '" + File("bad.csv") + "'");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("第 3 行"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("组织“S3”的上级组织“NONE”不存在。"), std::string::npos) << r.Out;
    EXPECT_EQ(Count(db, "SYS_UNIT"), 2);
    // Exported and read back as they went in.
    ASSERT_EQ(Admin("export organizations" + d + " --xlsx '" + File("org.xlsx") + "'").Status, 0);
    EXPECT_EQ(zo::ReadXlsx(File("org.xlsx")).Rows,
              (Rows{{"组织编号", "组织名称", "组织类型", "上级组织"},
                    {"HQ", "总部", "总部"},
                    {"S1", "一号店", "店铺", "HQ"}}));
}

// What a list exports comes back through import into an empty database and exports the same
// cells, in both file kinds; a list of no rows is the template.
TEST_F(AdminImport, ExportImportExportGivesTheSameCells) {
    const std::string demo = NewDb("demo");
    ASSERT_EQ(Admin("init --demo --db '" + demo + "'").Status, 0);
    Boss(demo);
    const std::string empty = NewDb("empty");
    ASSERT_EQ(Admin("init --db '" + empty + "'").Status, 0);
    for (const char* table : {"codes", "organizations", "personnel"}) {
        SCOPED_TRACE(table);
        const std::string f = File(std::string(table) + ".xlsx");
        ASSERT_EQ(Admin(std::string("export ") + table + " --db '" + demo + "' --xlsx '" + f + "'")
                      .Status,
                  0);
        // The codes init writes are there already: upsert them.
        Outcome r = Admin(std::string("import ") + table + " --db '" + empty + "' --xlsx '" + f +
                          "' --mode upsert");
        ASSERT_EQ(r.Status, 0) << r.Out;
        const std::string again = File(std::string(table) + "2.xlsx");
        ASSERT_EQ(
            Admin(std::string("export ") + table + " --db '" + empty + "' --xlsx '" + again + "'")
                .Status,
            0);
        EXPECT_EQ(zo::ReadXlsx(again).Rows, zo::ReadXlsx(f).Rows);
    }
    Boss(empty);
    // The templates: the empty lists' exports, their header alone.
    std::map<std::string, std::vector<std::string>> headers;
    for (const char* cls :
         {"TProdColorBean", "TProdSortBean", "TUomCtBean", "TUbCtrlBean", "TPbCtrlBean"}) {
        const std::string t = File(std::string(cls) + "_template.xlsx");
        ASSERT_EQ(Admin(std::string("export ") + cls + Login(empty) + " --xlsx '" + t + "'").Status,
                  0);
        const zo::SheetRows templ = zo::ReadXlsx(t);
        ASSERT_EQ(templ.Rows.size(), 1u) << cls;
        headers[cls] = templ.Rows[0];
    }
    for (const char* cls :
         {"TProdColorBean", "TProdSortBean", "TUomCtBean", "TUbCtrlBean", "TPbCtrlBean"}) {
        for (const char* kind : {"csv", "xlsx"}) {
            SCOPED_TRACE(std::string(cls) + " " + kind);
            const std::string f = File(std::string(cls) + "." + kind);
            const std::string g = File(std::string(cls) + "2." + kind);
            const std::string opt = std::string(" --") + kind + " '";
            Outcome r = Admin(std::string("export ") + cls + Login(demo) + opt + f + "'");
            ASSERT_EQ(r.Status, 0) << r.Out;
            r = Admin(std::string("import ") + cls + Login(empty) + opt + f + "' --mode upsert");
            ASSERT_EQ(r.Status, 0) << r.Out;
            r = Admin(std::string("export ") + cls + Login(empty) + opt + g + "'");
            ASSERT_EQ(r.Status, 0) << r.Out;
            const zo::SheetRows a = std::string(kind) == "csv" ? zo::ReadCsv(f) : zo::ReadXlsx(f);
            EXPECT_EQ(a.Rows[0], headers[cls]);
            EXPECT_GT(a.Rows.size(), 1u);
            if (std::string(kind) == "csv") EXPECT_EQ(Bytes(g), Bytes(f));
            else EXPECT_EQ(zo::ReadXlsx(g).Rows, a.Rows);
        }
    }
    // Lists with lines, one row per line: spec types with their specs, material types with
    // their items.
    for (const char* cls : {"TProdSpecBean", "TProdMttBean", "TSpecScopeBean", "TSatBean"}) {
        SCOPED_TRACE(cls);
        const std::string f = File(std::string(cls) + "_lines.xlsx");
        const std::string g = File(std::string(cls) + "_lines2.xlsx");
        ASSERT_EQ(Admin(std::string("export ") + cls + Login(demo) + " --lines --xlsx '" + f + "'")
                      .Status,
                  0);
        Outcome r = Admin(std::string("import ") + cls + Login(empty) + " --xlsx '" + f + "'");
        ASSERT_EQ(r.Status, 0) << r.Out;
        ASSERT_EQ(Admin(std::string("export ") + cls + Login(empty) + " --lines --xlsx '" + g + "'")
                      .Status,
                  0);
        EXPECT_EQ(zo::ReadXlsx(g).Rows, zo::ReadXlsx(f).Rows);
        EXPECT_GT(zo::ReadXlsx(f).Rows.size(), 10u);
        // Again: every master exists now, so an insert refuses them all and saves nothing.
        r = Admin(std::string("import ") + cls + Login(empty) + " --xlsx '" + f + "'");
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Out.find("已存在"), std::string::npos) << r.Out;
    }
    EXPECT_EQ(zo::ReadXlsx(File("TProdMttBean_lines.xlsx")).Rows[0],
              (std::vector<std::string>{"类别编号", "类别名称", "备注", "物料工艺编号",
                                        "物料工艺名称", "明细备注"}));
    // The color list as the grid exports it: the sheet named by the window's caption, no ids.
    const Outcome book = Admin("--help",
                               "/usr/bin/python3 -c \"import zipfile, sys; "
                               "print(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml')"
                               ".decode())\" '" +
                                   File("TProdColorBean.xlsx") + "'; ");
    EXPECT_NE(book.Out.find("name=\"商品颜色管理\""), std::string::npos) << book.Out;
    const Rows colors = zo::ReadCsv(File("TProdColorBean.csv")).Rows;
    EXPECT_EQ(colors[0], zo::server::test::ListLabels(zo::Fields::ProdColor, "prod_color_browse"));
    // Black by its labels: the cells stay under their titles wherever a column comes.
    auto cell = [&](const std::vector<std::string>& row, const char* label) {
        const auto at = std::find(colors[0].begin(), colors[0].end(), label) - colors[0].begin();
        return size_t(at) < row.size() ? row[size_t(at)] : std::string("(none)");
    };
    const auto black = std::find_if(colors.begin(), colors.end(),
                                    [&](const auto& r) { return cell(r, "颜色编号") == "BK"; });
    ASSERT_NE(black, colors.end());
    EXPECT_EQ(cell(*black, "颜色名称"), "黑色");
    EXPECT_EQ(cell(*black, "颜色值"), "0");
}

TEST_F(AdminImport, AFaultyFileSavesNothingAndTheReportSaysWhere) {
    const std::string db = NewDb("faults");
    ASSERT_EQ(Admin("init --demo --db '" + db + "'").Status, 0);
    Boss(db);
    const std::int64_t before = Count(db, "PROD_COLOR");
    WriteText(File("c.csv"),
              "颜色编号,颜色名称,颜色值\r\nx1,新一,1E3\r\nX2,,5\r\nX3,新三,abc\r\nBK,又黑,\r\nX5,"
              "新五,7\r\n");
    const std::string report = File("report.xlsx");
    Outcome r = Admin("import TProdColorBean" + Login(db) + " --csv '" + File("c.csv") +
                      "' --report '" + report + "'");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Count(db, "PROD_COLOR"), before);
    EXPECT_EQ(zo::ReadXlsx(report).Rows,
              (Rows{{"行号", "列", "值", "错误信息"},
                    {"3", "颜色名称", "", "颜色名称不能为空。"},
                    {"4", "颜色值", "abc", "颜色值：“abc”不是有效的数值。"},
                    {"5", "颜色编号", "BK", "颜色编号“BK”已存在。"}}));
    // A dry run tells what would be saved and saves nothing.
    r = Admin("import TProdColorBean" + Login(db) + " --csv '" + File("c.csv") + "' --dry-run");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("无误的行可新增 2 行"), std::string::npos) << r.Out;
    EXPECT_EQ(Count(db, "PROD_COLOR"), before);
    // The good rows, when asked; upper-cased and read as the one number syntax.
    r = Admin("import TProdColorBean" + Login(db) + " --csv '" + File("c.csv") +
              "' --skip-bad-rows");
    EXPECT_EQ(r.Status, 1) << "rows were refused";
    EXPECT_EQ(Count(db, "PROD_COLOR"), before + 2);
    {
        auto d = zo::server::OpenDatabase(db, false);
        zo::server::Stmt st = d->Prepare("SELECT RGB_VAL FROM PROD_COLOR WHERE COLOR_NUM = 'X1'");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.Int(0), 1000);
    }
    // Updates by number; a right not held refuses the whole file through the bean.
    WriteText(File("u.csv"), "颜色编号,颜色名称\r\nX1,改一\r\n");
    EXPECT_EQ(
        Admin("import TProdColorBean" + Login(db) + " --csv '" + File("u.csv") + "' --mode update")
            .Status,
        0);
    ASSERT_EQ(Admin("user add clerk --password-file '" + pw_ + "' --db '" + db + "'").Status, 0);
    ASSERT_EQ(Admin("grant clerk Priv_ViewProdColor --db '" + db + "'").Status, 0);
    WriteText(File("u2.csv"), "颜色编号,颜色名称\r\nX1,改二\r\n");
    r = Admin("import TProdColorBean --db '" + db + "' --login clerk --password-file '" + pw_ +
              "' --csv '" + File("u2.csv") + "' --mode update");
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("文件："), std::string::npos) << r.Out;
    // Lists with lines export as their grid shows them, names of what their ids refer to
    // included; a spec is named by its number within its scope's spec type.
    ASSERT_EQ(
        Admin("export TSpecScopeBean" + Login(db) + " --csv '" + File("scopes.csv") + "'").Status,
        0);
    const Rows scopes = zo::ReadCsv(File("scopes.csv")).Rows;
    EXPECT_EQ(scopes[0],
              (std::vector<std::string>{"规格范围名称", "规格类别", "缺省规格编号", "缺省规格"}));
    EXPECT_EQ(scopes[1], (std::vector<std::string>{"国际尺码常规", "国际尺码", "M", "M"}));
    WriteText(File("scope.csv"),
              "规格范围名称,规格类别,缺省规格编号,规格编号\r\n新范围,国际尺码,M,m\r\n"
              "新范围,,,170\r\n");
    r = Admin("import TSpecScopeBean" + Login(db) + " --csv '" + File("scope.csv") + "'");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("第 3 行，规格编号“170”：规格“170”不存在。"), std::string::npos) << r.Out;
    EXPECT_EQ(Count(db, "SPEC_SCP WHERE SPEC_SCP_NAME = '新范围'"), 0);
    // Usage: a mode that is none, a missing file.
    EXPECT_EQ(Admin("import TProdColorBean" + Login(db) + " --csv x --mode merge").Status, 2);
    r = Admin("import TProdColorBean" + Login(db) + " --xlsx '" + File("none.xlsx") + "'");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("无法读取文件"), std::string::npos) << r.Out;
}

// Through zo-server, as export takes --server: a list out, rows in, the same rules.
TEST_F(AdminImport, ExportAndImportThroughZoServer) {
    const std::string db = NewDb("remote");
    ASSERT_EQ(Admin("init --demo --db '" + db + "'").Status, 0);
    Boss(db);
    zo::test::ZoServerProcess server(db);
    const std::string remote = " --server " + server.Url() + " --ca-file '" +
                               zo::test::ZoServerProcess::CertFile() +
                               "' --login boss --password-file '" + pw_ + "'";
    Outcome r = Admin("export TUomCtBean" + remote + " --xlsx '" + File("uom.xlsx") + "'");
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_EQ(zo::ReadXlsx(File("uom.xlsx")).Rows[0],
              (std::vector<std::string>{"原始单位", "目的单位", "换算比例"}));
    WriteText(File("uom.csv"), "原始单位,目的单位,换算比例\r\n套,打,2\r\n件,件,1\r\n箱,盒,1\r\n");
    r = Admin("import TUomCtBean" + remote + " --csv '" + File("uom.csv") + "' --skip-bad-rows");
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("第 3 行"), std::string::npos) << r.Out;  // the bean's rule: 件 to 件
    EXPECT_NE(r.Out.find("第 4 行，目的单位“盒”：计量单位“盒”不存在。"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("新增 1 行"), std::string::npos) << r.Out;
}

// A number in a query condition, as text, reads as a typed one does, exponent and all, and is
// refused in the same words.
TEST_F(AdminImport, TheServerReadsConditionNumbersAsTypingDoes) {
    const std::string db = NewDb("numbers");
    ASSERT_EQ(Admin("init --demo --db '" + db + "'").Status, 0);
    Boss(db);
    Outcome r = Admin("query" + Login(db) + " TUomCtBean GetList --where CV_RATE,N,=,1.2E1");
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("CV_RATE=\"12.000000\""), std::string::npos) << r.Out;
    r = Admin("query" + Login(db) + " TUomCtBean GetList --where 'CV_RATE,N,=,1,5'");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("换算比例：“1,5”不是有效的数值。"), std::string::npos) << r.Out;
}

}  // namespace
