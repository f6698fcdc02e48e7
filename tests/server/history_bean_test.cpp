// The history as clients reach it through TSysBean: who may read and restore, a record's
// history (master and lines, newest first), the deleted records of an entity and a restore with
// its lines. Runs on every store of the suite, zo-server included.
#include "server_fixture.h"

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;

struct HistoryReader {
    Client& C;
    std::string Error;

    bool History(const char* bean, std::int32_t id, TZoClientDataSet& out) {
        std::string d;
        Error.clear();
        if (!C.Sys()->GetRecordHistory(C.S, bean, id, d, Error)) return false;
        out.SetXMLData(ZoUnpack(d));
        return true;
    }
    bool Deleted(const char* bean, TZoClientDataSet& out) {
        std::string d;
        Error.clear();
        if (!C.Sys()->GetDeletedRecords(C.S, bean, d, Error)) return false;
        out.SetXMLData(ZoUnpack(d));
        return true;
    }
};

std::int64_t Int(TZoClientDataSet& ds, int row, const char* field) {
    return ds.ValueAt(row, ds.FieldByName(field).Index()).AsInteger();
}

void DeleteMttType(Client& c, std::int32_t id) {
    TZoClientDataSet types;
    c.List<IProdMttBean>(types);
    ASSERT_TRUE(types.Locate("MTT_TYPE_ID", {Value(id)}));
    types.Delete();
    std::string e;
    ASSERT_TRUE(c.SaveMaster<IProdMttBean>(types, e)) << e;
}

// Who may read a history and bring a record back: the entity's view right reads, its save's
// right restores; a forged session or an unknown class learns nothing.
TEST_F(ServerTest, HistoryCallsAnswerToTheEntitysRights) {
    Client admin = Admin(), viewer = Viewer();
    Client nobody(path_, "nobody", "nobody-password-1");
    ASSERT_TRUE(admin.LoggedIn() && viewer.LoggedIn() && nobody.LoggedIn());
    DeleteMttType(admin, 3);
    TZoClientDataSet deleted;
    HistoryReader byAdmin{admin, {}};
    ASSERT_TRUE(byAdmin.Deleted(IProdMttBean::ClassName, deleted)) << byAdmin.Error;
    ASSERT_EQ(deleted.RecordCount(), 1);
    const auto entry = std::int32_t(Int(deleted, 0, "HISTORY_ID"));

    enum What { History, Deleted, Restore };
    struct Case {
        const char* Name;
        Client* Who;
        bool Forged;
        const char* Bean;
        What Call;
        const char* Refusal;  // nullptr: answered
    };
    const std::string forged(32, 'f');
    const Case cases[] = {
        {"forged session", &viewer, true, IProdMttBean::ClassName, History, "会话无效"},
        {"forged session, unknown class", &viewer, true, "TNoSuchBean", Deleted, "会话无效"},
        {"unknown class", &admin, false, "TNoSuchBean", History, "TNoSuchBean"},
        {"no right: history", &nobody, false, IProdMttBean::ClassName, History, "查看"},
        {"no right: deleted", &nobody, false, IProdMttBean::ClassName, Deleted, "查看"},
        {"view right: history", &viewer, false, IProdMttBean::ClassName, History, nullptr},
        {"view right: deleted", &viewer, false, IProdMttBean::ClassName, Deleted, nullptr},
        {"view right: restore", &viewer, false, IProdMttBean::ClassName, Restore, "修改"},
        {"unknown class: restore", &viewer, false, "TNoSuchBean", Restore, "TNoSuchBean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string s = c.Forged ? forged : c.Who->S;
        std::string d, e;
        std::int32_t newId = 0;
        bool ok = false;
        switch (c.Call) {
        case History: ok = c.Who->Sys()->GetRecordHistory(s, c.Bean, 3, d, e); break;
        case Deleted: ok = c.Who->Sys()->GetDeletedRecords(s, c.Bean, d, e); break;
        case Restore: ok = c.Who->Sys()->RestoreDeleted(s, c.Bean, entry, 3, newId, e); break;
        }
        EXPECT_EQ(ok, c.Refusal == nullptr) << e;
        if (c.Refusal) {
            EXPECT_THAT(e, HasSubstr(c.Refusal));
        }
    }
    // Nothing the refusals met was brought back.
    TZoClientDataSet types;
    admin.List<IProdMttBean>(types);
    EXPECT_FALSE(types.Locate("MTT_TYPE_NUM", {Value("003")}));
}

// A record's history through the bean: every save that touched it, its lines under it, newest
// first, with who and the fields by their labels; another record's saves are not in it.
TEST_F(ServerTest, ARecordsHistoryThroughTheBeanHoldsItsSavesNewestFirst) {
    Client admin = Admin();
    auto renameColor = [&](std::int32_t id, const char* name) {
        TZoClientDataSet ds;
        admin.List<IProdColorBean>(ds);
        ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(id)}));
        ds.Edit();
        ds.FieldByName("COLOR_NAME").SetAsString(name);
        ds.Post();
        std::string e;
        ASSERT_TRUE(admin.Save<IProdColorBean>(ds, e)) << e;
    };
    renameColor(2, "乳白");
    renameColor(3, "深蓝");
    renameColor(2, "象牙白");
    HistoryReader r{admin, {}};
    TZoClientDataSet h;
    ASSERT_TRUE(r.History(IProdColorBean::ClassName, 2, h)) << r.Error;
    EXPECT_EQ(Column(h, "OLD_VALUE"), (std::vector<std::string>{"乳白", "白色"}));
    EXPECT_EQ(Column(h, "NEW_VALUE"), (std::vector<std::string>{"象牙白", "乳白"}));
    EXPECT_EQ(Column(h, "FIELD_LABEL"), (std::vector<std::string>{"颜色名称", "颜色名称"}));
    EXPECT_EQ(Column(h, "LOGIN"), (std::vector<std::string>{"admin", "admin"}));
    EXPECT_EQ(Column(h, "ACTION"), (std::vector<std::string>{"U", "U"}));
    EXPECT_GT(Int(h, 0, "HISTORY_ID"), Int(h, 1, "HISTORY_ID"));

    // A type and one of its items changed in one save: both, each under its own table.
    TZoClientDataSet types, items;
    admin.List<IProdMttBean>(types);
    admin.Detail<IProdMttBean>(items, 5);
    ASSERT_TRUE(types.Locate("MTT_TYPE_ID", {Value(5)}));
    types.Edit();
    types.FieldByName("MTT_TYPE_NAME").SetAsString("整理");
    types.Post();
    ASSERT_TRUE(items.Locate("MTT_ID", {Value(22)}));
    items.Edit();
    items.FieldByName("MTT_NAME").SetAsString("免烫整理");
    items.Post();
    std::string e;
    ASSERT_TRUE(admin.SaveMD<IProdMttBean>(types, items, e)) << e;
    TZoClientDataSet mh;
    ASSERT_TRUE(r.History(IProdMttBean::ClassName, 5, mh)) << r.Error;
    std::set<std::pair<std::string, std::string>> changed;
    for (int i = 0; i < mh.RecordCount(); ++i)
        changed.emplace(mh.ValueAt(i, mh.FieldByName("TABLE_NAME").Index()).AsString(),
                        mh.ValueAt(i, mh.FieldByName("NEW_VALUE").Index()).AsString());
    EXPECT_EQ(changed, (std::set<std::pair<std::string, std::string>>{
                           {"PROD_MTT", "整理"}, {"PROD_MTT_DTL", "免烫整理"}}));
}

