// The size assortment windows on the real bean server with the demo data: the list without the
// reserved table, its first fill through the posted message, the query dialog's leaves; the
// detail window's spec types filtering the lines, clearing one type's lines, the required
// values of a line, the line actions, and the stored total after every kind of save.
#include "host/contracts/constants.h"
#include "host/forms/controls.h"
#include "host/forms/print_report.h"
#include "host/forms/window_rules.h"
#include "sizes/sat_browse_form.h"
#include "sizes/sat_detail_form.h"
#include "sizes/sat_query_form.h"
#include "tests/sizes/size_server.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace sizes_test {
namespace {

using namespace zo;
using prodbase::TSatBrowseForm;
using prodbase::TSatDetailForm;
using prodbase::TSatQueryForm;

using Strings = std::vector<std::string>;

// Each TEST_F gets its own instance of this fixture, so rows saved by one test are gone in the
// next; that is why the list test can count on exactly five tables although other tests store T01
// and A01. The helpers return void because a failing ASSERT_ returns from the function it stands
// in, which ends the helper and not the calling test.
class SatWindows : public ::testing::Test {
protected:
    // The list as it opens: prepared, then its posted first load delivered.
    void OpenList(TSatBrowseForm& list) {
        list.Open();
        QCoreApplication::processEvents();
    }
    // Runs a script inside the detail window, on an existing table when satNum is given and on a
    // new one when it is "". The script is captured by reference, which holds because the window
    // is over by the time this helper returns.
    void InDetail(TSatBrowseForm& list, const char* satNum,
                  const std::function<void(TSatDetailForm&)>& script) {
        // Queued before the window opens, since opening it is what takes the script off the queue.
        // The reference cast throws if some other dialog comes up instead.
        server.seam->Modals.push_back(
            [&](QDialog& dialog) { script(dynamic_cast<TSatDetailForm&>(dialog)); });
        if (*satNum) {
            // OpenDetail takes no argument and works on the list's current row, so the row has to
            // be found first.
            ASSERT_TRUE(list.cdsMain.Locate("SAT_NUM", {Value(satNum)}));
            list.OpenDetail();
        } else {
            list.InsertRow();
        }
        // A script still in the queue means that none of its expectations ran, which would
        // otherwise pass unnoticed.
        ASSERT_TRUE(server.seam->Modals.empty()) << "the detail window did not open";
    }
    // Moves the current row of the spec types; the detail lines follow it, so afterwards cdsDetail
    // shows the lines of that type.
    static void ChooseSpecType(TSatDetailForm& form, const char* name) {
        ASSERT_TRUE(form.cdsSpecType.Locate("SPEC_TYPE_NAME", {Value(name)})) << name;
    }
    // Enters a line through the grid and leaves it unposted. The next actNewLine, a change of spec
    // type or Save posts it, so a test that needs it posted sooner calls Post itself. A null qty
    // leaves the cell untouched, which is not the same as typing "0".
    static void AddLine(TSatDetailForm& form, const char* spec, const char* qty) {
        form.FindAction("actNewLine")->trigger();
        EXPECT_TRUE(TypeCell(*form.grdDetail, form.cdsDetail, "SPEC_NUM", spec)) << spec;
        if (qty) {
            EXPECT_TRUE(TypeCell(*form.grdDetail, form.cdsDetail, "QTY", qty)) << qty;
        }
    }
    // Works within the current spec type, because lines of another type are not in view for
    // Locate. The typed value is not posted here.
    static void SetQty(TSatDetailForm& form, const char* spec, const char* qty) {
        ASSERT_TRUE(form.cdsDetail.Locate("SPEC_NUM", {Value(spec)})) << spec;
        EXPECT_TRUE(TypeCell(*form.grdDetail, form.cdsDetail, "QTY", qty));
    }
    // Reads the text of the edit, so it checks what the window displays and not what a dataset or
    // the database holds.
    static std::string Total(TSatDetailForm& form) {
        return form.FindControl<QLineEdit>("edtTtlQty")->text().toStdString();
    }
    // Reads the fixture's own server. Tests that make a second SizeServer have to look at that
    // one's seam instead.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const auto& m : server.seam->Errors()) out.push_back(m.Text.toStdString());
        return out;
    }
    // Count hands back the number the query selects, here the stored total itself and not a number
    // of rows.
    std::int64_t StoredTotal(const char* satNum) {
        return server.Count(std::string("SELECT TTL_QTY FROM SAT WHERE SAT_NUM = '") + satNum +
                            "'");
    }

