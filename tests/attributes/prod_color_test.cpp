// The color list against the real bean server on a temporary database: loading and querying,
// the row checks, the color dialog rules, the swatch column, privileges and the save paths.
#include "attributes/prod_color_browse_form.h"
#include "attributes/prod_color_query_form.h"
#include "attributes/prod_sort_browse_form.h"
#include "host/contracts/constants.h"
#include "host/data/condition.h"
#include "host/forms/module_app.h"
#include "host/session/glibres.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"
#include "tests/common/window_contracts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::test::TRealServer;

using zo::Value;

class ProdColorTest : public ::testing::Test {
protected:
    // Destroys the window while the environment and the seam still exist. In a test that opened no
    // list the pointer is null and the reset does nothing.
    void TearDown() override { form.reset(); }

    // Opens the list as the exports do (privileges, prepared data, the first load).
    TProdColorBrowseForm& OpenList() {
        // A second call replaces the window, so a reference kept from an earlier call is no longer
        // valid.
        form = std::make_unique<TProdColorBrowseForm>(nullptr);
        form->Open();
        return *form;
    }

    // Stored rows a window test starts from (the table keeps 0 for a missing value).
    void StoreColors(
        const std::vector<std::tuple<std::string, std::string, std::optional<long>>>& rows) {
        // A missing color goes in as 0, the same value as black. A test that needs a real null
        // must call ClearColor once the list is open.
        for (const auto& [num, name, rgb] : rows) env.AddColor(num, name, rgb.value_or(0));
    }

    // A row without a color exists only on the client (posting stores 0): made here with the
    // row check out of the way, as the base data.
    static void ClearColor(zo::TZoClientDataSet& ds, const std::string& num) {
        // A failed ASSERT returns from this helper only; the calling test goes on. The row must
        // therefore be loaded before the call, and it stays the current row afterwards.
        ASSERT_TRUE(ds.Locate("COLOR_NUM", {Value(num)}));
        // The check has to be off during Post because it would turn the null back into 0, as the
        // NullValueStoresZero case shows. The saved handler is put back at the end, so later posts
        // are checked again.
        auto check = ds.BeforePost;
        ds.BeforePost = nullptr;
        ds.Edit();
        ds.FieldByName("RGB_VAL").Clear();
        ds.Post();
        // Folds the edit into the base data. Without this the cleared color would count as a
        // pending change and the row would not look freshly loaded.
        ds.MergeChangeLog();
        ds.BeforePost = check;
    }

    // Gives the values of one field in the order of the data set, read by row and field index, so
    // no Locate or row change is needed. Callers that don't care about the order sort the result
    // or compare its size.
    static std::vector<std::string> Column(zo::TZoClientDataSet& ds, const std::string& field) {
        std::vector<std::string> out;
        int f = ds.FieldByName(field).Index();
        for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.ValueAt(r, f).AsString());
        return out;
    }

    TRealServer env;
    zo::test::TFakeSeamScope seam;
    std::unique_ptr<TProdColorBrowseForm> form;
};

// ---------------------------------------------------------------------------------------------
// Query dialog

struct QueryCase {
    // One dialog run: the raw text for both edits, the code edit's text afterwards and the
    // conditions expected, in tree order.
    const char* name;
    const char* typedNum;
    const char* typedName;
    const char* numAfter;  // the edit once the query was built
    std::vector<std::tuple<std::string, std::string, std::string>> leaves;  // field, op, value
};
// GoogleTest finds this overload by the argument's type and prints the case name in reports
// instead of a byte dump.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

// Derives from the plain parameterized base, not from ProdColorTest: the dialog is built and read
// without opening a list.
class ProdColorQueryLeaves : public ::testing::TestWithParam<QueryCase> {};

