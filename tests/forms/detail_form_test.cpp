// The detail life cycle: opened from a list on its row or a new one, standalone and by keys;
// handlers moved onto the list's dataset and back; LoadDetail on open and on navigation; save
// of master and details; new detail rows get the master's id.
#include "tests/common/fake_seam.h"
#include "tests/forms/test_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace zo {
namespace {

using test::DetailLog;
using test::TFakeSeamScope;
using test::TTestBrowse;
using test::TTestDetail;

TTestDetail& AsDetail(QDialog& d) { return dynamic_cast<TTestDetail&>(d); }

TEST(DetailForm, OpenedFromTheListEditsTheListsRowWithItsOwnHandlers) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    int listBeforePosts = 0;
    list.cdsMain.BeforePost = [&](TZoClientDataSet&) { ++listBeforePosts; };
    EXPECT_TRUE(list.FindAction("actDetail")->isVisible());
    list.cdsMain.SetRecNo(2);
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        EXPECT_FALSE(f.StandAlone);
        EXPECT_EQ(f.MasterDataSet(), &list.cdsMain);
        EXPECT_EQ(f.FormStatus, 2);
        EXPECT_EQ(f.FindControl<QLineEdit>("edtNum")->text(), "B01");
        EXPECT_EQ(f.cdsDetail.FieldByName("SPEC_NUM").AsString(), "S2");
        list.cdsMain.Edit();
        list.cdsMain.FieldByName("COLOR_NAME").SetAsString("深蓝");
        list.cdsMain.Post();  // the detail window's handler runs
        EXPECT_EQ(f.OwnBeforePosts, 1);
        EXPECT_EQ(listBeforePosts, 0);
        EXPECT_TRUE(f.Save());
        EXPECT_EQ(f.SavedMasterDelta, 1);
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
    EXPECT_EQ(list.Details.LoadedIds, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(list.Details.Saves, 1);
    EXPECT_EQ(list.cdsMain.ChangeCount(), 0);  // merged after the save
    // The list has its own handler back.
    list.cdsMain.Edit();
    list.cdsMain.Post();
    EXPECT_EQ(listBeforePosts, 1);
    EXPECT_EQ(list.cdsMain.FieldByName("COLOR_NAME").AsString(), "深蓝");
}

TEST(DetailForm, NavigationReloadsTheDetailsOfTheNewMasterRow) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        EXPECT_TRUE(f.FindAction("actNext")->isEnabled());
        f.FindAction("actNext")->trigger();
        f.FindAction("actLast")->trigger();
        f.FindAction("actFirst")->trigger();
        EXPECT_EQ(f.cdsDetail.FieldByName("SPEC_NUM").AsString(), "S1");
        // A pending change is asked about before moving; "Cancel" stays on the row.
        f.cdsDetail.Edit();
        f.cdsDetail.FieldByName("SPEC_NUM").SetAsString("X");
        f.cdsDetail.Post();
        seam->Answers.push_back(QMessageBox::Cancel);
        f.FindAction("actNext")->trigger();
        EXPECT_EQ(list.cdsMain.RecNo(), 1);
        seam->Answers.push_back(QMessageBox::No);
        f.FindAction("actNext")->trigger();
        EXPECT_EQ(list.cdsMain.RecNo(), 2);
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
    EXPECT_EQ(list.Details.LoadedIds, (std::vector<std::int64_t>{1, 2, 3, 1, 2}));
    EXPECT_EQ(list.Details.Saves, 0);
}

