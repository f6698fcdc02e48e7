// The list life cycle: open, query, flags, save / cancel / close questions, posted load
// message, exceptions from handlers, Show with conditions and Select.
#include "tests/common/fake_seam.h"
#include "tests/forms/test_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace zo {
namespace {

using test::TFakeSeamScope;
using test::TTestBrowse;
using test::TTestQuery;

// Looks an action up and reports a missing one by its name. The check is EXPECT and not ASSERT
// because ASSERT needs a void function, so after a recorded failure the null pointer is still
// handed back.
QAction* Act(TAncestorForm& f, const char* name) {
    QAction* a = f.FindAction(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// Leaves exactly one posted, unsaved change behind and the cursor on the edited row. recNo counts
// from 1, unlike the grid's model rows, which count from 0; later checks on the current row rely
// on the cursor staying here.
void Edit(TTestBrowse& f, int recNo, const char* name) {
    f.cdsMain.SetRecNo(recNo);
    f.cdsMain.Edit();
    f.cdsMain.FieldByName("COLOR_NAME").SetAsString(name);
    f.cdsMain.Post();
}

// Loads counts how often the test list fetched its rows, so 1 proves that opening does not read
// twice. The three rows put the cursor on the first one, which the status line reports as 1 of 3.
TEST(BrowseForm, OpenLoadsOnceAndShowsTheRowCount) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    EXPECT_EQ(f.Loads, 1);
    EXPECT_EQ(f.cdsMain.RecordCount(), 3);
    EXPECT_EQ(f.StatusLine()->currentMessage(), "第 1 条，共 3 条");
    EXPECT_EQ(f.Caption(), "测试列表");
    EXPECT_EQ(f.HelpContext, 1);
    EXPECT_EQ(f.grdMain->LayoutID, "T1");
    EXPECT_EQ(f.grdMain->model()->columnCount(), 3);
}

TEST(BrowseForm, ColumnLayoutOutlivesTheWindowInTheUsersStore) {
    TFakeSeamScope seam;
    TSysInfo session;
    auto store = std::make_unique<test::TMemoryStore>();
    // The store itself moves into the session on the next line; this plain pointer only serves to
    // look inside it and is valid as long as session lives.
    test::TMemoryStore* userStore = store.get();
    session.SetSettingsStores(std::make_unique<test::TMemoryStore>(), std::move(store));
    TSysInfo* previous = SysInfoObj;
    // The windows reach their settings through this global, so the session has to be in place
    // before the first window is built.
    SysInfoObj = &session;
    {
        // The first window gets a scope of its own, so that it is closed and destroyed before the
        // store is looked at and the second one is built.
        TTestBrowse first;
        first.Open();
        first.show();
        first.grdMain->horizontalHeader()->resizeSection(1, 222);
        first.FindAction("actClose")->trigger();
    }
    EXPECT_EQ(userStore->Values.count("GridLayout/T1"), 1u);
    TTestBrowse second;
    // The second window was never opened, only constructed, so the stored width of 222 must
    // already be applied by the time the constructor is done.
    EXPECT_EQ(second.grdMain->horizontalHeader()->sectionSize(1), 222);
    // The global must not keep pointing at session, which dies at the end of this test. The checks
    // above are EXPECTs and do not return early, so a failed one still reaches this line.
    SysInfoObj = previous;
}

TEST(BrowseForm, NoViewPrivilegeRefusesToOpen) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.View = false;
    try {
        f.Open();
        // FAIL records the failure and leaves the test at once, so the check on Loads below is
        // reached only after the exception was caught.
        FAIL() << "opened";
    } catch (const TUserException& e) {
        EXPECT_EQ(e.Caption(), "测试列表");
    }
    // The refusal has to come before the first read: a user who may not view the list causes no
    // load at all.
    EXPECT_EQ(f.Loads, 0);
}

TEST(BrowseForm, FlagsAndModeGateTheActionsAndTheGrid) {
    // The first four flags are what the window is given, the last three what must follow from
    // them: the two actions and whether the grid takes edits.
    struct Case {
        const char* name;
        bool insert, del, modify, readOnlyMode;
        bool insertOn, deleteOn, gridEditable;
    };
    // The third row shows that the rights are independent: inserting and deleting stay on while
    // the grid is read-only for want of the right to modify. The fourth has every right, yet
    // read-only browsing overrules them all.
    const Case cases[] = {
        {"all rights", true, true, true, false, true, true, true},
        {"no rights", false, false, false, false, false, false, false},
        {"insert and delete only", true, true, false, false, true, true, false},
        {"read-only browsing", true, true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        TFakeSeamScope seam;
        TTestBrowse f;
        // Rights and mode are set before Open, and the state of the actions is checked right after
        // it.
        f.Insert = c.insert;
        f.Delete = c.del;
        f.Modify = c.modify;
        f.ReadOnlyMode = c.readOnlyMode;
        f.Open();
        EXPECT_EQ(Act(f, "actInsert")->isEnabled(), c.insertOn) << c.name;
        EXPECT_EQ(Act(f, "actDelete")->isEnabled(), c.deleteOn) << c.name;
        EXPECT_EQ(!f.grdMain->IsReadOnly(), c.gridEditable) << c.name;
        EXPECT_FALSE(Act(f, "actSave")->isEnabled()) << c.name;    // nothing pending yet
        EXPECT_FALSE(Act(f, "actDetail")->isVisible()) << c.name;  // the list has no detail window
    }
}

// The grid's read-only state follows the dataset: locked while browsing, open during the insert,
// locked again once the new row is posted. The posted row then counts as something to save.
TEST(BrowseForm, InsertWithoutRightToModifyStillEditsTheNewRow) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Modify = false;
    f.Open();
    EXPECT_TRUE(f.grdMain->IsReadOnly());
    Act(f, "actInsert")->trigger();
    EXPECT_EQ(f.cdsMain.State(), DataSetState::Insert);
    EXPECT_FALSE(f.grdMain->IsReadOnly());
    f.cdsMain.FieldByName("COLOR_NUM").SetAsString("N01");
    f.cdsMain.Post();
    EXPECT_TRUE(f.grdMain->IsReadOnly());
    EXPECT_TRUE(Act(f, "actSave")->isEnabled());
}

TEST(BrowseForm, QueryButtonTurnsConditionsIntoConditionTableAndReloads) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    // The handler plays the user in the query dialog. It must be queued before the action is
    // triggered, because trigger() returns only after the dialog has been answered and the list
    // reloaded.
    seam->Modals.push_back([](QDialog& d) {
        auto& q = dynamic_cast<TTestQuery&>(d);
        // The blanks around the number are deliberate: the condition and the edit box must both
        // end up with the trimmed "r01", in the case it was typed.
        q.FindControl<QLineEdit>("edtNum")->setText("  r01 ");
        q.btnQuery->click();
    });
    Act(f, "actFilter")->trigger();
    // One load came from Open, the second from the query. This check is fatal because what follows
    // reads the condition the query should have built.
    ASSERT_EQ(f.Loads, 2);
    const TZoConditionTree& t = f.ConditionTable.Conditions();
    ASSERT_EQ(t.GetRoot()->Children().size(), 1u);
    const auto& leaf = static_cast<const TZoConditionLeafNode&>(*t.GetRoot()->Children()[0]);
    EXPECT_EQ(leaf.FieldName(), "COLOR_NUM");
    EXPECT_EQ(leaf.Values()[0].AsString(), "r01");
    EXPECT_EQ(f.QueryForm()->FindControl<QLineEdit>("edtNum")->text(), "r01");
    // The load has to be given the same condition that the list keeps afterwards; Conditions holds
    // one XML text for each load, newest last.
    EXPECT_EQ(f.Conditions.back(), f.ConditionTable.GetXML());
    EXPECT_EQ(seam->ModalTitles.back(), "测试查询");

