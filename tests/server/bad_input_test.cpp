// Hostile and broken input at the bean server: text that is not UTF-8 or that XML cannot carry,
// values that do not fit, condition values too long for the storage, a database of a newer
// schema, a full disk and a busy file. Each is refused with a Chinese message that names what it
// can, writes nothing, and leaves the server working.
#include "server_fixture.h"

#include "server/bean_support.h"
#include "server/pg_dialect.h"
#include "server/sqlite_store.h"
#include "server/storage.h"

#include "server/schema.h"

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace zo::server::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What a person may read: no English word (a run of three lower-case letters) from the data
// layer or the storage.
::testing::AssertionResult PersonText(const std::string& s) {
    // An empty message fails too, so a refusal that forgets to set its text cannot pass as
    // readable.
    if (s.empty()) return ::testing::AssertionFailure() << "no message";
    // Slides a window of three bytes over the text. "UTF-8" and "64 MiB" pass, since neither has
    // three lower-case letters in a row, while "exec" fails at its first letter. The bound is
    // written as i + 2 < size so that a text of one or two bytes skips the loop instead of
    // wrapping an unsigned subtraction. The casts keep the bytes of Chinese characters, negative
    // where char is signed, inside the range islower accepts.
    for (size_t i = 0; i + 2 < s.size(); ++i)
        if (std::islower((unsigned char)s[i]) && std::islower((unsigned char)s[i + 1]) &&
            std::islower((unsigned char)s[i + 2]))
            return ::testing::AssertionFailure() << "internal text: " << s;
    return ::testing::AssertionSuccess();
}

int Count(Client& c, const std::string& sql) {
    Stmt st = c.Server().Db().Prepare(sql);
    st.Step();
    return int(st.Int(0));
}

// An insert delta of one color, written by hand: a client dataset would refuse most of these.
std::string ColorInsert(const std::string& attrs, const std::string& rgbPrecision = "10",
                        const std::string& token = "t1",
                        const std::string& numField = "COLOR_NUM") {
    // The arguments are pasted in as they are, without escaping, which is how a case gets raw
    // bytes or a character reference into the XML. An empty token leaves the ZO.ROW attribute out
    // altogether instead of sending it empty. RowState 4 and the 4 in CHANGE_LOG both mark the row
    // as inserted.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><DATAPACKET "
           "Version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"COLOR_ID\" fieldtype=\"fixedFMT\" width=\"0\" PRECISION=\"6\"/>"
           "<FIELD attrname=\"" +
           numField +
           "\" fieldtype=\"string.uni\" width=\"6\"/>"
           "<FIELD attrname=\"COLOR_NAME\" fieldtype=\"string.uni\" width=\"20\"/>"
           "<FIELD attrname=\"RGB_VAL\" fieldtype=\"fixedFMT\" width=\"0\" PRECISION=\"" +
           rgbPrecision +
           "\"/>"
           "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA><ROW RowState=\"4\" " +
           (token.empty() ? std::string() : "ZO.ROW=\"" + token + "\" ") + attrs +
           "/></ROWDATA></DATAPACKET>";
}

