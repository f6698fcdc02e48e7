// Session object, settings stores, shared client functions, constants and resource strings,
// driven through a fake bean server.
#include "host/contracts/constants.h"
#include "host/contracts/privileges.h"
#include "host/data/dataset.h"
#include "host/session/bean_util.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "host/session/settings_stores.h"
#include "host/session/sysinfo.h"
#include "tests/session/fake_beans.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace zo;
using zo::testing::Answer;
using zo::testing::FakeFactory;
using zo::testing::PacketXml;

// Logs in through the fake factory and publishes the session, because the Cshare functions reach
// it through SysInfoObj. Tests steer the answers and read the recorded calls through
// factory.State.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.SetBeanFactory(&factory);
        std::string error;
        ASSERT_TRUE(session.Login("admin", "secret", error)) << error;
        SysInfoObj = &session;
    }
    void TearDown() override { SysInfoObj = nullptr; }
    // Must stand before the session, which keeps a plain pointer to it: members are destroyed in
    // reverse order, so the factory goes last.
    FakeFactory factory;
    TSysInfo session;
};

// --- session object ------------------------------------------------------------------------

TEST(SysInfo, CreateObjectRaisesWithoutServerOrForUnknownClass) {
    // No bean factory is set yet, so the first call has to raise instead of returning an empty
    // interface.
    TSysInfo bare;
    EXPECT_THROW(bare.CreateObject("TSysBean"), TUserException);
    FakeFactory factory;
    factory.Unknown = {"TNoSuchBean"};
    bare.SetBeanFactory(&factory);
    EXPECT_THROW(bare.CreateObject("TNoSuchBean"), TUserException);
    EXPECT_TRUE(bare.CreateObject("TSysBean"));
}

TEST_F(SessionTest, BeanCastToAnInterfaceItLacksRaisesAndLeaksNothing) {
    {
        // The bean lives in an inner block so that its reference is gone when the live count is
        // checked after the block.
        auto bean = session.CreateObject(IProdColorBean::ClassName);
        EXPECT_THROW(ZoCast<ISatBean>(bean), EZoCastError);
        EXPECT_NO_THROW(ZoCast<IProdColorBean>(bean));
        // Interface ids compare ignoring letter case.
        void* out = nullptr;
        // This is the id of IProdColorBean in small letters; the ASSERT stops the test before a
        // null pointer could be used below.
        ASSERT_TRUE(bean->QueryInterface("{dc170ae2-028c-42fe-8d5d-6164fbb012a7}", &out));
        // A successful QueryInterface hands out a reference of its own. Without this release the
        // bean would outlive the block and the count below would be 1.
        static_cast<IZoUnknown*>(out)->Release();
    }
    // The failed cast above must have given back whatever it took as well, or the count would stay
    // above zero.
    EXPECT_EQ(factory.State.LiveBeans, 0);
}

// The expected names and ids are written out here instead of being taken from the contracts, so
// that a change to a contract shows up as a failure. A changed id would make the cast to that
// interface fail against beans built with the old one.
TEST(Beans, ClassNamesAndInterfaceIdsAreTheHosts) {
    struct Bean {
        std::string_view className, iid, expectedClass, expectedIid;
    };
// Pairs the constants of one interface with the literals expected for them, so each bean needs a
// single line in the table.
#define ZO_BEAN(I, cls, guid) \
    Bean { I::ClassName, I::IID, cls, guid }
    const Bean beans[] = {
        ZO_BEAN(IProdColorBean, "TProdColorBean", "{DC170AE2-028C-42FE-8D5D-6164FBB012A7}"),
        ZO_BEAN(IProdSortBean, "TProdSortBean", "{7BBDF4CC-D567-403A-AF0A-0B088652C19D}"),
        ZO_BEAN(IProdSpecBean, "TProdSpecBean", "{93626097-FA5C-4CB8-A0AC-0221D761D2E4}"),
        ZO_BEAN(ISatBean, "TSatBean", "{87F12906-A647-443E-BE2D-BD5CB794C2E2}"),
        ZO_BEAN(IProdMttBean, "TProdMttBean", "{4189756A-A073-408A-B877-85448BFE5864}"),
        ZO_BEAN(ISpecScopeBean, "TSpecScopeBean", "{639C9C7E-E0E3-4E60-8EA5-464DDFB24582}"),
        ZO_BEAN(IUbCtrlBean, "TUbCtrlBean", "{0E894604-0ACE-49FB-A2BA-AAF38E6794AA}"),
        ZO_BEAN(IPbCtrlBean, "TPbCtrlBean", "{0ACA68A0-1933-4A43-9541-4853DB3E4096}"),
        ZO_BEAN(IUomCtBean, "TUomCtBean", "{EC286CEE-49F1-4791-AD95-2CD023676C1B}"),
    };
#undef ZO_BEAN
    for (const auto& b : beans) {
        EXPECT_EQ(b.className, b.expectedClass);
        EXPECT_EQ(b.iid, b.expectedIid) << b.className;
    }
}

