// 历史记录 and 已删除记录 in real windows against the real bean server: the history view shows
// what the database holds after a save made in the window, and a record deleted in a list comes
// back with its lines through 恢复.
#include "attributes/prod_color_browse_form.h"
#include "attributes/prod_mtt_browse_form.h"
#include "host/forms/db_grid.h"
#include "host/forms/history_view.h"
#include "server/history.h"
#include "tests/common/real_server.h"
#include "tests/common/fake_seam.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::Value;
using ServerEnv = zo::test::TRealServer;

std::vector<std::string> Column(zo::TZoClientDataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    int f = ds.FieldByName(field).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.ValueAt(r, f).AsString());
    return out;
}

std::int64_t Scalar(ServerEnv& env, const std::string& sql) {
    zo::server::Stmt st = env.Db().Prepare(sql);
    st.Step();
    return st.Int(0);
}

TEST(HistoryWindow, TheViewShowsWhatTheDatabaseHoldsOfTheCurrentRecord) {
    ServerEnv env;
    zo::test::TFakeSeamScope seam;
    env.AddColor("BK", "黑色", 0);
    env.AddColor("WT", "白色", 16777215);
    TProdColorBrowseForm form(nullptr);
    form.Open();
    QAction* history = form.FindAction("actHistory");
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(history->shortcut(), QKeySequence("Ctrl+H"));
    EXPECT_TRUE(form.FindAction("actDeleted")->isVisible());

    // Two saves of one record, one of another.
    auto rename = [&](const char* num, const char* name) {
        ASSERT_TRUE(form.cdsMain.Locate("COLOR_NUM", {Value(num)}));
        form.cdsMain.Edit();
        form.cdsMain.FieldByName("COLOR_NAME").SetAsString(name);
        form.cdsMain.Post();
        ASSERT_TRUE(form.Save());
    };
    rename("BK", "乌黑");
    rename("WT", "乳白");
    rename("BK", "炭黑");
    ASSERT_TRUE(form.cdsMain.Locate("COLOR_NUM", {Value("BK")}));
    const std::int64_t id = form.cdsMain.FieldByName("COLOR_ID").AsInteger();

    std::vector<std::tuple<std::string, std::string, std::string, std::string>> shown;
    std::string caption, heading;
    seam->Modals.push_back([&](QDialog& d) {
        auto* view = dynamic_cast<zo::TZoHistoryView*>(&d);
        ASSERT_NE(view, nullptr);
        caption = d.windowTitle().toStdString();
        heading = view->lblRecord->text().toStdString();
        zo::TZoClientDataSet& h = view->cdsHistory;
        for (int r = 0; r < h.RecordCount(); ++r)
            shown.emplace_back(h.ValueAt(r, h.FieldByName("LOGIN").Index()).AsString(),
                               h.ValueAt(r, h.FieldByName("FIELD_LABEL").Index()).AsString(),
                               h.ValueAt(r, h.FieldByName("OLD_VALUE").Index()).AsString(),
                               h.ValueAt(r, h.FieldByName("NEW_VALUE").Index()).AsString());
        EXPECT_EQ(Column(h, "ACTION_TEXT"), (std::vector<std::string>{"修改", "修改"}));
        EXPECT_NE(view->grdHistory->ColumnOfField("CLIENT_ADDR"), -1);
    });
    history->trigger();
    ASSERT_TRUE(seam->Modals.empty()) << "the view opened";
    EXPECT_EQ(caption, "商品颜色管理 - 历史记录");
    EXPECT_EQ(heading, "颜色“BK”的历史记录，共 2 条，最近的在前。");

    // What the database holds of that record, newest first.
    zo::server::HistoryQuery q;
    q.Entity = "PROD_COLOR";
    q.Id = id;
    q.NewestFirst = true;
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> stored;
    for (const auto& l : zo::server::ReadHistory(env.Db(), q))
        stored.emplace_back(l.Login, zo::server::FieldLabel(l.Table, l.Field),
                            l.OldValue.value_or(""), l.NewValue.value_or(""));
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(shown, (std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
                         {"clerk", "颜色名称", "乌黑", "炭黑"},
                         {"clerk", "颜色名称", "黑色", "乌黑"}}));

    // A new row has no history yet, and says so.
    form.cdsMain.Append();
    form.ShowStatus();
    EXPECT_FALSE(history->isEnabled());
    EXPECT_NE(history->toolTip().indexOf(QStringLiteral("尚未保存")), -1)
        << history->toolTip().toStdString();
    form.cdsMain.Cancel();
    form.ShowStatus();
    EXPECT_TRUE(history->isEnabled());
}

