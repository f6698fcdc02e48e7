// The history the server keeps: what a save writes equals what it changed (masters and lines,
// deletes included), a refused save writes nothing, the store refuses changes to entries, and
// the hash chain finds an entry changed, removed or inserted behind the server's back, also
// after a purge. Runs on every store of the suite.
#include "server_fixture.h"

#include "server/engine.h"
#include "server/history.h"
#include "server/storage.h"

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace zo::server::test {
namespace {

// Reads the first column of the first row. A NULL comes back as 0, so a caller cannot tell a NULL
// from a stored zero; the queries here are counts, sums of ids or lookups of a row the test knows
// to exist.
std::int64_t Scalar(Database& db, const std::string& sql) {
    Stmt st = db.Prepare(sql);
    st.Step();
    return st.IsNull(0) ? 0 : st.Int(0);
}

// One changed field as the test compares it: table, action, record number, field, old, new.
using Line = std::tuple<std::string, char, std::string, std::string, std::string, std::string>;

// Keeps a missing value apart from an empty text: a deleted line whose REMARKS was empty shows ""
// as its old value and "<null>" as its new one. Expected lines must use the same spelling.
std::string Shown(const std::optional<std::string>& v) { return v ? *v : "<null>"; }

// Reads the whole history of the entity and drops what was there before the save, so a case
// compares only its own lines. The entity is the master table; changes to its detail table come
// back under it and are told apart by the line's Table. A multiset ignores the order of the lines
// but still counts a line that was written twice.
std::multiset<Line> LinesAfter(Database& db, const std::string& entity, std::int64_t afterId) {
    HistoryQuery q;
    q.Entity = entity;
    std::multiset<Line> out;
    for (const auto& l : ReadHistory(db, q))
        if (l.HistoryId > afterId)
            out.emplace(l.Table, l.Action, l.RecordNum, l.Field, Shown(l.OldValue),
                        Shown(l.NewValue));
    return out;
}

// Gives 0 while the history is empty, so "greater than LastEntry" means "written since" on a fresh
// store too.
std::int64_t LastEntry(Database& db) {
    return Scalar(db, "SELECT COALESCE(MAX(HISTORY_ID), 0) FROM SYS_HISTORY");
}

// Tampering needs the guards out of the way, as someone with the database's own rights would.
void DropGuards(Database& db) {
    // The shared store switches the triggers off on each table; the other store drops them by
    // name. Nothing here puts them back, so a test has to make its checks of the guards before it
    // calls this.
    if (db.IsShared()) {
        db.Exec("ALTER TABLE SYS_HISTORY DISABLE TRIGGER USER");
        db.Exec("ALTER TABLE SYS_HISTORY_PURGE DISABLE TRIGGER USER");
    } else {
        for (const char* t : {"SYS_HISTORY_NO_UPDATE", "SYS_HISTORY_NO_DELETE",
                              "SYS_HISTORY_PURGE_NO_UPDATE", "SYS_HISTORY_PURGE_NO_DELETE"})
            db.Exec(std::string("DROP TRIGGER ") + t);
    }
}

// One save and the lines it must leave. Expected holds no STATUS lines, because the test takes
// those out of what it read before comparing.
struct DeltaCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* Name;
    const char* Entity;  // master table whose history is read
    // Runs with the administrator's client. It returns nothing because its helpers use ASSERT
    // macros, which only work in void functions; the test asks for a fatal failure afterwards.
    std::function<void(Client&)> Save;
    std::multiset<Line> Expected;
};
// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the bytes of the struct.
void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.Name; }

// One round trip as a window makes it: load the list, let the caller edit it, save it. A failed
// ASSERT inside `edit` leaves only that callback, so the save below still runs; the failure stays
// recorded.
void SaveColors(Client& c, const std::function<void(TZoClientDataSet&)>& edit) {
    TZoClientDataSet ds;
    c.List<IProdColorBean>(ds);
    edit(ds);
    std::string e;
    ASSERT_TRUE(c.Save<IProdColorBean>(ds, e)) << e;
}

// Saves a material type with its lines. With a typeId the master dataset stands on that record
// when `edit` is called, so callbacks edit or delete it without locating it first. A typeId of 0
// prepares for a new master: the lines dataset is empty but has its fields.
void SaveMtt(Client& c, std::int32_t typeId,
             const std::function<void(TZoClientDataSet&, TZoClientDataSet&)>& edit) {
    TZoClientDataSet types, items;
    c.List<IProdMttBean>(types);
    if (typeId) {
        ASSERT_TRUE(types.Locate("MTT_TYPE_ID", {Value(typeId)}));
        c.Detail<IProdMttBean>(items, typeId);
    } else {
        // The lines of type 1 are loaded only for their field structure. They are deleted locally,
        // one from the front at a time until none is left.
        c.Detail<IProdMttBean>(items, 1);
        while (items.RecordCount() > 0) {
            items.First();
            items.Delete();
        }
        // Takes the deletes just made out of the pending changes. Left in, they would go to the
        // server with the new master as deletes of type 1's lines.
        items.MergeChangeLog();
    }
    edit(types, items);
    std::string e;
    ASSERT_TRUE(c.SaveMD<IProdMttBean>(types, items, e)) << e;
}

// The dataset has to be between Edit or Append and Post. The text form also serves for number
// fields, as with MTT_TYPE_ID set to "5" below.
void Put(TZoClientDataSet& ds, const std::string& f, const std::string& v) {
    ds.FieldByName(f).SetAsString(v);
}

