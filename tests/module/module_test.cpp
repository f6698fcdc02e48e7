// libprodbase.so loaded the way the host loads it (dlopen, exports by name), bound to a real
// session on a temporary database: Initialize, the guard before it, and the launch patterns.
#include "host/contracts/constants.h"
#include "host/contracts/messages.h"
#include "host/data/dataset.h"
#include "host/forms/form_internal.h"
#include "host/forms/forms.h"
#include "host/forms/help_viewer.h"
#include "host/forms/module_app.h"
#include "host/forms/print_report.h"
#include "host/forms/window_def.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "module/exports.h"
#include "resources/strings.h"
#include "resources/window_catalogue.h"
#include "resources/window_definitions.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::test::TRealServer;

// The library stays loaded for the whole program, as in the host.
void* Library() {
    // A function-local static is initialised once, so the library is opened on the first call and
    // later calls return the same handle. A failed load leaves null here for good; it is not tried
    // again.
    static void* handle = [] {
        // RTLD_NOW resolves the library's symbols at load, so a missing one fails here with a
        // dlerror text instead of at some later call. RTLD_LOCAL keeps its symbols out of the
        // global scope, which is why exports are fetched by name.
        void* h = dlopen(PRODBASE_SO, RTLD_NOW | RTLD_LOCAL);
        if (!h) ADD_FAILURE() << dlerror();
        return h;
    }();
    return handle;
}

// Fn must be the exact function pointer type of the export: dlsym returns a bare address, and the
// cast cannot detect a wrong signature.
template <class Fn>
Fn Export(const char* name) {
    void* p = Library() ? dlsym(Library(), name) : nullptr;
    // An ASSERT_ macro needs a void function, so the missing name is recorded with EXPECT_ and the
    // null pointer still goes back to the caller.
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
}

// Brackets a test with an unbound module and an empty window list. A TRealServer declared in a
// test body is destroyed before TearDown runs, so the fixture itself holds no session.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test looks up exports
        // in a library that did not load.
        ASSERT_NE(Library(), nullptr);
        initialize = Export<InitializeFn>("Initialize");
        initialize(nullptr);  // every test starts unbound
    }
    void TearDown() override {
        // Maintenance windows are modeless and outlive the call that opened them. Left in the
        // application object, they would be counted by WindowCount in the next test.
        zo::TZoModuleApplication::Instance().DeleteWindows();
        initialize(nullptr);
    }
    // The module's windows, as the application object holds them.
    static int WindowCount() { return int(zo::TZoModuleApplication::Instance().Windows().size()); }

    InitializeFn initialize = nullptr;
    // GoogleTest builds a new fixture object for each test, so recorded messages and queued modal
    // callbacks do not carry over. As a member it is still in place while TearDown deletes the
    // windows.
    zo::test::TFakeSeamScope seam;
};

// The same refusal text arrives in three ways: window and selection exports raise it, the record
// window reports it through the seam, and a data service returns false with the text in its error
// argument.
TEST_F(ModuleTest, ExportsRefuseClearlyBeforeInitialize) {
    TRealServer env;  // a session exists, but is not bound
    initialize(nullptr);
    struct Call {
        const char* name;
        std::function<void()> run;
    };
    zo::TZoClientDataSet ds;
    // The exports have different signatures, so each is wrapped in a parameterless lambda and one
    // loop can run them all. The lookup by name also happens inside the lambda.
    const Call windows[] = {
        {"ProdColorMan", [] { Export<WindowFn>("ProdColorMan")(); }},
        {"ProdSpecMan", [] { Export<WindowFn>("ProdSpecMan")(); }},
        {"ShowProdColorList", [] { Export<ShowListFn>("ShowProdColorList")(nullptr, false); }},
        {"SelectProdColor", [&] { Export<SelectFn>("SelectProdColor")(false, &ds); }},
        {"UomCtMan", [] { Export<WindowFn>("UomCtMan")(); }},
    };
    for (const auto& c : windows) {
        try {
            c.run();
            ADD_FAILURE() << c.name << " ran without a session";
        } catch (const zo::TUserException& e) {
            EXPECT_STREQ(e.what(), resources::kNotInitializedText) << c.name;
        }
    }
    EXPECT_EQ(WindowCount(), 0);

    // The record window reports instead of raising: its caller holds only an id.
    EXPECT_NO_THROW(Export<ShowByIdFn>("ShowProdMtt")(0));
    // A fatal check, because the next lines index the first element.
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Text.toStdString(), resources::kNotInitializedText);
    EXPECT_EQ(seam->Errors()[0].Caption.toStdString(), "商品物料工艺明细信息");
    EXPECT_EQ(WindowCount(), 0);

    std::string error;
    EXPECT_FALSE(Export<ListServiceFn>("GetColorList")(&ds, error));
    EXPECT_EQ(error, resources::kNotInitializedText);
}