    // Made before the test body runs and destroyed after it, so it outlives the windows a test
    // declares.
    SizeServer server;
};

TEST_F(SatWindows, ListFillsThroughItsPostedMessageAndNeverShowsTheReservedTable) {
    TSatBrowseForm list;
    list.Open();
    EXPECT_EQ(list.cdsMain.RecordCount(), 0) << "PrepareData leaves the first fill to the message";
    // The call counter shows that opening alone does not reach the bean; the one call comes when
    // the event loop delivers the posted message.
    EXPECT_EQ(server.Calls("TSatBean"), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.Calls("TSatBean"), 1);
    EXPECT_EQ(Column(list.cdsMain, "SAT_NUM"), (Strings{"C01", "I01", "M01", "S01", "W01"}));
    // The reserved table has SAT_ID 0. Looking it up by id proves it is absent from the rows,
    // whatever its number or name.
    EXPECT_FALSE(list.cdsMain.Locate("SAT_ID", {Value(0)}));
    EXPECT_EQ(Column(list.cdsMain, "SAT_TYPE_DESC"),
              (Strings{"童装配码", "通用配码", "男装配码", "男装配码", "女装配码"}));
    EXPECT_EQ(Column(list.cdsMain, "TTL_QTY"), (Strings{"8", "11", "9", "14", "6"}));
    // A row not saved yet has no id and shows.
    list.cdsMain.Append();
    // This row has a null SAT_ID, so a filter that treated null like 0 would hide it and the count
    // would stay at 5 instead of 6.
    list.cdsMain.FieldByName("SAT_NUM").SetAsString("N01");
    list.cdsMain.Post();
    EXPECT_EQ(list.cdsMain.RecordCount(), 6);
    // Drops the local row again; it was posted to the dataset but never sent to the server.
    list.cdsMain.CancelUpdates();

    std::vector<std::string> conditions, sorts;
    for (auto* item : list.ConditionItemList()) conditions.push_back(item->FieldName());
    for (const auto& item : list.SortItemList()) sorts.push_back(item.FieldName);
    EXPECT_EQ(conditions, (Strings{"SAT_NUM", "SAT_NAME", "SAT_TYPE", "TTL_QTY"}));
    EXPECT_EQ(sorts, conditions);
    // Index 2 is SAT_TYPE in the order checked above. The pointers are compared because the
    // condition has to use the list's own types dataset, not a copy with equal rows.
    EXPECT_EQ(list.ConditionItemList()[2]->LookupDataSet(), &list.cdsSatType);
}