// Built on the first call and kept for the whole run, so it depends on no order of static
// initialisation. The record ids and old values in the cases are those of the data each test
// starts with; a change to that data has to be followed here.
const std::vector<DeltaCase>& DeltaCases() {
    static const std::vector<DeltaCase> cases = {
        {"InsertedColorHasEveryFieldAsNew", "PROD_COLOR",
         [](Client& c) {
             // The new record's own id is not expected as a changed field. The history carries it
             // beside the fields, as the record id of each line.
             SaveColors(c, [](TZoClientDataSet& ds) {
                 ds.Append();
                 Put(ds, "COLOR_NUM", "ZZ");
                 Put(ds, "COLOR_NAME", "紫色");
                 ds.FieldByName("RGB_VAL").SetAsInteger(8388736);
                 ds.Post();
             });
         },
         {{"PROD_COLOR", 'I', "ZZ", "COLOR_NUM", "<null>", "ZZ"},
          {"PROD_COLOR", 'I', "ZZ", "COLOR_NAME", "<null>", "紫色"},
          {"PROD_COLOR", 'I', "ZZ", "RGB_VAL", "<null>", "8388736"}}},
        {"EditedColorHasOnlyTheChangedField", "PROD_COLOR",
         [](Client& c) {
             // The number field is not touched, so WT appears only as the record's number and not
             // as a line of its own.
             SaveColors(c, [](TZoClientDataSet& ds) {
                 ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(2)}));
                 ds.Edit();
                 Put(ds, "COLOR_NAME", "本白");
                 ds.Post();
             });
         },
         {{"PROD_COLOR", 'U', "WT", "COLOR_NAME", "白色", "本白"}}},
        {"ARenumberedColorIsNamedByItsNewNumber", "PROD_COLOR",
         [](Client& c) {
             SaveColors(c, [](TZoClientDataSet& ds) {
                 // The number in a line is the one the record has after the save. NV becomes NY,
                 // so NY names the record and NV remains only as the old value.
                 ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(3)}));
                 ds.Edit();
                 Put(ds, "COLOR_NUM", "NY");
                 Put(ds, "COLOR_NAME", "藏青");  // the same again: no line
                 ds.Post();
             });
         },
         {{"PROD_COLOR", 'U', "NY", "COLOR_NUM", "NV", "NY"}}},
        {"DeletedColorKeepsEveryField", "PROD_COLOR",
         [](Client& c) {
             SaveColors(c, [](TZoClientDataSet& ds) {
                 // A delete is the mirror of an insert: the old side holds each value and the new
                 // side is null, which is what makes a later restore possible.
                 ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(12)}));
                 ds.Delete();
             });
         },
         {{"PROD_COLOR", 'D', "YL", "COLOR_NUM", "YL", "<null>"},
          {"PROD_COLOR", 'D', "YL", "COLOR_NAME", "姜黄", "<null>"},
          {"PROD_COLOR", 'D', "YL", "RGB_VAL", "2934783", "<null>"}}},
        {"NewMasterWithLinesUnderIt", "PROD_MTT",
         [](Client& c) {
             // The new master has no id yet, so the lines are posted without MTT_TYPE_ID and the
             // server has to link them. The expected lines do not mention the link either.
             SaveMtt(c, 0, [](TZoClientDataSet& types, TZoClientDataSet& items) {
                 types.Append();
                 Put(types, "MTT_TYPE_NUM", "009");
                 Put(types, "MTT_TYPE_NAME", "配件");
                 types.Post();
                 for (const char* n : {"K001", "K002"}) {
                     items.Append();
                     Put(items, "MTT_NUM", n);
                     Put(items, "MTT_NAME", std::string("配件") + n);
                     items.Post();
                 }
             });
         },
         {{"PROD_MTT", 'I', "009", "MTT_TYPE_NUM", "<null>", "009"},
          {"PROD_MTT", 'I', "009", "MTT_TYPE_NAME", "<null>", "配件"},
          {"PROD_MTT_DTL", 'I', "K001", "MTT_NUM", "<null>", "K001"},
          {"PROD_MTT_DTL", 'I', "K001", "MTT_NAME", "<null>", "配件K001"},
          {"PROD_MTT_DTL", 'I', "K002", "MTT_NUM", "<null>", "K002"},
          {"PROD_MTT_DTL", 'I', "K002", "MTT_NAME", "<null>", "配件K002"}}},
        {"LinesAddedChangedAndRemovedUnderAnUnchangedMaster", "PROD_MTT",
         [](Client& c) {
             // The master dataset is left alone, so no PROD_MTT line may appear, although the
             // history is read under PROD_MTT. For H001 the old REMARKS is an empty text and not
             // null. H004 never gets a REMARKS, so its insert has two lines, while the deleted
             // H002 has three.
             SaveMtt(c, 5, [](TZoClientDataSet&, TZoClientDataSet& items) {
                 ASSERT_TRUE(items.Locate("MTT_ID", {Value(20)}));
                 items.Edit();
                 Put(items, "REMARKS", "手感柔软");
                 items.Post();
                 ASSERT_TRUE(items.Locate("MTT_ID", {Value(21)}));
                 items.Delete();
                 items.Append();
                 // Under an existing master the line names its type itself. The link is still not
                 // expected among the changed fields of the insert.
                 Put(items, "MTT_TYPE_ID", "5");
                 Put(items, "MTT_NUM", "H004");
                 Put(items, "MTT_NAME", "抗菌整理");
                 items.Post();
             });
         },
         {{"PROD_MTT_DTL", 'U', "H001", "REMARKS", "", "手感柔软"},
          {"PROD_MTT_DTL", 'D', "H002", "MTT_NUM", "H002", "<null>"},
          {"PROD_MTT_DTL", 'D', "H002", "MTT_NAME", "防水整理", "<null>"},
          {"PROD_MTT_DTL", 'D', "H002", "REMARKS", "三防", "<null>"},
          {"PROD_MTT_DTL", 'I', "H004", "MTT_NUM", "<null>", "H004"},
          {"PROD_MTT_DTL", 'I', "H004", "MTT_NAME", "<null>", "抗菌整理"}}},
        {"DeletedMasterTakesItsLinesIntoTheHistory", "PROD_MTT",
         [](Client& c) {
             SaveMtt(c, 4, [](TZoClientDataSet& types, TZoClientDataSet& items) {
                 // The window deletes the header only; the server deletes the lines with it.
                 types.Delete();
                 // Makes sure the lines dataset sends no change of its own. The PROD_MTT_DTL
                 // deletes expected below can then come only from the server.
                 items.MergeChangeLog();
             });
         },
         [] {
             // Built by a lambda called on the spot, since the lines repeat: three for the master
             // and three for each of four detail rows make 15.
             std::multiset<Line> l = {
                 {"PROD_MTT", 'D', "004", "MTT_TYPE_NUM", "004", "<null>"},
                 {"PROD_MTT", 'D', "004", "MTT_TYPE_NAME", "包装材料", "<null>"},
                 {"PROD_MTT", 'D', "004", "REMARKS", "出货包装", "<null>"}};
             // Each row is MTT_NUM, MTT_NAME, REMARKS. An empty REMARKS is still expected as a
             // line with "" as its old value.
             const char* lines[][3] = {{"B001", "五层瓦楞纸箱", "60×40×40"},
                                       {"B002", "PE自封胶袋", ""},
                                       {"B003", "塑料衣架", ""},
                                       {"B004", "防潮纸", ""}};
             for (auto& x : lines) {
                 l.insert({"PROD_MTT_DTL", 'D', x[0], "MTT_NUM", x[0], "<null>"});
                 l.insert({"PROD_MTT_DTL", 'D', x[0], "MTT_NAME", x[1], "<null>"});
                 l.insert({"PROD_MTT_DTL", 'D', x[0], "REMARKS", x[2], "<null>"});
             }
             return l;
         }()},
    };
    return cases;
}

class HistoryOfASave : public ServerTest, public ::testing::WithParamInterface<DeltaCase> {};

// Compares the lines written by the save with the expected ones, then checks what the compared
// tuple leaves out: the login and the time. Last it verifies the chain, since a save with the
// right lines could still link its entry wrongly.
TEST_P(HistoryOfASave, EqualsWhatTheSaveChanged) {
    const DeltaCase& c = GetParam();
    Client admin = Admin();
    Database& db = admin.Server().Db();
    // Taken after the login and before the save, so that entries from setting up the client cannot
    // count as the save's.
    const std::int64_t before = LastEntry(db);
    c.Save(admin);
    // An ASSERT that fails in a helper ends only that helper. Without this check the test would go
    // on to compare a history the save never wrote.
    if (HasFatalFailure()) return;
    auto got = LinesAfter(db, c.Entity, before);
    // STATUS is kept as read: a column the history records only when a save writes it.
    for (auto it = got.begin(); it != got.end();)
        it = std::get<3>(*it) == "STATUS" ? got.erase(it) : std::next(it);
    EXPECT_EQ(got, c.Expected);
    HistoryQuery q;
    q.Entity = c.Entity;
    for (const auto& l : ReadHistory(db, q)) {
        if (l.HistoryId <= before) continue;
        EXPECT_EQ(l.Login, "admin");
        EXPECT_GT(l.ChangedAt, 0);
    }
    EXPECT_TRUE(VerifyHistory(db).empty());
}

INSTANTIATE_TEST_SUITE_P(Saves, HistoryOfASave, ::testing::ValuesIn(DeltaCases()),
                         [](const auto& i) { return std::string(i.param.Name); });