TEST(DetailForm, InsertFromTheListOpensANewRowAndNewLinesGetTheMastersId) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    EXPECT_FALSE(list.grdMain->AllowInsert);  // rows are added in the detail window
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        EXPECT_EQ(f.FormStatus, 3);
        EXPECT_EQ(list.cdsMain.State(), DataSetState::Insert);
        EXPECT_EQ(f.cdsDetail.RecordCount(), 0);
        EXPECT_FALSE(f.FindAction("actFirst")->isEnabled());
        list.cdsMain.FieldByName("COLOR_ID").SetAsInteger(44);
        list.cdsMain.FieldByName("COLOR_NUM").SetAsString("N44");
        f.FindAction("actNewLine")->trigger();
        EXPECT_EQ(f.cdsDetail.FieldByName("COLOR_ID").AsInteger(), 44);
        f.cdsDetail.FieldByName("SPEC_NUM").SetAsString("L");
        EXPECT_TRUE(f.Save());
        EXPECT_EQ(f.SavedMasterDelta, 1);
        EXPECT_EQ(f.SavedDetailDelta, 1);
        EXPECT_EQ(f.FormStatus, 2);
        EXPECT_EQ(f.cdsDetail.ChangeCount(), 0);
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actInsert")->trigger();
    EXPECT_EQ(list.cdsMain.RecordCount(), 4);
    EXPECT_EQ(list.Details.LoadDetails, 0);  // a new row has no details to load
}

TEST(DetailForm, RefusedSaveKeepsMasterAndDetailChanges) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Details.SaveResult = false;
    list.Open();
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        f.cdsDetail.Edit();
        f.cdsDetail.FieldByName("SPEC_NUM").SetAsString("Z");
        EXPECT_FALSE(f.Save());
        ASSERT_EQ(seam->Errors().size(), 1u);
        EXPECT_EQ(seam->Errors()[0].Caption, "测试明细");
        EXPECT_EQ(seam->Errors()[0].Text, "明细保存失败");
        EXPECT_EQ(f.cdsDetail.ChangeCount(), 1);
        EXPECT_EQ(f.cdsDetail.FieldByName("SPEC_NUM").AsString(), "Z");
        seam->Answers.push_back(QMessageBox::No);  // close: discard
        f.FindAction("actClose")->trigger();
        EXPECT_FALSE(f.isVisible());
    });
    list.FindAction("actDetail")->trigger();
    EXPECT_EQ(list.cdsMain.ChangeCount(), 0);
}

TEST(DetailForm, RequiredValueRefusesTheSaveAndFocusesItsEdit) {
    TFakeSeamScope seam;
    DetailLog log;
    TTestDetail f(nullptr, &log);
    seam->Modals.push_back([&](QDialog&) {
        EXPECT_EQ(f.FormStatus, 3);
        f.cdsMain.FieldByName("COLOR_NAME").SetAsString("无编号");
        EXPECT_FALSE(f.Save());
        EXPECT_EQ(f.FocusedControl(), "edtNum");
        ASSERT_EQ(seam->Errors().size(), 1u);
        EXPECT_EQ(seam->Errors()[0].Text, "编号不能为空");
        EXPECT_EQ(log.Saves, 0);
        seam->Answers.push_back(QMessageBox::No);
        f.FindAction("actClose")->trigger();
    });
    f.ShowAlone();
    EXPECT_TRUE(f.StandAlone);
    EXPECT_EQ(f.MasterDataSet(), &f.cdsMain);
    EXPECT_TRUE(f.LabelOf("edtNum")->Highlight());
    EXPECT_FALSE(f.LabelOf("edtName")->Highlight());
}