    // A query whose load fails keeps the rows and the condition they were read with.
    const std::string before = f.ConditionTable.GetXML();
    // From here the load throws, so the new condition X9 must be given up again and the old one
    // put back.
    f.FailLoad = true;
    seam->Modals.push_back([](QDialog& d) {
        auto& q = dynamic_cast<TTestQuery&>(d);
        q.FindControl<QLineEdit>("edtNum")->setText("X9");
        q.btnQuery->click();
    });
    Act(f, "actFilter")->trigger();
    EXPECT_EQ(f.ConditionTable.GetXML(), before);
    EXPECT_EQ(f.cdsMain.RecordCount(), 3);
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Text, "读取失败");
    f.FailLoad = false;
    // The list keeps its dialog between queries, so the box is set back from X9 by hand to match
    // the condition in force.
    f.QueryForm()->FindControl<QLineEdit>("edtNum")->setText("r01");

    // Cancelling the dialog reloads nothing and keeps the condition.
    seam->Modals.push_back([](QDialog& d) { dynamic_cast<TQueryForm&>(d).btnCancel->click(); });
    // Taken as a baseline, so that the check does not depend on how many loads ran before, the
    // failed one included.
    const int loads = f.Loads;
    Act(f, "actFilter")->trigger();
    EXPECT_EQ(f.Loads, loads);
    EXPECT_EQ(f.ConditionTable.Conditions().GetRoot()->Children().size(), 1u);
}

// The dialog prepares its lists once, when the list creates it; a dialog that could not is
// not kept, and the next query tries again.
TEST(BrowseForm, QueryDialogPreparesItsDataOnce) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    // Prepares and FailPrepare are static and shared by all tests in the program, so the counter
    // is reset here and the flag is cleared again below.
    TTestQuery::Prepares = 0;
    TTestQuery::FailPrepare = true;
    Act(f, "actFilter")->trigger();
    EXPECT_EQ(f.QueryForm(), nullptr);
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Text, "代码读取失败");
    // Preparing comes before showing: when it fails, no dialog appears, and the user sees only the
    // error.
    EXPECT_TRUE(seam->ModalTitles.empty());
    TTestQuery::FailPrepare = false;
    for (int run = 0; run < 2; ++run) {
        seam->Modals.push_back([](QDialog& d) { dynamic_cast<TQueryForm&>(d).btnCancel->click(); });
        Act(f, "actFilter")->trigger();
    }
    EXPECT_EQ(seam->ModalTitles.size(), 2u);
    // One of the two is the failed attempt, the other belongs to the dialog created in the first
    // run of the loop. The second run reuses that dialog and prepares nothing.
    EXPECT_EQ(TTestQuery::Prepares, 2);
}