// The entry names the address the transport saw and the time of the server's clock.
TEST_F(ServerTest, AnEntryCarriesTheClientsAddressAndTheServersTime) {
    if (OnRemote()) GTEST_SKIP() << "the transport sets the call's address itself";
    // Opens the server directly instead of using a client of the fixture, because the test has to
    // set the call's address and the clock itself. Both are set before the login, so they hold for
    // each call that follows.
    auto server = BeanServer::Open(path_);
    server->SetCallContext({"10.0.0.7", ""});
    // A fixed clock lets ChangedAt be compared exactly; the parameterised test can only ask that
    // it is above zero.
    server->SetClock([] { return std::int64_t(1767225600); });
    auto sys = ZoCast<ISysBean>(server->CreateObject(ISysBean::ClassName));
    std::string s, e, d, r;
    std::int32_t unit = 0;
    // The session text filled in here has to be passed to the later calls of the colour bean.
    ASSERT_TRUE(sys->Login("admin", kAdminPassword, s, unit, e)) << e;
    auto colors = ZoCast<IProdColorBean>(server->CreateObject(IProdColorBean::ClassName));
    ASSERT_TRUE(colors->GetList(s, Pack(""), d, e)) << e;
    TZoClientDataSet ds;
    ds.SetXMLData(ZoUnpack(d));
    ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(6)}));
    ds.Edit();
    Put(ds, "COLOR_NAME", "驼色");
    ds.Post();
    // Only the delta is sent, not the whole list, so the server sees one changed record with one
    // changed field. That is why exactly one line is expected.
    ASSERT_TRUE(colors->Save(s, Pack(ds.GetXMLDelta()), r, e)) << e;
    HistoryQuery q;
    q.Entity = "PROD_COLOR";
    // Narrows the history to one record by its id; with only the entity set, the query would give
    // the changes of all colours.
    q.Id = 6;
    auto lines = ReadHistory(server->Db(), q);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].ClientAddress, "10.0.0.7");
    EXPECT_EQ(lines[0].ChangedAt, 1767225600);
    EXPECT_EQ(lines[0].Login, "admin");
    EXPECT_EQ(lines[0].RecordNum, "KH");
}

// A record's history read for a window: its lines under it, newest first, fields by label.
TEST_F(ServerTest, ARecordsHistoryNamesFieldsByTheirLabels) {
    Client admin = Admin();
    // Changes one field of the master and one of a line in the same save, so the record's history
    // has to show both under master 5.
    SaveMtt(admin, 5, [](TZoClientDataSet& types, TZoClientDataSet& items) {
        types.Edit();
        Put(types, "MTT_TYPE_NAME", "整理");
        types.Post();
        ASSERT_TRUE(items.Locate("MTT_ID", {Value(22)}));
        items.Edit();
        Put(items, "MTT_NAME", "免烫整理");
        items.Post();
    });
    TZoClientDataSet h;
    // The item entity is passed beside the type entity so that changes to the lines under type 5
    // are included; a master without lines passes nullptr, as for a colour.
    h.SetXMLData(RecordHistoryXml(admin.Server().Db(), MttTypeEntity(), &MttItemEntity(), 5));
    ASSERT_EQ(h.RecordCount(), 2);
    const auto labelColumn = Column(h, "FIELD_LABEL");
    std::set<std::string> labels(labelColumn.begin(), labelColumn.end());
    // The labels show that a field takes its name from its own table: one comes from the type, the
    // other from the item. Sets are compared, so the test does not fix the order of the two rows.
    EXPECT_EQ(labels, (std::set<std::string>{"类别名称", "物料工艺名称"}));
    EXPECT_THAT(Column(h, "OLD_VALUE"), ::testing::UnorderedElementsAre("后整理", "抗皱整理"));

    // Checks the other way into the history: a deleted master is listed with its last values as
    // columns. Type 5 was only edited, so type 3 is the one record listed.
    SaveMtt(admin, 3, [](TZoClientDataSet& types, TZoClientDataSet&) { types.Delete(); });
    TZoClientDataSet deleted;
    deleted.SetXMLData(DeletedRecordsXml(admin.Server().Db(), MttTypeEntity()));
    ASSERT_EQ(deleted.RecordCount(), 1);
    EXPECT_EQ(Column(deleted, "MTT_TYPE_NAME"), std::vector<std::string>{"工艺"});
    EXPECT_EQ(Column(deleted, "RECORD_ID"), std::vector<std::string>{"3"});
}

// Newest first orders the saves and the records within one, never the fields of a record:
// those stay in the table's order.
TEST_F(ServerTest, NewestFirstKeepsTheFieldsOfARecordInOrder) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    // The first save changes colours 2 and 3, the second only colour 2. Two records in one save
    // and two saves are both needed to see the three levels of the order.
    SaveColors(admin, [](TZoClientDataSet& ds) {
        ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(2)}));
        ds.Edit();
        Put(ds, "COLOR_NUM", "W2");
        Put(ds, "COLOR_NAME", "本白");
        ds.FieldByName("RGB_VAL").SetAsInteger(16777214);
        ds.Post();
        ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(3)}));
        ds.Edit();
        Put(ds, "COLOR_NAME", "深藏青");
        ds.Post();
    });
    SaveColors(admin, [](TZoClientDataSet& ds) {
        ASSERT_TRUE(ds.Locate("COLOR_ID", {Value(2)}));
        ds.Edit();
        Put(ds, "COLOR_NAME", "乳白");
        ds.FieldByName("RGB_VAL").SetAsInteger(16777213);
        ds.Post();
    });
    HistoryQuery q;
    q.Entity = "PROD_COLOR";
    q.NewestFirst = true;
    std::vector<std::string> got;
    for (const auto& l : ReadHistory(db, q))
        got.push_back(std::to_string(l.RecordId) + " " + l.Field);
    // The second save comes first, with COLOR_NAME before RGB_VAL. Then the first save: record 3
    // before record 2, and inside record 2 again COLOR_NUM, COLOR_NAME, RGB_VAL. Simply reversing
    // the stored lines would turn the fields around as well.
    EXPECT_EQ(got, (std::vector<std::string>{"2 COLOR_NAME", "2 RGB_VAL", "3 COLOR_NAME",
                                             "2 COLOR_NUM", "2 COLOR_NAME", "2 RGB_VAL"}));
    TZoClientDataSet h;
    // The history shown for one record keeps the same order. Asking for colour 2 leaves out the
    // change of colour 3 that lies between its two saves.
    h.SetXMLData(RecordHistoryXml(db, ColorEntity(), nullptr, 2));
    EXPECT_EQ(Column(h, "NEW_VALUE"),
              (std::vector<std::string>{"乳白", "16777213", "W2", "本白", "16777214"}));
}

