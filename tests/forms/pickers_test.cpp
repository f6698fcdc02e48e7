// The organization and personnel pickers against the real bean server on a temporary demo
// database: the search narrows the list, a confirmed choice lands in the caller's dataset.
#include "host/forms/pickers.h"
#include "host/forms/controls.h"
#include "host/session/cshare.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/auth.h"
#include "server/bean_server.h"
#include "server/storage.h"
#include "tests/common/fake_seam.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace zo {
namespace {

using test::TFakeSeamScope;

class PickerServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zo-forms-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        db_ = server::InitDatabase(dir_ + "/t.db", true);
        db_->Prepare("INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH, UNIT_ID) VALUES (?, ?, 1)")
            .Bind(1, "picker")
            .Bind(2, server::HashPassword("picker-test-password"))
            .Step();
        server_ = std::make_unique<server::BeanServer>(db_);
        session_.SetBeanFactory(server_.get());
        std::string error;
        ASSERT_TRUE(session_.Login("picker", "picker-test-password", error)) << error;
        previous_ = SysInfoObj;
        SysInfoObj = &session_;
    }
    void TearDown() override {
        SysInfoObj = previous_;
        session_.Logout();
        server_.reset();
        db_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Lists what the picker shows (rows not hidden by the search), by the first column.
    static std::vector<std::string> Shown(QDialog& d) {
        auto* grid = d.findChild<TZoDBGrid*>("grdList");
        std::vector<std::string> r;
        for (int i = 0; i < grid->model()->rowCount(); ++i)
            if (!grid->isRowHidden(i)) r.push_back(S(grid->model()->index(i, 0).data().toString()));
        return r;
    }
    static void Ok(QDialog& d) {
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    TFakeSeamScope seam_;
    TSysInfo session_;

private:
    std::string dir_;
    std::shared_ptr<server::Database> db_;
    std::unique_ptr<server::BeanServer> server_;
    TSysInfo* previous_ = nullptr;
};

TEST_F(PickerServer, UnitPickerSearchesAndWritesTheChoice) {
    // The buffer held something else before (a window's code list): the choice replaces it.
    TZoClientDataSet chosen;
    std::string error;
    ASSERT_TRUE(Cshare::GetCodeList("Class_Brand", chosen, error)) << error;
    seam_->Modals.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "选择组织");
        const auto all = Shown(d);
        EXPECT_EQ(all, (std::vector<std::string>{"SH001", "SH002", "SH003"}));
        EXPECT_EQ(d.findChild<QLabel*>("lblCount")->text(), "共 3 项");
        // The type is shown and searched too.
        d.findChild<QLineEdit*>("edtSearch")->setText("店铺");
        EXPECT_EQ(Shown(d).size(), 3u);
        d.findChild<QLineEdit*>("edtSearch")->setText("银泰");
        EXPECT_EQ(Shown(d), (std::vector<std::string>{"SH002"}));
        EXPECT_EQ(d.findChild<QLabel*>("lblCount")->text(), "找到 1 项，共 3 项");
        Ok(d);
    });
    ASSERT_TRUE(Cshare::SelectUnit(0, "SHOP", &chosen));
    ASSERT_EQ(chosen.RecordCount(), 1);
    EXPECT_EQ(chosen.FindField("CODE"), nullptr);
    EXPECT_EQ(chosen.FieldByName("UNIT_NUM").AsString(), "SH002");
    EXPECT_EQ(chosen.FieldByName("UNIT_NAME").AsString(), "杭州银泰专柜");
    EXPECT_EQ(chosen.FieldByName("UNIT_ID").AsInteger(), 7);
}