TEST(DetailForm, FormStatusFollowsHowTheWindowWasOpened) {
    struct Case {
        const char* name;
        std::function<void(TTestBrowse&)> open;
        int status;
        bool deleteOffered;  // 删除 on the master row
    };
    const Case cases[] = {
        {"existing row", [](TTestBrowse& l) { l.FindAction("actDetail")->trigger(); }, 2, true},
        {"new row", [](TTestBrowse& l) { l.FindAction("actInsert")->trigger(); }, 3, false},
        {"read-only list", [](TTestBrowse& l) { l.OpenDetail(); }, 1, false},
    };
    for (const Case& c : cases) {
        TFakeSeamScope seam;
        TTestBrowse list;
        list.WithDetail = true;
        list.ReadOnlyMode = c.status == 1;
        list.Open();
        int seen = 0;
        bool ro = false, deleteOffered = false;
        seam->Modals.push_back([&](QDialog& d) {
            TTestDetail& f = AsDetail(d);
            seen = f.FormStatus;
            ro = f.cdsDetail.ReadOnly && f.MasterDataSet()->ReadOnly;
            deleteOffered = f.FindAction("actDelete")->isEnabled();
        });
        c.open(list);
        EXPECT_EQ(seen, c.status) << c.name;
        EXPECT_EQ(deleteOffered, c.deleteOffered) << c.name;
        EXPECT_EQ(ro, c.status == 1) << c.name;
        EXPECT_FALSE(list.cdsMain.ReadOnly) << c.name;  // the list's own state comes back
    }
}

TEST(DetailForm, ShowByKeysLoadsTheRowForTheKeysThenItsDetails) {
    TFakeSeamScope seam;
    DetailLog log;
    TTestDetail f(nullptr, &log);
    seam->Modals.push_back([&](QDialog&) {
        EXPECT_EQ(f.FormStatus, 2);
        EXPECT_EQ(f.cdsMain.FieldByName("COLOR_ID").AsInteger(), 0);
        f.FindAction("actClose")->trigger();
    });
    f.ShowByKeys({Value(0)});
    EXPECT_EQ(f.StatusLine()->currentMessage(), "第 1 条，共 1 条");  // the detail rows
    ASSERT_EQ(f.Keys.size(), 1u);
    EXPECT_EQ(log.LoadedIds, (std::vector<std::int64_t>{0}));
    EXPECT_TRUE(f.StandAlone);
    EXPECT_FALSE(f.FindAction("actFirst")->isVisible());  // nothing to navigate
    // No toolbar row starts or ends with a separator.
    for (QToolBar* bar : {f.tlbStandard, f.tlbSecond}) {
        std::vector<QAction*> shown;
        for (QAction* a : bar->actions())
            if (a->isVisible()) shown.push_back(a);
        ASSERT_FALSE(shown.empty());
        EXPECT_FALSE(shown.front()->isSeparator()) << S(shown.front()->objectName());
        EXPECT_FALSE(shown.back()->isSeparator()) << S(shown.back()->objectName());
    }
}

// Whatever is typed, in the header or in the lines, enables saving at once (Ctrl+S works
// without leaving the edit).
TEST(DetailForm, AnyPendingChangeEnablesSavingAtOnce) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        EXPECT_FALSE(f.FindAction("actSave")->isEnabled());
        auto* name = f.FindControl<QLineEdit>("edtName");
        f.FocusControl(name);
        QTest::keyClicks(name, "x");
        EXPECT_TRUE(f.FindAction("actSave")->isEnabled());
        EXPECT_TRUE(f.FindAction("actCancel")->isEnabled());
        EXPECT_EQ(f.FindAction("actSave")->toolTip(), "保存 (Ctrl+S)");
        f.FindAction("actSave")->trigger();
        EXPECT_EQ(list.Details.Saves, 1);
        EXPECT_FALSE(f.FindAction("actSave")->isEnabled());
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
    EXPECT_EQ(list.cdsMain.FieldByName("COLOR_NAME").AsString(), "x大红");
}

// 撤消 on a new row lands on a row of the list and shows its lines.
TEST(DetailForm, CancellingANewRowShowsTheLinesOfTheRowItLandsOn) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    list.cdsMain.SetRecNo(2);
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        f.FindAction("actInsert")->trigger();
        ASSERT_EQ(f.FormStatus, 3);
        EXPECT_EQ(f.cdsDetail.RecordCount(), 0);
        list.cdsMain.FieldByName("COLOR_NUM").SetAsString("N9");
        seam->Answers.push_back(QMessageBox::Yes);
        f.FindAction("actCancel")->trigger();
        EXPECT_EQ(f.FormStatus, 2);
        EXPECT_EQ(list.cdsMain.FieldByName("COLOR_NUM").AsString(), "B01");
        ASSERT_EQ(f.cdsDetail.RecordCount(), 1);
        EXPECT_EQ(f.cdsDetail.FieldByName("SPEC_NUM").AsString(), "S2");
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
}