TEST_F(SatWindows, QueryDialogSendsTheTrimmedNameAsTypedInCapitalsAndTheChosenType) {
    TSatBrowseForm list;
    OpenList(list);
    struct Case {
        const char* Name;
        const char* Typed;  // typed key by key into the upper-casing edit
        int TypeIndex;      // 0: the empty first entry
        Strings Leaves;     // field op value
        Strings Rows;
    };
    // For example, " t " shows as " T " in the edit, is sent as SAT_NAME LK T and finds I01 alone.
    // Type index 2 carries code 02 and finds M01 and S01. Blanks trim to nothing, so no leaf is
    // built and the five tables stay.
    const Case cases[] = {
        {"blanks only: no condition", "   ", 0, {}, {"C01", "I01", "M01", "S01", "W01"}},
        {"name contains, trimmed", " t ", 0, {"SAT_NAME LK T"}, {"I01"}},
        {"a type", "", 2, {"SAT_TYPE = 02"}, {"M01", "S01"}},
        {"name and type", "", 3, {"SAT_TYPE = 03"}, {"W01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Strings leaves;
        std::string shown;
        // Unlike the Modals queue, this handler returns the dialog's result itself. It holds
        // references to this round's locals, so each round has to set it anew before RunQuery.
        server.seam->OnModal = [&](QDialog& dialog) {
            auto& query = dynamic_cast<TSatQueryForm&>(dialog);
            auto* name = query.FindControl<QLineEdit>("edtSatName");
            auto* type = query.FindControl<TZoComboBox>("cmbSatType");
            // Five entries are the empty one with code "" plus the four table types.
            EXPECT_EQ(type->count(), 5);
            EXPECT_EQ(type->GetCode(0), "");
            // Whatever the dialog opens with must not mix with the keys typed next.
            name->clear();
            QTest::keyClicks(name, c.Typed);
            type->setCurrentIndex(c.TypeIndex);
            query.Query();
            shown = name->text().toStdString();
            // The leaves are read right after Query has built them, from the root's direct
            // children; a child that is not a leaf fails the cast and is skipped.
            for (const auto& n : query.ConditionTree.GetRoot()->Children())
                if (auto* leaf = dynamic_cast<TZoConditionLeafNode*>(n.get()))
                    leaves.push_back(leaf->FieldName() + " " + leaf->Operator() + " " +
                                     leaf->Values().at(0).AsString());
            // RunQuery decides by this result whether to load, so it must be the one Query set on
            // the dialog.
            return query.result();
        };
        list.RunQuery();
        EXPECT_EQ(leaves, c.Leaves);
        EXPECT_EQ(Column(list.cdsMain, "SAT_NUM"), c.Rows);
        // The edit keeps what was typed (in capitals), blanks included.
        EXPECT_EQ(shown, QString::fromUtf8(c.Typed).toUpper().toStdString());
    }
    EXPECT_TRUE(Errors().empty());
}

// A new table with lines under two spec types: each line gets the type it was entered under,
// the right side shows the current type's lines with their sum, and the saved total is the sum
// over both types, in the window and in the list.
TEST_F(SatWindows, NewTableWithLinesUnderTwoSpecTypesIsStoredWithItsTotal) {
    TSatBrowseForm list;
    OpenList(list);
    InDetail(list, "", [&](TSatDetailForm& form) {
        // Status 3 is the new, unsaved table; after the successful save below the same field reads
        // 2.
        EXPECT_EQ(form.FormStatus, 3);
        EXPECT_FALSE(form.cdsSatType.Active()) << "the types are the list's";
        EXPECT_EQ(form.FindControl<QTabWidget>("pgcSat")->count(), 2);
        // Typed in small letters on purpose: the table is later looked up as T01, so the edit has
        // to raise them to capitals.
        QTest::keyClicks(form.FindControl<QLineEdit>("edtSatNum"), "t01");
        // QTest's key clicks are meant for Latin characters, so Chinese text is inserted directly.
        form.FindControl<QLineEdit>("edtSatName")->insert(QString::fromUtf8("套装测试"));
        auto* type = form.FindControl<TZoDBLookupComboBox>("cmbSatType");
        const int i = type->findText(QString::fromUtf8("男装配码"));
        ASSERT_GE(i, 0);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to stand for that choice.
        emit type->activated(i);

        ChooseSpecType(form, "男装号型");
        AddLine(form, "170", "2");
        AddLine(form, "175", "3");
        ChooseSpecType(form, "裤装腰围");
        EXPECT_EQ(form.cdsDetail.RecordCount(), 0);
        AddLine(form, "30", "4");
        form.cdsDetail.Post();
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), (Strings{"30"}));
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_TYPE_ID"), (Strings{"5"}));
        // Only the sum's digit is looked for, so the rest of the footer text is left open. Here it
        // is 4, and for the other type 2 + 3 = 5.
        EXPECT_NE(form.grdDetail->FooterText().toStdString().find("4"), std::string::npos)
            << form.grdDetail->FooterText().toStdString();
        ChooseSpecType(form, "男装号型");
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), (Strings{"170", "175"}));
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_TYPE_ID"), (Strings{"2", "2"}));
        EXPECT_NE(form.grdDetail->FooterText().toStdString().find("5"), std::string::npos)
            << form.grdDetail->FooterText().toStdString();

        EXPECT_TRUE(form.Save());
        EXPECT_EQ(form.FormStatus, 2);
        // 2 + 3 under one type and 4 under the other give 9, although the right side shows only
        // the first type at this point.
        EXPECT_EQ(Total(form), "9");
        EXPECT_EQ(form.MasterDataSet()->ChangeCount(), 0);
    });
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(StoredTotal("T01"), 9);
    ASSERT_TRUE(list.cdsMain.Locate("SAT_NUM", {Value("T01")}));
    // The list is not reloaded by the test, so the window must have carried the stored total into
    // the list row.
    EXPECT_EQ(list.cdsMain.FieldByName("TTL_QTY").AsInteger(), 9);
    // Reads type, spec and quantity from the database, so "5:30=4" is 4 pieces of spec 30 entered
    // under type 5. This catches a line saved under the type that was current at save time.
    EXPECT_EQ(
        server.Texts("SELECT d.SPEC_TYPE_ID || ':' || p.SPEC_NUM || '=' || d.QTY FROM SAT_DTL d "
                     "JOIN SAT s ON s.SAT_ID = d.SAT_ID JOIN PROD_SPEC p ON p.SPEC_ID = d.SPEC_ID "
                     "WHERE s.SAT_NUM = 'T01' ORDER BY d.SPEC_ID"),
        (Strings{"2:170=2", "2:175=3", "5:30=4"}));

    // Reopened, the lines of both types are there.
    InDetail(list, "T01", [&](TSatDetailForm& form) {
        ChooseSpecType(form, "裤装腰围");
        EXPECT_EQ(Column(form.cdsDetail, "QTY"), (Strings{"4"}));
        ChooseSpecType(form, "男装号型");
        EXPECT_EQ(Column(form.cdsDetail, "QTY"), (Strings{"2", "3"}));
        EXPECT_EQ(Total(form), "9");
    });
}