TEST(BrowseForm, ConditionsGivenToShowStayInEveryQuery) {
    TFakeSeamScope seam;
    TTestBrowse f;
    TZoConditionTree given;
    auto* leaf = new TZoConditionLeafNode("COLOR_NAME", "S", "LK");
    leaf->SetAsString(1, "红");
    given.AddChild(given.GetRoot(), leaf);
    // Runs while Show is still waiting for the modal list, so the list can be checked and operated
    // here as a user would.
    seam->Modals.push_back([&](QDialog& d) {
        EXPECT_EQ(&d, &f);
        EXPECT_EQ(f.Conditions.front(), given.GetXML());       // the first load used them
        EXPECT_FALSE(f.FindAction("actInsert")->isEnabled());  // Flag: read-only browsing
        EXPECT_TRUE(f.grdMain->IsReadOnly());
        // A second handler is queued from inside the first one, for the query dialog that
        // actFilter opens on top of the list.
        seam->Modals.push_back([](QDialog& q) {
            auto& query = dynamic_cast<TTestQuery&>(q);
            query.FindControl<QLineEdit>("edtNum")->setText("B01");
            query.btnQuery->click();
        });
        f.FindAction("actFilter")->trigger();
        // Closing the list ends its modal run, which lets Show below return.
        f.FindAction("actClose")->trigger();
    });
    f.Show(&given, true);
    // The caller's condition comes first and the user's follows. A query adds to what Show was
    // given and cannot widen the list beyond it.
    const auto& kids = f.ConditionTable.Conditions().GetRoot()->Children();
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(static_cast<const TZoConditionLeafNode&>(*kids[0]).FieldName(), "COLOR_NAME");
    EXPECT_EQ(static_cast<const TZoConditionLeafNode&>(*kids[1]).FieldName(), "COLOR_NUM");
    EXPECT_TRUE(given.GetRoot()->Children().size() == 1u);  // the caller's tree is untouched
}

TEST(BrowseForm, SavePathsWithAndWithoutPendingChanges) {
    struct Case {
        const char* name;
        bool change;
        bool beanAccepts;
        int saves;
        int changesAfter;
        int errors;
    };
    // With nothing pending, Save reports success without calling the server side, hence 0 saves. A
    // refused save counts as one call, leaves the change pending and shows one error.
    const Case cases[] = {
        {"nothing pending", false, true, 0, 0, 0},
        {"accepted", true, true, 1, 0, 0},
        {"refused", true, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        TFakeSeamScope seam;
        TTestBrowse f;
        f.SaveResult = c.beanAccepts;
        f.Open();
        if (c.change) Edit(f, 2, "海军蓝");
        // Save returns beanAccepts in all three rows, including the first, where it is true though
        // nothing was sent.
        EXPECT_EQ(f.Save(), c.beanAccepts) << c.name;
        EXPECT_EQ(f.Saves, c.saves) << c.name;
        EXPECT_EQ(f.cdsMain.ChangeCount(), c.changesAfter) << c.name;
        ASSERT_EQ(int(seam->Errors().size()), c.errors) << c.name;
        if (c.errors) {
            EXPECT_EQ(seam->Errors()[0].Caption, "测试列表");
            EXPECT_EQ(seam->Errors()[0].Text, "保存被拒绝");
            // After a refusal the user's text must still be in the row, so that it can be
            // corrected and saved again. The cursor is still on row 2, where Edit left it.
            EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NAME").AsString(), "海军蓝");
        }
    }
}

// The row is edited but not posted, so there is no finished change when Save is called. Save has
// to post it first; otherwise the new name would be left out.
TEST(BrowseForm, SavePostsTheRowBeingEditedFirst) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    f.cdsMain.Edit();
    f.cdsMain.FieldByName("COLOR_NAME").SetAsString("玫红");
    EXPECT_TRUE(f.Save());
    EXPECT_EQ(f.Saves, 1);
    EXPECT_EQ(f.cdsMain.State(), DataSetState::Browse);
    EXPECT_EQ(f.cdsMain.ChangeCount(), 0);
}