// Each case breaks one thing in an otherwise acceptable insert, or damages the packing around it,
// and names a piece of text the refusal must contain: the field's Chinese caption where the fault
// belongs to a field, otherwise the kind of fault.
TEST_F(ServerTest, SaveRefusesBadTextAndValuesAndStoresNothing) {
    struct Case {
        const char* Name;
        std::string Packed;
        const char* Mentions;
    } cases[] = {
        {"latin-1 name", Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"caf\xE9\"")), "UTF-8"},
        {"overlong name", Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"\xC0\xAF\"")), "UTF-8"},
        {"encoded surrogate", Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"\xED\xA0\x80\"")),
         "UTF-8"},
        {"nul reference", Pack(ColorInsert("COLOR_NUM=\"Q&#0;Z\" COLOR_NAME=\"x\"")), "字符"},
        {"control reference", Pack(ColorInsert("COLOR_NUM=\"Q&#1;Z\" COLOR_NAME=\"x\"")),
         "“颜色编号”"},
        {"text too long", Pack(ColorInsert("COLOR_NUM=\"ABCDEFG\" COLOR_NAME=\"x\"")),
         "“颜色编号”"},
        {"digits beyond precision",
         Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"x\" RGB_VAL=\"12345\"", "4")), "“颜色值”"},
        {"not a number", Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"x\" RGB_VAL=\"x1\"")),
         "“颜色值”"},
        {"new row without a row token",
         Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"x\" RGB_VAL=\"0\"", "10", "")),
         "缺少行标记"},
        {"field name with a control character",
         Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"x\" RGB_VAL=\"0\"", "10", "t1",
                          "COLOR_NUM&#1;")),
         "字段名含有控制字符"},
        {"no pack header", "<DATAPACKET/>", "打包"},
        {"damaged compression", "ZP11garbage", "打包"},
    };
    Client c = Admin();
    // The row count is taken once, before the loop, so the comparison after it covers the refused
    // saves together: one row stored by any of them would show.
    const int before = Count(c, "SELECT COUNT(*) FROM PROD_COLOR");
    auto bean = c.Bean<IProdColorBean>();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        std::string r, e;
        EXPECT_FALSE(bean->Save(c.S, tc.Packed, r, e));
        EXPECT_THAT(e, HasSubstr(tc.Mentions));
        EXPECT_TRUE(PersonText(e));
    }
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_COLOR"), before);
    // And the server keeps working.
    std::string r, e;
    // COLOR_NUM Q1 was used by several refused cases, so a row of theirs left behind would now
    // clash with this one. The name holds a tab written as a reference, a control character XML
    // does allow, which shows that the refusal of control characters does not extend to it.
    EXPECT_TRUE(bean->Save(
        c.S, Pack(ColorInsert("COLOR_NUM=\"Q1\" COLOR_NAME=\"青&#9;色\" RGB_VAL=\"0\"")), r, e))
        << e;
}

// A bean reads less than a file tool: a delta a tool would load is refused whole, quickly.
TEST_F(ServerTest, ADeltaBeyondTheBeansLimitIsRefusedBeforeItIsBuilt) {
    // The delta starts with one valid row and gets MaxRows further rows spliced in before the
    // closing ROWDATA tag, so it ends up exactly one row over the beans' limit.
    std::string delta = ColorInsert("COLOR_NUM=\"L0\" COLOR_NAME=\"x\" RGB_VAL=\"0\"");
    std::string more;
    for (size_t i = 1; i <= kBeanPacketLimits.MaxRows; ++i) more += "<ROW RowState=\"4\"/>";
    delta.insert(delta.find("</ROWDATA>"), more);
    // The next check needs this gap between the two limits: a plain parse must still accept
    // MaxRows + 1 rows.
    ASSERT_LT(kBeanPacketLimits.MaxRows, kFilePacketLimits.MaxRows);
    // Parsing the same text here proves it is well formed, so the refusal by the bean below can
    // come from its row limit and not from broken XML.
    EXPECT_EQ(DataPacket::Parse(delta).Rows.size(), kBeanPacketLimits.MaxRows + 1);
    Client c = Admin();
    const int before = Count(c, "SELECT COUNT(*) FROM PROD_COLOR");
    std::string r, e;
    EXPECT_FALSE(c.Bean<IProdColorBean>()->Save(c.S, Pack(delta), r, e));
    EXPECT_THAT(e, HasSubstr("上限 " + std::to_string(kBeanPacketLimits.MaxRows) + " 行"));
    EXPECT_TRUE(PersonText(e));
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_COLOR"), before);
    // A packed text that unpacks beyond the beans' limit is refused while it is unpacked.
    EXPECT_FALSE(c.Bean<IProdColorBean>()->Save(
        c.S, ZoPack(std::string(kBeanPacketLimits.MaxBytes + 1, ' '), 0), r, e));
    // Through zo-server the request is over its size limit: refused before any bean runs.
    EXPECT_THAT(e, HasSubstr(OnRemote() ? "请求过大" : "64 MiB"));
}