// Whatever a save sends, the list row and 总数量 show the stored total afterwards, and the row
// can be saved again (its version is the stored one).
TEST_F(SatWindows, EverySaveShowsTheStoredTotal) {
    // Total is the sum expected after Change has been applied to S01, which starts at 14.
    struct Case {
        const char* Name;
        std::function<void(TSatDetailForm&)> Change;
        int Total;
    };
    // S01 holds 170=2, 175=3, 180=2 and 29=2, 30=3, 31=2, so 7 + 7 = 14. Raising 175 to 6 gives
    // 17, lowering 30 to 1 gives 12 and deleting 31 gives 12. A header change sends no line, and
    // the total must still read 14.
    const Case cases[] = {
        {"lines only",
         [](TSatDetailForm& f) {
             ChooseSpecType(f, "男装号型");
             SetQty(f, "175", "6");
         },
         17},
        {"header only",
         [](TSatDetailForm& f) {
             f.FindControl<QLineEdit>("edtSatName")->insert(QString::fromUtf8("（改）"));
         },
         14},
        {"header and lines",
         [](TSatDetailForm& f) {
             f.FindControl<QLineEdit>("edtSatName")->insert(QString::fromUtf8("（改）"));
             ChooseSpecType(f, "裤装腰围");
             SetQty(f, "30", "1");
         },
         12},
        {"a line of the other type deleted",
         [](TSatDetailForm& f) {
             ChooseSpecType(f, "裤装腰围");
             ASSERT_TRUE(f.cdsDetail.Locate("SPEC_NUM", {Value("31")}));
             f.FindAction("actDeleteLine")->trigger();
         },
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs S01 untouched, so it gets its own server. The windows opened below use
        // this one, which is why scripts and errors go through fresh.seam.
        SizeServer fresh;
        TSatBrowseForm list;
        OpenList(list);
        fresh.seam->Modals.push_back([&](QDialog& dialog) {
            auto& form = dynamic_cast<TSatDetailForm&>(dialog);
            EXPECT_EQ(Total(form), "14");
            c.Change(form);
            EXPECT_TRUE(form.Save());
            EXPECT_EQ(Total(form), std::to_string(c.Total));
            EXPECT_FALSE(form.HasPendingChanges());
            // Saved again in the same window: no conflict with the stored row.
            ChooseSpecType(form, "男装号型");
            // 170 goes from 2 to 5, which adds 3 to whatever total the case reached.
            SetQty(form, "170", "5");
            EXPECT_TRUE(form.Save());
            EXPECT_EQ(Total(form), std::to_string(c.Total + 3));
            // A third save with the header alone; the checks after the window closes expect it to
            // leave c.Total + 3 in place.
            form.FindControl<QLineEdit>("edtSatName")->insert(QString::fromUtf8("！"));
            EXPECT_TRUE(form.Save());
        });
        ASSERT_TRUE(list.cdsMain.Locate("SAT_NUM", {Value("S01")}));
        list.OpenDetail();
        EXPECT_TRUE(fresh.seam->Errors().empty())
            << fresh.seam->Errors().front().Text.toStdString();
        EXPECT_EQ(fresh.Count("SELECT TTL_QTY FROM SAT WHERE SAT_NUM = 'S01'"), c.Total + 3);
        EXPECT_EQ(list.cdsMain.FieldByName("TTL_QTY").AsInteger(), c.Total + 3);
        // The list row was updated with stored values, and that must not count as a change still
        // to be sent.
        EXPECT_EQ(list.cdsMain.ChangeCount(), 0);
    }
}

TEST_F(SatWindows, ClearingLinesClearsTheCurrentSpecTypeOnly) {
    TSatBrowseForm list;
    OpenList(list);
    InDetail(list, "S01", [&](TSatDetailForm& form) {
        ChooseSpecType(form, "裤装腰围");
        EXPECT_EQ(form.cdsDetail.RecordCount(), 3);
        form.FindAction("actClearLines")->trigger();
        EXPECT_EQ(form.cdsDetail.RecordCount(), 0);
        // With no line of the current type left there is nothing to clear, even though the other
        // type still has lines.
        EXPECT_FALSE(form.FindAction("actClearLines")->isEnabled());
        ChooseSpecType(form, "男装号型");
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), (Strings{"170", "175", "180"}));
        EXPECT_TRUE(form.Save());
        // Clearing took one type's 7 off the 14.
        EXPECT_EQ(Total(form), "7");
    });
    // SAT_ID 5 is S01. Grouping by type leaves one row per type that still has lines, so the
    // cleared type must be missing.
    EXPECT_EQ(
        server.Texts("SELECT SPEC_TYPE_ID FROM SAT_DTL WHERE SAT_ID = 5 GROUP BY SPEC_TYPE_ID"),
        (Strings{"2"}));
}