TEST(BrowseForm, CancelRevertsOnlyAfterConfirmation) {
    for (auto [answer, reverted] :
         {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        TFakeSeamScope seam;
        TTestBrowse f;
        f.Open();
        Edit(f, 1, "改");
        // The answer is queued beforehand, because the question is asked and answered inside
        // trigger().
        seam->Answers.push_back(answer);
        Act(f, "actCancel")->trigger();
        EXPECT_EQ(seam->Messages.size(), 1u);
        EXPECT_EQ(f.cdsMain.ChangeCount() == 0, reverted);
        // The cursor is placed on the changed row explicitly, so the check does not depend on
        // where reverting leaves it.
        f.cdsMain.SetRecNo(1);
        EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NAME").AsString(), reverted ? "大红" : "改");
    }
}

TEST(BrowseForm, ClosingAsksOnlyWhenChangesArePending) {
    struct Case {
        const char* name;
        bool change;
        QMessageBox::StandardButton answer;
        bool asked, saved, closed, reverted;
    };
    // The first row queues an answer that must stay unused, as no question may be asked. In the
    // last row Cancel keeps the window open and the change pending, neither saved nor reverted.
    const Case cases[] = {
        {"no change", false, QMessageBox::Yes, false, false, true, false},
        {"save", true, QMessageBox::Yes, true, true, true, false},
        {"discard", true, QMessageBox::No, true, false, true, true},
        {"stay", true, QMessageBox::Cancel, true, false, false, false},
    };
    for (const Case& c : cases) {
        TFakeSeamScope seam;
        TTestBrowse f;
        f.Open();
        if (c.change) Edit(f, 1, "改");
        seam->Answers.push_back(c.answer);
        // The window has to be visible first: closed is read as "no longer visible", which would
        // hold from the start for a window that was never shown.
        f.show();
        Act(f, "actClose")->trigger();
        EXPECT_EQ(!seam->Messages.empty(), c.asked) << c.name;
        EXPECT_EQ(f.Saves == 1, c.saved) << c.name;
        EXPECT_EQ(!f.isVisible(), c.closed) << c.name;
        // The row without a change is left out because its count is 0 although nothing was saved
        // or reverted, so the comparison would not hold.
        if (c.change) {
            EXPECT_EQ(f.cdsMain.ChangeCount() == 0, c.saved || c.reverted) << c.name;
        }
    }
}

// A new row nobody wrote into is no change: the status line does not count it and closing asks
// nothing; a posted row edited again is still one change.
TEST(BrowseForm, PendingChangesCountRowsAndNotAnUntouchedNewRow) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    // Refreshes the status line and cuts out the part about unsaved changes up to the next blank:
    // "未保存的修改：1 处" gives "未保存的修改：1". Without such a part the result is empty.
    auto pending = [&] {
        f.ShowStatus();
        const QString line = f.StatusLine()->currentMessage();
        const qsizetype at = line.indexOf(QStringLiteral("未保存的修改："));
        return at < 0 ? QString() : line.mid(at).section(QLatin1Char(' '), 0, 0);
    };
    Act(f, "actInsert")->trigger();
    ASSERT_EQ(f.cdsMain.State(), DataSetState::Insert);
    EXPECT_FALSE(f.HasPendingChanges());
    EXPECT_EQ(pending(), "");
    auto* model = f.grdMain->Model();
    // Writes through the grid's model, as a cell editor would, into the last row, which is the new
    // one. From this value on the row counts as a change, even before it is posted.
    ASSERT_TRUE(model->setData(model->index(model->rowCount() - 1, 0), "N1", Qt::EditRole));
    EXPECT_TRUE(f.HasPendingChanges());
    EXPECT_EQ(pending(), "未保存的修改：1");
    f.cdsMain.Post();
    Act(f, "actInsert")->trigger();  // a second new row, untouched
    // Only the first, posted row is counted; the second new row is still empty and adds nothing.
    EXPECT_EQ(pending(), "未保存的修改：1");
    // Cancel takes the empty row away again, so that Last lands on the posted new row.
    f.cdsMain.Cancel();
    f.cdsMain.Last();
    f.cdsMain.Edit();  // the posted new row, edited again
    f.cdsMain.FieldByName("COLOR_NAME").SetAsString("新");
    // An inserted row that is edited again is one changed row, not an insertion plus an edit, so
    // the number stays at 1.
    EXPECT_EQ(pending(), "未保存的修改：1");
    f.cdsMain.Post();
    EXPECT_TRUE(f.Save());

    // 保存 stays at hand for a new row whose first cell is still being typed.
    Act(f, "actInsert")->trigger();
    EXPECT_TRUE(Act(f, "actSave")->isEnabled());
    f.show();
    f.activateWindow();
    // Key presses and focus work only in an active window, so the rest makes no sense if the
    // activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.grdMain->setFocus();
    QTest::keyClick(f.grdMain, Qt::Key_F2);
    ASSERT_TRUE(f.grdMain->Editing());
    // The keys go to the focused cell editor and not to the grid. The text stays in the editor,
    // and the dataset does not have it yet.
    QTest::keyClicks(QApplication::focusWidget(), "N2");
    // Closing asks about what is typed in the open cell, not yet handed over.
    seam->Answers.push_back(QMessageBox::Cancel);
    Act(f, "actClose")->trigger();
    EXPECT_EQ(seam->Messages.size(), 1u);
    EXPECT_TRUE(f.isVisible());
    // Drops the half-typed row, so that the next insert starts with a clean dataset.
    f.cdsMain.Cancel();
    // Closing with an untouched new row asks nothing.
    Act(f, "actInsert")->trigger();
    Act(f, "actClose")->trigger();
    // Still the one message from before: the second close asked nothing.
    EXPECT_EQ(seam->Messages.size(), 1u);
    EXPECT_FALSE(f.isVisible());
}

