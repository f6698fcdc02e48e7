// The session services against the real bean server on a demo database: login, privileges,
// the shared client functions and the server-kept settings store, as the host uses them.
#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "host/session/cshare.h"
#include "host/session/settings_stores.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/bean_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace zo;
namespace fs = std::filesystem;

// The demo database is made once for the whole suite, while each test opens its own bean server on
// it and logs in afresh. What a test writes therefore stays for the tests that run after it.
class ServerContractTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps two runs at the same time in separate directories.
        dir = fs::temp_directory_path() / ("zo_session_server_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        auto db = server::InitDatabase((dir / "demo.db").string(), true);
        server::AddUser(*db, "clerk", "clerk-pass-1", "AG001");
        // Two view privileges and no modify privilege: LoginAndPrivileges needs both a granted and
        // a refused answer.
        server::Grant(*db, "clerk", {Constants::Priv_ViewSat, Constants::Priv_ViewProdSpec});
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override {
        beans = server::BeanServer::Open((dir / "demo.db").string());
        session.SetBeanFactory(beans.get());
        std::string error;
        // A failed assertion here ends SetUp before the global is set and gtest skips the test
        // body, but TearDown still runs.
        ASSERT_TRUE(session.Login("clerk", "clerk-pass-1", error)) << error;
        // The Cshare functions take no session argument and work on this global.
        SysInfoObj = &session;
    }
    void TearDown() override {
        // The session is a member of the fixture, so the global must let go of it before the
        // fixture is destroyed.
        SysInfoObj = nullptr;
        session.Logout();
    }

    static inline fs::path dir;
    // Declared before the session, which is given a plain pointer to it, so that the server is
    // destroyed after the session.
    std::unique_ptr<server::BeanServer> beans;
    TSysInfo session;
};

TEST_F(ServerContractTest, LoginAndPrivileges) {
    EXPECT_FALSE(session.CodeTable.GetValue("SESSION_ID").empty());
    EXPECT_EQ(session.CodeTable.GetValue("UNIT_ID"), "2");  // AG001
    EXPECT_TRUE(session.Authorized(Constants::Priv_ViewSat));
    EXPECT_FALSE(session.Authorized(Constants::Priv_ModifySat));
    // A second session on the same server, so the failed login does not touch the one the fixture
    // logged in.
    TSysInfo other;
    other.SetBeanFactory(beans.get());
    std::string error;
    EXPECT_FALSE(other.Login("clerk", "wrong-pass", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ServerContractTest, CodeListsAndParameters) {
    for (const char* codeClass : {Constants::Class_Brand, Constants::Class_SatType,
                                  Constants::Class_UOM, Constants::Class_ProdProp}) {
        // A new dataset for each code class, so rows of the previous class cannot satisfy the
        // count.
        TZoClientDataSet ds;
        std::string error;
        ASSERT_TRUE(Cshare::GetCodeList(codeClass, ds, error)) << codeClass << ": " << error;
        EXPECT_GT(ds.RecordCount(), 0) << codeClass;
        EXPECT_NE(ds.FindField("CODE"), nullptr);
        EXPECT_NE(ds.FindField("DESCRIPTION"), nullptr);
    }
    std::vector<Value> set;
    std::string error, value;
    ASSERT_TRUE(Cshare::GetCodeListSet(Constants::Class_ProdProp, set, error)) << error;
    TZoClientDataSet fromSet;
    // Element 0 holds the whole code list as packet XML. at() raises on an empty set, where []
    // would be undefined.
    fromSet.SetXMLData(set.at(0).AsString());
    EXPECT_GT(fromSet.RecordCount(), 0);

    for (const char* name :
         {Constants::SysParam_DefaultSpecNumber, Constants::SysParam_CustomBxiEnabled})
        EXPECT_TRUE(Cshare::GetParameter(name, value, error)) << name << ": " << error;
    EXPECT_FALSE(Cshare::GetParameter("SysParam_NoSuchThing", value, error));
}

TEST_F(ServerContractTest, SpecListsCarryTheFieldsTheirCallersRead) {
    TZoClientDataSet types, specs;
    std::string error;
    ASSERT_TRUE(Cshare::GetProductSpecTypeList(types, error)) << error;
    ASSERT_TRUE(Cshare::GetProductSpecList(specs, error)) << error;
    EXPECT_GT(types.RecordCount(), 0);
    EXPECT_GT(specs.RecordCount(), 0);
    for (const char* f : {"SPEC_ID", "SPEC_TYPE_ID", "SPEC_TYPE_NUM", "SPEC_NUM", "SPEC_NAME"})
        EXPECT_NE(specs.FindField(f), nullptr) << f;
}

TEST_F(ServerContractTest, UnitsAndPersonnelByNumberAndType) {
    const std::string rowTypes =
        std::string(Constants::UnitType_Agent) + ";" + Constants::UnitType_Vender;
    const std::int32_t org = 1;
    struct Case {
        const char* num;
        std::string types;
        bool found;
    };
    // SH001 exists but is neither agent nor vender: it is refused with the type list and found
    // with an empty one, so an empty list means no filter by type. NOPE stands for a number that
    // finds no unit.
    for (const auto& c :
         {Case{"AG001", rowTypes, true}, Case{"VD002", rowTypes, true},
          Case{"SH001", rowTypes, false}, Case{"SH001", "", true}, Case{"NOPE", rowTypes, false}}) {
        TZoClientDataSet ds;
        std::string error;
        EXPECT_EQ(Cshare::GetUnit(org, Constants::Sys_UnknownID, c.num, c.types, ds, error),
                  c.found)
            << c.num << " in " << c.types << ": " << error;
        if (c.found) {
            EXPECT_EQ(ds.FieldByName("UNIT_NUM").AsString(), c.num);
            EXPECT_FALSE(ds.FieldByName("UNIT_NAME").AsString().empty());
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    TZoClientDataSet ds;
    std::string error;
    ASSERT_TRUE(Cshare::GetPersonnel(org, Constants::Sys_UnknownID, "P0001",
                                     Constants::PersonnelType_User, ds, error))
        << error;
    EXPECT_EQ(ds.FieldByName("FULL_NAME").AsString(), "张伟");
    // Staff of another type are not users.
    EXPECT_FALSE(Cshare::GetPersonnel(org, Constants::Sys_UnknownID, "P0006",
                                      Constants::PersonnelType_User, ds, error));
}

TEST_F(ServerContractTest, ServerSettingsStoreKeepsValuesPerUser) {
    TZoServerSettingsStore store(session);
    // Holds as long as no earlier test of the suite has written this entry to the shared database.
    EXPECT_EQ(store.ReadString("UI Style", "Hidden Spec Types", "none"), "none");
    store.WriteString("UI Style", "Hidden Spec Types", "A, \"B\"");
    EXPECT_EQ(store.ReadString("UI Style", "Hidden Spec Types", "none"), "A, \"B\"");
    // An empty text is a stored value, not a removal: the read below gives "" and not the default
    // "none".
    store.WriteString("UI Style", "Hidden Spec Types", "");
    EXPECT_EQ(store.ReadString("UI Style", "Hidden Spec Types", "none"), "");
}

}  // namespace