// Wraps hand-written leaves in one AND group, with the sort element behind it. A condition built
// with TZoConditionTree would not let a test send malformed content. An empty leafXml gives an
// empty AND, which the sort case uses to test the sort alone.
std::string RawCondition(const std::string& leafXml, const std::string& sort = "") {
    return Pack("<CONDITION><AND>" + leafXml + "</AND>" + sort + "</CONDITION>");
}
// The value goes in unescaped, so a caller can pass a character reference or bytes that are not
// UTF-8. TYPE is fixed to S, as the cases that use it compare text fields.
std::string RawLeaf(const std::string& field, const std::string& op, const std::string& value) {
    return "<LEAF FIELD=\"" + field + "\" TYPE=\"S\" OP=\"" + op + "\"><V>" + value + "</V></LEAF>";
}

TEST_F(ServerTest, ConditionsRefuseNulBadTextAndValuesTooLong) {
    // The longest value still allowed, made of percent signs, which LIKE treats as wildcards. It
    // must run, while the 1001 characters of another case are refused, so the two cases stand on
    // either side of the limit.
    const std::string longest(size_t(kMaxConditionChars), '%');
    struct Case {
        const char* Name;
        std::string Packed;
        const char* Mentions;  // nullptr: runs
    } cases[] = {
        {"nul reference cuts no value short", RawCondition(RawLeaf("COLOR_NAME", "=", "黑色&#0;x")),
         "字符"},
        {"latin-1 value", RawCondition(RawLeaf("COLOR_NAME", "=", "caf\xE9")), "UTF-8"},
        {"contains, 25,000 percent signs",
         RawCondition(RawLeaf("COLOR_NAME", "LK", std::string(25000, '%'))),
         "“颜色名称”的值超过 1000 个字符"},
        {"starts with, 25,000 backslashes",
         RawCondition(RawLeaf("COLOR_NUM", "LL", std::string(25000, '\\'))),
         "“颜色编号”的值超过 1000 个字符"},
        {"equals, 1001 characters",
         RawCondition(RawLeaf("COLOR_NAME", "=", std::string(1001, '_'))), "1000"},
        {"contains, the longest value", RawCondition(RawLeaf("COLOR_NAME", "LK", longest)),
         nullptr},
        {"bad sort field", RawCondition("", "<SORT><ITEM FIELD=\"1X\"/></SORT>"), "排序字段"},
        {"field name with a control character", RawCondition(RawLeaf("COLOR&#1;NAME", "=", "x")),
         "字段名“COLOR\xEF\xBF\xBDNAME”"},
        {"unknown element", RawCondition("<NOT/>"), "NOT"},
        {"damaged packing", "ZP12!!!!", "打包"},
    };
    Client c = Admin();
    auto bean = c.Bean<IProdColorBean>();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        std::string d, e;
        bool ok = bean->GetList(c.S, tc.Packed, d, e);
        // A case without an expected message is one that must succeed. It skips the rest of the
        // loop body, which checks refusals.
        if (!tc.Mentions) {
            EXPECT_TRUE(ok) << e;
            continue;
        }
        EXPECT_FALSE(ok);
        // For the field name with a control character the expected text holds the bytes EF BF BD,
        // the replacement character U+FFFD, in its place. The message can therefore quote the bad
        // name without passing the control character on to the screen.
        EXPECT_THAT(e, HasSubstr(tc.Mentions));
        EXPECT_TRUE(PersonText(e));
    }
}