// An entry in the form written before inserted records left out their consecutive ids and
// their numbers ("#" names the values), with its hash as that code made it: it still verifies,
// reads as it did, and the chain goes on from it.
TEST_F(ServerTest, AnEntryOfTheEarlierFormStillVerifiesAndReads) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    // The entry below is inserted with id 1 and linked to no earlier one, so the history has to be
    // empty.
    ASSERT_EQ(LastEntry(db), 0);
    // \x1C ends a record, \x1F separates its parts and \x1E the values. The "#" record names three
    // fields; the insert of id 7, number ZZ, then gives only values, matched by position. The
    // update of id 2, number 002, names its field with the old and the new value. The literals are
    // split because a hex escape takes in each hex digit that follows: "\x1F" joined to "COLOR"
    // would swallow the C.
    const std::string changes =
        "#\x1F" "COLOR_NUM\x1F" "COLOR_NAME\x1F" "RGB_VAL\x1C"
        "I\x1F" "7\x1F\x1F" "ZZ\x1E" "ZZ\x1E" "紫色\x1E" "8388736\x1C"
        "U\x1F" "2\x1F\x1F" "002\x1E" "COLOR_NAME\x1F" "旧\x1F" "新";
    // Belongs to exactly the entry inserted below. Change the text above or the login and
    // VerifyHistory no longer accepts the entry, so this value cannot be kept when the sample is
    // edited.
    const std::string hash = "009c87e7dfee57171cf8881a2fa347b8b7d66b1ec35ce3266789e4a980e3ea45";
    // Written straight into the table, as a save would now use the current form. The guards need
    // not be dropped for this, since they refuse changes and removals, not inserts.
    Stmt st = db.Prepare(
        "INSERT INTO SYS_HISTORY(HISTORY_ID, CHANGED_AT, USER_ID, LOGIN, CLIENT_ADDR, ENTITY, "
        "ENTITY_ID, TABLE_NAME, RECORDS, DELETES, CHANGES, PREV_HASH, HASH) "
        "VALUES(1, 1767225600, 1, 'admin', '10.0.0.9', 'PROD_COLOR', NULL, 'PROD_COLOR', 2, 0, "
        "?, '', ?)");
    st.Bind(1, changes).Bind(2, hash);
    st.Step();
    // The head names the last entry and its hash. The save further down takes both from here: it
    // becomes entry 2 and links to the hash of entry 1.
    Stmt head = db.Prepare("INSERT INTO SYS_HISTORY_HEAD(ID, LAST_ID, LAST_HASH) VALUES(1, 1, ?)");
    head.Bind(1, hash);
    head.Step();

    EXPECT_TRUE(VerifyHistory(db).empty());
    EXPECT_EQ(LinesAfter(db, "PROD_COLOR", 0),
              (std::multiset<Line>{{"PROD_COLOR", 'I', "ZZ", "COLOR_NUM", "<null>", "ZZ"},
                                   {"PROD_COLOR", 'I', "ZZ", "COLOR_NAME", "<null>", "紫色"},
                                   {"PROD_COLOR", 'I', "ZZ", "RGB_VAL", "<null>", "8388736"},
                                   {"PROD_COLOR", 'U', "002", "COLOR_NAME", "旧", "新"}}));
    SaveColors(admin, [](TZoClientDataSet& ds) {
        ds.Append();
        Put(ds, "COLOR_NUM", "ZY");
        Put(ds, "COLOR_NAME", "藕色");
        ds.FieldByName("RGB_VAL").SetAsInteger(15246789);
        ds.Post();
    });
    EXPECT_EQ(LastEntry(db), 2);
    EXPECT_TRUE(VerifyHistory(db).empty());
}

// New rows of one save are found by their own ids (an entry leaves out ids that follow the
// previous row's): each record's history holds its own insert, and nobody else's.
TEST_F(ServerTest, EachNewRowOfASaveHasItsOwnInsert) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    const std::vector<std::string> nums = {"Z1", "Z2", "Z3"};
    // Three rows in one save get ids that follow each other, which is the case where an entry
    // leaves ids out. A wrong count while reading would give a row its neighbour's values.
    SaveColors(admin, [&](TZoClientDataSet& ds) {
        for (const auto& n : nums) {
            ds.Append();
            Put(ds, "COLOR_NUM", n);
            Put(ds, "COLOR_NAME", "色" + n);
            ds.FieldByName("RGB_VAL").SetAsInteger(1);
            ds.Post();
        }
    });
    for (const auto& n : nums) {
        HistoryQuery q;
        q.Entity = "PROD_COLOR";
        // The server assigns the id, so it is looked up by the number just saved.
        q.Id = Scalar(db, "SELECT COLOR_ID FROM PROD_COLOR WHERE COLOR_NUM = '" + n + "'");
        std::multiset<std::string> fields;
        for (const auto& l : ReadHistory(db, q)) {
            EXPECT_EQ(l.RecordId, *q.Id);
            EXPECT_EQ(l.RecordNum, n);
            EXPECT_EQ(l.Action, 'I');
            fields.insert(l.Field + "=" + Shown(l.NewValue));
        }
        // RGB_VAL is the same for all three, so number and name are what tell the rows apart. A
        // history that came back empty would fail here too, though the loop above would have
        // checked nothing.
        EXPECT_EQ(fields, (std::multiset<std::string>{"COLOR_NUM=" + n, "COLOR_NAME=色" + n,
                                                      "RGB_VAL=1"}));
    }
}

// A deleted type comes back with its lines, as a new record, recorded as a restore.
TEST_F(ServerTest, ARestoreBringsBackTheRecordAndItsLines) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    // Counted before the delete, and required to be above zero: otherwise the later comparison of
    // the restored lines would hold for a restore that brought back none.
    const std::int64_t lines = Scalar(db, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = 3");
    ASSERT_GT(lines, 0);
    SaveMtt(admin, 3, [](TZoClientDataSet& types, TZoClientDataSet&) { types.Delete(); });
    TZoClientDataSet deleted;
    deleted.SetXMLData(DeletedRecordsXml(db, MttTypeEntity()));
    ASSERT_EQ(deleted.RecordCount(), 1);
    // A restore needs two things: the history entry of the delete and the id of the record in it.
    // Both come from the list of deleted records, as an entry may hold several.
    const std::int64_t entry = deleted.ValueAt(0, deleted.FieldByName("HISTORY_ID").Index()).AsInteger();

    // The one who restores, given by the caller and not taken from a session. The address is
    // checked below on the restored lines.
    HistoryAuthor who{1, "admin", "10.0.0.9", 1767225600};
    // Gives the id of the new master. The old id 3 is not used again, so the lines have to be
    // attached to the new one.
    const std::int64_t id = RestoreDeleted(db, MttTypeEntity(), &MttItemEntity(), entry, 3, who);
    EXPECT_NE(id, 3);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM PROD_MTT WHERE MTT_TYPE_NUM = '003' AND "
                         "MTT_TYPE_NAME = '工艺' AND REMARKS = '二次加工工艺' AND MTT_TYPE_ID = " +
                             std::to_string(id)),
              1);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = " +
                             std::to_string(id)),
              lines);
    // The count alone would pass with empty lines; this looks at one line's number and remarks.
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = " +
                             std::to_string(id) + " AND MTT_NUM = 'P003' AND REMARKS = '酵素洗'"),
              1);
    HistoryQuery q;
    q.Entity = "PROD_MTT";
    q.Id = id;
    auto restored = ReadHistory(db, q);
    ASSERT_FALSE(restored.empty());
    for (const auto& l : restored) {
        // The lines of the new record are marked 'R', where an ordinary insert would show 'I'.
        EXPECT_EQ(l.Action, 'R');
        EXPECT_EQ(l.ClientAddress, "10.0.0.9");
    }
    EXPECT_TRUE(VerifyHistory(db).empty());
    // It leaves the deleted records, and a second restore is refused and writes nothing, also
    // once its number is free again.
    deleted.SetXMLData(DeletedRecordsXml(db, MttTypeEntity()));
    EXPECT_EQ(deleted.RecordCount(), 0);
    // Frees the number 003 directly in the table, without an entry. The refusal below can then not
    // be the one for a duplicate number; it has to come from the delete having been restored
    // already.
    db.Exec("UPDATE PROD_MTT SET MTT_TYPE_NUM = '013' WHERE MTT_TYPE_ID = " + std::to_string(id));
    const std::int64_t entries = LastEntry(db);
    try {
        RestoreDeleted(db, MttTypeEntity(), &MttItemEntity(), entry, 3, who);
        // Reached only if the call did not throw. The catch checks the message as well, since
        // another UserError would be the wrong refusal.
        ADD_FAILURE() << "restored a delete twice";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), "这条已删除的物料工艺类别已经恢复过，不能再次恢复。");
    }
    // Record 99 is not in that entry: an id that does not belong to the entry is refused like a
    // second restore.
    EXPECT_THROW(RestoreDeleted(db, MttTypeEntity(), &MttItemEntity(), entry, 99, who), UserError);
    EXPECT_EQ(LastEntry(db), entries);
    // Deleted again, the restored record is listed by its own delete.
    SaveMtt(admin, std::int32_t(id),
            [](TZoClientDataSet& types, TZoClientDataSet&) { types.Delete(); });
    // The new delete must be listed although the earlier one counts as restored. Only the new id
    // is expected, so the restore is remembered for one delete and not for the number or the type.
    deleted.SetXMLData(DeletedRecordsXml(db, MttTypeEntity()));
    EXPECT_EQ(Column(deleted, "RECORD_ID"), std::vector<std::string>{std::to_string(id)});
    EXPECT_TRUE(VerifyHistory(db).empty());
}