TEST_F(SatWindows, PrintsTheQuantitiesOfEverySpecTypeAndStaysOnTheTypeShown) {
    TSatBrowseForm list;
    OpenList(list);
    InDetail(list, "S01", [&](TSatDetailForm& form) {
        ChooseSpecType(form, "裤装腰围");
        // Taken while the second spec type is current, so a report built from the visible lines
        // alone would lack the first table.
        const TZoReport report = FormReport(form);
        std::vector<std::string> captions;
        std::vector<std::string> totals;
        for (const auto& t : report.Tables) {
            captions.push_back(t.Caption.toStdString());
            // Calling back() on an empty vector is undefined, so an empty table has to stop the
            // script here.
            ASSERT_FALSE(t.Rows.empty());
            // The last cell of a table's last row is its sum: 7 for each type, together the 14 of
            // S01.
            totals.push_back(t.Rows.back().back().toStdString());
        }
        EXPECT_EQ(captions, (Strings{"男装号型", "裤装腰围"}));
        EXPECT_EQ(totals, (Strings{"7", "7"}));
        EXPECT_EQ(report.Tables.front().Rows.front().front().toStdString(), "170");
        // Collecting the lines of both types must not move the user: the current type and its
        // visible lines are the same as before.
        EXPECT_EQ(form.cdsSpecType.FieldByName("SPEC_TYPE_NAME").AsString(), "裤装腰围");
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), (Strings{"29", "30", "31"}));
    });
}