// Each store's own codes become one kind of failure, and each kind one text for a person.
TEST(StorageMessage, SaysWhatHappenedAndWhatToDoInChinese) {
    // One table drives both stores. Code is text because a SQLSTATE such as 57P01 is not a number;
    // the SQLite rows hold their numeric code as digits and are turned back with stoi.
    struct Case {
        const char* Store;
        std::string Code;  // a SQLite result code or a SQLSTATE
        StoreError Kind;
        const char* Mentions;
    } cases[] = {
        {"sqlite", std::to_string(SQLITE_FULL), StoreError::DiskFull, "磁盘已满"},
        {"sqlite", std::to_string(SQLITE_NOTADB), StoreError::NotADatabase, "不是本程序的数据库"},
        {"sqlite", std::to_string(SQLITE_CORRUPT), StoreError::Damaged, "已损坏"},
        {"sqlite", std::to_string(SQLITE_BUSY), StoreError::Busy, "正忙"},
        {"sqlite", std::to_string(SQLITE_IOERR_WRITE), StoreError::IoError, "读写"},
        {"sqlite", std::to_string(SQLITE_CANTOPEN), StoreError::CannotOpen, "无法打开"},
        {"sqlite", std::to_string(SQLITE_READONLY), StoreError::ReadOnly, "只读"},
        {"sqlite", std::to_string(SQLITE_ERROR), StoreError::Failed, "数据库操作失败（错误码 1）"},
        {"sqlite", std::to_string(SQLITE_CONSTRAINT_UNIQUE), StoreError::Unique, "重复"},
        {"sqlite", std::to_string(SQLITE_CONSTRAINT_FOREIGNKEY), StoreError::ForeignKey, "引用"},
        {"postgresql", "53100", StoreError::DiskFull, "磁盘已满"},
        {"postgresql", "57P01", StoreError::Unavailable, "数据库服务器是否在运行"},
        {"postgresql", "08006", StoreError::Unavailable, "数据库服务器是否在运行"},
        {"postgresql", "53300", StoreError::Unavailable, "数据库服务器是否在运行"},
        {"postgresql", "40001", StoreError::Conflict, "正忙"},
        {"postgresql", "40P01", StoreError::Conflict, "正忙"},
        {"postgresql", "25006", StoreError::ReadOnly, "只读"},
        {"postgresql", "XX001", StoreError::Damaged, "已损坏"},
        {"postgresql", "23505", StoreError::Unique, "重复"},
        {"postgresql", "23503", StoreError::ForeignKey, "引用"},
        {"postgresql", "42P01", StoreError::Failed, "数据库操作失败（错误码 42P01）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Store) + " " + c.Code);
        // SqliteError works out the kind from the number, while for PostgreSQL PgErrorKind
        // translates the SQLSTATE first. Both get a fixed English text that does not fit most of
        // the codes: a message built from that text instead of from the kind would fail PersonText
        // or mention the wrong cause.
        SqlError e = std::string(c.Store) == "sqlite"
                         ? SqliteError(std::stoi(c.Code), "exec: database or disk is full")
                         : SqlError("server closed the connection", PgErrorKind(c.Code), c.Code);
        // The kinds are compared as int so that a mismatch is printed as two numbers.
        EXPECT_EQ(int(e.Kind()), int(c.Kind));
        std::string m = StorageMessage(e);
        EXPECT_THAT(m, HasSubstr(c.Mentions));
        // Advice to see to the disk and retry is allowed for a read or write error alone. For a
        // lost server or a duplicate value it would send the person to the wrong place.
        if (c.Kind != StoreError::IoError) {
            EXPECT_THAT(m, Not(HasSubstr("磁盘后重试"))) << "a storage state that is no disk's";
        }
        EXPECT_TRUE(PersonText(m));
    }
}

// A database server that ends the connection in the middle of a save (a restart, an
// administrator) is no disk fault; the next call outside a save connects again.
TEST_F(ServerTest, ALostDatabaseServerSaysSoAndTheNextCallConnectsAgain) {
    if (!OnPostgres() || OnRemote()) GTEST_SKIP() << "ends an in-process PostgreSQL connection";
    auto db = Database::Open(path_, false);
    // Ends the connections by database name, so the test needs no process id. It hits whatever is
    // connected to the test database at that moment, the connection held in db included.
    auto endConnections = [&] {
        zo::test::PgCluster::Get().Admin(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + pgName_ +
            "'");
    };
    {
        // The transaction is open before the connection is ended, so the loss falls inside a save,
        // where a silent reconnect would drop the earlier statements of the transaction. The
        // enclosing braces end the transaction before the query below, which is expected to
        // connect again.
        WriteTxn txn(*db);
        endConnections();
        try {
            db->Exec("INSERT INTO SYS_PARAM(PARAM_NAME, PARAM_VALUE) VALUES('LOST', '1')");
            ADD_FAILURE() << "wrote on a connection the server ended";
        } catch (const SqlError& e) {
            EXPECT_EQ(int(e.Kind()), int(StoreError::Unavailable)) << e.what();
            EXPECT_THAT(StorageMessage(e), HasSubstr("数据库服务器是否在运行"));
        }
    }
    // The same Database object is used again. The query working shows the new connection, and the
    // count of 0 shows that the insert did not reach the store by being repeated on it.
    Stmt st = db->Prepare("SELECT COUNT(*) FROM SYS_PARAM WHERE PARAM_NAME = 'LOST'");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), 0);
}