// Deletes master `id` of a master-detail bean with its lines and gives its delete's entry.
template <class Bean>
std::int64_t DeleteMaster(Client& c, const EntityDef& master, std::int32_t id) {
    TZoClientDataSet masters, lines;
    c.List<Bean>(masters);
    // EXPECT and not ASSERT, because this function returns a value and ASSERT works only in void
    // functions.
    EXPECT_TRUE(masters.Locate(master.IdColumn().Name, {Value(id)}));
    // The lines are loaded but not edited; their removal is left to the server, as in the case of
    // the deleted master above.
    c.Detail<Bean>(lines, id);
    masters.Delete();
    std::string e;
    EXPECT_TRUE(c.SaveMD<Bean>(masters, lines, e)) << e;
    TZoClientDataSet deleted;
    deleted.SetXMLData(DeletedRecordsXml(c.Server().Db(), master));
    // The list may hold earlier deletes of the same entity, so the row is found by its record id
    // and not taken from the top.
    for (int r = 0; r < deleted.RecordCount(); ++r)
        if (deleted.ValueAt(r, deleted.FieldByName("RECORD_ID").Index()).AsInteger() == id)
            return deleted.ValueAt(r, deleted.FieldByName("HISTORY_ID").Index()).AsInteger();
    // Records a failure and returns 0, which the caller passes on as an entry number; the message
    // here is the one to look at first.
    ADD_FAILURE() << "no delete of " << id << " in the history";
    return 0;
}

// A delete's lines are those of its own save: a line the same user deleted in the same second
// by another save stays deleted. Entries written before saves were named are matched by time
// and user, as they always were.
TEST_F(ServerTest, ARestoreTakesTheLinesOfItsOwnSaveOnly) {
    if (OnRemote()) GTEST_SKIP() << "the server process keeps its own clock";
    Client admin = Admin();
    Database& db = admin.Server().Db();
    const std::int64_t now = std::int64_t(std::time(nullptr));
    // Stops the clock so that both deletes carry the same second and the same user. Time and user
    // can then not separate them, and only the save itself can.
    admin.Server().SetClock([now] { return now; });
    SaveMtt(admin, 4, [](TZoClientDataSet&, TZoClientDataSet& items) {
        ASSERT_TRUE(items.Locate("MTT_NUM", {Value("B004")}));
        items.Delete();
    });
    const std::int64_t entry = DeleteMaster<IProdMttBean>(admin, MttTypeEntity(), 4);
    HistoryAuthor who{1, "admin", "10.0.0.9", now};
    const std::string id =
        std::to_string(RestoreDeleted(db, MttTypeEntity(), &MttItemEntity(), entry, 4, who));
    TZoClientDataSet items;
    admin.Detail<IProdMttBean>(items, std::stoi(id));
    // B004 went in the first save, the other three with their master in the second. If B004 came
    // back, the lines would have been matched by time and user.
    EXPECT_THAT(Column(items, "MTT_NUM"), ::testing::UnorderedElementsAre("B001", "B002", "B003"));
    EXPECT_TRUE(VerifyHistory(db).empty());
}

TEST_F(ServerTest, ADeleteOfTheEarlierFormComesBackWithTheLinesOfItsTimeAndUser) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    // The entries below bring their own ids 1 to 3, so the history has to start empty.
    ASSERT_EQ(LastEntry(db), 0);
    // HASH is only 'x', so this chain would not verify. The test is about restoring and does not
    // call VerifyHistory. Id, time, table and changes vary between the three entries; master id
    // 40, user and login are the same.
    Stmt st = db.Prepare(
        "INSERT INTO SYS_HISTORY(HISTORY_ID, CHANGED_AT, USER_ID, LOGIN, CLIENT_ADDR, ENTITY, "
        "ENTITY_ID, TABLE_NAME, RECORDS, DELETES, CHANGES, PREV_HASH, HASH) "
        "VALUES(?, ?, 1, 'admin', '10.0.0.9', 'PROD_MTT', 40, ?, 1, 1, ?, '', 'x')");
    // The parts are action, id 400, master id 40 and number K001, then each field as name, old
    // value and new value. \x1D stands in the place of the new value, where a delete has none.
    // Here too the literals are split so that digits after a hex escape are not read into it.
    const std::string line =
        "D\x1F"
        "400\x1F"
        "40\x1F"
        "K001\x1E"
        "MTT_NUM\x1F"
        "K001\x1F\x1D\x1E"
        "MTT_NAME\x1F"
        "拉链\x1F\x1D";
    // The master's own record: id 40, and the part that holds the master id in a line is empty.
    const std::string type =
        "D\x1F"
        "40\x1F\x1F"
        "009\x1E"
        "MTT_TYPE_NUM\x1F"
        "009\x1F\x1D\x1E"
        "MTT_TYPE_NAME\x1F"
        "配件\x1F\x1D";
    // Has the same master 40, user and table as the line above; its entry differs only in time. It
    // must therefore stay deleted when the master is restored.
    const std::string other =
        "D\x1F"
        "401\x1F"
        "40\x1F"
        "K002\x1E"
        "MTT_NUM\x1F"
        "K002\x1F\x1D";
    const std::tuple<std::int64_t, std::int64_t, const char*, const std::string*> entries[] = {
        {1, 1767225500, "PROD_MTT_DTL", &other},  // another save's, a second before
        {2, 1767225600, "PROD_MTT_DTL", &line},
        {3, 1767225600, "PROD_MTT", &type}};
    for (const auto& [n, at, table, changes] : entries) {
        // One prepared statement serves all three inserts, so it is reset before it is bound
        // again.
        st.Reset();
        st.Bind(1, n).Bind(2, at).Bind(3, std::string(table)).Bind(4, *changes);
        st.Step();
    }
    // Has to name entry 3, the last one inserted, as the restore writes further entries after it.
    db.Exec("INSERT INTO SYS_HISTORY_HEAD(ID, LAST_ID, LAST_HASH) VALUES(1, 3, 'x')");
    TZoClientDataSet deleted;
    deleted.SetXMLData(DeletedRecordsXml(db, MttTypeEntity()));
    ASSERT_EQ(Column(deleted, "RECORD_NUM"), std::vector<std::string>{"009"});
    HistoryAuthor who{1, "admin", "10.0.0.9", 1767225700};
    const std::string id =
        std::to_string(RestoreDeleted(db, MttTypeEntity(), &MttItemEntity(), 3, 40, who));
    EXPECT_EQ(Scalar(db,
                     "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_NUM = 'K001' AND "
                     "MTT_NAME = '拉链' AND MTT_TYPE_ID = " +
                         id),
              1);
    // With the check before, this shows that K001 is the only line: K002, from the entry with the
    // other time, did not come along.
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM PROD_MTT_DTL WHERE MTT_TYPE_ID = " + id), 1);
    deleted.SetXMLData(DeletedRecordsXml(db, MttTypeEntity()));
    EXPECT_EQ(deleted.RecordCount(), 0);
}