// A line added and left empty (the focus goes back to the header) is dropped, so it does not
// block the save with its missing number; a save drops it too.
TEST(DetailForm, AnEmptyLineLeftBehindIsDropped) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        f.cdsDetail.BeforePost = [&](TZoClientDataSet& ds) {
            if (ds.FieldByName("SPEC_NUM").AsString().empty())
                throw TUserException("规格编号不能为空。");
        };
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        auto* grid = f.FindControl<TZoDBGrid>("grdDetail");
        grid->setFocus();
        f.FindAction("actNewLine")->trigger();
        ASSERT_EQ(f.cdsDetail.State(), DataSetState::Insert);
        EXPECT_EQ(f.cdsDetail.FieldByName("COLOR_ID").AsInteger(), 1);  // the master's id
        f.FocusControl(f.FindControl<QLineEdit>("edtName"));
        EXPECT_EQ(f.cdsDetail.State(), DataSetState::Browse);
        EXPECT_EQ(f.cdsDetail.RecordCount(), 1);
        // Added and saved at once, without leaving the grid.
        grid->setFocus();
        f.FindAction("actNewLine")->trigger();
        list.cdsMain.Edit();
        list.cdsMain.FieldByName("COLOR_NAME").SetAsString("改");
        EXPECT_TRUE(f.Save());
        EXPECT_EQ(f.SavedDetailDelta, 0);
        EXPECT_TRUE(seam->Errors().empty());
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
}

// Tab and Shift+Tab go round the window's fields and grids; a toolbar button never takes the
// focus (Space, which commits pinyin, would press it).
TEST(DetailForm, TabNeverLandsOnAToolbarButton) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        auto* grid = f.FindControl<TZoDBGrid>("grdDetail");
        grid->setFocus();
        grid->setCurrentIndex(
            grid->model()->index(grid->model()->rowCount() - 1, grid->model()->columnCount() - 1));
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QWidget* w = QApplication::focusWidget();
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(qobject_cast<QToolButton*>(w), nullptr)
                    << "Tab reached " << w->objectName().toStdString();
            }
        }
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
}

// A line added from the header (Ctrl+Insert while the name has the focus) takes the focus, so that
// the next keys go into the line.
TEST(DetailForm, ANewLineTakesTheFocus) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        auto* name = f.FindControl<QLineEdit>("edtName");
        f.FocusControl(name);
        // Ctrl+Insert is the window's, not the edit's copy.
        QTest::keyClick(name, Qt::Key_Insert, Qt::ControlModifier);
        ASSERT_EQ(f.cdsDetail.State(), DataSetState::Insert);
        auto* grid = f.FindControl<TZoDBGrid>("grdDetail");
        EXPECT_EQ(QApplication::focusWidget(), grid);
        EXPECT_EQ(grid->currentIndex().row(), grid->model()->rowCount() - 1);
        for (char c : std::string("s9")) QTest::keyClick(QApplication::focusWidget(), c);
        grid->CommitEditor();
        EXPECT_EQ(f.cdsDetail.FieldByName("SPEC_NUM").AsString(), "s9");
        EXPECT_EQ(name->text(), "藏青");
        f.cdsDetail.Cancel();
        f.FindAction("actClose")->trigger();
    });
    list.cdsMain.SetRecNo(2);
    list.FindAction("actDetail")->trigger();
}