TEST_F(SatWindows, ALineNeedsASpecOfTheCurrentTypeAndAQuantity) {
    struct Case {
        const char* Name;
        const char* Spec;   // "" none picked
        const char* Qty;    // nullptr none typed
        const char* Error;  // nullptr: posted
        const char* Focus;
    };
    // A quantity left blank is refused while a typed 0 is accepted, so the check has to tell null
    // from zero.
    const Case cases[] = {
        {"no spec", "", "3", "规格编号不能为空。", "grdDetail.SPEC_NUM"},
        {"no quantity", "165", nullptr, "数量不能为空。", "grdDetail.QTY"},
        {"a quantity of 0", "165", "0", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SizeServer fresh;
        TSatBrowseForm list;
        OpenList(list);
        fresh.seam->Modals.push_back([&](QDialog& dialog) {
            auto& form = dynamic_cast<TSatDetailForm&>(dialog);
            ChooseSpecType(form, "男装号型");
            // Puts the other page in front, so that moving the focus to the faulty cell also has
            // to bring the lines' page back.
            form.FindControl<QTabWidget>("pgcSat")->setCurrentIndex(1);
            form.FindAction("actNewLine")->trigger();
            if (*c.Spec) {
                EXPECT_TRUE(TypeCell(*form.grdDetail, form.cdsDetail, "SPEC_NUM", c.Spec));
            }
            if (c.Qty) {
                EXPECT_TRUE(TypeCell(*form.grdDetail, form.cdsDetail, "QTY", c.Qty));
            }
            // Dispatch runs the post as a window action would: a refusal shows up as a false
            // result and a message, not as an exception in the test.
            const bool posted = form.Dispatch([&] { form.cdsDetail.Post(); });
            EXPECT_EQ(posted, c.Error == nullptr);
            if (c.Error) {
                ASSERT_EQ(fresh.seam->Errors().size(), 1u);
                EXPECT_EQ(fresh.seam->Errors().front().Text.toStdString(), c.Error);
                EXPECT_EQ(form.FocusedControl().toStdString(), c.Focus);
                EXPECT_EQ(form.FindControl<QTabWidget>("pgcSat")->currentIndex(), 0)
                    << "the lines' page in front";
            } else {
                // The type is never typed; the line takes it from the spec type chosen above.
                EXPECT_EQ(form.cdsDetail.FieldByName("SPEC_TYPE_ID").AsInteger(), 2);
            }
            // CancelChanges asks before it discards, so the answer has to be queued first.
            // Discarding leaves no pending line behind when the window closes.
            fresh.seam->Answers.push_back(QMessageBox::Yes);
            form.CancelChanges();
        });
        ASSERT_TRUE(list.cdsMain.Locate("SAT_NUM", {Value("M01")}));
        list.OpenDetail();
    }
}

TEST_F(SatWindows, LineActionsFollowTheRowsOfANewTable) {
    TSatBrowseForm list;
    OpenList(list);
    InDetail(list, "", [&](TSatDetailForm& form) {
        auto enabled = [&](const char* a) { return form.FindAction(a)->isEnabled(); };
        ChooseSpecType(form, "男装号型");
        // The dataset is used directly in this test, so the actions are refreshed by hand before
        // their state is read.
        form.ShowStatus();
        EXPECT_TRUE(enabled("actNewLine"));
        EXPECT_FALSE(enabled("actDeleteLine"));
        EXPECT_FALSE(enabled("actClearLines"));
        form.cdsDetail.Append();
        form.ShowStatus();
        // A line still being entered already counts for both actions, before it is posted.
        EXPECT_TRUE(enabled("actDeleteLine"));
        EXPECT_TRUE(enabled("actClearLines"));
        form.cdsDetail.Cancel();
        form.ShowStatus();
        EXPECT_FALSE(enabled("actDeleteLine"));
        // Another spec type chosen while a line is entered: a blank line is dropped, a written
        // one is posted under the type it was entered in.
        form.FindAction("actNewLine")->trigger();
        ChooseSpecType(form, "裤装腰围");
        EXPECT_EQ(form.cdsDetail.State(), DataSetState::Browse);
        EXPECT_EQ(form.cdsDetail.ChangeCount(), 0);
        AddLine(form, "30", "2");
        ChooseSpecType(form, "男装号型");
        EXPECT_EQ(form.cdsDetail.RecordCount(), 0);
        ChooseSpecType(form, "裤装腰围");
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), (Strings{"30"}));
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_TYPE_ID"), (Strings{"5"}));
    });
}