// A restore is a save of the entity: a size assortment table comes back with the total of the
// lines restored with it, which the history does not hold (the server derives it).
TEST_F(ServerTest, ARestoredSizeAssortmentTableHasTheTotalOfItsLines) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    // Fixes the total the table starts with, so that the 14 expected after the restore is known to
    // be the same total and not a coincidence of changed data.
    ASSERT_EQ(Scalar(db, "SELECT TTL_QTY FROM SAT WHERE SAT_ID = 5"), 14);
    const std::int64_t entry = DeleteMaster<ISatBean>(admin, SatEntity(), 5);
    // Named by its number in its history (messages name it by its name), as `--num` finds it.
    TZoClientDataSet deleted;
    deleted.SetXMLData(DeletedRecordsXml(db, SatEntity()));
    EXPECT_EQ(deleted.FieldByName("RECORD_NUM").AsString(), "S01");
    HistoryQuery byNum;
    byNum.Entity = "SAT";
    byNum.Num = "S01";
    EXPECT_FALSE(ReadHistory(db, byNum).empty());
    HistoryAuthor who{1, "admin", "10.0.0.9", 1767225600};
    const std::string id = std::to_string(RestoreDeleted(db, SatEntity(), &SatDetailEntity(), entry, 5, who));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SAT_DTL WHERE SAT_ID = " + id), 6);
    // The restored master's total has to be worked out again from its six lines. Restored from the
    // history alone it would lack this value.
    EXPECT_EQ(Scalar(db, "SELECT TTL_QTY FROM SAT WHERE SAT_NUM = 'S01' AND SAT_ID = " + id), 14);
    EXPECT_TRUE(VerifyHistory(db).empty());
}

// A restored spec scope is checked as a new one: a spec of its lines that has moved to another
// spec type meanwhile refuses it, naming the spec, and nothing is written; once the spec is back
// in the scope's type the same restore goes through.
TEST_F(ServerTest, ARestoredSpecScopeIsCheckedAsANewOne) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    const std::int64_t entry = DeleteMaster<ISpecScopeBean>(admin, SpecScopeEntity(), 3);
    HistoryAuthor who{1, "admin", "10.0.0.9", 1767225600};
    // Moves the spec behind the history's back, after the delete. The entry still lists spec 4 as
    // a line of scope 3, whose type it no longer has.
    db.Exec("UPDATE PROD_SPEC SET SPEC_TYPE_ID = 6 WHERE SPEC_ID = 4");
    const std::int64_t entries = LastEntry(db);
    try {
        RestoreDeleted(db, SpecScopeEntity(), &SpecScopeDetailEntity(), entry, 3, who);
        ADD_FAILURE() << "restored a scope with a spec of another type";
    } catch (const UserError& e) {
        // The whole message is compared, because it has to name the scope, the spec and both types
        // for the user to find the line.
        EXPECT_EQ(std::string(e.what()),
                  "规格范围“国际尺码常规”的规格“XL”属于规格类别“均码”，不属于本范围的规格类别“国际尺码”"
                  "。请删除该明细（窗口中规格编号为空的行），或改回规格类别。");
    }
    EXPECT_EQ(LastEntry(db), entries);
    // No new entry is not enough: this shows that the master row was not left behind either when
    // its lines were refused.
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SPEC_SCP WHERE SPEC_SCP_NAME = '国际尺码常规'"), 0);

    db.Exec("UPDATE PROD_SPEC SET SPEC_TYPE_ID = 1 WHERE SPEC_ID = 4");
    // Uses the same entry and record id again. A refused restore does not count as one, so it must
    // not block this attempt.
    const std::string id = std::to_string(
        RestoreDeleted(db, SpecScopeEntity(), &SpecScopeDetailEntity(), entry, 3, who));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SPEC_SCP WHERE SPEC_SCP_NAME = '国际尺码常规' AND "
                         "SPEC_TYPE_ID = 1 AND DFLT_SPEC_ID = 2 AND SPEC_SCP_ID = " + id),
              1);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SPEC_SCP_DTL WHERE SPEC_SCP_ID = " + id), 4);
}

// --- a save that writes nothing writes no history -----------------------------------------------

struct RefusedCase {
    const char* Name;
    // Returns what the bean's save returned and fills in its message. The test itself is passed
    // too, for a case that needs another client than the administrator's.
    std::function<bool(ServerTest&, Client&, std::string&)> Save;  // false: refused
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class RefusedSave : public ServerTest, public ::testing::WithParamInterface<RefusedCase> {
public:
    // Makes the fixture's viewer client reachable from the lambdas of the cases, which are no
    // members of the class.
    Client ViewerClient() { return Viewer(); }
};

// Three things are asked of a refusal: it says why, it adds no entry and it leaves the chain
// intact. Entries are counted over the whole table, so one written under another entity would be
// noticed as well.
TEST_P(RefusedSave, LeavesNoEntry) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    const std::int64_t before = Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY");
    std::string e;
    EXPECT_FALSE(GetParam().Save(*this, admin, e));
    EXPECT_FALSE(e.empty());
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY"), before) << e;
    EXPECT_TRUE(VerifyHistory(db).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Saves, RefusedSave,
    ::testing::Values(
        RefusedCase{"DuplicateNumberAfterAnAcceptedEdit",
                    [](ServerTest&, Client& c, std::string& e) {
                        TZoClientDataSet ds;
                        c.List<IProdColorBean>(ds);
                        ds.Locate("COLOR_ID", {Value(1)});
                        // This edit is valid by itself and comes before the row with the taken
                        // number WT. If the server recorded row by row without undoing it, the
                        // edit would be left in the history.
                        ds.Edit();
                        Put(ds, "COLOR_NAME", "乌黑");
                        ds.Post();
                        ds.Append();
                        Put(ds, "COLOR_NUM", "WT");
                        Put(ds, "COLOR_NAME", "又一个白色");
                        ds.Post();
                        return c.Save<IProdColorBean>(ds, e);
                    }},
        RefusedCase{"MasterDeletedWithALineStillInUse",
                    [](ServerTest&, Client& c, std::string& e) {
                        TZoClientDataSet types, specs;
                        c.List<IProdSpecBean>(types);
                        c.Detail<IProdSpecBean>(specs, 1);
                        types.Locate("SPEC_TYPE_ID", {Value(1)});
                        // The lines dataset carries no change, so the refusal comes from a line
                        // the server would have to delete with the type.
                        types.Delete();
                        return c.SaveMD<IProdSpecBean>(types, specs, e);
                    }},
        RefusedCase{"WithoutTheRightToModify",
                    [](ServerTest& t, Client&, std::string& e) {
                        // The cast holds because the test passes itself, and it is a RefusedSave.
                        // The save runs as the viewer while the entries are counted through the
                        // administrator's client.
                        Client v = static_cast<RefusedSave&>(t).ViewerClient();
                        TZoClientDataSet ds;
                        v.List<IProdColorBean>(ds);
                        ds.Locate("COLOR_ID", {Value(5)});
                        ds.Edit();
                        Put(ds, "COLOR_NAME", "深灰");
                        ds.Post();
                        return v.Save<IProdColorBean>(ds, e);
                    }}),
    [](const auto& i) { return std::string(i.param.Name); });

// The conflict case saves once before it is refused: its count must start after that save.
TEST_F(ServerTest, AConflictAfterAnAcceptedSaveAddsOnlyTheAcceptedEntry) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    TZoClientDataSet stale, fresh;
    // Both copies are loaded before either is saved, so `stale` still holds the old name when
    // `fresh` has been accepted.
    admin.List<IProdColorBean>(stale);
    admin.List<IProdColorBean>(fresh);
    fresh.Locate("COLOR_ID", {Value(4)});
    fresh.Edit();
    Put(fresh, "COLOR_NAME", "正红");
    fresh.Post();
    std::string e;
    ASSERT_TRUE(admin.Save<IProdColorBean>(fresh, e)) << e;
    // Taken after the accepted save, so its entry is part of the count and only one from the
    // refused save would show.
    const std::int64_t after = Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY");
    stale.Locate("COLOR_ID", {Value(4)});
    stale.Edit();
    Put(stale, "COLOR_NAME", "朱红");
    stale.Post();
    EXPECT_FALSE(admin.Save<IProdColorBean>(stale, e));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY"), after);
}