// The connection lost while the commit is on its way: the save may or may not be stored, and
// the message says so instead of claiming either.
TEST_F(ServerTest, AConnectionLostAtTheCommitLeavesTheOutcomeOpen) {
    if (!OnPostgres() || OnRemote()) GTEST_SKIP() << "ends an in-process PostgreSQL connection";
    Client c = Admin();
    TZoClientDataSet ds;
    c.List<IProdColorBean>(ds);
    ds.Append();
    ds.FieldByName("COLOR_NUM").SetAsString("CUT");
    ds.FieldByName("COLOR_NAME").SetAsString("断在提交");
    ds.FieldByName("RGB_VAL").SetAsInteger(1);
    ds.Post();
    // The trace hook sees the SQL text of the statements the server runs. It lets the inserts pass
    // and ends the connections when the text is exactly COMMIT, so the rows are already written
    // inside the transaction when the server goes away.
    c.Server().Db().Trace([&](const std::string& sql) {
        if (sql != "COMMIT") return;
        zo::test::PgCluster::Get().Admin(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + pgName_ +
            "'");
    });
    std::string e;
    EXPECT_FALSE(c.Save<IProdColorBean>(ds, e));
    c.Server().Db().Trace(nullptr);
    // The number of stored rows is deliberately not checked: at this point either outcome is
    // possible, and the message is what has to be right.
    EXPECT_THAT(e, HasSubstr("未能确认是否已保存，请刷新后查看"));
    EXPECT_TRUE(PersonText(e));
}

TEST_F(ServerTest, AFullDiskFailsTheSaveInChineseAndWritesNothing) {
    if (OnPostgres()) GTEST_SKIP() << "fills the SQLite file up to its page limit";
    Client c = Admin();
    const int before = Count(c, "SELECT COUNT(*) FROM PROD_COLOR");
    const int pages = Count(c, "PRAGMA page_count");
    // Caps the file at the pages it has now, so that SQLite reports a full disk as soon as it
    // needs one more. The limit belongs to a connection and is not stored in the file, so it has
    // to be set on the server's own connection.
    c.Server().Db().Exec("PRAGMA max_page_count = " + std::to_string(pages));
    TZoClientDataSet ds;
    c.List<IProdColorBean>(ds);
    // Pages already in the file may have room left, so a few rows could still fit. 3000 rows are
    // sent to use that room up and force the file to grow.
    for (int i = 0; i < 3000; ++i) {
        ds.Append();
        ds.FieldByName("COLOR_NUM").SetAsString("F" + std::to_string(i));
        ds.FieldByName("COLOR_NAME").SetAsString("满盘测试颜色名称" + std::to_string(i));
        ds.FieldByName("RGB_VAL").SetAsInteger(i);
        ds.Post();
    }
    std::string e;
    EXPECT_FALSE(c.Save<IProdColorBean>(ds, e));
    EXPECT_THAT(e, HasSubstr("磁盘已满"));
    EXPECT_TRUE(PersonText(e));
    // Rows that did fit before the limit was reached must be gone again: the save is one
    // transaction.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_COLOR"), before);
}

