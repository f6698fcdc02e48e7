// The three windows as their definitions build them (captions, help references, grid layouts,
// columns and highlighted titles, hidden toolbar items, query controls) and the flags their
// rights give them, on the real bean server.
#include "controls/pb_ctrl_browse_form.h"
#include "controls/pb_ctrl_query_form.h"
#include "controls/ub_ctrl_browse_form.h"
#include "controls/ub_ctrl_query_form.h"
#include "controls/uom_ct_browse_form.h"
#include "controls/uom_ct_query_form.h"
#include "host/contracts/constants.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QStyle>
#include <QToolBar>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::test::AllPrivileges;
using zo::test::TRealServer;

// The expected values for one window, shared by the tests below. The entries of kCases fill it by
// position, and many neighbouring members are plain strings, so two swapped values or a member
// moved here would still compile and only show up as a failed comparison.
struct WindowCase {
    const char* Name;
    // Both factories stand empty ({}) in the table and are filled in by Case(); calling one that
    // is still empty would throw std::bad_function_call.
    std::function<std::unique_ptr<zo::TBrowseForm>()> Make;
    std::function<std::unique_ptr<zo::TQueryForm>()> MakeQuery;
    const char *Caption, *HelpFile;
    int HelpContext;
    const char* LayoutId;
    // field, width, button, read-only, title highlighted
    std::vector<std::tuple<std::string, int, bool, bool, bool>> Columns;
    // Toolbar item names, looked up by Visible(). An item in neither list is not checked.
    std::vector<std::string> Hidden, Shown;
    const char* QueryCaption;
    std::vector<std::pair<std::string, std::string>> QueryLabels;  // control, label
    const char* QueryFocus;
    // The rights to grant: View in both rounds of the flags test, Modify only in the second.
    const char *View, *Modify;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WindowCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.Name; }

// Ties a table entry to its two window classes: F is the list, Q its query dialog. The entry comes
// in by value, gets its factories and is returned.
template <class F, class Q>
WindowCase Case(WindowCase c) {
    // Each call makes a new form without a Qt parent, so the unique_ptr is its only owner.
    c.Make = [] { return std::make_unique<F>(nullptr); };
    c.MakeQuery = [] { return std::make_unique<Q>(nullptr); };
    return c;
}

using zo::Constants::Priv_ModifyPbCtrl;
using zo::Constants::Priv_ModifyUbCtrl;
using zo::Constants::Priv_ModifyUomCt;
using zo::Constants::Priv_ViewPbCtrl;
using zo::Constants::Priv_ViewUbCtrl;
using zo::Constants::Priv_ViewUomCt;

// The order matters: the column width test takes entries 0 and 1 as the brand lists and reads the
// second column of each as the name column.
const WindowCase kCases[] = {
    Case<TUbCtrlBrowseForm, TUbCtrlQueryForm>(
        {"UbCtrl",
         {},
         {},
         "组织品牌控制表管理",
         "",
         503040001,
         "050304000101",
         {{"UNIT_NUM", 100, true, false, true},
          {"UNIT_NAME", 200, false, true, false},
          {"BRAND_DESC", 80, false, false, true}},
         {"actSelect", "actDetail", "actFunctions", "btnSep1", "btnSep4"},
         {"actInsert", "actSave", "actDelete"},
         "组织品牌控制表查询条件",
         {{"edtUnitNum", "组织编号(&U)："},
          {"edtUnitName", "组织名称(&N)："},
          {"cmbBrand", "品牌(&B)："}},
         "edtUnitNum",
         Priv_ViewUbCtrl,
         Priv_ModifyUbCtrl}),
    Case<TPbCtrlBrowseForm, TPbCtrlQueryForm>(
        {"PbCtrl",
         {},
         {},
         "人员品牌控制表管理",
         "",
         503040002,
         "050304000201",
         {{"PRSNL_NUM", 100, true, false, true},
          {"PRSNL_NAME", 120, false, true, false},
          {"BRAND_DESC", 80, false, false, true}},
         {"actSelect", "actDetail", "actFunctions", "btnSep1", "btnSep4"},
         {"actInsert", "actSave", "actDelete"},
         "人员品牌控制表查询条件",
         {{"edtPrsnlNum", "人员编号(&P)："},
          {"edtFullName", "人员姓名(&N)："},
          {"cmbBrand", "品牌(&B)："}},
         "edtPrsnlNum",
         Priv_ViewPbCtrl,
         Priv_ModifyPbCtrl}),
    // This window names its help by a text and sets no help context.
    Case<TUomCtBrowseForm, TUomCtQueryForm>(
        {"UomCt",
         {},
         {},
         "计量单位换算表",
         "0503010008",
         0,
         "050301000801",
         {{"FROM_UOM_DESC", 135, false, false, false},
          {"TO_UOM_DESC", 137, false, false, false},
          {"CV_RATE", 100, false, false, false}},
         {"btnDetail", "btnSep3", "btnFunctions"},
         {"actInsert", "actSave", "actDelete", "btnSep1"},
         "计量单位换算表查询条件",
         {{"cmbFromUom", "原始单位："}, {"cmbToUom", "目的单位："}, {"edtCvRate", "换算比例："}},
         "cmbFromUom",
         Priv_ViewUomCt,
         Priv_ModifyUomCt}),
};