// --- append-only and tamper-evident ----------------------------------------------------------

// Three saves, so that the chain has a first, a middle and a last entry.
void ThreeSaves(Client& c) {
    // SaveColors loads the list anew each time, so the second and third save do not conflict with
    // the one before. Each gives a different name, since the same name again would record nothing.
    // On an empty history these are entries 1, 2 and 3, with 炭黑 in entry 2, which a tamper case
    // relies on.
    for (const char* name : {"墨黑", "炭黑", "漆黑"})
        SaveColors(c, [name](TZoClientDataSet& ds) {
            ds.Locate("COLOR_ID", {Value(1)});
            ds.Edit();
            Put(ds, "COLOR_NAME", name);
            ds.Post();
        });
}

TEST_F(ServerTest, TheStoreRefusesToChangeOrRemoveHistory) {
    Client admin = Admin();
    ThreeSaves(admin);
    Database& db = admin.Server().Db();
    // Setting HASH to itself changes no value and is still refused: the guard goes by the
    // statement, not by a difference. The DELETE without a condition checks that a whole-table
    // removal is held back like that of one entry.
    std::vector<std::string> refused = {
        "UPDATE SYS_HISTORY SET LOGIN = 'someone' WHERE HISTORY_ID = 2",
        "UPDATE SYS_HISTORY SET HASH = HASH",
        "DELETE FROM SYS_HISTORY WHERE HISTORY_ID = 3",
        "DELETE FROM SYS_HISTORY",
    };
    // TRUNCATE does not fire the triggers for DELETE, so the shared store needs a guard of its own
    // for it.
    if (db.IsShared()) refused.push_back("TRUNCATE SYS_HISTORY");
    for (const auto& sql : refused) {
        SCOPED_TRACE(sql);
        const std::int64_t n = Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY");
        EXPECT_THROW(db.Exec(sql), SqlError);
        EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY"), n);
    }
    EXPECT_TRUE(VerifyHistory(db).empty());
}

struct TamperCase {
    const char* Name;
    const char* Sql;          // on the chain of three entries 1, 2, 3
    // For a removed entry this is the id that is missing; for a renumbered one it is the new id.
    std::int64_t NamedEntry;  // the entry the first problem names
};
void PrintTo(const TamperCase& c, std::ostream* os) { *os << c.Name; }

class Tampered : public ServerTest, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(Tampered, VerifyNamesTheEntry) {
    Client admin = Admin();
    ThreeSaves(admin);
    Database& db = admin.Server().Db();
    // The statements name entries by number, so the chain has to be exactly 1 to 3. It is also
    // verified once before tampering, so that a problem found later comes from the statement.
    ASSERT_EQ(LastEntry(db), 3);
    ASSERT_TRUE(VerifyHistory(db).empty());
    DropGuards(db);
    db.Exec(GetParam().Sql);
    auto problems = VerifyHistory(db);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front().HistoryId, GetParam().NamedEntry) << problems.front().What;
    EXPECT_NE(problems.front().What.find("第 " + std::to_string(GetParam().NamedEntry) + " 条"),
              std::string::npos)
        << problems.front().What;
    // A broken chain is never purged: that would hide what was done.
    EXPECT_THROW(PurgeHistory(db, Scalar(db, "SELECT MAX(CHANGED_AT) FROM SYS_HISTORY") + 1, {}),
                 UserError);
}

// Each case breaks another rule. A changed value or author no longer fits the entry's hash. A
// missing first or middle entry leaves a gap; a missing last one leaves none and shows only
// against the head, which still names 3. The inserted entry 4 takes entry 3's hash as both its
// PREV_HASH and its HASH: the link fits, but the hash does not match its content.
INSTANTIATE_TEST_SUITE_P(
    Chain, Tampered,
    ::testing::Values(
        TamperCase{"ValueChanged",
                   "UPDATE SYS_HISTORY SET CHANGES = REPLACE(CHANGES, '炭黑', '白色') "
                   "WHERE HISTORY_ID = 2",
                   2},
        TamperCase{"AuthorChanged", "UPDATE SYS_HISTORY SET LOGIN = 'viewer' WHERE HISTORY_ID = 1",
                   1},
        TamperCase{"MiddleRemoved", "DELETE FROM SYS_HISTORY WHERE HISTORY_ID = 2", 2},
        TamperCase{"LastRemoved", "DELETE FROM SYS_HISTORY WHERE HISTORY_ID = 3", 3},
        TamperCase{"FirstRemoved", "DELETE FROM SYS_HISTORY WHERE HISTORY_ID = 1", 1},
        TamperCase{"InsertedAtTheEnd",
                   "INSERT INTO SYS_HISTORY SELECT 4, CHANGED_AT, USER_ID, LOGIN, CLIENT_ADDR, "
                   "ENTITY, ENTITY_ID, TABLE_NAME, RECORDS, DELETES, CHANGES, HASH, HASH "
                   "FROM SYS_HISTORY WHERE HISTORY_ID = 3",
                   4},
        TamperCase{"Renumbered", "UPDATE SYS_HISTORY SET HISTORY_ID = 5 WHERE HISTORY_ID = 3",
                   5}),
    [](const auto& i) { return std::string(i.param.Name); });

TEST_F(ServerTest, APurgeRemovesOlderEntriesRecordsItselfAndKeepsTheChainVerifiable) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    ThreeSaves(admin);
    // Entries carry seconds: the next save is a second later than the three.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    SaveColors(admin, [](TZoClientDataSet& ds) {
        ds.Locate("COLOR_ID", {Value(2)});
        ds.Edit();
        Put(ds, "COLOR_NAME", "乳白");
        ds.Post();
    });
    // The cut is the time of entry 4 itself. A purge removes what is older than the cut, so an
    // entry exactly at it stays: 1 to 3 go, 4 is kept.
    const std::int64_t cut = Scalar(db, "SELECT CHANGED_AT FROM SYS_HISTORY WHERE HISTORY_ID = 4");
    HistoryAuthor who{0, "zo-admin", "", cut + 5};
    PurgeResult r = PurgeHistory(db, cut, who);
    // KeptFrom names the first entry left, the one whose previous hash now points to something
    // removed. Verification has to start there.
    EXPECT_EQ(r.Removed, 3);
    EXPECT_EQ(r.KeptFrom, 4);
    EXPECT_EQ(Scalar(db, "SELECT MIN(HISTORY_ID) FROM SYS_HISTORY"), 4);
    // A purge leaves two traces: a row in SYS_HISTORY_PURGE and an entry in the chain itself,
    // under the table name SYS_HISTORY. The entry is the reason why the purge cannot be dropped
    // unseen.
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY_PURGE"), 1);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY WHERE TABLE_NAME = 'SYS_HISTORY'"), 1);
    auto problems = VerifyHistory(db);
    // The first problem is read only when the expectation fails, as GoogleTest evaluates the
    // streamed text only then; with an empty list front() is not reached.
    EXPECT_TRUE(problems.empty()) << problems.front().What;

    // Saves go on from the purge, and what was kept is as protected as before.
    ThreeSaves(admin);
    EXPECT_TRUE(VerifyHistory(db).empty());
    // Entry 4 is the oldest one left. The purge had to get past the guards to delete, and this
    // shows that they are in force again.
    EXPECT_THROW(db.Exec("DELETE FROM SYS_HISTORY WHERE HISTORY_ID = 4"), SqlError);
    EXPECT_THROW(db.Exec("DELETE FROM SYS_HISTORY_PURGE"), SqlError);
    EXPECT_THROW(db.Exec("UPDATE SYS_HISTORY_PURGE SET KEPT_FROM = 9"), SqlError);
    // A second purge of the same date finds nothing more to remove.
    EXPECT_EQ(PurgeHistory(db, cut, who).Removed, 0);
    EXPECT_TRUE(VerifyHistory(db).empty());

    // A purge record nobody ran through zo-admin is found.
    DropGuards(db);
    // The added row is built to fit: it keeps from entry 6 and gives that entry's real PREV_HASH
    // as its anchor. It must be found all the same, as no purge entry in the chain belongs to it.
    db.Exec("INSERT INTO SYS_HISTORY_PURGE(PURGED_AT, BEFORE_TIME, KEPT_FROM, REMOVED, "
            "ANCHOR_HASH) SELECT 0, 0, HISTORY_ID, 0, PREV_HASH FROM SYS_HISTORY "
            "WHERE HISTORY_ID = 6");
    EXPECT_FALSE(VerifyHistory(db).empty());
}