// Reads the file in binary so that no byte is changed on the way. A file that cannot be opened
// gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(ServerTest, ADatabaseOfANewerSchemaIsRefusedAndLeftAsItWas) {
    Database::Open(path_, false)->SetSchemaVersion(999);
    // A file is compared byte for byte; a PostgreSQL database by its tables' rows.
    auto state = [&] {
        if (!OnPostgres()) return FileBytes(path_);
        auto db = Database::Open(path_, false);
        // The version comes first, followed by one row count for each of the three tables, so both
        // a changed version and an added or removed row alter the string.
        std::string s = std::to_string(db->SchemaVersion());
        for (const char* t : {"PROD_COLOR", "SYS_USER", "SYS_PARAM"}) {
            Stmt st = db->Prepare(std::string("SELECT COUNT(*) FROM ") + t);
            st.Step();
            s += " " + std::to_string(st.Int(0));
        }
        return s;
    };
    // Taken after the version was set to 999, so this is the state both refusals must leave
    // behind.
    const std::string before = state();
    try {
        BeanServer::Open(path_);
        ADD_FAILURE() << "opened a database of schema 999";
    } catch (const SchemaTooNew& e) {
        EXPECT_THAT(e.what(), HasSubstr("999"));
        EXPECT_THAT(e.what(), HasSubstr("版本 " + std::to_string(LatestSchemaVersion())));
    }
    // Setting up a database is a second way in, and it must not bring a newer schema back to its
    // own version either.
    EXPECT_THROW(InitDatabase(path_, false), SchemaTooNew);
    EXPECT_EQ(state(), before);
}

TEST_F(ServerTest, ABusySaveIsTriedAgainWithinItsBound) {
    if (OnPostgres()) GTEST_SKIP() << "holds the SQLite file's write lock from a second connection";
    struct Case {
        const char* Name;
        int HoldMs;  // how long another writer keeps the file locked
        bool Saved;
    } cases[] = {
        {"lock released during the second attempt", 300, true},
        {"lock held beyond every attempt", 200 * kSqliteSaveAttempts + 600, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        Client c = Admin();
        // With 200 ms for an attempt, the first case's lock, held for 300 ms, outlasts the first
        // attempt and ends during the second, between 200 and 400 ms. The other case holds it 600
        // ms longer than the time of kSqliteSaveAttempts attempts together, so no attempt can
        // succeed.
        c.Server().Db().SetBusyTimeout(200);
        TZoClientDataSet ds;
        c.List<IProdColorBean>(ds);
        ds.Append();
        // Both cases run on one database, and the first one stores its row. A number of its own
        // for the second keeps its failure from being a duplicate and lets the check below look
        // for B2 alone.
        ds.FieldByName("COLOR_NUM").SetAsString(tc.Saved ? "B1" : "B2");
        ds.FieldByName("COLOR_NAME").SetAsString("忙");
        ds.FieldByName("RGB_VAL").SetAsInteger(1);
        ds.Post();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write. It runs before the thread starts, so the save cannot get in ahead of the
        // lock.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(tc.HoldMs));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        std::string e;
        const bool saved = c.Save<IProdColorBean>(ds, e);
        // The thread still needs the handle for its COMMIT, so it is joined before the handle is
        // closed.
        holder.join();
        sqlite3_close(other);
        EXPECT_EQ(saved, tc.Saved) << e;
        if (!saved) {
            EXPECT_THAT(e, HasSubstr("正忙"));
            EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PROD_COLOR WHERE COLOR_NUM = 'B2'"), 0);
        }
    }
}

}  // namespace
}  // namespace zo::server::test

namespace zo::server::test {
namespace {

// --db chooses the store by its URI's scheme: a registered one opens it, an unknown one is
// refused in Chinese (never taken for a file name), and a plain path is a SQLite file.
TEST(StoreRegistry, OpensByTheUrisScheme) {
    std::string asked;
    RegisterStore("zotest", [&](const std::string& uri, bool create) {
        asked = uri;
        return Database::Open(":memory:", create);
    });
    auto db = Database::Open("zotest://anything", true);
    // The opener receives the whole URI, scheme included, not the part behind it.
    EXPECT_EQ(asked, "zotest://anything");
    EXPECT_FALSE(db->IsShared());
    try {
        Database::Open("mysql://host/db", false);
        ADD_FAILURE() << "opened a database of an unknown scheme";
    } catch (const SqlError& e) {
        EXPECT_THAT(StorageMessage(e), HasSubstr("不支持“mysql”"));
    }
    // Taken for a path, the URI would begin with a folder called "mysql:", so nothing of that name
    // may have appeared.
    EXPECT_FALSE(std::filesystem::exists("mysql:"));
}

}  // namespace
}  // namespace zo::server::test