// Whether a toolbar item (an act* action or a btn* button or separator) is shown.
bool Visible(zo::TBrowseForm& f, const std::string& name) {
    // rfind from position 0 is a prefix test: "actSave" is looked up as an action of the form,
    // "btnSep1" among the toolbar's own items.
    if (name.rfind("act", 0) == 0) {
        QAction* a = f.FindAction(name);
        EXPECT_NE(a, nullptr) << name;
        return a && a->isVisible();
    }
    // An item may carry the name itself or the name with "Holder" added, so "btnDetail" also
    // matches "btnDetailHolder". The first match decides.
    for (QAction* a : f.tlbStandard->actions())
        if (a->objectName().toStdString() == name ||
            a->objectName().toStdString() == name + "Holder")
            return a->isVisible();
    // Returning false alone would satisfy a Hidden check, so an unknown or misspelt name has to
    // fail here.
    ADD_FAILURE() << "no toolbar item " << name;
    return false;
}

class ControlWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ControlWindows, AreBuiltFromTheirDefinitions) {
    const WindowCase& c = GetParam();
    // Server and seam are declared before the forms, so they are destroyed after them.
    TRealServer server{AllPrivileges(), TRealServer::Demo};
    zo::test::TFakeSeamScope seam;
    auto form = c.Make();
    form->Open();
    EXPECT_EQ(form->CaptionText(), c.Caption);
    EXPECT_EQ(form->HelpContext, c.HelpContext);
    EXPECT_EQ(form->HelpFile, c.HelpFile);
    EXPECT_EQ(form->grdMain->LayoutID, c.LayoutId);
    std::vector<std::tuple<std::string, int, bool, bool, bool>> columns;
    // Flattened into tuples, so one comparison covers the number of columns, their order and their
    // attributes. The last member, the highlighted title, comes from Def.Required.
    for (const auto& col : form->grdMain->Columns())
        columns.emplace_back(col.Def.Field, col.Def.Width, col.Def.Button, col.Def.ReadOnly,
                             col.Def.Required);
    EXPECT_EQ(columns, c.Columns);
    for (const auto& h : c.Hidden) EXPECT_FALSE(Visible(*form, h)) << h;
    for (const auto& s : c.Shown) EXPECT_TRUE(Visible(*form, s)) << s;

    auto query = c.MakeQuery();
    EXPECT_EQ(query->CaptionText(), c.QueryCaption);
    for (const auto& [control, label] : c.QueryLabels) {
        // Fatal, because the next line dereferences the label.
        ASSERT_NE(query->LabelOf(control), nullptr) << control;
        EXPECT_EQ(query->LabelOf(control)->text().toStdString(), label);
    }
    // The dialog is never shown here, so its first focus is applied by hand before it is read.
    query->ApplyFirstFocus();
    EXPECT_EQ(query->FocusedControl().toStdString(), c.QueryFocus);
}

// Viewing and browsing follow the view right; adding, deleting and editing in place the modify
// right, which the server checks again on every save.
TEST_P(ControlWindows, FlagsFollowTheViewAndModifyRights) {
    const WindowCase& c = GetParam();
    for (bool modify : {false, true}) {
        SCOPED_TRACE(modify ? "view and modify" : "view only");
        // Each round has its own server and form, so no rights carry over from the round before.
        TRealServer server({c.View, modify ? c.Modify : ""}, TRealServer::Demo);
        auto form = c.Make();
        form->GetPrivileges();
        EXPECT_TRUE(form->CanView);
        EXPECT_TRUE(form->CanBrowse);
        EXPECT_EQ(form->CanInsert, modify);
        EXPECT_EQ(form->CanDelete, modify);
        EXPECT_EQ(form->CanModify, modify);
    }
    // With neither right, all five flags must be off; one that is on makes the whole expression
    // true.
    TRealServer nobody({""}, TRealServer::Demo);
    auto form = c.Make();
    form->GetPrivileges();
    EXPECT_FALSE(form->CanView || form->CanBrowse || form->CanInsert || form->CanDelete ||
                 form->CanModify);
}

// The name a list shows beside a number is read, never typed: at the window's first size every
// demo name fits its column whole, with the cell's margins, rather than ending in "…".
TEST(BrandLists, NamesFitTheirColumnsAtTheDefaultWidths) {
    TRealServer server{AllPrivileges(), TRealServer::Demo};
    zo::test::TFakeSeamScope seam;
    for (const WindowCase& c : {kCases[0], kCases[1]}) {
        SCOPED_TRACE(c.Name);
        auto form = c.Make();
        form->Show();
        zo::TZoDBGrid& grid = *form->grdMain;
        const std::string field = std::get<0>(c.Columns[1]);
        const int column = grid.ColumnOfField(field);
        ASSERT_GE(column, 0);
        zo::TZoClientDataSet& ds = *grid.DataSet();
        // With no rows the loop below would pass without measuring anything.
        ASSERT_GT(ds.RecordCount(), 0);
        // The padding on both sides of the cell text. With a style metric of 2 it is 2 * (2 + 1) =
        // 6 pixels, leaving 194 for the name in a column 200 wide.
        const int margin =
            2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
        // The field's place in the dataset, which is separate from its grid column above: ValueAt
        // takes this one, columnWidth the other.
        const int index = ds.FieldByName(field).Index();
        for (int row = 0; row < ds.RecordCount(); ++row) {
            const QString text = QString::fromStdString(ds.ValueAt(row, index).AsString());
            EXPECT_LE(grid.fontMetrics().horizontalAdvance(text) + margin, grid.columnWidth(column))
                << text.toStdString();
        }
        form->close();
    }
}

// Runs both parameterized tests once per window. The Name becomes part of the test name, so it
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Windows, ControlWindows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace prodbase::testing
