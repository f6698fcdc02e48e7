// Every method of every bean checks the session and the entity's privilege: a table of all
// calls, run with a forged session, with a user holding no privilege, with a user holding only
// the view privileges (reads pass, saves are refused), and with a user missing one right of one
// entity (exactly that bean's reads or saves are refused).
#include "server_fixture.h"

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;

// One row of the table: a bean call reduced to a uniform signature, so that both tests can replay
// it with any client and session. Run returns the call's own success flag and leaves the error
// text in e; data results are dropped. Bean and IsSave say which right the call should need, the
// view right when IsSave is false and the modify right when true, so a wrong tag makes the second
// test expect the wrong refusal.
struct Call {
    const char* Name;
    const char* Bean;  // class name
    bool IsSave;
    std::function<bool(Client&, const std::string& s, std::string& e)> Run;
};

// The template argument supplies both the class name and the bean that is called, so the tag and
// the target cannot drift apart. The lambda captures nothing: client and session arrive as
// parameters, which lets one row run for several users.
template <class I>
Call ListCall(const char* name) {
    return {name, I::ClassName, false, [](Client& c, const std::string& s, std::string& e) {
                std::string d;
                return c.Bean<I>()->GetList(s, Pack(""), d, e);
            }};
}
template <class I>
Call DetailCall(const char* name) {
    return {name, I::ClassName, false, [](Client& c, const std::string& s, std::string& e) {
                std::string d;
                return c.Bean<I>()->GetDetail(s, 1, d, e);
            }};
}
// Saves an empty pack. The call must still succeed for a user who holds the modify right, since
// the second test expects true from each call whose right is in place.
template <class I>
Call SaveCall(const char* name) {
    return {name, I::ClassName, true, [](Client& c, const std::string& s, std::string& e) {
                std::string r;
                return c.Bean<I>()->Save(s, Pack(""), r, e);
            }};
}
template <class I>
Call SaveMDCall(const char* name) {
    return {name, I::ClassName, true, [](Client& c, const std::string& s, std::string& e) {
                std::string rm, rd;
                return c.Bean<I>()->Save(s, Pack(""), Pack(""), rm, rd, e);
            }};
}

// The history of an entity's records and its deleted records: TSysBean's, under the entity's
// view right.
template <class I>
std::vector<Call> HistoryCalls(const char* name) {
    // These calls go through Sys() but are tagged with the entity's class name, so the second test
    // counts them among the refusals when that entity's view right is missing.
    return {{name, I::ClassName, false,
             [](Client& c, const std::string& s, std::string& e) {
                 std::string d;
                 return c.Sys()->GetRecordHistory(s, I::ClassName, 1, d, e);
             }},
            {name, I::ClassName, false, [](Client& c, const std::string& s, std::string& e) {
                 std::string d;
                 return c.Sys()->GetDeletedRecords(s, I::ClassName, d, e);
             }}};
}

std::vector<Call> AllCalls() {
    std::vector<Call> history;
    // Elements of a braced list are const, so the rows are copied into history. Nine entities with
    // two calls each give 18 rows.
    for (auto&& calls :
         {HistoryCalls<IProdColorBean>("color history"), HistoryCalls<IProdSortBean>("sort history"),
          HistoryCalls<IUomCtBean>("conversion history"),
          HistoryCalls<IUbCtrlBean>("organization-brand history"),
          HistoryCalls<IPbCtrlBean>("person-brand history"),
          HistoryCalls<IProdSpecBean>("spec type history"),
          HistoryCalls<ISatBean>("size assortment history"),
          HistoryCalls<ISpecScopeBean>("spec scope history"),
          HistoryCalls<IProdMttBean>("material type history")})
        history.insert(history.end(), calls.begin(), calls.end());
    std::vector<Call> calls = {
        ListCall<IProdColorBean>("color list"),
        SaveCall<IProdColorBean>("color save"),
        ListCall<IProdSortBean>("sort list"),
        SaveCall<IProdSortBean>("sort save"),
        ListCall<IUomCtBean>("conversion list"),
        SaveCall<IUomCtBean>("conversion save"),
        ListCall<IUbCtrlBean>("organization-brand list"),
        SaveCall<IUbCtrlBean>("organization-brand save"),
        ListCall<IPbCtrlBean>("person-brand list"),
        SaveCall<IPbCtrlBean>("person-brand save"),
        ListCall<IProdSpecBean>("spec type list"),
        DetailCall<IProdSpecBean>("specs of a type"),
        SaveMDCall<IProdSpecBean>("spec save"),
        {"all specs", IProdSpecBean::ClassName, false,
         [](Client& c, const std::string& s, std::string& e) {
             std::string d;
             return c.Bean<IProdSpecBean>()->GetSpecList(s, Pack(""), d, e);
         }},
        ListCall<ISatBean>("size assortment list"),
        DetailCall<ISatBean>("size assortment quantities"),
        SaveMDCall<ISatBean>("size assortment save"),
        {"table of an organization", ISatBean::ClassName, false,
         [](Client& c, const std::string& s, std::string& e) {
             std::int32_t id = 0;
             return c.Bean<ISatBean>()->GetUnitSat(s, 6, id, e);
         }},
        ListCall<ISpecScopeBean>("spec scope list"),
        DetailCall<ISpecScopeBean>("specs of a scope"),
        SaveMDCall<ISpecScopeBean>("spec scope save"),
        ListCall<IProdMttBean>("material type list"),
        DetailCall<IProdMttBean>("items of a type"),
        SaveMDCall<IProdMttBean>("material save"),
        {"one material type", IProdMttBean::ClassName, false,
         [](Client& c, const std::string& s, std::string& e) {
             std::string d;
             return c.Bean<IProdMttBean>()->GetByID(s, 1, 0, d, e);
         }},
    };
    calls.insert(calls.end(), history.begin(), history.end());
    return calls;
}