TEST_F(ModuleTest, InitializeBindsTheLatestSessionAndCouplesTheApplications) {
    // Both sessions are alive at once, and the second Initialize follows the first with no
    // unbinding between them, so the test shows a plain replacement.
    TRealServer first, second;
    // The two integers serve as distinct addresses; their values are not read here.
    int hostA = 0, hostB = 0;
    first.session.HostApplication = &hostA;
    second.session.HostApplication = &hostB;
    initialize(&first.session);
    EXPECT_EQ(zo::SysInfoObj, &first.session);
    initialize(&second.session);
    EXPECT_EQ(zo::SysInfoObj, &second.session);
    EXPECT_EQ(zo::Cshare::HostApp(), &hostB);
    // Compares with the instance this program sees, the same object on which the fixture counts
    // windows. If library and host had separate instances, the window counts would prove nothing.
    EXPECT_EQ(zo::Cshare::ModuleApp(), &zo::TZoModuleApplication::Instance());

    // Bound, a data service answers from the session's server.
    zo::TZoClientDataSet ds;
    std::string error;
    EXPECT_TRUE(Export<ListServiceFn>("GetColorList")(&ds, error)) << error;
}

// F1: every help context a window definition names has a page of its own; other contexts and
// windows without one get the main page. Initialize hands the pages to the base forms.
TEST_F(ModuleTest, EveryHelpContextHasItsPageAndTheRestTheMainPage) {
    TRealServer env;
    initialize(&env.session);
    // Read after Initialize, which supplies the pages. This text is the yardstick for the fallback
    // checks below.
    const QString main = zo::HelpPage(0);
    EXPECT_TRUE(main.startsWith("# 商品基础资料")) << main.toStdString();
    // A context that has no page of its own falls back to the main page instead of giving an empty
    // one.
    EXPECT_EQ(zo::HelpPage(123), main);
    for (const char* name :
         {"prod_color_browse", "prod_color_query", "prod_spec_browse", "prod_spec_detail",
          "prod_sort_browse", "prod_mtt_browse", "sat_browse", "ub_ctrl_browse", "pb_ctrl_browse",
          "spec_scope_browse", "uom_ct_browse"}) {
        // The context is taken from the parsed definition and not repeated here, so giving a
        // listed definition a new context without writing its page fails this test.
        const zo::WindowDef def = zo::ParseWindowDef(resources::WindowDefinition(name));
        const QString page = zo::HelpPage(def.HelpContext);
        // A definition without a context gets the main page. The caption check is skipped for it,
        // since that page is not about one window.
        if (def.HelpContext == 0) {
            EXPECT_EQ(page, main) << name;
            continue;
        }
        EXPECT_NE(page, main) << name;
        // A page names its window as the caption does ("商品颜色" of 商品颜色查询条件).
        EXPECT_TRUE(page.contains(QString::fromStdString(def.Caption).left(4)))
            << name << ": " << def.Caption;
    }
}

TEST_F(ModuleTest, EachMaintenanceCallOpensAnIndependentModelessWindow) {
    TRealServer env;
    initialize(&env.session);
    auto colorMan = Export<WindowFn>("ProdColorMan");
    colorMan();
    colorMan();
    auto windows = zo::TZoModuleApplication::Instance().Windows();
    ASSERT_EQ(windows.size(), 2);
    // Two calls must give two objects; a module that brought its first window back to the front
    // would fail here or at the size check.
    EXPECT_NE(windows[0], windows[1]);
    for (QWidget* w : windows) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isModal());
        EXPECT_EQ(w->windowTitle().toStdString(), "商品颜色管理");
    }
}