TEST_F(ServerTest, PurgingEverythingLeavesAChainThatGoesOn) {
    Client admin = Admin();
    Database& db = admin.Server().Db();
    ThreeSaves(admin);
    // One second past the newest entry, so that not even the last save is kept.
    const std::int64_t after = Scalar(db, "SELECT MAX(CHANGED_AT) FROM SYS_HISTORY") + 1;
    EXPECT_EQ(PurgeHistory(db, after, {0, "zo-admin", "", after}).Removed, 3);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SYS_HISTORY"), 1);  // the purge's own entry
    EXPECT_TRUE(VerifyHistory(db).empty());
    ThreeSaves(admin);
    EXPECT_TRUE(VerifyHistory(db).empty());
    // Numbers go on and are not used again: 1 to 3 were purged, 4 is the purge's own entry and the
    // three new saves are 5 to 7.
    EXPECT_EQ(LastEntry(db), 7);
}

// --- zo-admin history ---------------------------------------------------------------------------

using AdminRun = AdminOutcome;
AdminRun ZoAdmin(const std::string& args) { return RunZoAdmin(args); }

// Reads the bytes as they are, without translating line ends. A file that cannot be opened gives
// an empty text, so a search for expected content fails instead of passing by accident.
std::string FileText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(ServerTest, ZoAdminExportsVerifiesAndPurgesTheHistory) {
    Client admin = Admin();
    // Both colours are changed in one save and so share one entry. The filter by number has to
    // work inside an entry, and the purge further down counts one entry, not two.
    SaveColors(admin, [](TZoClientDataSet& ds) {
        ds.Locate("COLOR_ID", {Value(2)});
        ds.Edit();
        Put(ds, "COLOR_NAME", "本白");
        ds.Post();
        ds.Locate("COLOR_ID", {Value(9)});
        ds.Edit();
        Put(ds, "COLOR_NAME", "天蓝");
        ds.Post();
    });
    const std::string db = " --db '" + path_ + "'";
    // Each export below overwrites this file, so its text has to be read before the next run.
    const auto csv = Dir() / (pgName_.empty() ? "history.csv" : pgName_ + ".csv");

    AdminRun one = ZoAdmin("history TProdColorBean" + db + " --num WT --csv '" + csv.string() + "'");
    ASSERT_EQ(one.Status, 0) << one.Out;
    std::string text = FileText(csv);
    EXPECT_NE(text.find("时间,用户,地址,操作,对象,记录编号,字段,原值,新值"), std::string::npos)
        << text;
    // Through zo-server the save came from the test's own loopback address.
    const std::string address = OnRemote() ? "127.0.0.1" : "";
    // The row is matched from the comma before the user on, because the time in front differs from
    // run to run.
    EXPECT_NE(text.find(",admin," + address + ",修改,颜色,WT,颜色名称,白色,本白"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("天蓝"), std::string::npos) << "only the record asked for";
    AdminRun all = ZoAdmin("history TProdColorBean" + db + " --since 2000-01-01 --csv '" +
                      csv.string() + "'");
    ASSERT_EQ(all.Status, 0) << all.Out;
    EXPECT_NE(FileText(csv).find("天蓝"), std::string::npos);
    // No match is not an error: the command ends with status 0 and reports 0 rows.
    AdminRun none = ZoAdmin("history TProdColorBean" + db + " --user viewer --csv '" + csv.string() +
                       "'");
    ASSERT_EQ(none.Status, 0) << none.Out;
    EXPECT_NE(none.Out.find("已导出 0 行"), std::string::npos) << none.Out;

    struct Usage {
        const char* Args;
        const char* Says;
    };
    // Wrong use ends with status 2, apart from 0 for success and 1 for a history found broken.
    // Each case names a part of the message, so that a refusal for another reason does not pass.
    for (const Usage& u : {
             Usage{"history TNoBean --csv x.csv", "未知的 bean 类"},
             Usage{"history TProdColorBean", "--csv FILE 或 --xlsx FILE"},
             Usage{"history TProdColorBean --id 1 --num WT --csv x.csv", "只能给出其中一个"},
             Usage{"history TProdColorBean --since 2026-13-01 --csv x.csv", "选项 --since 需要日期"},
             Usage{"history purge", "缺少选项 --before"},
             Usage{"history verify --before 2026-01-01", "没有选项 --before"},
         }) {
        AdminRun r = ZoAdmin(std::string(u.Args) + db);
        EXPECT_EQ(r.Status, 2) << u.Args << "\n" << r.Out;
        EXPECT_NE(r.Out.find(u.Says), std::string::npos) << u.Args << "\n" << r.Out;
    }

    AdminRun ok = ZoAdmin("history verify" + db);
    EXPECT_EQ(ok.Status, 0) << ok.Out;
    EXPECT_NE(ok.Out.find("历史记录完好"), std::string::npos) << ok.Out;
    // The date lies after anything the test wrote, so the one entry goes. What remains is the
    // purge's own entry, number 2.
    AdminRun purged = ZoAdmin("history purge --before '2999-01-01 00:00'" + db);
    EXPECT_EQ(purged.Status, 0) << purged.Out;
    EXPECT_NE(purged.Out.find("已删除 1 条"), std::string::npos) << purged.Out;
    EXPECT_EQ(ZoAdmin("history verify" + db).Status, 0);

    Database& d = admin.Server().Db();
    DropGuards(d);
    // After the purge there is only entry 2 to change, which is why the message below names that
    // number.
    d.Exec("UPDATE SYS_HISTORY SET LOGIN = 'viewer'");
    AdminRun broken = ZoAdmin("history verify" + db);
    EXPECT_EQ(broken.Status, 1) << broken.Out;
    EXPECT_NE(broken.Out.find("第 2 条的内容与其校验值不符"), std::string::npos) << broken.Out;
}

TEST(HistoryTimes, DatesReadAsPeopleWriteThem) {
    // Covers an empty text, an incomplete date, a month and a day that do not exist, text after a
    // valid date and plain words. 2026-02-30 must be refused and not carried over into March.
    for (const char* bad : {"", "2026", "2026-13-01", "2026-02-30", "2026-01-01x", "昨天"})
        EXPECT_FALSE(ParseTime(bad).has_value()) << bad;
    auto day = ParseTime("2026-03-04");
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(FormatTime(*day), "2026-03-04 00:00:00");
    auto t = ParseTime("2026-03-04 05:06:07");
    ASSERT_TRUE(t.has_value());
    // Compares the distance from midnight, 18000 + 360 + 7 = 18367 seconds, so no absolute time
    // has to be written into the test.
    EXPECT_EQ(*t - *day, 5 * 3600 + 6 * 60 + 7);
}

}  // namespace
}  // namespace zo::server::test