// The deleted records of an entity, and one brought back with its lines through the bean: a new
// id, recorded as a restore by its user.
TEST_F(ServerTest, ADeletedRecordComesBackWithItsLinesThroughTheBean) {
    Client admin = Admin();
    TZoClientDataSet before;
    admin.Detail<IProdMttBean>(before, 3);
    ASSERT_GT(before.RecordCount(), 0);
    DeleteMttType(admin, 3);
    HistoryReader r{admin, {}};
    TZoClientDataSet deleted;
    ASSERT_TRUE(r.Deleted(IProdMttBean::ClassName, deleted)) << r.Error;
    ASSERT_EQ(deleted.RecordCount(), 1);
    EXPECT_EQ(Column(deleted, "MTT_TYPE_NAME"), std::vector<std::string>{"工艺"});
    EXPECT_EQ(Column(deleted, "LOGIN"), std::vector<std::string>{"admin"});
    EXPECT_EQ(Int(deleted, 0, "RECORD_ID"), 3);

    std::int32_t newId = 0;
    std::string e;
    ASSERT_TRUE(admin.Sys()->RestoreDeleted(admin.S, IProdMttBean::ClassName,
                                            std::int32_t(Int(deleted, 0, "HISTORY_ID")), 3, newId,
                                            e))
        << e;
    EXPECT_GT(newId, 0);
    EXPECT_NE(newId, 3);
    TZoClientDataSet types, after;
    admin.List<IProdMttBean>(types);
    ASSERT_TRUE(types.Locate("MTT_TYPE_ID", {Value(newId)}));
    EXPECT_EQ(types.FieldByName("MTT_TYPE_NUM").AsString(), "003");
    admin.Detail<IProdMttBean>(after, newId);
    std::vector<std::string> was = Column(before, "MTT_NUM"), is = Column(after, "MTT_NUM");
    std::sort(was.begin(), was.end());
    std::sort(is.begin(), is.end());
    EXPECT_EQ(is, was);

    TZoClientDataSet h;
    ASSERT_TRUE(r.History(IProdMttBean::ClassName, newId, h)) << r.Error;
    ASSERT_GT(h.RecordCount(), 0);
    for (const std::string& a : Column(h, "ACTION")) EXPECT_EQ(a, "R");
    for (const std::string& l : Column(h, "LOGIN")) EXPECT_EQ(l, "admin");

    // Its number is taken now: a second restore is refused in Chinese.
    EXPECT_FALSE(admin.Sys()->RestoreDeleted(admin.S, IProdMttBean::ClassName,
                                             std::int32_t(Int(deleted, 0, "HISTORY_ID")), 3, newId,
                                             e));
    EXPECT_FALSE(e.empty());
}

}  // namespace
}  // namespace zo::server::test