TEST_F(ServerTest, EveryBeanMethodChecksSessionAndPrivilege) {
    Client viewer = Viewer();
    Client nobody(path_, "nobody", "nobody-password-1");
    ASSERT_TRUE(viewer.LoggedIn() && nobody.LoggedIn());
    // Has no login behind it. It is sent through the viewer's client, so a refusal comes from the
    // session string and not from a failed login.
    const std::string forged(32, 'f');
    for (const auto& call : AllCalls()) {
        SCOPED_TRACE(call.Name);
        std::string e;
        EXPECT_FALSE(call.Run(viewer, forged, e));
        EXPECT_THAT(e, HasSubstr("会话无效"));
        // Emptied between runs so that text left by the previous refusal cannot satisfy the next
        // match.
        e.clear();
        EXPECT_FALSE(call.Run(nobody, nobody.S, e));
        EXPECT_THAT(e, HasSubstr("权限"));
        e.clear();
        // Reads must return true and saves false: for "color list" IsSave is false and true is
        // expected, for "color save" the reverse.
        EXPECT_EQ(call.Run(viewer, viewer.S, e), !call.IsSave) << e;
        if (call.IsSave) {
            // The message must mention modifying, which shows that the save was refused for the
            // modify right and not for some other error.
            EXPECT_THAT(e, HasSubstr("修改"));
        }
    }
    // System services need a session only.
    std::string d, e;
    EXPECT_FALSE(nobody.Sys()->GetCodeList(forged, "Class_UOM", d, e));
    // The user without privileges succeeds here with a real session, while the forged one fails
    // just above.
    EXPECT_TRUE(nobody.Sys()->GetCodeList(nobody.S, "Class_UOM", d, e)) << e;
}

// The right each bean answers to; a bean checking another entity's right would pass every test
// run as a user who holds them all.
TEST_F(ServerTest, EachBeanAnswersToItsOwnEntitysRights) {
    struct BeanRights {
        const char* Bean;
        const char* Entity;  // Priv_View<Entity>, Priv_Modify<Entity>
    };
    // Pairs each class name with the suffix used in the privilege names, which is not always the
    // class's own wording: ISpecScopeBean goes with "SpecScp". A new bean needs a row here as well
    // as its calls in AllCalls, or its rights go untested.
    const std::vector<BeanRights> beans = {
        {IProdColorBean::ClassName, "ProdColor"},
        {IProdSortBean::ClassName, "ProdSort"},
        {IProdSpecBean::ClassName, "ProdSpec"},
        {IProdMttBean::ClassName, "ProdMtt"},
        {ISatBean::ClassName, "Sat"},
        {ISpecScopeBean::ClassName, "SpecScp"},
        {IUbCtrlBean::ClassName, "UbCtrl"},
        {IPbCtrlBean::ClassName, "PbCtrl"},
        {IUomCtBean::ClassName, "UomCt"},
    };
    Client admin = Admin();
    ASSERT_TRUE(admin.LoggedIn());
    Database& db = admin.Server().Db();
    const auto calls = AllCalls();
    for (const auto& b : beans) {
        // Each entity gets two rounds, one without its view right and one without its modify
        // right, so nine entities make 18 rounds over the whole table.
        for (const bool modify : {false, true}) {
            const std::string right = std::string(modify ? "Priv_Modify" : "Priv_View") + b.Entity;
            SCOPED_TRACE("without " + right);
            Stmt revoke = db.Prepare(
                "DELETE FROM SYS_USER_PRIV WHERE PRIV_NAME = ? AND USER_ID = (SELECT USER_ID FROM "
                "SYS_USER WHERE LOGIN = 'admin')");
            revoke.Bind(1, right);
            revoke.Step();
            // Exactly one row must go. A misspelled privilege name would delete nothing, and the
            // round would then run with all rights still in place.
            ASSERT_EQ(db.Changes(), 1);
            int refused = 0;
            for (const auto& call : calls) {
                SCOPED_TRACE(call.Name);
                // Compared as std::string because both names are const char*, where == would
                // compare addresses. With "Priv_ViewProdColor" revoked, the color list and the two
                // color history calls are expected to fail, and the color save is expected to
                // pass.
                const bool expectRefused =
                    std::string(call.Bean) == b.Bean && call.IsSave == modify;
                std::string e;
                // Uses the session opened before the revocation, so a removed right has to take
                // effect without a new login. Calls of other beans must still succeed, which
                // catches a bean that checks a neighbour's right.
                EXPECT_EQ(call.Run(admin, admin.S, e), !expectRefused) << e;
                if (expectRefused) {
                    ++refused;
                    EXPECT_THAT(e, HasSubstr("权限"));
                }
            }
            // Guards against an empty round: if no row matched the bean and kind, the loop above
            // would pass without testing a refusal.
            EXPECT_GT(refused, 0) << "the table has calls of this kind for the bean";
            // Gives the right back so that the next round lacks only its own right.
            Grant(db, "admin", {right});
        }
    }
}

}  // namespace
}  // namespace zo::server::test