// A new record nobody wrote into is no change: closing it asks nothing, and 新增 again starts
// afresh instead of posting it; once written into, it is one change and closing asks.
TEST(DetailForm, AnUntouchedNewRecordIsNoChange) {
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "untouched");
        TFakeSeamScope seam;
        DetailLog log;
        TTestDetail f(nullptr, &log);
        f.Modify = true;
        seam->Modals.push_back([&](QDialog&) {
            EXPECT_EQ(f.FormStatus, 3);
            if (typed) f.cdsMain.FieldByName("COLOR_NAME").SetAsString("新色");
            EXPECT_EQ(f.HasPendingChanges(), typed);
            const QString line = f.StatusLine()->currentMessage();
            EXPECT_EQ(line.contains(QStringLiteral("未保存的修改：1 处")), typed)
                << line.toStdString();
            if (!typed) {
                f.FindAction("actInsert")->trigger();
                EXPECT_EQ(f.cdsMain.State(), DataSetState::Insert);
                EXPECT_TRUE(seam->Errors().empty());
            }
            seam->Answers.push_back(QMessageBox::No);
            f.FindAction("actClose")->trigger();
            EXPECT_EQ(seam->Messages.size(), typed ? 1u : 0u);
        });
        f.ShowAlone();
        EXPECT_TRUE(seam->Modals.empty());
    }
}

// Deleting a record that has lines says how many go with it.
TEST(DetailForm, TheDeletionQuestionNamesTheLinesThatGoWithTheRecord) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Open();
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        ASSERT_EQ(f.cdsDetail.RecordCount(), 1);
        seam->Answers.push_back(QMessageBox::No);
        f.FindAction("actDelete")->trigger();
        ASSERT_EQ(seam->Messages.size(), 1u);
        EXPECT_EQ(seam->Messages.front().Text, "确定要删除当前记录及其 1 条明细吗？");
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
}

// A deletion of the master row is saved at once; refused, row and lines come back as they were.
TEST(DetailForm, RefusedDeletionComesBackAsItWas) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.WithDetail = true;
    list.Details.SaveResult = false;
    list.Open();
    list.cdsMain.SetRecNo(2);
    seam->Modals.push_back([&](QDialog& d) {
        TTestDetail& f = AsDetail(d);
        seam->Answers.push_back(QMessageBox::Yes);
        f.FindAction("actDelete")->trigger();
        EXPECT_EQ(seam->Errors().size(), 1u);
        EXPECT_EQ(list.cdsMain.RecordCount(), 3);
        EXPECT_EQ(list.cdsMain.ChangeCount(), 0);
        EXPECT_EQ(list.cdsMain.FieldByName("COLOR_NUM").AsString(), "B01");
        EXPECT_EQ(f.cdsDetail.RecordCount(), 1);
        EXPECT_EQ(f.cdsDetail.ChangeCount(), 0);
        EXPECT_FALSE(f.FindAction("actSave")->isEnabled());
        EXPECT_TRUE(f.isVisible());
        f.FindAction("actClose")->trigger();
    });
    list.FindAction("actDetail")->trigger();
    EXPECT_TRUE(seam->Messages.size() == 2u);  // the question and the refusal only
}

TEST(DetailForm, LineShortcutsWorkAndTheSecondToolbarRowHoldsNavigation) {
    TFakeSeamScope seam;
    DetailLog log;
    TTestDetail f(nullptr, &log);
    ASSERT_NE(f.tlbSecond, nullptr);
    std::vector<QString> second;
    for (QAction* a : f.tlbSecond->actions()) second.push_back(a->objectName().remove("Holder"));
    EXPECT_EQ(second.front(), "btnFirst");
    EXPECT_EQ(second.back(), "btnClose");
    EXPECT_EQ(f.FindAction("actNewLine")->shortcut(), QKeySequence("Ctrl+Ins"));
    EXPECT_TRUE(f.FindAction("actDelete")->shortcut().isEmpty());  // Ctrl+Del is the lines'
    ASSERT_NE(f.FindMenu("mnuDetail"), nullptr);
    EXPECT_EQ(f.FindMenu("mnuDetail")->actions().size(), 2);
}