TEST_F(PickerServer, CancelledOrEmptyPicksLeaveTheDataSetAlone) {
    TZoClientDataSet chosen;
    seam_->Modals.push_back([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(Cshare::SelectPersonnel(0, "STAFF", &chosen));
    EXPECT_FALSE(chosen.Active());
    // Searching everything away and confirming chooses nothing.
    seam_->Modals.push_back([](QDialog& d) {
        d.findChild<QLineEdit*>("edtSearch")->setText("不存在的人");
        EXPECT_TRUE(Shown(d).empty());
        Ok(d);
    });
    EXPECT_FALSE(Cshare::SelectPersonnel(0, "STAFF", &chosen));
    EXPECT_FALSE(chosen.Active());
}

TEST_F(PickerServer, PersonnelPickerListsTheGivenType) {
    TZoClientDataSet chosen;
    seam_->Modals.push_back([](QDialog& d) {
        EXPECT_EQ(Shown(d), (std::vector<std::string>{"P0006", "P0008"}));
        d.findChild<QLineEdit*>("edtSearch")->setText("黄");
        Ok(d);
    });
    ASSERT_TRUE(Cshare::SelectPersonnel(0, "STAFF", &chosen));
    EXPECT_EQ(chosen.FieldByName("FULL_NAME").AsString(), "黄海涛");
}

// The pickers' search matches as the grid's find does: by the text, and Chinese names also by
// their pinyin or its initials, in any letter case.
TEST_F(PickerServer, SearchMatchesPinyinAndInitialsAsTheGridsFind) {
    struct Case {
        bool Units;  // else the personnel picker
        const char* Types;
        const char* Search;
        std::vector<std::string> Expected;
    };
    const std::vector<Case> cases = {
        {true, "", "hd", {"AG001", "VD002"}},
        {true, "", "HD", {"AG001", "VD002"}},
        {true, "SHOP", "gzth", {"SH003"}},
        {true, "AGENT", "gz", {"AG002"}},
        {true, "", "guangzhou", {"AG002", "SH003", "VD002", "WH002"}},
        {true, "AGENT", "hb", {"ABC01"}},
        {true, "", "sh00", {"SH001", "SH002", "SH003"}},  // a number in the text itself
        {true, "", "gzx", {}},
        {false, "", "hht", {"P0008"}},
        {false, "", "zw", {"P0001"}},
        {false, "", "huang", {"P0008"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Search) + " in " + (c.Units ? "units " : "personnel ") +
                     c.Types);
        std::vector<std::string> shown;
        seam_->Modals.push_back([&](QDialog& d) {
            d.findChild<QLineEdit*>("edtSearch")->setText(QString::fromUtf8(c.Search));
            shown = Shown(d);
            d.reject();
        });
        TZoClientDataSet chosen;
        if (c.Units) Cshare::SelectUnit(0, c.Types, &chosen);
        else Cshare::SelectPersonnel(0, c.Types, &chosen);
        EXPECT_EQ(shown, c.Expected);
    }
}

// Keyboard only: the search label's Alt key reaches the field, arrow keys typed in the field move
// through what the search left, Enter confirms the row moved to.
TEST_F(PickerServer, ArrowsAndEnterInTheSearchFieldChooseARow) {
    struct Case {
        const char* Search;
        std::vector<Qt::Key> Keys;
        const char* Then;  // typed on after the keys
        const char* Expected;
    };
    const std::vector<Case> cases = {
        {"广州", {}, "", "AG002"},
        {"广州", {Qt::Key_Down}, "", "SH003"},
        {"广州", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "", "SH003"},
        {"广州", {Qt::Key_PageDown}, "", "WH002"},
        {"", {Qt::Key_Down}, "", "AG001"},
        // Narrowing keeps the row moved to while it matches, else the first match.
        {"广", {Qt::Key_Down}, "州", "SH003"},
        {"广", {Qt::Key_Down}, "州宏", "VD002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Search) + " " + std::to_string(c.Keys.size()));
        TZoClientDataSet chosen;
        seam_->Modals.push_back([&](QDialog& d) {
            auto* search = d.findChild<QLineEdit*>("edtSearch");
            auto* label = d.findChild<QLabel*>("lblSearch");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->buddy(), search);
            search->setText(QString::fromUtf8(c.Search));
            for (Qt::Key k : c.Keys) QTest::keyClick(search, k);
            if (*c.Then) search->insert(QString::fromUtf8(c.Then));
            QTest::keyClick(search, Qt::Key_Return);
        });
        ASSERT_TRUE(Cshare::SelectUnit(0, "", &chosen));
        EXPECT_EQ(chosen.FieldByName("UNIT_NUM").AsString(), c.Expected);
    }
}

}  // namespace
}  // namespace zo