// A value refused as it is handed over stops a save and a close: the person corrects it first.
TEST(BrowseForm, ARefusedValueInACellStopsSavingAndClosing) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    // Refuses a single value and lets the rest pass, so the edit of another field below is not
    // affected.
    f.cdsMain.FieldByName("COLOR_NUM").OnValidate = [](TZoField& fld) {
        if (fld.AsString() == "SH001") throw TUserException("没有编号为“SH001”的组织。", "测试");
    };
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Without a pending change Save would have nothing to send, and zero saves would prove
    // nothing.
    Edit(f, 2, "改");  // something to save
    f.grdMain->setFocus();
    // Moves from the changed second row to the first one, whose number cell is then opened for
    // editing.
    f.grdMain->setCurrentIndex(f.grdMain->model()->index(0, 0));
    QTest::keyClick(f.grdMain, Qt::Key_F2);
    ASSERT_TRUE(f.grdMain->Editing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The text is set in the open editor only. The validation throws later, when Save or the close
    // makes the grid hand the value over.
    editor->setText(QStringLiteral("SH001"));
    Act(f, "actSave")->trigger();
    EXPECT_EQ(f.Saves, 0);
    EXPECT_EQ(seam->Errors().size(), 1u);
    // Runs the event loop for a moment, so that whatever the refused save left queued is done
    // before the close is tried.
    QTest::qWait(20);
    Act(f, "actClose")->trigger();
    EXPECT_TRUE(f.isVisible());
    // The close tries to hand the same value over again, which gives a second error and keeps the
    // window open.
    EXPECT_EQ(seam->Errors().size(), 2u);
    // The one change is the edit of row 2; the refused value has not become a change of its own.
    EXPECT_EQ(f.cdsMain.ChangeCount(), 1);
}

TEST(BrowseForm, PostedLoadMessageFillsTheList) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.PostLoad = true;
    f.Open();
    EXPECT_EQ(f.Loads, 0);  // not before the event loop runs
    // Delivers the message that Open posted; the load runs inside this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Loads, 1);
    EXPECT_EQ(f.cdsMain.RecordCount(), 3);
    EXPECT_EQ(f.StatusLine()->currentMessage(), "第 1 条，共 3 条");
}

TEST(BrowseForm, UserExceptionFromAnActionIsShownAndTheWindowStaysUsable) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    f.FailLoad = true;
    Act(f, "actRefresh")->trigger();
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Caption, "测试列表");
    EXPECT_EQ(seam->Errors()[0].Text, "读取失败");
    EXPECT_EQ(f.cdsMain.RecordCount(), 3);  // rows stay
    f.FailLoad = false;
    // Shortens the source, so that 2 rows after the refresh prove the list was read anew and is
    // usable after the error.
    f.Rows.pop_back();
    Act(f, "actRefresh")->trigger();
    EXPECT_EQ(f.cdsMain.RecordCount(), 2);
    // An exception from a posted message is shown the same way.
    f.FailLoad = true;
    // This time the load is reached through the event loop instead of an action, so the exception
    // has to be caught on another path.
    f.PostMessage(ZM_LOADDATA);
    QCoreApplication::processEvents();
    EXPECT_EQ(seam->Errors().size(), 2u);
}

TEST(BrowseForm, DeleteAsksAndLeavesAPendingDeletion) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    // Answers are used in order: the first deletion is declined and changes nothing, the second is
    // confirmed.
    seam->Answers = {QMessageBox::No, QMessageBox::Yes};
    Act(f, "actDelete")->trigger();
    EXPECT_EQ(f.cdsMain.RecordCount(), 3);
    Act(f, "actDelete")->trigger();
    EXPECT_EQ(f.cdsMain.RecordCount(), 2);
    EXPECT_EQ(f.cdsMain.ChangeCount(), 1);
    // The save command is available here, so a confirmed deletion waits as a pending change and is
    // not sent by itself.
    EXPECT_EQ(f.Saves, 0);
}

// A list without a save command saves a deletion at once; one the server refuses comes back as
// it was (row shown, nothing pending), so that no later save sends it again.
TEST(BrowseForm, DeleteSavesAtOnceWhenTheListHasNoSaveCommand) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        TFakeSeamScope seam;
        TTestBrowse f;
        f.Open();
        // Hiding the action is what turns this list into one without a save command, and so makes
        // a deletion save at once.
        f.FindAction("actSave")->setVisible(false);
        f.SaveResult = !refused;
        f.cdsMain.SetRecNo(2);
        seam->Answers = {QMessageBox::Yes};
        Act(f, "actDelete")->trigger();
        EXPECT_EQ(f.Saves, 1);
        // Zero in both runs, for different reasons: an accepted deletion is saved, a refused one
        // is undone.
        EXPECT_EQ(f.cdsMain.ChangeCount(), 0);
        EXPECT_EQ(f.cdsMain.RecordCount(), refused ? 3 : 2);
        EXPECT_EQ(seam->Errors().size(), refused ? 1u : 0u);
        if (!refused) continue;
        // The refused row is back and is the current one again: B01 is row 2, where the deletion
        // began.
        EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NUM").AsString(), "B01");
        EXPECT_FALSE(f.FindAction("actCancel")->isEnabled());
        // The next change is saved alone.
        Edit(f, 1, "改");
        // A count of 2 would mean that the refused deletion was still waiting to be sent along
        // with this edit.
        EXPECT_EQ(f.cdsMain.ChangeCount(), 1);
    }
}