TEST_F(SatWindows, ViewOnlyOpensTheLinesReadOnly) {
    // This server grants the two view privileges alone, and the list opened after it takes its
    // rights from them.
    SizeServer viewer({Constants::Priv_ViewSat, Constants::Priv_ViewProdSpec});
    TSatBrowseForm list;
    OpenList(list);
    EXPECT_FALSE(list.CanInsert);
    EXPECT_FALSE(list.CanModify);
    viewer.seam->Modals.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TSatDetailForm&>(dialog);
        // The status is the same 2 as for an editable saved table, so the read-only state has to
        // be checked on the dataset and the actions.
        EXPECT_EQ(form.FormStatus, 2);
        EXPECT_TRUE(form.cdsDetail.ReadOnly);
        EXPECT_FALSE(form.FindAction("actNewLine")->isEnabled());
        EXPECT_FALSE(form.FindAction("actClearLines")->isEnabled());
    });
    ASSERT_TRUE(list.cdsMain.Locate("SAT_NUM", {Value("M01")}));
    list.OpenDetail();
    EXPECT_TRUE(viewer.seam->Modals.empty());
}

TEST_F(SatWindows, LoadDetailDoesNothingWhileTheWindowWritesItself) {
    TSatBrowseForm list;
    OpenList(list);
    InDetail(list, "M01", [&](TSatDetailForm& form) {
        ChooseSpecType(form, "男装号型");
        SetQty(form, "165", "7");
        form.cdsDetail.Post();
        // Taken after the post, so a difference below can come only from LoadDetail.
        const int calls = server.Calls("TSatBean");
        {
            // The scope marks the window as writing itself until the closing brace; the same
            // LoadDetail call then works again after it.
            TInternalUpdateScope quiet(form);
            form.LoadDetail();
        }
        EXPECT_EQ(server.Calls("TSatBean"), calls);
        EXPECT_EQ(form.cdsDetail.FieldByName("QTY").AsInteger(), 7);
        // Now the lines are fetched once more, and the posted but unsaved 7 gives way to the
        // stored 1.
        form.LoadDetail();
        EXPECT_EQ(server.Calls("TSatBean"), calls + 1);
        // The rows were replaced by the load, so the line is looked up again before its quantity
        // is read.
        ASSERT_TRUE(form.cdsDetail.Locate("SPEC_NUM", {Value("165")}));
        EXPECT_EQ(form.cdsDetail.FieldByName("QTY").AsInteger(), 1);
    });
}

TEST_F(SatWindows, SpecTypesAreWalkedByKeyboard) {
    TSatBrowseForm list;
    OpenList(list);
    InDetail(list, "S01", [&](TSatDetailForm& form) {
        form.grdSpecType->setFocus();
        std::vector<int> rows;
        // From row 1, down, down and up give 2, 3, 2. The lines must follow, and row 2 is the type
        // with 170, 175 and 180.
        for (auto key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
            QTest::keyClick(form.grdSpecType, key);
            rows.push_back(form.cdsSpecType.RecNo());
        }
        EXPECT_EQ(rows, (std::vector<int>{2, 3, 2}));
        EXPECT_EQ(Column(form.cdsDetail, "SPEC_NUM"), (Strings{"170", "175", "180"}));
        // Tab goes on from the spec types (a grid one only looks at) to the lines, whose Tab
        // walks the cells; Ctrl+Shift+Tab goes back.
        form.activateWindow();
        QTest::keyClick(form.grdSpecType, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), form.grdDetail);
        // Leaving the grid by Tab must not also move to the next spec type.
        EXPECT_EQ(form.cdsSpecType.RecNo(), 2);
        QTest::keyClick(form.grdDetail, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), form.grdDetail);
        QTest::keyClick(form.grdDetail, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), form.grdSpecType);
        // Also from a cell being typed into: the value is kept.
        form.grdDetail->setFocus();
        auto* model = form.grdDetail->Model();
        const QModelIndex qty = model->index(0, form.grdDetail->ColumnOfField("QTY"));
        form.grdDetail->setCurrentIndex(qty);
        form.grdDetail->edit(qty);
        // Once editing starts the cell's editor holds the focus, so it can be fetched this way;
        // the two asserts make sure it is the editor and not the grid.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, form.grdDetail);
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, "8");
        // Sent to the editor, not the grid, since the editor is what receives the keys during
        // typing.
        QTest::keyClick(line, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        // Lets events posted while the editor closes arrive before focus and value are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), form.grdSpecType);
        EXPECT_EQ(Column(form.cdsDetail, "QTY").front(), "8");
    });
}