// Types text as a person would: ASCII as key presses, anything else committed by the input
// method (as Chinese arrives).
void Type(QWidget* edit, const char* utf8) {
    // Splits the text into runs of ASCII and other characters and sends each run in its own way. "
    // 藏青 navy " becomes three runs: a blank as a key press, 藏青 as a commit, then " navy " as key
    // presses.
    const QString text = QString::fromUtf8(utf8);
    QString run;
    auto flush = [&](bool ascii) {
        // Text that starts with a non-ASCII character flushes an empty ASCII run first, since the
        // loop starts out assuming ASCII. That run sends nothing.
        if (run.isEmpty()) return;
        if (ascii) {
            QTest::keyClicks(edit, run);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(run);
            // sendEvent delivers at once, so the event can live on the stack and the text is in
            // the edit before the next run is sent.
            QCoreApplication::sendEvent(edit, &commit);
        }
        run.clear();
    };
    bool ascii = true;
    // The loop walks UTF-16 units. Both halves of a surrogate pair are above 127, so such a
    // character is never split between two runs.
    for (QChar ch : text) {
        bool isAscii = ch.unicode() < 128;
        if (isAscii != ascii) {
            // Flushed with the old kind, before the flag changes, because the collected run still
            // consists of characters of that kind.
            flush(ascii);
            ascii = isAscii;
        }
        run += ch;
    }
    // The last run has no change of kind after it. Without this call a text such as "bk1" would
    // never reach the edit.
    flush(ascii);
}

// BuildConditions is called directly on a dialog that was never shown. For "  bk1 " the code edit
// must then read BK1 and the tree must hold COLOR_NUM = BK1; a name is trimmed too but keeps its
// letters as typed.
TEST_P(ProdColorQueryLeaves, TrimsUpperCasesAndAddsOneLeafPerFilledEdit) {
    const QueryCase& c = GetParam();
    TProdColorQueryForm query(nullptr);
    EXPECT_EQ(query.windowTitle().toStdString(), "商品颜色查询条件");
    EXPECT_EQ(query.HelpContext, 503010002);
    Type(query.edtColorNum, c.typedNum);
    Type(query.edtColorName, c.typedName);
    query.BuildConditions();

    EXPECT_EQ(query.edtColorNum->text().toStdString(), c.numAfter);
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    // Leaves are collected in tree order and compared as a list, so the code leaf has to come
    // before the name leaf when both edits are filled.
    for (const auto& node : query.ConditionTree.GetRoot()->Children()) {
        auto* leaf = dynamic_cast<const zo::TZoConditionLeafNode*>(node.get());
        // Fatal, because the lines below dereference the leaf; the check for values guards the
        // access to the first one in the same way.
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->TypeCode(), "S");
        ASSERT_FALSE(leaf->Values().empty());
        got.emplace_back(leaf->FieldName(), leaf->Operator(), leaf->Values()[0].AsString());
    }
    EXPECT_EQ(got, c.leaves);
}