// Every message text the module, the forms and the shared contracts keep is a whole Chinese
// sentence: it ends with 。, ？ or ！ (formats once their argument is in place).
TEST(MessageTexts, EveryOneEndsAsASentence) {
    // Formats such as the required-field message are filled in first, because the check looks at
    // the last character of the finished text.
    std::vector<std::pair<std::string, std::string>> texts = {
        {"Messages::SameFromAndToUom", zo::Messages::SameFromAndToUom},
        {"Messages::CvRateNotPositive", zo::Messages::CvRateNotPositive},
        {"kNotInitializedText", resources::kNotInitializedText},
        {"kNotAvailableText", resources::kNotAvailableText},
        {"kOpenFailedText", resources::kOpenFailedText},
        {"_MSG_FIELD_VALUE_IS_REQUIRED", zo::Glibres::FieldValueIsRequired("颜色编号")},
        {"kMsgSaveChanges", zo::form_detail::kMsgSaveChanges},
        {"kMsgDiscard", zo::form_detail::kMsgDiscard},
        {"kMsgDelete", zo::form_detail::kMsgDelete},
        {"kMsgSaveFailed", zo::form_detail::kMsgSaveFailed},
        {"kMsgNoView", zo::form_detail::kMsgNoView},
    };
    // The range includes both ends and relies on the ids being consecutive: a number in the gap
    // between two messages would be looked up as well. A message added past the last id is not
    // covered until the bound moves.
    for (int id = resources::kMsgSameFromAndToUom; id <= resources::kMsgDefaultSpecNotInDetail;
         ++id)
        texts.emplace_back("LoadStr(" + std::to_string(id) + ")", resources::LoadStr(id));
    for (const auto& [name, text] : texts) {
        // Converted to QString so that a closing mark is one character to compare; in the UTF-8
        // string it takes three bytes.
        const QString t = QString::fromStdString(text);
        EXPECT_FALSE(t.isEmpty()) << name;
        EXPECT_TRUE(t.endsWith(u'。') || t.endsWith(u'？') || t.endsWith(u'！'))
            << name << ": " << text;
    }
}

// A maintenance window that cannot open (here: a user without the view right) raises to the
// host and leaves no hidden window behind, however often it is tried.
TEST_F(ModuleTest, AMaintenanceWindowThatFailsToOpenIsFreed) {
    TRealServer env({""});
    initialize(&env.session);
    for (const auto& w : resources::kWindowCatalogue) {
        // Entries not yet built refuse for another reason, whatever the user's rights, and are
        // covered by WindowCatalogueSaysWhichWindowsOpen.
        if (!w.Built) continue;
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_THROW(Export<WindowFn>(w.ExportName)(), zo::TUserException) << w.ExportName;
            // Delivers what the failed opening may have posted, so that the count below shows the
            // settled state.
            QApplication::processEvents();
            EXPECT_EQ(WindowCount(), 0) << w.ExportName;
        }
    }
    // Looks through the whole object tree under the application object, so a widget that was
    // parented there but is missing from the Windows list is found too.
    EXPECT_TRUE(zo::TZoModuleApplication::Instance().findChildren<QWidget*>().isEmpty());
}