// A list opened read-only, a selection and a user without the right to modify: the cell
// button (Ctrl+Enter) does not run, and whatever the rows hold is never saved nor asked about.
TEST(BrowseForm, ReadOnlyAndSelectingListsNeverEditOrSave) {
    enum class Run { ReadOnly, Select, ViewOnly };
    for (const Run run : {Run::ReadOnly, Run::Select, Run::ViewOnly}) {
        SCOPED_TRACE(int(run));
        TFakeSeamScope seam;
        TTestBrowse f;
        f.Insert = f.Delete = f.Modify = run != Run::ViewOnly;
        int clicks = 0;
        // Does what a real button handler might do, writing into the dataset directly and so past
        // the read-only grid. It must therefore not be called at all.
        f.grdMain->OnEditButtonClick = [&] {
            ++clicks;
            f.cdsMain.Edit();
            f.cdsMain.FieldByName("COLOR_NAME").SetAsString("改");
        };
        // One handler serves all three ways of opening. It presses the button key, tries a change
        // where the run calls for it, and closes the window.
        seam->Modals.push_back([&](QDialog&) {
            f.grdMain->setFocus();
            f.grdMain->SetSelectedField("COLOR_NAME");
            QTest::keyClick(f.grdMain, Qt::Key_Return, Qt::ControlModifier);
            EXPECT_EQ(clicks, 0);
            // An empty rectangle means that no button is offered in the cell for the mouse either.
            EXPECT_TRUE(f.grdMain->EditButtonRect(f.grdMain->currentIndex()).isEmpty());
            if (run != Run::ViewOnly) {
                // Even a change made behind the grid's back is dropped, unasked.
                f.cdsMain.Edit();
                f.cdsMain.FieldByName("COLOR_NAME").SetAsString("改");
                f.cdsMain.Post();
            }
            f.FindAction("actClose")->trigger();
        });
        TZoClientDataSet target;
        if (run == Run::Select) f.Select(nullptr, false, &target);
        else if (run == Run::ReadOnly) f.Show(nullptr, true);
        else {
            // Open does not run the window modally, so nothing would call the handler. The test
            // calls it itself and then takes it off the queue.
            f.Open();
            seam->Modals.front()(f);
            seam->Modals.pop_front();
        }
        EXPECT_EQ(f.Saves, 0);
        EXPECT_TRUE(seam->Messages.empty());
        if (run != Run::ViewOnly) {
            EXPECT_EQ(f.cdsMain.ChangeCount(), 0);
        }
        // The first row still has its loaded name, so neither the button nor the direct change has
        // left a trace.
        EXPECT_EQ(f.cdsMain.FieldByName("COLOR_NAME").AsString(), "大红");
    }
}

// The status line tells the row, the count, what is unsaved, a narrowing condition and
// read-only; disabled buttons say why.
TEST(BrowseForm, StatusLineAndTooltipsTellThePendingState) {
    TFakeSeamScope seam;
    TTestBrowse f;
    f.Open();
    // A disabled action gives its reason on a second line of the tooltip; an enabled one has only
    // its name and shortcut. After the edit below, the same action loses its second line.
    EXPECT_EQ(f.FindAction("actSave")->toolTip(), "保存 (Ctrl+S)\n没有未保存的修改");
    EXPECT_EQ(f.FindAction("actInsert")->toolTip(), "新增 (Ctrl+N)");
    EXPECT_EQ(f.FindAction("actPrint")->toolTip(), "打印 (Ctrl+P)");
    Edit(f, 2, "改");
    EXPECT_EQ(f.StatusLine()->currentMessage(), "第 2 条，共 3 条    未保存的修改：1 处");
    EXPECT_EQ(f.FindAction("actSave")->toolTip(), "保存 (Ctrl+S)");
    // Saving removes the unsaved part from the status line, so that the check after the query sees
    // only the filter part.
    EXPECT_TRUE(f.Save());
    seam->Modals.push_back([](QDialog& d) {
        auto& q = dynamic_cast<TTestQuery&>(d);
        q.FindControl<QLineEdit>("edtNum")->setText("B01");
        q.btnQuery->click();
    });
    // The test list does not filter by the condition, so its source is cut by hand to the one row
    // that a query for B01 would find.
    f.Rows = {{2, "B01", "藏青"}};
    Act(f, "actFilter")->trigger();
    EXPECT_EQ(f.StatusLine()->currentMessage(), "第 1 条，共 1 条    已按条件筛选");
    f.Rows.clear();
    Act(f, "actRefresh")->trigger();
    // An empty list also tells how to add a row, as this user has the right to insert.
    EXPECT_EQ(f.grdMain->EmptyText, "没有符合条件的记录。\n按 Insert 或 ↓ 新增一行。");

    TTestBrowse viewer;
    viewer.Insert = viewer.Delete = viewer.Modify = false;
    viewer.Open();
    EXPECT_EQ(viewer.StatusLine()->currentMessage(), "第 1 条，共 3 条    只读");
    EXPECT_EQ(viewer.FindAction("actInsert")->toolTip(), "新增 (Ctrl+N)\n没有新增的权限");
}