// The cached object serves as a marker: it survives the refused login together with the session
// id, and is gone after the next successful one.
TEST_F(SessionTest, LoginSetsSessionValuesAndFailedLoginKeepsThem) {
    EXPECT_EQ(session.CodeTable.GetValue("SESSION_ID"), "S-1");
    EXPECT_EQ(session.CodeTable.GetValue("UNIT_ID"), "7");
    session.Cache.AddObject("COLOR", new TZoDataObject(Value("x")));
    std::string error;
    EXPECT_FALSE(session.Login("admin", "wrong", error));
    EXPECT_EQ(error, "用户名或密码错误。");
    EXPECT_EQ(session.CodeTable.GetValue("SESSION_ID"), "S-1");
    EXPECT_EQ(session.Cache.Count(), 1);
    // A new login starts a new session with an empty cache.
    ASSERT_TRUE(session.Login("admin", "secret", error));
    EXPECT_EQ(session.Cache.Count(), 0);
}

// The test counts calls that reach the bean to tell a remembered answer from a new question, then
// changes the fake's answers to show when the session asks again.
TEST_F(SessionTest, AuthorizedAsksOncePerPrivilegeAndSessionAndKeepsNoFailure) {
    // One privilege is refused outright, to show that a refusal is remembered just like a grant.
    factory.State.Privileges = {{"Priv_ViewSat", true}, {"Priv_ModifySat", false}};
    EXPECT_TRUE(session.Authorized("Priv_ViewSat"));
    EXPECT_TRUE(session.Authorized("Priv_ViewSat"));
    EXPECT_FALSE(session.Authorized("Priv_ModifySat"));
    EXPECT_FALSE(session.Authorized("Priv_ModifySat"));
    // Four checks above but two calls: each privilege was asked once and its second check was
    // answered by the session.
    EXPECT_EQ(factory.State.calls["Sys.Authorized"], 2);
    EXPECT_EQ(factory.State.LastSessionId, "S-1");

    // A failed check denies and is asked again.
    factory.State.AuthorizedFails = true;
    // To the caller a failed call looks the same as a refusal. The difference shows below, where
    // the same privilege is granted once the fake answers again; a remembered failure would have
    // kept it denied.
    EXPECT_FALSE(session.Authorized("Priv_ViewUomCt"));
    factory.State.AuthorizedFails = false;
    factory.State.Privileges["Priv_ViewUomCt"] = true;
    EXPECT_TRUE(session.Authorized("Priv_ViewUomCt"));

    // A new login is a new session: answers are asked anew.
    std::string error;
    ASSERT_TRUE(session.Login("admin", "secret", error));
    // Priv_ViewSat was true in the first session. If that answer had survived the login, the check
    // below would still return true.
    factory.State.Privileges["Priv_ViewSat"] = false;
    EXPECT_FALSE(session.Authorized("Priv_ViewSat"));
}