// BothBlank shows that three blanks count as an empty edit: the text ends up empty and no leaf is
// added.
INSTANTIATE_TEST_SUITE_P(
    Edits, ProdColorQueryLeaves,
    ::testing::Values(
        QueryCase{"BothBlank", "   ", "", "", {}},
        QueryCase{"CodeTrimmedAndUpperCased", "  bk1 ", "", "BK1", {{"COLOR_NUM", "=", "BK1"}}},
        QueryCase{
            "NameContainsAsTyped", "", " 藏青 navy ", "", {{"COLOR_NAME", "LK", "藏青 navy"}}},
        QueryCase{"BothInOrder",
                  "wh",
                  "白",
                  "WH",
                  {{"COLOR_NUM", "=", "WH"}, {"COLOR_NAME", "LK", "白"}}},
        // The blank an input method types is the full-width space: trimmed like any blank.
        QueryCase{"FullWidthSpacesTrimmed",
                  "\u3000bk1\u3000",
                  "\u3000藏青\u3000",
                  "BK1",
                  {{"COLOR_NUM", "=", "BK1"}, {"COLOR_NAME", "LK", "藏青"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the loaded definition, not at the live focus, so the dialog needs no visible window.
TEST(ProdColorQueryForm, FocusesTheColorCodeFirst) {
    TProdColorQueryForm query(nullptr);
    EXPECT_EQ(query.Definition().FirstFocus, "edtColorNum");
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(ProdColorTest, ListsStoredColorsAndNarrowsThemByQuery) {
    // Two of the three names contain 色 and 藏青 does not, which is what lets the query below narrow
    // the list from three rows to two.
    StoreColors({{"BK", "黑色", 0}, {"WH", "白色", 0xFFFFFF}, {"NV", "藏青", 0x80000}});
    auto& list = OpenList();
    EXPECT_EQ(list.windowTitle().toStdString(), "商品颜色管理");
    EXPECT_EQ(list.grdMain->LayoutID, "50301000201");
    EXPECT_FALSE(list.grdMain->OnDblClick) << "a double-click does nothing in this window";
    for (const char* hidden : {"btnDetail", "btnFunctions", "btnSep4"}) {
        QWidget* b = list.FindToolButton(hidden);
        // A button the toolbar lacks is as good as a hidden one, so both pass.
        EXPECT_TRUE(b == nullptr || b->isHidden()) << hidden;
    }
    auto nums = Column(list.cdsMain, "COLOR_NUM");
    EXPECT_EQ(nums.size(), 3u);

    // The query dialog's leaves become the window's condition; the list reloads under it.
    seam->Modals.push_back([](QDialog& d) {
        // Runs inside RunQuery with the dialog as its argument. The pointer cast with its check
        // makes another dialog fail the test instead of crashing it.
        auto* q = dynamic_cast<TProdColorQueryForm*>(&d);
        ASSERT_NE(q, nullptr);
        q->edtColorName->setText(QStringLiteral("色"));
        q->Query();
    });
    // The handler must already be queued here, since the dialog is answered during this call.
    list.RunQuery();
    nums = Column(list.cdsMain, "COLOR_NUM");
    // Sorted so that the comparison depends on which rows came back and not on the order the
    // server gave them.
    std::sort(nums.begin(), nums.end());
    EXPECT_EQ(nums, (std::vector<std::string>{"BK", "WH"}));
}

// Both lists are compared in order, so registering the fields in another sequence fails as well.
// RGB_VAL has to be numeric (N), while the other two are text (S).
TEST_F(ProdColorTest, RegistersCodeNameAndValueForTheAdvancedQuery) {
    auto& list = OpenList();
    std::vector<std::tuple<std::string, std::string, std::string>> items;
    for (auto* i : list.ConditionItemList())
        items.emplace_back(i->FieldName(), i->DisplayLabel(), i->TypeCode());
    EXPECT_EQ(items, (std::vector<std::tuple<std::string, std::string, std::string>>{
                         {"COLOR_NUM", "颜色编号", "S"},
                         {"COLOR_NAME", "颜色名称", "S"},
                         {"RGB_VAL", "颜色值", "N"}}));
    std::vector<std::string> sorts;
    for (const auto& s : list.SortItemList()) sorts.push_back(s.FieldName);
    EXPECT_EQ(sorts, (std::vector<std::string>{"COLOR_NUM", "COLOR_NAME", "RGB_VAL"}));
}

// ---------------------------------------------------------------------------------------------
// Privileges

struct PrivilegeCase {
    // The two rights are independent: ModifyOnly allows changes without viewing, and the flags
    // must show exactly that.
    const char* name;
    bool view, modify;
};
void PrintTo(const PrivilegeCase& c, std::ostream* os) { *os << c.name; }

// The lists edited in place: the view right gives viewing and browsing, the modify right the
// other three.
struct InPlaceList {
    // The window comes from a factory function and not as an object, because each test needs its
    // server environment in place before the window is built.
    const char* name;
    const char* viewPrivilege;
    const char* modifyPrivilege;
    std::function<std::unique_ptr<zo::TBrowseForm>()> make;
};
void PrintTo(const InPlaceList& w, std::ostream* os) { *os << w.name; }
// Each entry runs through all four grants, so two windows give eight tests. A further list edited
// in place needs only another entry here.
const InPlaceList kInPlaceLists[] = {
    {"ProdColor", zo::Constants::Priv_ViewProdColor, zo::Constants::Priv_ModifyProdColor,
     [] { return std::make_unique<TProdColorBrowseForm>(nullptr); }},
    {"ProdSort", zo::Constants::Priv_ViewProdSort, zo::Constants::Priv_ModifyProdSort,
     [] { return std::make_unique<TProdSortBrowseForm>(nullptr); }},
};
class InPlacePrivileges : public ::testing::TestWithParam<std::tuple<InPlaceList, PrivilegeCase>> {
};

TEST_P(InPlacePrivileges, ViewGivesViewAndBrowseModifyGivesTheOtherThree) {
    const auto& [w, c] = GetParam();
    TRealServer env({c.view ? w.viewPrivilege : "", c.modify ? w.modifyPrivilege : ""});
    auto list = w.make();
    list->GetPrivileges();
    EXPECT_EQ(list->CanView, c.view);
    EXPECT_EQ(list->CanBrowse, c.view);
    EXPECT_EQ(list->CanInsert, c.modify);
    EXPECT_EQ(list->CanDelete, c.modify);
    EXPECT_EQ(list->CanModify, c.modify);
}

INSTANTIATE_TEST_SUITE_P(
    Grants, InPlacePrivileges,
    ::testing::Combine(::testing::ValuesIn(kInPlaceLists),
                       ::testing::Values(PrivilegeCase{"None", false, false},
                                         PrivilegeCase{"ViewOnly", true, false},
                                         PrivilegeCase{"ModifyOnly", false, true},
                                         PrivilegeCase{"Both", true, true})),
    [](const auto& info) {
        // Yields names such as ProdSort_ViewOnly. GoogleTest wants parameter names that are unique
        // and made of letters, digits and underscores, so the window's name has to be part of it.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---------------------------------------------------------------------------------------------
// Row checks

struct PostCase {
    // A case is either refused, with refusedFor and focus filled, or accepted, with storedRgb
    // filled; the fields of the other outcome stay empty.
    const char* name;
    const char* num;
    const char* nameText;
    std::optional<std::string> rgb;  // as text, so values beyond 32 bits fit
    const char* refusedFor;          // display name in the message, "" accepted
    const char* focus;               // field focused on refusal
    // RGB_VAL of the client row after the post. The test never saves, so no value here has been
    // through the table.
    const char* storedRgb;
};
void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter interface instead of TestWithParam, because ProdColorTest already brings in
// the Test base and a second one would clash.
class ProdColorRowChecks : public ProdColorTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(ProdColorRowChecks, RequiresCodeThenNameAndClampsTheColorValue) {
    const PostCase& c = GetParam();
    auto& list = OpenList();
    auto& ds = list.cdsMain;
    ds.Append();
    // An empty text in the case leaves the field untouched, so the check meets a null there and
    // not an empty string.
    if (*c.num) ds.FieldByName("COLOR_NUM").SetAsString(c.num);
    if (*c.nameText) ds.FieldByName("COLOR_NAME").SetAsString(c.nameText);
    if (c.rgb) ds.FieldByName("RGB_VAL").SetAsDecimal(zo::Decimal::Parse(*c.rgb));
    if (*c.refusedFor) {
        try {
            ds.Post();
            // FAIL returns from the test at once, so the checks after the catch block run only for
            // a post that was refused.
            FAIL() << "post accepted";
        } catch (const zo::TUserException& e) {
            EXPECT_EQ(std::string(e.what()), zo::Glibres::FieldValueIsRequired(c.refusedFor));
            EXPECT_EQ(e.Caption(), "商品颜色管理");
        }
        // A refused row must stay open for insertion, with the grid moved to the missing field, so
        // that the user can complete it and post again.
        EXPECT_EQ(ds.State(), zo::DataSetState::Insert);
        // With no field selected the comparison uses an empty name, so the test fails with a
        // readable difference instead of dereferencing null.
        EXPECT_EQ(list.grdMain->SelectedField() ? list.grdMain->SelectedField()->FieldName() : "",
                  c.focus);
        return;
    }
    ds.Post();
    EXPECT_EQ(ds.FieldByName("RGB_VAL").AsDecimal().ToString(), c.storedRgb);
}

// The clamp cases sit around 2147483647, the largest signed 32-bit integer: that value stays and
// the next one comes back as it. A negative value passes unchanged. The refused cases carry a
// valid color, 5, so only the texts can be the cause.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProdColorRowChecks,
    ::testing::Values(
        PostCase{"BothMissingReportsCodeOnly", "", "", "5", "颜色编号", "COLOR_NUM", ""},
        PostCase{"NameMissing", "BK", "", "5", "颜色名称", "COLOR_NAME", ""},
        PostCase{"NullValueStoresZero", "BK", "黑色", std::nullopt, "", "", "0"},
        PostCase{"LargestIntegerStays", "BK", "黑色", "2147483647", "", "", "2147483647"},
        PostCase{"OneAboveIsClamped", "BK", "黑色", "2147483648", "", "", "2147483647"},
        PostCase{"FarAboveIsClamped", "BK", "黑色", "9999999999", "", "", "2147483647"},
        PostCase{"NegativeKept", "BK", "黑色", "-5", "", "", "-5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes through the grid's model with the edit role, the way a cell editor commits, since the
// capitals belong to typing in the grid. "bk2" must become BK2 while the name "black" stays as
// typed.
TEST_F(ProdColorTest, CodesTypedInTheGridAreUpperCasedNamesAreNot) {
    StoreColors({{"C1", "颜色", 255}});
    auto& list = OpenList();
    auto* model = list.grdMain->Model();
    const int num = list.grdMain->ColumnOfField("COLOR_NUM");
    const int name = list.grdMain->ColumnOfField("COLOR_NAME");
    ASSERT_TRUE(model->setData(model->index(0, num), QStringLiteral("bk2"), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(0, name), QStringLiteral("black"), Qt::EditRole));
    EXPECT_EQ(list.cdsMain.FieldByName("COLOR_NUM").AsString(), "BK2");
    EXPECT_EQ(list.cdsMain.FieldByName("COLOR_NAME").AsString(), "black");
}

// ---------------------------------------------------------------------------------------------
// Color dialog in the RGB_VAL cell

struct DialogCase {
    // Describes one answer to the color dialog: the value the row starts with, what the user does
    // and what the row must hold and look like afterwards.
    const char* name;
    std::optional<long> start;  // RGB_VAL of the row
    bool confirm;
    long chosen;                   // the color confirmed (as 0x00BBGGRR)
    std::optional<long> expected;  // RGB_VAL afterwards
    bool editing;                  // the row left in edit mode
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class ProdColorDialog : public ProdColorTest, public ::testing::WithParamInterface<DialogCase> {};

// The answer is queued before the button is clicked, because the dialog is answered during the
// click. Afterwards the seam's record shows which color the dialog started with, and the row shows
// what was written.
TEST_P(ProdColorDialog, WritesTheChosenColorOrBlack) {
    const DialogCase& c = GetParam();
    StoreColors({{"C1", "颜色", c.start}});
    auto& list = OpenList();
    auto& ds = list.cdsMain;
    if (!c.start) ClearColor(ds, "C1");
    // The editing check at the end means something only if the row was not in edit mode before the
    // click.
    ASSERT_EQ(ds.State(), zo::DataSetState::Browse);
    list.grdMain->SetSelectedField("RGB_VAL");
    seam->Colors.push_back({c.confirm, ColorFromValue(c.chosen)});
    list.grdMain->ClickEditButton();

    ASSERT_EQ(seam->ColorStarts.size(), 1u);
    // Only the low 24 bits reach the dialog: for 2^24 they are all zero, so it starts with black
    // although the row's value is not 0.
    EXPECT_EQ(ValueFromColor(seam->ColorStarts[0]), c.start.value_or(0) & 0xFFFFFF);  // 24 bits
    zo::TZoField& rgb = ds.FieldByName("RGB_VAL");
    if (c.expected) {
        ASSERT_FALSE(rgb.IsNull());
        EXPECT_EQ(rgb.AsInteger(), *c.expected);
    } else {
        EXPECT_TRUE(rgb.IsNull());
    }
    // A written color leaves the row in edit mode, still unposted; an answer that changes nothing
    // must not open the row at all.
    EXPECT_EQ(ds.State() == zo::DataSetState::Edit, c.editing);
}

// Cancelling on null or 0 still writes 0 and opens the row, while cancelling on 255 leaves it
// alone. Values have blue in the high byte: 0x00A05010 is blue A0, green 50, red 10.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProdColorDialog,
    ::testing::Values(DialogCase{"CancelKeepsAColor", 255, false, 0, 255, false},
                      DialogCase{"CancelOnNullWritesBlack", std::nullopt, false, 0, 0, true},
                      DialogCase{"CancelOnBlackWritesBlack", 0, false, 0, 0, true},
                      // The dialog knows 24 bits only: cancelling must not turn 2^24 into black.
                      DialogCase{"CancelKeepsAValueBeyond24Bits", 1L << 24, false, 0, 1L << 24,
                                 false},
                      DialogCase{"SameColorChangesNothing", 255, true, 255, 255, false},
                      DialogCase{"ConfirmedBlackIsWritten", 255, true, 0, 0, true},
                      DialogCase{"NewColorIsWritten", 255, true, 0x00A05010, 0x00A05010, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the handler directly with another field selected. No answer is queued, so the empty record
// of starting colors shows that no dialog was asked for.
TEST_F(ProdColorTest, CellButtonOutsideTheColorValueOpensNoDialog) {
    StoreColors({{"C1", "颜色", 255}});
    auto& list = OpenList();
    list.grdMain->SetSelectedField("COLOR_NAME");
    list.grdMainEditButtonClick();
    EXPECT_TRUE(seam->ColorStarts.empty());
    EXPECT_EQ(list.cdsMain.State(), zo::DataSetState::Browse);
}

// ---------------------------------------------------------------------------------------------
// Swatch column

TEST_F(ProdColorTest, PaintsTheSwatchColumnWithEachRowsColorAndLeavesNullRowsAlone) {
    StoreColors({{"A1", "红", 0x0000FF}, {"A2", "蓝", 0xFF0000}, {"A3", "空", 0}});
    auto& list = OpenList();
    auto& ds = list.cdsMain;
    // Row A3 without a color (a null value only exists on the client).
    ClearColor(ds, "A3");

    list.resize(900, 400);
    list.show();
    QApplication::processEvents();
    QImage shot = list.grdMain->viewport()->grab().toImage();
    const auto& columns = list.grdMain->Columns();
    const int value = list.grdMain->ColumnOfField("RGB_VAL");
    const int swatch = int(std::find_if(columns.begin(), columns.end(),
                                        [](const auto& c) { return c.Def.Field.empty(); }) -
                           columns.begin());
    ASSERT_LT(swatch, int(columns.size()));
    auto pixel = [&](const std::string& num) {
        EXPECT_TRUE(ds.Locate("COLOR_NUM", {Value(num)}));
        int row = ds.RecNo() - 1;
        QRect cell = list.grdMain->visualRect(list.grdMain->model()->index(row, swatch));
        return QColor(shot.pixel(cell.center()));
    };
    EXPECT_EQ(pixel("A1"), QColor(255, 0, 0));
    EXPECT_EQ(pixel("A2"), QColor(0, 0, 255));
    QColor untouched = pixel("A3");
    EXPECT_NE(untouched, QColor(0, 0, 0)) << "a null color must keep the grid's look";
    // The swatch is inset: the cell's corner keeps the grid's look.
    ASSERT_TRUE(ds.Locate("COLOR_NUM", {Value("A1")}));
    const QRect a1 = list.grdMain->visualRect(list.grdMain->model()->index(ds.RecNo() - 1, swatch));
    EXPECT_NE(QColor(shot.pixel(a1.topLeft() + QPoint(1, 1))), QColor(255, 0, 0));
    // A row being inserted shows its color before it is posted; its value's tooltip names it.
    ds.Append();
    ds.FieldByName("RGB_VAL").SetAsInteger(0x00FF00);
    QApplication::processEvents();
    shot = list.grdMain->viewport()->grab().toImage();
    const int last = list.grdMain->model()->rowCount() - 1;
    const QRect fresh = list.grdMain->visualRect(list.grdMain->model()->index(last, swatch));
    EXPECT_EQ(QColor(shot.pixel(fresh.center())), QColor(0, 255, 0));
    EXPECT_EQ(list.grdMain->OnCellHint(last, columns[value]), "#00FF00\nR 0  G 255  B 0");
    EXPECT_EQ(list.grdMain->OnCellHint(last, columns[swatch]), "#00FF00\nR 0  G 255  B 0");
    EXPECT_TRUE(list.grdMain->OnCellHint(last, columns[list.grdMain->ColumnOfField("COLOR_NAME")])
                    .isEmpty());
    ds.Cancel();
}

TEST_F(ProdColorTest, DrawsOnlyTheColumnWithoutAField) {
    StoreColors({{"A1", "红", 0x0000FF}});
    auto& list = OpenList();
    QImage canvas(20, 10, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    const auto& columns = list.grdMain->Columns();
    const auto swatch = std::find_if(columns.begin(), columns.end(),
                                     [](const auto& c) { return c.Def.Field.empty(); });
    ASSERT_NE(swatch, columns.end());
    {
        QPainter p(&canvas);
        list.grdMain->OnDrawColumnCell(p, QRect(0, 0, 10, 10), 0,
                                       columns[list.grdMain->ColumnOfField("RGB_VAL")]);
        list.grdMain->OnDrawColumnCell(p, QRect(10, 0, 10, 10), 0, *swatch);
    }
    EXPECT_EQ(QColor(canvas.pixel(5, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(15, 4)), QColor(255, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(ProdColorTest, SaveBackFillsTheIdsTheServerAssigned) {
    // Both rows are posted without a color, which the row check fills with 0, and without an id,
    // which only the save can supply.
    auto& list = OpenList();
    auto& ds = list.cdsMain;
    for (auto [num, name] : {std::pair{"BK", "黑色"}, std::pair{"WH", "白色"}}) {
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString(num);
        ds.FieldByName("COLOR_NAME").SetAsString(name);
        ds.Post();
    }
    std::string error;
    ASSERT_TRUE(list.SaveData(error)) << error;
    // The flag must be down again once the ids are written back.
    EXPECT_FALSE(list.InternalUpdate);
    std::vector<long long> ids;
    int f = ds.FieldByName("COLOR_ID").Index();
    for (int r = 0; r < ds.RecordCount(); ++r) {
        // Fatal before the conversion, so a missing id is reported as such and cannot slip into
        // the list of ids as a number.
        ASSERT_FALSE(ds.ValueAt(r, f).IsNull());
        ids.push_back(ds.ValueAt(r, f).AsInteger());
    }
    EXPECT_NE(ids[0], ids[1]);

    // What the rows now hold is what a fresh read gives.
    ds.MergeChangeLog();
    // A second window reads the table anew. Rows are matched by code and not by position, so the
    // two windows may list them in different orders.
    TProdColorBrowseForm again(nullptr);
    again.Open();
    EXPECT_EQ(Column(again.cdsMain, "COLOR_ID").size(), 2u);
    for (int r = 0; r < ds.RecordCount(); ++r) {
        std::string num = ds.ValueAt(r, ds.FieldByName("COLOR_NUM").Index()).AsString();
        ASSERT_TRUE(again.cdsMain.Locate("COLOR_NUM", {Value(num)}));
        EXPECT_EQ(again.cdsMain.FieldByName("COLOR_ID").AsInteger(), ids[r]);
    }
}

// The three contracts of every window (tests/common/window_contracts.h), against the server:
// the server refuses once the user's rights are taken away.
class ColorListOnServer : public zo::test::TWindowUnderContract {
public:
    // The rows are in the table before the contracts first call Read; the window itself is built
    // empty and unopened.
    ColorListOnServer() {
        env.AddColor("BK", "黑色", 0);
        env.AddColor("WH", "白色", 0xFFFFFF);
    }
    void Read() override { list.LoadData(); }
    zo::TZoClientDataSet& Rows() override { return list.cdsMain; }
    // Leaves one posted insert pending, with the required code and name filled so that the row
    // check lets it through.
    void Change() override {
        list.cdsMain.Append();
        list.cdsMain.FieldByName("COLOR_NUM").SetAsString("NV");
        list.cdsMain.FieldByName("COLOR_NAME").SetAsString("藏青");
        list.cdsMain.Post();
    }
    bool SaveData(std::string& errorText) override { return list.SaveData(errorText); }
    int BeanCalls() override { return env.Calls(zo::IProdColorBean::ClassName); }
    // Takes away both rights, so the server has grounds to refuse reading as well as saving. Only
    // the server side is touched; the window's own flags are not read again here.
    void Refuse() override {
        env.Revoke(zo::Constants::Priv_ViewProdColor);
        env.Revoke(zo::Constants::Priv_ModifyProdColor);
    }
    std::vector<zo::TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "商品颜色管理"; }

    TRealServer env;
    TProdColorBrowseForm list{nullptr};
};

}  // namespace
}  // namespace prodbase::testing

namespace zo::test {
// Passes a factory, so every object the contracts ask for comes with its own database and window
// and carries no changes over from another.
ZO_WINDOW_CONTRACTS(ProdColorList,
                    [] { return std::make_unique<prodbase::testing::ColorListOnServer>(); });
}  // namespace zo::test