// The captions show Alt letters, and the letters work.
TEST(BrowseForm, ToolbarMnemonicsWork) {
    TFakeSeamScope seam;
    // Created on the heap because a window shown modeless deletes itself after closing; the
    // QPointer then turns null instead of dangling.
    QPointer<TTestBrowse> f = new TTestBrowse();
    f->Show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.data()));
    auto* filter = qobject_cast<QToolButton*>(f->FindToolButton("btnFilter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->text(), "查询(&Q)");
    // A mnemonic clicks its button the way a mouse does, shortly after the key.
    auto settles = [](const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) QTest::qWait(10);
        return done();
    };
    QTest::keyClick(f.data(), Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(settles([&] { return seam->ModalTitles == std::vector<QString>{"测试查询"}; }));
    f->activateWindow();  // back from the query dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.data()));
    const int loads = f->Loads;
    QTest::keyClick(f.data(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(settles([&] { return f->Loads == loads + 1; }));
    QTest::keyClick(f.data(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(settles([&] { return f->cdsMain.State() == DataSetState::Insert; }));
    f->cdsMain.Cancel();
    f->FindAction("actClose")->trigger();
    // Qt runs a deferred deletion only from an event loop, which this test does not return to.
    // Sending it by hand destroys the window while the fake seam is still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One way of picking rows. pick holds grid rows counted from 0, so {0, 2} means the first and
// third record, R01 and W01.
struct SelectCase {
    const char* name;
    bool multi;
    std::vector<int> pick;  // rows selected in the grid
    bool confirm;
    bool result;
    std::vector<std::string> nums;  // COLOR_NUM of the rows the caller's dataset got
};

TEST(BrowseForm, SelectCopiesEveryFieldOfTheChosenRowsOnlyWhenConfirmed) {
    const SelectCase cases[] = {
        {"single", false, {1}, true, true, {"B01"}},
        {"cancelled", false, {1}, false, false, {}},
        {"multi", true, {0, 2}, true, true, {"R01", "W01"}},
    };
    for (const SelectCase& c : cases) {
        TFakeSeamScope seam;
        TTestBrowse f;
        TZoClientDataSet target;  // no fields: it gets the list's
        seam->Modals.push_back([&](QDialog&) {
            EXPECT_TRUE(f.FindAction("actSelect")->isVisible());
            EXPECT_TRUE(f.grdMain->IsReadOnly());
            // Removes whatever was selected on opening, so that only the rows in pick count.
            f.grdMain->clearSelection();
            for (int r : c.pick)
                f.grdMain->selectionModel()->select(
                    f.grdMain->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Setting the current cell can replace the selection made just before, so for several
            // rows the selection is made again afterwards.
            f.grdMain->setCurrentIndex(f.grdMain->model()->index(c.pick.front(), 0));
            if (c.multi)
                for (int r : c.pick)
                    f.grdMain->selectionModel()->select(
                        f.grdMain->model()->index(r, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (c.confirm) f.FindAction("actSelect")->trigger();
            else f.FindAction("actClose")->trigger();
        });
        EXPECT_EQ(f.Select(nullptr, c.multi, &target), c.result) << c.name;
        if (c.nums.empty()) {
            // After a cancelled selection the target may still be closed, so Active is asked
            // before the row count.
            EXPECT_FALSE(target.Active() && target.RecordCount() > 0) << c.name;
            continue;
        }
        ASSERT_EQ(target.RecordCount(), int(c.nums.size())) << c.name;
        EXPECT_EQ(target.FieldCount(), 3) << c.name;
        // The copying must leave the caller's cursor on the first chosen row, not on the last one
        // added.
        EXPECT_EQ(target.RecNo(), 1) << c.name;
        for (int i = 0; i < int(c.nums.size()); ++i) {
            target.SetRecNo(i + 1);
            EXPECT_EQ(target.FieldByName("COLOR_NUM").AsString(), c.nums[i]) << c.name;
            EXPECT_FALSE(target.FieldByName("COLOR_ID").IsNull()) << c.name;
        }
    }
}

TEST(BrowseForm, SelectIntoADataSetWithFieldsFillsOnlyThose) {
    TFakeSeamScope seam;
    TTestBrowse f;
    TZoClientDataSet target;
    // This target brings its own fields. COLOR_NUM also exists in the list and is filled by name;
    // OTHER has no counterpart there and must stay null, and no field may be added.
    target.AddStringField("COLOR_NUM", 6);
    target.AddStringField("OTHER", 4);
    target.CreateDataSet();
    seam->Modals.push_back([&](QDialog&) {
        // Making the third row current is enough to choose it in a single selection.
        f.grdMain->setCurrentIndex(f.grdMain->model()->index(2, 0));
        f.FindAction("actSelect")->trigger();
    });
    ASSERT_TRUE(f.Select(nullptr, false, &target));
    ASSERT_EQ(target.RecordCount(), 1);
    EXPECT_EQ(target.FieldCount(), 2);
    EXPECT_EQ(target.FieldByName("COLOR_NUM").AsString(), "W01");
    EXPECT_TRUE(target.FieldByName("OTHER").IsNull());
}

TEST(BrowseForm, EscapeClosesASelectionButNotAMaintenanceWindow) {
    TFakeSeamScope seam;
    TTestBrowse list;
    list.Open();
    list.show();
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_TRUE(list.isVisible());

    TTestBrowse picker;
    TZoClientDataSet target;
    // The key is sent from inside the modal run; Select can return only because Escape closes the
    // window, and it reports false as for any cancelled choice.
    seam->Modals.push_back([&](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_FALSE(picker.Select(nullptr, false, &target));
    EXPECT_FALSE(picker.isVisible());
}

TEST(BrowseForm, ModelessShowFreesTheWindowWhenClosed) {
    TFakeSeamScope seam;
    QPointer<TTestBrowse> f = new TTestBrowse();
    f->Show();
    EXPECT_TRUE(f->isVisible());
    // An open modeless window is listed by the application.
    EXPECT_TRUE(TZoModuleApplication::Instance().Windows().contains(f.data()));
    f->FindAction("actClose")->trigger();
    // Carries out the deletion that closing only scheduled; without it the pointer would not be
    // null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(seam->Messages.empty());
}

// A list opens with the keyboard in its grid: arrows move through the rows at once, and Enter
// never presses a toolbar button by accident.
TEST(BrowseForm, OpensWithTheKeyboardInTheGrid) {
    TFakeSeamScope seam;
    QPointer<TTestBrowse> f = new TTestBrowse();
    f->Show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.data()));
    // Lets events left over from the activation run, so that the focus has settled before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f->grdMain);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(f->cdsMain.RecNo(), 2);
    f->FindAction("actClose")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(BrowseForm, StandardToolbarHasTheDocumentedOrderAndHidesWhatTheDefinitionSays) {
    TFakeSeamScope seam;
    TTestBrowse f;
    std::vector<std::string> names;
    for (QAction* a : f.tlbStandard->actions()) {
        QString n = a->objectName();
        // Some toolbar entries carry the button's name with "Holder" appended. Removing it makes
        // all names comparable with those in StandardItems.
        n.remove("Holder");
        names.push_back(S(n));
    }
    std::vector<std::string> expected;
    // The expected order is read from the table of standard items, so a new item there needs no
    // change in this test.
    for (const auto& item : TFuncForm::StandardItems()) expected.push_back(item.Button);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Act(f, "actSave")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(Act(f, "actDelete")->shortcut(), QKeySequence("Ctrl+Del"));
    // Every button has its icon from the icon theme, also offscreen; one font for Chinese and
    // Latin, a CJK family first.
    for (const auto& item : TFuncForm::StandardItems())
        if (item.Action) {
            EXPECT_FALSE(Act(f, item.Action)->icon().isNull()) << item.Action;
        }
    EXPECT_EQ(QApplication::font().families().value(0), "Noto Sans CJK SC");
    // At the window's own size the toolbar keeps 关闭 on it, not in its overflow menu.
    f.Open();
    f.show();
    // Gives the toolbar the chance to lay itself out; before that, the close button's visibility
    // would say nothing about the overflow menu.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.FindToolButton("btnClose")->isVisible());

    // A bare list whose definition hides parts of the toolbar. The names may be those of buttons,
    // separators or actions; hiding an action also hides its button, as the checks on btnSave and
    // actSave show.
    class THidden : public TBrowseForm {
    public:
        THidden() {
            test::DeclareColors(cdsMain);
            LoadDefinition(
                R"json({"caption": "x", "hidden": ["btnDetail", "btnFunctions", "btnSep4", "actSave"]})json");
        }
        // Grants every right, so that a hidden button can only come from the definition and not
        // from a lacking privilege.
        void GetPrivileges() override { CanInsert = CanDelete = CanModify = true; }
    } h;
    h.Open();
    // Finds an entry under its plain name or its "Holder" name. An unknown name counts as visible,
    // so a check for a hidden button fails if that button does not exist at all.
    auto holderVisible = [&](const char* n) {
        for (QAction* a : h.tlbStandard->actions())
            if (a->objectName() == QString(n) || a->objectName() == QString(n) + "Holder")
                return a->isVisible();
        return true;
    };
    EXPECT_FALSE(holderVisible("btnDetail"));
    EXPECT_FALSE(holderVisible("btnFunctions"));
    EXPECT_FALSE(holderVisible("btnSep4"));
    EXPECT_FALSE(holderVisible("btnSave"));
    EXPECT_FALSE(h.FindAction("actSave")->isVisible());
    // With the buttons between them hidden, btnSep2 and btnSep3 collapse into one.
    EXPECT_TRUE(holderVisible("btnSep2"));
    EXPECT_FALSE(holderVisible("btnSep3"));
    EXPECT_TRUE(holderVisible("btnClose"));
}

}  // namespace
}  // namespace zo