// Every list of the demo data printed to PDF: its text layer (pdftotext) holds each character
// that was printed, none read back as a look-alike radical or stroke (⾊ for 色, ⼾ for 户).
TEST_F(ModuleTest, PrintedListsCanBeSearchedForWhatTheyShow) {
    TRealServer env;
    zo::server::LoadDemoData(env.Db());
    initialize(&env.session);
    const std::string dir = ::testing::TempDir();
    for (const auto& w : resources::kWindowCatalogue) {
        if (!w.Built) continue;
        SCOPED_TRACE(w.ExportName);
        Export<WindowFn>(w.ExportName)();
        QApplication::processEvents();  // the size assortment list loads on a posted message
        // The last entry is taken as the window just opened; the list is fetched anew in each
        // round for that reason.
        auto windows = zo::TZoModuleApplication::Instance().Windows();
        ASSERT_FALSE(windows.isEmpty());
        auto* form = qobject_cast<zo::TAncestorForm*>(windows.back());
        ASSERT_NE(form, nullptr);
        // The report supplies the expected text, and the PDF is made from the same form right
        // after, with no change to the data in between.
        const zo::TZoReport report = zo::FormReport(*form);
        const std::string pdf = dir + "/" + w.ExportName + ".pdf";
        zo::PrintFormToPdf(*form, QString::fromStdString(pdf));
        // The quotes keep a path with spaces as one shell argument, and the final dash sends the
        // extracted text to standard output, where the pipe reads it.
        FILE* p = popen(("pdftotext -enc UTF-8 '" + pdf + "' -").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        // pclose returns the command's exit status. If pdftotext is not installed the shell ends
        // with a non-zero status, so the test stops here instead of comparing against empty text.
        ASSERT_EQ(pclose(p), 0);
        const QString text = QString::fromUtf8(out);

        // What was printed: title, notes, column titles, every cell, the page footer. Table
        // cells may wrap, so each character is counted rather than each text searched.
        QStringList printed = {report.Title, QStringLiteral("第 1 页 共")};
        printed << report.Notes;
        for (const auto& t : report.Tables) {
            printed << t.Titles;
            for (const auto& row : t.Rows) printed << row;
        }
        // With no table or no row the counts below would pass while checking almost nothing, so an
        // empty list is a failure.
        ASSERT_FALSE(report.Tables.empty());
        ASSERT_FALSE(report.Tables[0].Rows.empty());
        // Counts by Unicode code point. A character found once in the title and three times in
        // cells must occur at least four times in the PDF text. Spaces are left out because
        // wrapping and layout change them.
        std::map<char32_t, int> want, got;
        for (const QString& s : printed)
            for (char32_t c : s.toUcs4())
                if (!QChar::isSpace(c)) ++want[c];
        for (char32_t c : text.toUcs4()) ++got[c];
        // At least n and not exactly n, since the PDF may hold more than the collected strings,
        // for instance the page total. For an absent character got[c] yields 0, which fails
        // because n is at least 1.
        for (const auto& [c, n] : want)
            EXPECT_GE(got[c], n) << QString::fromUcs4(&c, 1).toStdString();
        // The ranges are the Unicode blocks for CJK radicals and strokes. ⾊ is U+2F8A and falls
        // inside, while the ordinary 色 is U+8272 and does not.
        for (const auto& [c, n] : got)
            EXPECT_FALSE((c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x31C0 && c <= 0x31EF))
                << "U+" << std::hex << unsigned(c) << " printed " << n << " times";
        // Counting ignores order, so one whole string is searched for as well.
        EXPECT_TRUE(text.contains(report.Title)) << out;
        form->close();
        QApplication::processEvents();
    }
}

// The size system lists open modeless with their rows; the size assortment list fills once
// the event loop delivers its posted load message.
TEST_F(ModuleTest, SizeSystemListsOpenWithTheirRows) {
    TRealServer env;
    initialize(&env.session);
    // The rows go in after Initialize but before the windows open, so the lists must read them
    // when they are opened.
    env.Db()
        .Prepare(
            "INSERT INTO PROD_SPEC_TYPE(SPEC_TYPE_ID, SPEC_TYPE_NUM, SPEC_TYPE_NAME) VALUES (1, "
            "'A', '国际')")
        .Step();
    env.Db().Prepare("INSERT INTO SPEC_SCP(SPEC_SCP_NAME, SPEC_TYPE_ID) VALUES ('常规', 1)").Step();
    env.Db()
        .Prepare(
            "INSERT INTO SAT(SAT_ID, SAT_NUM, SAT_NAME, SAT_TYPE) VALUES (0, '000', '自定义配码', "
            "'01'), "
            "(7, 'M01', '男装配码', '01')")
        .Step();
    const std::pair<const char*, const char*> exports[] = {{"SpecScopeMan", "规格范围管理"},
                                                           {"SatMan", "配码管理"}};
    for (const auto& [name, caption] : exports) {
        SCOPED_TRACE(name);
        Export<WindowFn>(name)();
        QCoreApplication::processEvents();
        auto windows = zo::TZoModuleApplication::Instance().Windows();
        // Holds in the second round only because the first round deleted its window.
        ASSERT_EQ(windows.size(), 1u);
        auto* list = dynamic_cast<zo::TBrowseForm*>(windows[0]);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        EXPECT_FALSE(list->isModal());
        EXPECT_EQ(list->windowTitle().toStdString(), caption);
        // SPEC_SCP has one row. SAT has two, with ids 0 and 7, and 7 is the one that remains.
        EXPECT_EQ(list->cdsMain.RecordCount(), 1);  // the reserved table 0 never shows
        // Deleting the form directly must also take it out of the application's window list, or
        // the next round would find two windows.
        delete list;
    }
    EXPECT_TRUE(seam->Messages.empty());
}

// One way a selection can end. The name becomes part of the test name, so it may hold only letters
// and digits.
struct SelectCase {
    const char* name;
    // Passed to the export as its first argument and expected again as the form's MultiSelect.
    bool flag;
    bool confirm;    // the person confirms the current row
    bool loadFails;  // no view privilege: Select raises
    // The return value of the export; not looked at when loadFails is set, since the call then
    // raises.
    bool expected;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class ModuleSelect : public ModuleTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(ModuleSelect, HandsTheFlagOnAndFreesTheFormHoweverSelectEnds) {
    const SelectCase& c = GetParam();
    TRealServer env;
    env.AddColor("BK", "黑色", 0);
    if (c.loadFails) env.Revoke(zo::Constants::Priv_ViewProdColor);
    initialize(&env.session);

    QPointer<zo::TBrowseForm> seen;
    // Both values start as the opposite of what is expected, so a callback that never ran cannot
    // pass for a correct result.
    bool ran = false, multi = !c.flag, conditioned = true;
    // Queued before the call because the export does not return until its modal run has ended; the
    // seam hands the dialog to this callback meanwhile.
    seam->Modals.push_back([&](QDialog& d) {
        auto* list = dynamic_cast<zo::TBrowseForm*>(&d);
        // A fatal check inside the lambda leaves the lambda and not the test, which is why the
        // flag ran is checked again after the call.
        ASSERT_NE(list, nullptr);
        // QPointer turns null when the object it watches is destroyed, so it can be tested after
        // the call without touching freed memory.
        seen = list;
        ran = true;
        multi = list->MultiSelect;
        conditioned = !list->FixedConditions.IsEmpty();
        if (c.confirm) list->ConfirmSelection();
    });
    // Has no fields yet: on a confirmed choice the call itself must supply them, or COLOR_NUM
    // could not be read below.
    zo::TZoClientDataSet chosen;
    auto select = Export<SelectFn>("SelectProdColor");
    if (c.loadFails) {
        EXPECT_THROW(select(c.flag, &chosen), zo::TUserException);
    } else {
        EXPECT_EQ(select(c.flag, &chosen), c.expected);
        ASSERT_TRUE(ran) << "the list never ran";
        EXPECT_EQ(multi, c.flag);
        EXPECT_FALSE(conditioned) << "Select gets no condition tree";
        if (c.expected) {
            EXPECT_EQ(chosen.FieldByName("COLOR_NUM").AsString(), "BK");
        }
    }
    EXPECT_TRUE(seen.isNull()) << "the form outlived the call";
    // Needed beside the QPointer check: if the callback never ran, seen was null from the start
    // and says nothing about a form left behind.
    EXPECT_EQ(WindowCount(), 0);
}

// ConfirmedMulti, for example, passes true, confirms the single stored colour BK and expects true
// with BK in the dataset; Closed does not confirm and expects false.
INSTANTIATE_TEST_SUITE_P(Outcomes, ModuleSelect,
                         ::testing::Values(SelectCase{"ConfirmedSingle", false, true, false, true},
                                           SelectCase{"ConfirmedMulti", true, true, false, true},
                                           SelectCase{"Closed", false, false, false, false},
                                           SelectCase{"OpeningRefused", true, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, ConditionedListRunsUnderTheCallersConditionsAndIsFreed) {
    TRealServer env;
    env.AddColor("BK", "黑色", 0);
    env.AddColor("WH", "白色", 0xFFFFFF);
    initialize(&env.session);

    zo::TZoConditionTree conditions;
    // Of the two stored colours BK and WH, the condition COLOR_NUM = WH leaves one row, which is
    // the count expected below.
    auto leaf = std::make_unique<zo::TZoConditionLeafNode>("COLOR_NUM", "S", "=");
    leaf->SetAsString(1, "WH");
    // The tree takes ownership of the leaf, and the pointer is empty afterwards, so the value has
    // to be set before this line.
    conditions.AddChild(conditions.GetRoot(), std::move(leaf));
    // Taken before the call, so that comparing the XML afterwards reveals any change the list made
    // to the caller's tree.
    const std::string sent = conditions.GetXML();

    QPointer<zo::TBrowseForm> seen;
    // No record count is -1, so the check below also fails if the list never ran.
    int rows = -1;
    bool readOnly = false;
    seam->Modals.push_back([&](QDialog& d) {
        if (auto* list = dynamic_cast<zo::TBrowseForm*>(&d)) {
            seen = list;
            rows = list->cdsMain.RecordCount();
            readOnly = list->ReadOnlyMode;
        }
    });
    Export<ShowListFn>("ShowProdColorList")(&conditions, true);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(conditions.GetXML(), sent) << "the caller's tree is the caller's";

    // Raising while it runs still frees the form.
    seam->Modals.push_back([&](QDialog& d) {
        // Stored before raising; otherwise seen would be null already and the check after the call
        // would prove nothing.
        seen = dynamic_cast<zo::TBrowseForm*>(&d);
        throw zo::TUserException("中断", "测试");
    });
    // Passes no conditions at all, which the export accepts: the exception expected here is the
    // one from the callback.
    EXPECT_THROW(Export<ShowListFn>("ShowProdColorList")(nullptr, false), zo::TUserException);
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(WindowCount(), 0);
}

// The catalogue and the exports agree: a built window opens, one still to come (and the
// selection or record exports that belong to it) refuses with the caption of its definition.
TEST_F(ModuleTest, WindowCatalogueSaysWhichWindowsOpen) {
    TRealServer env;
    initialize(&env.session);
    zo::TZoClientDataSet ds;
    // One export with the catalogue entry that decides whether it opens or refuses. Exports that
    // are not windows of the catalogue themselves name the entry they belong to.
    struct Call {
        const char* name;
        const char* maintenance;  // the catalogue entry it follows
        // Equal to name for the maintenance windows; a difference marks a selection or record
        // export.
        const char* definition;   // "" -> that entry's
        std::function<void()> run;
    };
    std::vector<Call> calls;
    for (const auto& w : resources::kWindowCatalogue)
        calls.push_back(
            {w.ExportName, w.ExportName, "", [name = w.ExportName] { Export<WindowFn>(name)(); }});
    calls.push_back({"SelectProdSort", "ProdSortMan", "",
                     [&] { Export<SelectFn>("SelectProdSort")(false, &ds); }});
    calls.push_back({"ShowProdMtt", "ProdMttMan", "prod_mtt_detail",
                     [] { Export<ShowByIdFn>("ShowProdMtt")(0); }});
    for (const auto& c : calls) {
        const auto* w = resources::FindCatalogueWindow(c.maintenance);
        ASSERT_NE(w, nullptr) << c.name;
        // The definition named by the call wins over that of the entry: ShowProdMtt follows
        // ProdMttMan but must refuse with the caption of prod_mtt_detail.
        const std::string caption =
            zo::ParseWindowDef(
                resources::WindowDefinition(*c.definition ? c.definition : w->Definition))
                .Caption;
        EXPECT_FALSE(caption.empty()) << c.name;
        if (w->Built) {
            // The modal exports of a built window have tests of their own below.
            if (std::string(c.name) != c.maintenance) continue;
            // Windows opened in earlier rounds stay open until TearDown, so the check is for one
            // more than before and not for a fixed number.
            const int before = WindowCount();
            EXPECT_NO_THROW(c.run()) << c.name;
            EXPECT_EQ(WindowCount(), before + 1) << c.name;
            continue;
        }
        try {
            c.run();
            ADD_FAILURE() << c.name;
        } catch (const zo::TUserException& e) {
            // A different text from the refusal without a session: here one is bound, and the
            // window itself is what is lacking.
            EXPECT_STREQ(e.what(), resources::kNotAvailableText) << c.name;
            EXPECT_EQ(e.Caption(), caption) << c.name;
        }
    }
}

// --- product sorts, material and process types ------------------------------------------------

void StoreSortsAndTypes(TRealServer& env) {
    // The tests below rely on these rows: two sorts, and one type with id 7 that has two detail
    // lines.
    env.Exec(
        "INSERT INTO SYS_CODE(CODE_CLASS, CODE, DESCRIPTION, SORT_NO) VALUES "
        "('Class_ProdProp', '01', '男装', 1), ('Class_ProdProp', '02', '女装', 2)");
    // The second sort has no PROD_PROP and must still be listed, so a lookup of the property must
    // not drop rows with NULL.
    env.Exec(
        "INSERT INTO PROD_SORT(PROD_SORT_ID, PROD_SORT_NUM, DESCRIPTION, PROD_PROP) VALUES "
        "(1, 'CS', '衬衫', '01'), (2, 'MZ', '帽子', NULL)");
    env.Exec(
        "INSERT INTO PROD_MTT(MTT_TYPE_ID, MTT_TYPE_NUM, MTT_TYPE_NAME, STATUS) VALUES "
        "(7, '007', '辅料', 'A')");
    env.Exec(
        "INSERT INTO PROD_MTT_DTL(MTT_ID, MTT_TYPE_ID, MTT_NUM, MTT_NAME) VALUES "
        "(1, 7, 'A001', '纽扣'), (2, 7, 'A002', '拉链')");
}

TEST_F(ModuleTest, SortAndTypeListsOpenAsIndependentModelessWindows) {
    TRealServer env;
    StoreSortsAndTypes(env);
    initialize(&env.session);
    Export<WindowFn>("ProdSortMan")();
    Export<WindowFn>("ProdMttMan")();
    auto windows = zo::TZoModuleApplication::Instance().Windows();
    ASSERT_EQ(windows.size(), 2);
    std::vector<std::pair<std::string, int>> seen;
    for (QWidget* w : windows) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isModal());
        auto* list = qobject_cast<zo::TBrowseForm*>(w);
        ASSERT_NE(list, nullptr);
        seen.emplace_back(w->windowTitle().toStdString(), list->cdsMain.RecordCount());
    }
    // The check does not depend on the order of the windows. Strings compare by byte, and 物
    // (U+7269) sorts before 类 (U+7C7B), so the type list comes first.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"商品物料工艺管理", 1},
                                                              {"商品类别管理", 2}}));
    EXPECT_TRUE(seam->Messages.empty());
}