TEST_F(SessionTest, LogoutEndsTheSessionAndDropsItsCache) {
    session.Cache.AddObject("COLOR", new TZoDataObject(Value("x")));
    session.Logout();
    EXPECT_EQ(factory.State.calls["Sys.Logout"], 1);
    // Reading the value after logout gives an empty text and does not raise.
    EXPECT_EQ(session.CodeTable.GetValue("SESSION_ID"), "");
    EXPECT_EQ(session.Cache.Count(), 0);
}

// --- settings stores -----------------------------------------------------------------------

class IniStoreTest : public ::testing::Test {
protected:
    // The directory name joins process id and test name, so tests running side by side do not
    // write to the same file. The path is only put together here: the file does not exist until a
    // test or a store writes it, which MissingFileReadsDefaultsAndIsCreatedOnWrite depends on.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("zo_ini_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        path = (dir / "settings.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Binary mode keeps line ends exactly as given. The stream is a temporary and closes at the
    // end of the statement, so the text is on disk before a store opens the file.
    void WriteFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Reads in binary mode as well, so the tests compare the file byte for byte, line ends
    // included.
    std::string ReadFile() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(IniStoreTest, ReadsWhatAnotherWriterLeft) {
    // The text starts with a UTF-8 byte order mark, ends its lines with CR LF and has blanks
    // around one key and its value. None of these may show in what is read: "  Spec Title
    // Multi-Line = 0 " gives the value "0".
    WriteFile(
        "\xEF\xBB\xBF; user interface\r\n[UI Style]\r\n  Spec Title Multi-Line = 0 \r\n"
        "Hidden Spec Types=K01, \"X,Y\"\r\n\r\n[Other]\r\nkey=值\r\n");
    TZoIniSettingsStore store(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Quotes and the blank after the comma belong to the value and come back unchanged. A key is
    // looked up in its own section, so one that exists elsewhere still gives the default.
    const Case cases[] = {
        {"UI Style", "Spec Title Multi-Line", "0"},
        {"ui style", "SPEC TITLE MULTI-LINE", "0"},  // names ignore letter case
        {"UI Style", "Hidden Spec Types", "K01, \"X,Y\""},
        {"Other", "key", "值"},
        {"Other", "Spec Title Multi-Line", "default"},  // a key of another section
        {"Missing", "key", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.ReadString(c.section, c.key, "default"), c.expected)
            << c.section << "/" << c.key;
}

TEST_F(IniStoreTest, WritesKeepCommentsAndOrderAndReachANewReader) {
    WriteFile("; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    {
        // The store is gone before a second one reads the file, so the values below can come from
        // nowhere but the disk.
        TZoIniSettingsStore store(path);
        store.WriteString("A", "x", "10");    // replaced in place
        store.WriteString("a", "z", "3");     // added to the existing section
        store.WriteString("C", "w", "新值");  // new section at the end
    }
    // z was written to "a" and lands in [A], because section names ignore letter case. It goes
    // after the last key, ahead of the blank line before [B]. The new section gets a blank line of
    // its own, and the comment stays on top.
    EXPECT_EQ(ReadFile(), "; keep me\n[A]\nx=10\nz=3\n\n[B]\ny=2\n\n[C]\nw=新值\n");
    TZoIniSettingsStore again(path);
    EXPECT_EQ(again.ReadString("A", "z", ""), "3");
    EXPECT_EQ(again.ReadString("C", "w", ""), "新值");
}

TEST_F(IniStoreTest, WriteKeepsWhatAnotherWriterAddedMeanwhile) {
    // Both stores are opened before either writes, so the second one has not seen grdMain. Its
    // write has to start from the file as it is now; writing back what it read at opening would
    // lose "v1".
    TZoIniSettingsStore first(path), second(path);
    first.WriteString("GridLayout", "grdMain", "v1");
    second.WriteString("UI Style", "Spec Title Multi-Line", "0");
    TZoIniSettingsStore reader(path);
    EXPECT_EQ(reader.ReadString("GridLayout", "grdMain", ""), "v1");
    EXPECT_EQ(reader.ReadString("UI Style", "Spec Title Multi-Line", ""), "0");
}

TEST_F(IniStoreTest, MissingFileReadsDefaultsAndIsCreatedOnWrite) {
    TZoIniSettingsStore store(path);
    // Opening a store on a missing file is no error, and reading from it leaves the caller's
    // default.
    EXPECT_EQ(store.ReadString("UI Style", "Spec Title Multi-Line", "1"), "1");
    store.WriteString("UI Style", "Spec Title Multi-Line", "0");
    // The store is still alive here, so a write must reach the file at once and not when the store
    // is destroyed. A new file begins directly with the section, without a blank line.
    EXPECT_EQ(ReadFile(), "[UI Style]\nSpec Title Multi-Line=0\n");
}

TEST_F(IniStoreTest, RefusesWhatWouldBreakTheLineStructure) {
    TZoIniSettingsStore store(path);
    // Written as it is, this value would end its line and add a section and a key of its own.
    EXPECT_THROW(store.WriteString("A", "k", "line1\n[Injected]\nx=1"), std::invalid_argument);
    EXPECT_THROW(store.WriteString("A]\n[B", "k", "v"), std::invalid_argument);
    // An equals sign in the key would make the line "k=v=v", where the end of the key can no
    // longer be told.
    EXPECT_THROW(store.WriteString("A", "k=v", "v"), std::invalid_argument);
    EXPECT_THROW(store.WriteString("A", "", "v"), std::invalid_argument);
    // The arguments are checked before the file is touched, so four refused writes have not even
    // created it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IniStoreTest, RefusesAFileThatIsNotTextAndLeavesItAsItWas) {
    // The first text has the byte E9 followed by a line end, which is not valid UTF-8. The second
    // has a NUL inside, so its length of 9 is given explicitly: 4 bytes for the section line, 3
    // for x=1, the NUL and the last line end.
    const std::string cases[] = {"[A]\nx=caf\xE9\n", std::string("[A]\nx=1\0\n", 9),
                                 "\xFF\xFE[\0A\0]\0"};
    for (const std::string& text : cases) {
        WriteFile("[A]\nx=1\n");
        // Opened while the file is still good, to show that a store which has already read it
        // checks the file again when it writes.
        TZoIniSettingsStore earlier(path);
        WriteFile(text);
        try {
            TZoIniSettingsStore store(path);
            ADD_FAILURE() << "read as settings: " << text;
        } catch (const std::runtime_error& e) {
            // The message has to name the file, so that the user can find what to repair.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // If this write went through, it would replace a file the store cannot understand; the
        // comparison below shows that no byte has changed.
        EXPECT_THROW(earlier.WriteString("A", "x", "2"), std::runtime_error);
        EXPECT_EQ(ReadFile(), text);
    }
    std::filesystem::remove(path);
    TZoIniSettingsStore store(path);
    // Here the caller's text is at fault and not the file, hence invalid_argument and not
    // runtime_error.
    EXPECT_THROW(store.WriteString("A", "x", "caf\xE9"), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SessionTest, ServerStoreReadsAndWritesThroughTheSysBean) {
    TZoServerSettingsStore store(session);
    EXPECT_EQ(store.ReadString("UI Style", "Hidden Spec Types", "none"), "none");
    store.WriteString("UI Style", "Hidden Spec Types", "K01");
    EXPECT_EQ(store.ReadString("UI Style", "Hidden Spec Types", "none"), "K01");

    factory.State.SettingsFail = true;
    // K01 is stored, yet a failed read gives the default without raising. Writes differ: the next
    // step expects the server's text as an exception, since a lost change would otherwise go
    // unnoticed.
    EXPECT_EQ(store.ReadString("UI Style", "Hidden Spec Types", "none"), "none");
    try {
        store.WriteString("UI Style", "Hidden Spec Types", "B01");
        ADD_FAILURE() << "a failed write must raise";
    } catch (const TUserException& e) {
        EXPECT_STREQ(e.what(), "设置服务不可用。");
    }
}

TEST_F(SessionTest, SetSettingsStoresPublishesBoth) {
    // Either store may be null, and the session takes over the one it is given.
    session.SetSettingsStores(nullptr, std::make_unique<TZoServerSettingsStore>(session));
    EXPECT_EQ(session.SettingsStore1, nullptr);
    ASSERT_NE(session.SettingsStore2, nullptr);
    EXPECT_EQ(session.SettingsStore2->ReadString("s", "k", "d"), "d");
}

// --- shared client functions ---------------------------------------------------------------

TEST_F(SessionTest, CodeListsComeAsDataSetOrAsPacketInElementZero) {
    // The plain text works as the key because each code class constant has its own name as its
    // value.
    factory.State.CodeLists["Class_Brand"] =
        Answer::Rows(PacketXml({"CODE", "DESCRIPTION"}, {{"NK", "耐克"}, {"AD", "阿迪"}}));
    TZoClientDataSet ds;
    std::string error;
    ASSERT_TRUE(Cshare::GetCodeList(Constants::Class_Brand, ds, error)) << error;
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("DESCRIPTION").AsString(), "耐克");

    std::vector<Value> set;
    ASSERT_TRUE(Cshare::GetCodeListSet(Constants::Class_Brand, set, error)) << error;
    // One element, however many rows the list has: the rows are inside the packet.
    ASSERT_EQ(set.size(), 1u);
    TZoClientDataSet fromSet;
    fromSet.SetXMLData(set[0].AsString());
    EXPECT_EQ(fromSet.RecordCount(), 2);
    EXPECT_NE(fromSet.FindField("CODE"), nullptr);
}

TEST_F(SessionTest, CshareFailuresReturnFalseWithTextAndLeaveTheDataSet) {
    TZoClientDataSet ds;
    // One known row goes in before the failing calls. The check at the end of the test then covers
    // all the GetCodeList calls on this dataset together.
    ds.SetXMLData(PacketXml({"CODE"}, {{"OLD"}}));
    std::string error;
    std::string value = "unchanged";
    std::vector<Value> set;

    EXPECT_FALSE(Cshare::GetCodeList("Class_None", ds, error));
    EXPECT_EQ(error, "没有代码类 Class_None");
    EXPECT_FALSE(Cshare::GetCodeListSet("Class_None", set, error));
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(Cshare::GetParameter("SysParam_None", value, error));
    EXPECT_EQ(error, "无法读取参数 SysParam_None。");

    // A damaged answer and a missing session come back as false as well, never as a raise.
    factory.State.CodeLists["Class_UOM"].RawData = "not a packed text";
    // Cleared so that the next check proves this very call supplied a text, and not one left from
    // the calls before.
    error.clear();
    EXPECT_FALSE(Cshare::GetCodeList(Constants::Class_UOM, ds, error));
    EXPECT_FALSE(error.empty());
    // Without a session there is nobody to ask; the function has to notice this before it uses the
    // pointer.
    SysInfoObj = nullptr;
    EXPECT_FALSE(Cshare::GetCodeList(Constants::Class_Brand, ds, error));
    EXPECT_EQ(error, "会话尚未建立。");

    ds.First();
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "OLD");
}

TEST_F(SessionTest, ParametersAndSpecListsComeFromTheServer) {
    factory.State.Parameters[Constants::SysParam_DefaultSpecNumber] = "02";
    std::string value, error;
    ASSERT_TRUE(Cshare::GetParameter(Constants::SysParam_DefaultSpecNumber, value, error));
    EXPECT_EQ(value, "02");

    factory.State.Lists["Spec.GetList"] = Answer::Rows(PacketXml({"SPEC_TYPE_ID:i4"}, {{1}, {2}}));
    factory.State.Lists["Spec.GetSpecList"] = Answer::Rows(PacketXml({"SPEC_ID:i4"}, {{5}}));
    TZoClientDataSet types, specs;
    ASSERT_TRUE(Cshare::GetProductSpecTypeList(types, error));
    ASSERT_TRUE(Cshare::GetProductSpecList(specs, error));
    EXPECT_EQ(types.RecordCount(), 2);
    EXPECT_EQ(specs.RecordCount(), 1);
    // Whole lists: the condition sent is the packed empty text.
    EXPECT_EQ(factory.State.LastConditions, (std::vector<std::string>{"", ""}));
    // Both lists were fetched through beans that must be released by the time the functions
    // return.
    EXPECT_EQ(factory.State.LiveBeans, 0);
}

TEST_F(SessionTest, UnitAndPersonnelLookupsByNumber) {
    factory.State.Units = Answer::Rows(
        PacketXml({"UNIT_ID:i4", "UNIT_NUM", "UNIT_NAME"}, {{12, "A001", "华东代理"}}));
    // A successful answer with columns but no rows. The lookup has to turn it into a failure by
    // itself, as the server reports none.
    factory.State.Personnel =
        Answer::Rows(PacketXml({"PRSNL_ID:i4", "PRSNL_NUM", "FULL_NAME"}, {}));
    TZoClientDataSet ds;
    std::string error;
    std::string types = std::string(Constants::UnitType_Agent) + ";" + Constants::UnitType_Vender;
    ASSERT_TRUE(Cshare::GetUnit(7, Constants::Sys_UnknownID, "A001", types, ds, error)) << error;
    EXPECT_EQ(ds.FieldByName("UNIT_ID").AsInteger(), 12);
    EXPECT_EQ(ds.FieldByName("UNIT_NAME").AsString(), "华东代理");
    EXPECT_EQ(factory.State.LastUnitArgs.OrgId, 7);
    EXPECT_EQ(factory.State.LastUnitArgs.Id, 0);  // the unknown id asks for any id
    EXPECT_EQ(factory.State.LastUnitArgs.Num, "A001");
    // The caller separates types with a semicolon, while the bean receives them with a comma.
    EXPECT_EQ(factory.State.LastUnitArgs.Types, "AGENT,VENDER");

    // No match: false with a message naming the number; the dataset keeps its row.
    EXPECT_FALSE(Cshare::GetPersonnel(7, Constants::Sys_UnknownID, "P9",
                                      Constants::PersonnelType_User, ds, error));
    EXPECT_EQ(error, "没有编号为“P9”的人员。");
    EXPECT_EQ(factory.State.LastPersonnelArgs.Types, "USER");
    // The same dataset was passed to the failed personnel lookup and still holds the unit found
    // before it.
    EXPECT_EQ(ds.FieldByName("UNIT_NUM").AsString(), "A001");

    factory.State.Units = Answer::Failing("没有权限。");
    // A known id is passed on as 12, and an empty number and type list are allowed with it. The
    // server's refusal text comes back unchanged.
    EXPECT_FALSE(Cshare::GetUnit(7, 12, "", "", ds, error));
    EXPECT_EQ(error, "没有权限。");
    EXPECT_EQ(factory.State.LastUnitArgs.Id, 12);
}

TEST(Cshare, SynchronizeAppKeepsBothApplicationsAndCallsTheHook) {
    // Only the addresses matter: they stand in for two application objects and are not read.
    int host = 0, module = 0;
    void* seenHost = nullptr;
    void* seenModule = nullptr;
    Cshare::SetSynchronizeHook([&](void* h, void* m) { seenHost = h, seenModule = m; });
    EXPECT_TRUE(Cshare::SynchronizeApp(&host, &module));
    EXPECT_EQ(seenHost, &host);
    EXPECT_EQ(seenModule, &module);
    EXPECT_EQ(Cshare::HostApp(), &host);
    EXPECT_EQ(Cshare::ModuleApp(), &module);
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope. The next call also shows that synchronizing works without a hook, and leaves no local
    // address behind for later tests.
    Cshare::SetSynchronizeHook(nullptr);
    EXPECT_TRUE(Cshare::SynchronizeApp(nullptr, nullptr));
    EXPECT_EQ(Cshare::HostApp(), nullptr);
}

// --- constants and resource strings --------------------------------------------------------

TEST(Constants, NamesAreTheirOwnTextsAndThePrivilegeTableHoldsEachOnce) {
// Puts the constant's name, turned into text, beside its value, so the loop below finds a constant
// whose value differs from its name.
#define ZO_NAMED(c) \
    std::pair<std::string, std::string> { #c, Constants::c }
    const std::pair<std::string, std::string> named[] = {
        ZO_NAMED(Priv_ViewProdColor),
        ZO_NAMED(Priv_ModifyProdColor),
        ZO_NAMED(Priv_ViewProdSort),
        ZO_NAMED(Priv_ModifyProdSort),
        ZO_NAMED(Priv_ViewProdSpec),
        ZO_NAMED(Priv_ModifyProdSpec),
        ZO_NAMED(Priv_ViewProdMtt),
        ZO_NAMED(Priv_ModifyProdMtt),
        ZO_NAMED(Priv_ViewSat),
        ZO_NAMED(Priv_ModifySat),
        ZO_NAMED(Priv_ViewSpecScp),
        ZO_NAMED(Priv_ModifySpecScp),
        ZO_NAMED(Priv_ViewUbCtrl),
        ZO_NAMED(Priv_ModifyUbCtrl),
        ZO_NAMED(Priv_ViewPbCtrl),
        ZO_NAMED(Priv_ModifyPbCtrl),
        ZO_NAMED(Priv_ViewUomCt),
        ZO_NAMED(Priv_ModifyUomCt),
        ZO_NAMED(Class_ProdProp),
        ZO_NAMED(Class_SatType),
        ZO_NAMED(Class_Brand),
        ZO_NAMED(Class_UOM),
        ZO_NAMED(SysParam_DefaultSpecNumber),
        ZO_NAMED(SysParam_CustomBxiEnabled),
    };
#undef ZO_NAMED
    for (const auto& [name, text] : named) EXPECT_EQ(name, text);

    // The privilege table names each privilege constant exactly once.
    std::set<std::string> all(Privileges::All.begin(), Privileges::All.end());
    // A set drops duplicates, so equal sizes mean that no privilege is listed twice.
    EXPECT_EQ(all.size(), Privileges::All.size());
    std::set<std::string> constants;
    // rfind with position 0 can match at the start only, which makes it a prefix test. The Class_
    // and SysParam_ entries are left out this way.
    for (const auto& entry : named)
        if (entry.first.rfind("Priv_", 0) == 0) constants.insert(entry.second);
    // Comparing whole sets finds both a constant missing from the table and a table entry without
    // a constant in the list above.
    EXPECT_EQ(all, constants);
    EXPECT_TRUE(ZoStrToBool(Constants::Boolean_True));
    EXPECT_FALSE(ZoStrToBool(Constants::Boolean_False));
}

TEST(Glibres, EveryFieldNameHasAChineseTextReachableByName) {
    const auto names = Glibres::Names();
    ASSERT_FALSE(names.empty());
    for (auto name : names) {
        std::string text = Glibres::Get(name);
        EXPECT_FALSE(text.empty()) << name;
        // In UTF-8 each byte of a character outside ASCII is 0x80 or higher, so one such byte is
        // enough to show the text is not plain English. The cast is needed because char may be
        // signed, and a negative value would not pass the comparison.
        EXPECT_TRUE(
            std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c >= 0x80; }))
            << name << " is not Chinese: " << text;
    }
    EXPECT_STREQ(Glibres::Get("_FD_PROD_COLOR__COLOR_NUM"), Glibres::_FD_PROD_COLOR__COLOR_NUM);
    EXPECT_STREQ(Glibres::Get("_FD_UOM_CT__CV_RATE"), "换算比例");
    // An unknown name gives an empty text and not a null pointer, so the result can be used as a
    // string without a check.
    EXPECT_STREQ(Glibres::Get("_FD_NO_SUCH__FIELD"), "");
    EXPECT_EQ(Glibres::FieldValueIsRequired(Glibres::_FD_SAT__SAT_NUM), "配码表编号不能为空。");
}

}  // namespace