TEST(HistoryWindow, ARecordDeletedInTheListComesBackWithItsLinesThroughRestore) {
    ServerEnv env;
    zo::test::TFakeSeamScope seam;
    env.Exec(
        "INSERT INTO PROD_MTT(MTT_TYPE_ID, MTT_TYPE_NUM, MTT_TYPE_NAME, STATUS, REMARKS) VALUES "
        "(1, '001', '面料', 'A', '主面料与里料'), (2, '002', '辅料', 'B', NULL)");
    env.Exec(
        "INSERT INTO PROD_MTT_DTL(MTT_ID, MTT_TYPE_ID, MTT_NUM, MTT_NAME, STATUS, REMARKS) VALUES "
        "(1, 1, 'F001', '纯棉平纹布', 'A', '40支'), (2, 1, 'F002', '牛仔布', 'C', ''), "
        "(3, 2, 'A001', '树脂纽扣', 'B', '四眼')");
    TProdMttBrowseForm form(nullptr);
    form.Open();
    QAction* deleted = form.FindAction("actDeleted");
    ASSERT_NE(deleted, nullptr);
    EXPECT_TRUE(deleted->isVisible());
    ASSERT_TRUE(form.cdsMain.Locate("MTT_TYPE_NUM", {Value("001")}));
    seam->Answer = QMessageBox::Yes;
    form.DeleteRow();  // saved at once: the list has no 保存
    ASSERT_EQ(Scalar(env, "SELECT COUNT(*) FROM PROD_MTT WHERE MTT_TYPE_NUM = '001'"), 0);

    std::vector<std::string> names;
    bool restoreEnabled = false;
    seam->Modals.push_back([&](QDialog& d) {
        auto* view = dynamic_cast<zo::TZoDeletedView*>(&d);
        ASSERT_NE(view, nullptr);
        names = Column(view->cdsDeleted, "MTT_TYPE_NAME");
        restoreEnabled = view->btnRestore->isEnabled();
        view->btnRestore->click();
        EXPECT_EQ(view->cdsDeleted.RecordCount(), 0) << "the record left the deleted list";
        EXPECT_FALSE(view->btnRestore->isEnabled());
    });
    deleted->trigger();
    ASSERT_TRUE(seam->Modals.empty()) << "the view opened";
    EXPECT_EQ(names, std::vector<std::string>{"面料"});
    EXPECT_TRUE(restoreEnabled);
    EXPECT_TRUE(seam->Errors().empty()) << seam->Errors().front().Text.toStdString();

    // Back as a new record with its lines; the list shows it and stands on it.
    const std::int64_t newId =
        Scalar(env, "SELECT MTT_TYPE_ID FROM PROD_MTT WHERE MTT_TYPE_NUM = '001'");
    EXPECT_NE(newId, 1);
    EXPECT_EQ(Scalar(env, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = " +
                              std::to_string(newId) + " AND MTT_NUM IN ('F001', 'F002')"),
              2);
    EXPECT_EQ(form.cdsMain.FieldByName("MTT_TYPE_NUM").AsString(), "001");
    EXPECT_EQ(form.cdsMain.FieldByName("MTT_TYPE_ID").AsInteger(), newId);
    EXPECT_EQ(form.cdsMain.RecordCount(), 2);

    // Opened again, the list no longer holds it.
    int left = -1;
    seam->Modals.push_back(
        [&](QDialog& d) { left = dynamic_cast<zo::TZoDeletedView&>(d).cdsDeleted.RecordCount(); });
    deleted->trigger();
    EXPECT_EQ(left, 0);
}

// Without the right a new record needs, the deleted records show and 恢复 says why it is off.
TEST(HistoryWindow, RestoreIsOffWithoutTheRightToAdd) {
    ServerEnv env({zo::Constants::Priv_ViewProdMtt});
    zo::test::TFakeSeamScope seam;
    TProdMttBrowseForm form(nullptr);
    form.Open();
    QString tip;
    bool enabled = true;
    seam->Modals.push_back([&](QDialog& d) {
        auto* view = dynamic_cast<zo::TZoDeletedView*>(&d);
        ASSERT_NE(view, nullptr);
        enabled = view->btnRestore->isEnabled();
        tip = view->btnRestore->toolTip();
    });
    form.FindAction("actDeleted")->trigger();
    EXPECT_FALSE(enabled);
    EXPECT_NE(tip.indexOf(QStringLiteral("没有新增的权限")), -1) << tip.toStdString();
}

}  // namespace
}  // namespace prodbase::testing