// As SelectCase, but with the rows expected in the caller's dataset and without a refused opening.
struct SortSelectCase {
    const char* name;
    bool flag;
    bool confirm;
    bool expected;
    std::vector<std::string> chosen;  // PROD_SORT_NUM of the rows appended
};
void PrintTo(const SortSelectCase& c, std::ostream* os) { *os << c.name; }
class ModuleSortSelect : public ModuleTest, public ::testing::WithParamInterface<SortSelectCase> {};

TEST_P(ModuleSortSelect, AConfirmedChoiceLandsInTheCallersDataSetACancelledOneAddsNothing) {
    const SortSelectCase& c = GetParam();
    TRealServer env;
    StoreSortsAndTypes(env);
    initialize(&env.session);
    QPointer<zo::TBrowseForm> seen;
    bool multi = !c.flag;
    seam->Modals.push_back([&](QDialog& d) {
        auto* list = dynamic_cast<zo::TBrowseForm*>(&d);
        ASSERT_NE(list, nullptr);
        seen = list;
        multi = list->MultiSelect;
        EXPECT_EQ(list->windowTitle().toStdString(), "商品类别管理");
        // A list opened for selection must not allow editing, whatever rights the user has.
        EXPECT_FALSE(list->CanInsert || list->CanDelete || list->CanModify);
        // Moves the current row to MZ. Nothing is marked in the multi-select case either, so
        // confirming there must hand over the current row.
        ASSERT_TRUE(list->cdsMain.Locate("PROD_SORT_NUM", {zo::Value("MZ")}));
        if (c.confirm) list->ConfirmSelection();
    });
    // The caller's dataset has rows of its own already; a choice is appended to them.
    zo::TZoClientDataSet chosen;
    // The dataset has just these two fields, fewer than PROD_SORT has columns, so a choice must
    // fit the caller's structure instead of replacing it.
    chosen.AddStringField("PROD_SORT_NUM", 8);
    chosen.AddStringField("DESCRIPTION", 50);
    chosen.CreateDataSet();
    chosen.Append();
    chosen.FieldByName("PROD_SORT_NUM").SetAsString("OLD");
    chosen.Post();
    EXPECT_EQ(Export<SelectFn>("SelectProdSort")(c.flag, &chosen), c.expected);
    EXPECT_EQ(multi, c.flag);
    std::vector<std::string> nums;
    for (chosen.First(); !chosen.Eof(); chosen.Next())
        nums.push_back(chosen.FieldByName("PROD_SORT_NUM").AsString());
    // The old row must survive and stay first: a confirmed choice gives OLD, MZ and a cancelled
    // one gives OLD alone.
    std::vector<std::string> expected{"OLD"};
    expected.insert(expected.end(), c.chosen.begin(), c.chosen.end());
    EXPECT_EQ(nums, expected);
    if (c.expected) {
        ASSERT_TRUE(chosen.Locate("PROD_SORT_NUM", {zo::Value("MZ")}));
        EXPECT_EQ(chosen.FieldByName("DESCRIPTION").AsString(), "帽子");
    }
    EXPECT_TRUE(seen.isNull()) << "the form outlived the call";
    EXPECT_EQ(WindowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ModuleSortSelect,
    ::testing::Values(SortSelectCase{"ConfirmedSingle", false, true, true, {"MZ"}},
                      SortSelectCase{"ConfirmedMulti", true, true, true, {"MZ"}},
                      SortSelectCase{"Cancelled", false, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, ShowProdMttShowsTheTypeModallyAndFreesIt) {
    TRealServer env;
    StoreSortsAndTypes(env);
    initialize(&env.session);
    QPointer<zo::TDetailForm> seen;
    bool modalRun = false;
    std::vector<std::string> items;
    // All reading of the form happens inside the callback, because the form is gone once the
    // export returns.
    seam->Modals.push_back([&](QDialog& d) {
        auto* form = dynamic_cast<zo::TDetailForm*>(&d);
        ASSERT_NE(form, nullptr);
        seen = form;
        modalRun = true;
        EXPECT_EQ(form->windowTitle().toStdString(), "商品物料工艺明细信息");
        EXPECT_EQ(form->Keys.size(), 1u);
        EXPECT_EQ(form->MasterDataSet()->FieldByName("MTT_TYPE_NUM").AsString(), "007");
        // The first detail set holds the lines of the type; A001 and A002 are expected in that
        // order.
        zo::TZoClientDataSet* lines = form->DetailSets.at(0);
        for (lines->First(); !lines->Eof(); lines->Next())
            items.push_back(lines->FieldByName("MTT_NUM").AsString());
    });
    Export<ShowByIdFn>("ShowProdMtt")(7);
    EXPECT_TRUE(modalRun);
    EXPECT_EQ(items, (std::vector<std::string>{"A001", "A002"}));
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(WindowCount(), 0);

    // Raising while it runs: freed, reported with its caption, nothing leaves the export.
    seam->Modals.push_back([&](QDialog& d) {
        // Stored before raising, so that the null check after the call shows that the form was
        // destroyed.
        seen = dynamic_cast<zo::TDetailForm*>(&d);
        throw zo::TUserException("中断", "商品物料工艺明细信息");
    });
    // Unlike the list and selection exports, this one lets no exception out and turns it into a
    // reported error.
    EXPECT_NO_THROW(Export<ShowByIdFn>("ShowProdMtt")(7));
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(WindowCount(), 0);
    // Exactly one error for the whole test, which also shows that the successful call before
    // reported none.
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Text.toStdString(), "中断");
}

TEST_F(ModuleTest, ShowProdMttForAnUnknownIdSaysSoAndLeavesNoWindow) {
    TRealServer env;
    StoreSortsAndTypes(env);
    initialize(&env.session);
    // Type 7 is the one stored, so none of these ids exists: zero, a neighbouring number and a
    // negative one.
    for (std::int32_t id : {0, 8, -1}) {
        // Cleared in each round, so the single error found below belongs to the id under test.
        seam->Messages.clear();
        seam->ModalTitles.clear();
        EXPECT_NO_THROW(Export<ShowByIdFn>("ShowProdMtt")(id));
        EXPECT_TRUE(seam->ModalTitles.empty()) << "a window was shown for " << id;
        ASSERT_EQ(seam->Errors().size(), 1u) << id;
        EXPECT_EQ(seam->Errors()[0].Caption.toStdString(), "商品物料工艺明细信息");
        // The message must name the id that was asked for, since the caller has nothing else to go
        // by.
        EXPECT_NE(seam->Errors()[0].Text.toStdString().find(std::to_string(id)), std::string::npos)
            << seam->Errors()[0].Text.toStdString();
        EXPECT_EQ(WindowCount(), 0);
    }
    // Without the view right: refused the same way.
    env.Revoke(zo::Constants::Priv_ViewProdMtt);
    seam->Messages.clear();
    // Id 7 exists, so the error can come from the missing right and not from an unknown record.
    EXPECT_NO_THROW(Export<ShowByIdFn>("ShowProdMtt")(7));
    ASSERT_EQ(seam->Errors().size(), 1u);
    EXPECT_EQ(seam->Errors()[0].Caption.toStdString(), "商品物料工艺明细信息");
    EXPECT_EQ(WindowCount(), 0);
}

}  // namespace
}  // namespace prodbase::testing