// Labels and a page that reuse letters of the toolbar (新增(&A), 保存(&S), 明细(&D), 关闭(&C)).
constexpr const char* kClashingLettersDef = R"json({
  "caption": "字母测试", "firstFocus": "edtPlain",
  "pages": [{"name": "tabMain", "caption": "基本(&B)"}, {"name": "tabMore", "caption": "其他(&C)"}],
  "controls": [{"name": "edtPlain", "kind": "edit", "label": "无字母："},
               {"name": "edtNum", "kind": "dbedit", "label": "编号(&N)：", "field": "COLOR_NUM"},
               {"name": "edtName", "kind": "dbedit", "label": "名称(&A)：", "field": "COLOR_NAME"},
               {"name": "edtSpec", "kind": "edit", "label": "规格(&S)："},
               {"name": "edtDesc", "kind": "edit", "label": "描述(&D)："}],
  "actions": [{"name": "actNewLine", "caption": "添加明细(&A)"},
              {"name": "actDeleteLine", "caption": "删除明细(&D)"}]
})json";

// A letter the toolbar shows belongs to its command at every press, enabled or not; a label
// has its letter when no shown command has it.
TEST(DetailForm, ToolbarCommandsOwnTheirAltLettersOverLabelsAndPages) {
    TFakeSeamScope seam;
    seam->Answer = QMessageBox::Cancel;  // 新增 again on a new row: stay on it
    TTestDetail f(nullptr, nullptr, kClashingLettersDef);
    auto settle = [] {
        for (int i = 0; i < 30; ++i) QTest::qWait(10);
    };
    seam->Modals.push_back([&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // The window is as wide as its toolbar: no command sits in the overflow menu, where its
        // letter would not answer.
        for (const char* b : {"btnInsert", "btnSave", "btnCancel", "btnDelete", "btnClose"})
            EXPECT_TRUE(f.FindToolButton(b)->isVisible()) << b;
        struct Case {
            const char* Name;
            Qt::Key Key;
            const char* Action;  // the command of the letter, nullptr: none
            int Runs;            // of that command, after two presses
            const char* Focus;   // where the focus is then
        };
        const Case cases[] = {
            {"a label's own letter", Qt::Key_N, nullptr, 0, "edtNum"},
            {"a hidden command leaves its letter to the label", Qt::Key_D, "actDetail", 0,
             "edtDesc"},
            {"保存, disabled, over the label 规格(&S)", Qt::Key_S, "actSave", 0, "edtPlain"},
            {"新增 over the label 名称(&A)", Qt::Key_A, "actInsert", 2, "edtPlain"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            int runs = 0;
            QMetaObject::Connection counted;
            if (c.Action)
                counted =
                    QObject::connect(f.FindAction(c.Action), &QAction::triggered, [&] { ++runs; });
            f.FocusControl(f.FindControl("edtPlain"));
            for (int press = 0; press < 2; ++press) {
                QTest::keyClick(QApplication::focusWidget(), c.Key, Qt::AltModifier);
                settle();
            }
            QObject::disconnect(counted);
            EXPECT_EQ(runs, c.Runs);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.Focus);
        }
        EXPECT_EQ(f.FormStatus, 3);
        // 关闭 has no other shortcut: the page 其他(&C) does not take its letter.
        auto* pages = f.FindControl<QTabWidget>("pgcMain");
        ASSERT_NE(pages, nullptr);
        seam->Answer = QMessageBox::No;  // closing drops the new row
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        settle();
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_FALSE(d.isVisible());
    });
    f.ShowByKeys({Value(7)});
    EXPECT_TRUE(seam->Modals.empty());
}

}  // namespace
}  // namespace zo