// A line that cannot be posted keeps its spec type: choosing another one is refused with the
// line's message, and the spec types show the one still current.
TEST_F(SatWindows, AnUnfinishedLineKeepsItsSpecType) {
    TSatBrowseForm list;
    OpenList(list);
    InDetail(list, "M01", [&](TSatDetailForm& form) {
        ChooseSpecType(form, "男装号型");
        // RecNo counts from 1 and model rows from 0, so model row "row" is the next spec type and
        // row - 1 the current one. With RecNo 2 the click goes to model row 2 and the grid must
        // return to row 1.
        const int row = form.cdsSpecType.RecNo();
        AddLine(form, "", "5");
        auto* model = form.grdSpecType->Model();
        form.grdSpecType->setCurrentIndex(model->index(row, 0));  // the next spec type
        EXPECT_EQ(form.cdsSpecType.RecNo(), row);
        EXPECT_EQ(form.grdSpecType->currentIndex().row(), row - 1);
        ASSERT_EQ(server.seam->Errors().size(), 1u);
        EXPECT_EQ(server.seam->Errors().front().Text.toStdString(), "规格编号不能为空。");
        // The refused line is still open for entry with what was typed, so the user can complete
        // it.
        EXPECT_EQ(form.cdsDetail.State(), DataSetState::Insert);
        server.seam->Answers.push_back(QMessageBox::Yes);
        form.CancelChanges();
    });
}

// On its own master dataset the window reads the table types itself.
TEST_F(SatWindows, OnItsOwnTheWindowListsTheTypesAndSavesANewTable) {
    TSatDetailForm form;
    // The script uses the form declared above and ignores the dialog argument, as the window is
    // opened directly and not through a list.
    server.seam->Modals.push_back([&](QDialog&) {
        EXPECT_TRUE(form.StandAlone);
        EXPECT_EQ(form.cdsSatType.RecordCount(), 4);
        auto* type = form.FindControl<TZoDBLookupComboBox>("cmbSatType");
        // Four entries and no empty one, unlike the query dialog's five, because a table must have
        // a type while a query may leave it out.
        EXPECT_EQ(type->count(), 4);
        QTest::keyClicks(form.FindControl<QLineEdit>("edtSatNum"), "a01");
        form.FindControl<QLineEdit>("edtSatName")->insert(QString::fromUtf8("单独新建"));
        emit type->activated(0);
        ChooseSpecType(form, "国际尺码");
        AddLine(form, "M", "4");
        EXPECT_TRUE(form.Save());
        EXPECT_EQ(Total(form), "4");
    });
    form.ShowAlone();
    EXPECT_TRUE(server.seam->Modals.empty());
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(StoredTotal("A01"), 4);
    // Number and type are both in the condition, so a count of 1 also proves that entry 0 of the
    // types was stored as 01.
    EXPECT_EQ(server.Count("SELECT COUNT(*) FROM SAT WHERE SAT_NUM = 'A01' AND SAT_TYPE = '01'"),
              1);
}
}  // namespace
}  // namespace sizes_test
