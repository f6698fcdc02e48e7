// zo-host run as a person's shell would run it: on a demo database, logging in from a password
// file, opening one export and writing its picture.
#include "host/contracts/privileges.h"
#include "server/admin.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef ZO_HOST_EXE
#error "ZO_HOST_EXE must name the built zo-host"
#endif

namespace {

namespace fs = std::filesystem;

// Starts the built zo-host through the shell on a demo database and judges it by its exit status
// and the files it writes, while its printed output is thrown away. The suite prepares one folder,
// database, account and password file, which the tests share. RunHost adds the login options and
// returns the status; the tests then examine pixels of the pictures or check whether a file
// exists.
class HostAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "prodbase-host-XXXXXX").string();
        // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a writable buffer
        // that ends in a zero.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        db_ = dir_ + "/demo.db";
        pw_ = dir_ + "/demo.password";
        auto db = zo::server::InitDatabase(db_, true);
        zo::server::AddUser(*db, "demo", "host-test-password");
        zo::server::Grant(*db, "demo", {zo::Privileges::All.begin(), zo::Privileges::All.end()});
        // The line end is not part of the password given to AddUser; a login with this file works
        // all the same.
        std::ofstream(pw_) << "host-test-password\n";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // With ec a failed removal is ignored instead of throwing out of the teardown.
        fs::remove_all(dir_, ec);
    }

    // Exit status of zo-host with the given options after the login ones.
    static int RunHost(const std::string& options) {
        // The offscreen platform lets Qt run without a display. options is appended as it is, so
        // callers quote their own paths.
        std::string cmd = "QT_QPA_PLATFORM=offscreen '" + std::string(ZO_HOST_EXE) + "' --db '" +
                          db_ + "' --login demo --password-file '" + pw_ + "' " + options +
                          " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static inline std::string dir_, db_, pw_;
};

TEST_F(HostAppTest, ScreenshotOfTheColorListShowsItsSwatches) {
    const std::string png = dir_ + "/colors.png";
    ASSERT_EQ(RunHost("--open ProdColorMan --screenshot '" + png + "'"), 0);
    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    // The demo colors are many and distinct: a painted swatch column brings saturated pixels
    // that a bare grid (greys, white and the selection blue) does not have.
    int saturated = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            QColor c(shot.pixel(x, y));
            // Saturation runs from 0 to 255 and hue from 0 to 359, with -1 for greys. Pure red
            // (hue 0, saturation 255) counts; pure blue (hue 240) falls in the band left out for
            // the selection.
            if (c.saturation() > 120 && c.hue() >= 0 && (c.hue() < 180 || c.hue() > 260))
                ++saturated;
        }
    EXPECT_GT(saturated, 0);
}

// --print-pdf writes what 打印 prints: a PDF with the CJK font embedded, turned into a picture
// by poppler that shows the caption's ink at the top of the page.
TEST_F(HostAppTest, PrintPdfOfTheColorListRendersItsPage) {
    const std::string pdf = dir_ + "/colors.pdf";
    ASSERT_EQ(RunHost("--open ProdColorMan --print-pdf '" + pdf + "'"), 0);
    ASSERT_TRUE(fs::exists(pdf));
    const std::string prefix = dir_ + "/colors-page";
    ASSERT_EQ(std::system(("pdftoppm -r 40 -png -f 1 -l 1 '" + pdf + "' '" + prefix + "'").c_str()),
              0);
    QImage page(QString::fromStdString(prefix + "-1.png"));
    ASSERT_FALSE(page.isNull());
    int dark = 0, darkTop = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                ++dark;
                if (y < page.height() / 10) ++darkTop;
            }
    EXPECT_GT(darkTop, 20) << "the title";
    EXPECT_GT(dark - darkTop, 100) << "the table under it";
    // The program finds the print font beside it: a search for 颜色 finds the caption, the
    // titles and the footer, not radicals that look like them.
    const std::string txt = dir_ + "/colors.txt";
    ASSERT_EQ(std::system(("pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "'").c_str()), 0);
    std::ifstream in(txt);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* s : {"商品颜色管理", "颜色编号", "颜色名称", "第1页共1页"})
        EXPECT_NE(text.find(s), std::string::npos) << s << " in " << text;
    EXPECT_EQ(RunHost("--print-pdf '" + pdf + "'"), 2) << "needs --open";
}

TEST_F(HostAppTest, ExitStatusTellsHowTheOpenWent) {
    struct Case {
        const char* options;
        int status;
    };
    const Case cases[] = {
        {"--open ProdSpecMan --screenshot '__DIR__/spec.png'", 0},
        {"--open ProdColorMan --query --screenshot '__DIR__/query.png'", 0},
        {"--open ProdSortMan --query --screenshot '__DIR__/sorts.png'", 0},
        {"--open ProdMttMan --screenshot '__DIR__/types.png'", 0},
        {"--open ShowProdMtt --id 2 --screenshot '__DIR__/type.png'", 0},
        {"--open ShowProdMtt --screenshot '__DIR__/none.png'", 2},  // which type?
        {"--open ShowProdMtt --id two --screenshot '__DIR__/none.png'", 2},
        {"--open ProdMttMan --id 2 --screenshot '__DIR__/none.png'", 2},
        {"--open UomCtMan --screenshot '__DIR__/uom.png'", 0},
        {"--open UbCtrlMan --query --screenshot '__DIR__/ub_query.png'", 0},
        {"--open PbCtrlMan --screenshot '__DIR__/pb.png'", 0},
        {"--open NoSuchExport --screenshot '__DIR__/none.png'", 2},
        {"--screenshot '__DIR__/main.png'", 0},          // the main window
        {"--query --screenshot '__DIR__/none.png'", 2},  // a query of no list
    };
    for (const auto& c : cases) {
        std::string options = c.options;
        // The folder is known only at run time. An options text must hold the mark: without it
        // find gives npos and replace throws.
        options.replace(options.find("__DIR__"), 7, dir_);
        EXPECT_EQ(RunHost(options), c.status) << c.options;
    }
    EXPECT_TRUE(fs::exists(dir_ + "/spec.png"));
    EXPECT_TRUE(fs::exists(dir_ + "/query.png"));
    for (const char* png : {"/sorts.png", "/types.png", "/type.png"})
        EXPECT_TRUE(fs::exists(dir_ + png)) << png;
    EXPECT_TRUE(fs::exists(dir_ + "/main.png"));
    // The refused cases all name none.png, so this one check shows that none of them wrote a
    // picture.
    EXPECT_FALSE(fs::exists(dir_ + "/none.png"));
}

TEST_F(HostAppTest, AWrongPasswordIsRefused) {
    const std::string wrong = dir_ + "/wrong.password";
    std::ofstream(wrong) << "not-the-password\n";
    // Put together here because RunHost always passes the right password file.
    std::string cmd = "QT_QPA_PLATFORM=offscreen '" + std::string(ZO_HOST_EXE) + "' --db '" + db_ +
                      "' --login demo --password-file '" + wrong +
                      "' --open ProdColorMan --screenshot '" + dir_ + "/x.png' >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // A refused login gives 1, apart from the 2 that unusable options give.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_FALSE(fs::exists(dir_ + "/x.png"));
}

}  // namespace
