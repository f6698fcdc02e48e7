// A bean Save of an arbitrary delta, on a copy of the demo database. Input: one byte choosing the
// bean, then the master delta, then (for master-detail beans) "\n--\n" and the detail delta.
// Whatever the save answers, the database's own invariants hold afterwards: the file is sound,
// no line is without its master, every row has a version, a size assortment table's total is
// the sum of its lines, a scope holds specs of its own spec type only. A refused save changes
// nothing and answers with a message of its own, never an internal or storage failure.
#include "fuzz/fuzz_check.h"
#include "host/contracts/beans.h"
#include "host/contracts/privileges.h"
#include "host/data/code_table.h"
#include "host/data/pack.h"
#include "host/data/packet.h"
#include "host/data/string_list.h"
#include "server/admin.h"
#include "server/auth.h"
#include "server/bean_server.h"
#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace zo;
using namespace zo::server;

struct World {
    std::shared_ptr<Database> tmpl = InitDatabase(":memory:", true);
    std::string session;
    World() {
        AddUser(*tmpl, "fuzz", "fuzz-password-1");
        Grant(*tmpl, "fuzz",
              std::vector<std::string>(Privileges::All.begin(), Privileges::All.end()));
        Sessions s(*tmpl);
        SessionInfo info;
        session = s.Login("fuzz", "fuzz-password-1", info);
    }
};

World& W() {
    static World w;
    return w;
}

std::int64_t One(Database& db, const std::string& sql) {
    Stmt st = db.Prepare(sql);
    FUZZ_CHECK(st.Step());
    return st.Int(0);
}

// Every row of every table, as text: equal before and after a refused save.
std::string Snapshot(Database& db) {
    std::string out;
    std::vector<std::string> tables;
    {
        Stmt st = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (st.Step()) tables.push_back(st.Text(0));
    }
    for (const auto& t : tables) {
        Stmt st = db.Prepare("SELECT * FROM " + t + " ORDER BY rowid");
        out += t + "\n";
        while (st.Step()) {
            const int n = st.ColumnCount();
            for (int i = 0; i < n; ++i)
                out += (st.IsNull(i) ? std::string("\x01") : st.Text(i)) + "\t";
            out += "\n";
        }
    }
    return out;
}

void CheckInvariants(Database& db) {
    {
        Stmt st = db.Prepare("PRAGMA integrity_check");
        FUZZ_CHECK(st.Step() && st.Text(0) == "ok");
    }
    {
        Stmt st = db.Prepare("PRAGMA foreign_key_check");
        FUZZ_CHECK(!st.Step());
    }
    for (const char* t :
         {"PROD_COLOR", "PROD_SORT", "PROD_MTT", "PROD_MTT_DTL", "PROD_SPEC_TYPE", "PROD_SPEC",
          "SPEC_SCP", "SPEC_SCP_DTL", "SAT", "SAT_DTL", "UOM_CT", "UB_CTRL", "PB_CTRL"})
        FUZZ_CHECK(One(db, std::string("SELECT COUNT(*) FROM ") + t +
                               " WHERE ROW_VERSION IS NULL OR ROW_VERSION < 1") == 0);
    FUZZ_CHECK(One(db,
                   "SELECT COUNT(*) FROM SAT s WHERE TTL_QTY IS NOT "
                   "(SELECT COALESCE(SUM(QTY), 0) FROM SAT_DTL d WHERE d.SAT_ID = s.SAT_ID) AND "
                   "s.SAT_ID <> 0") == 0);
    FUZZ_CHECK(
        One(db,
            "SELECT COUNT(*) FROM SPEC_SCP_DTL d JOIN SPEC_SCP s ON s.SPEC_SCP_ID = d.SPEC_SCP_ID "
            "JOIN PROD_SPEC p ON p.SPEC_ID = d.SPEC_ID WHERE p.SPEC_TYPE_ID <> s.SPEC_TYPE_ID") ==
        0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    World& w = W();
    auto db = Database::Open(":memory:", true);
    sqlite3_backup* b =
        sqlite3_backup_init(SqliteConnection(*db), "main", SqliteConnection(*w.tmpl), "main");
    FUZZ_CHECK(b && sqlite3_backup_step(b, -1) == SQLITE_DONE);
    sqlite3_backup_finish(b);
    BeanServer server(db);

    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = rest.find("\n--\n");
    const std::string master = rest.substr(0, cut),
                      detail = cut == std::string::npos ? "" : rest.substr(cut + 4);
    auto pack = [](const std::string& s) { return s.empty() ? s : ZoPack(s, 0); };
    const std::string before = Snapshot(*db);
    std::string r, rd, e;
    bool ok = false;
    // '0' to '8' in the seeds; any other byte chooses one as well.
    switch ((unsigned(data[0]) + 9 - '0' % 9) % 9) {
    case 0:
        ok = ZoCast<IProdColorBean>(server.CreateObject("TProdColorBean"))
                 ->Save(w.session, pack(master), r, e);
        break;
    case 1:
        ok = ZoCast<IProdSortBean>(server.CreateObject("TProdSortBean"))
                 ->Save(w.session, pack(master), r, e);
        break;
    case 2:
        ok = ZoCast<IUomCtBean>(server.CreateObject("TUomCtBean"))
                 ->Save(w.session, pack(master), r, e);
        break;
    case 3:
        ok = ZoCast<IUbCtrlBean>(server.CreateObject("TUbCtrlBean"))
                 ->Save(w.session, pack(master), r, e);
        break;
    case 4:
        ok = ZoCast<IPbCtrlBean>(server.CreateObject("TPbCtrlBean"))
                 ->Save(w.session, pack(master), r, e);
        break;
    case 5:
        ok = ZoCast<IProdSpecBean>(server.CreateObject("TProdSpecBean"))
                 ->Save(w.session, pack(master), pack(detail), r, rd, e);
        break;
    case 6:
        ok = ZoCast<ISatBean>(server.CreateObject("TSatBean"))
                 ->Save(w.session, pack(master), pack(detail), r, rd, e);
        break;
    case 7:
        ok = ZoCast<ISpecScopeBean>(server.CreateObject("TSpecScopeBean"))
                 ->Save(w.session, pack(master), pack(detail), r, rd, e);
        break;
    case 8:
        ok = ZoCast<IProdMttBean>(server.CreateObject("TProdMttBean"))
                 ->Save(w.session, pack(master), pack(detail), r, rd, e);
        break;
    }
    if (std::getenv("ZO_FUZZ_VERBOSE"))
        std::fprintf(stderr, "saved: %s %s\n", ok ? "yes" : "no", e.c_str());
    CheckInvariants(*db);
    if (!ok) {
        FUZZ_CHECK(!e.empty());
        // Internal and storage failures are faults of the server, not answers.
        FUZZ_CHECK(e.rfind("服务器内部错误", 0) != 0);
        FUZZ_CHECK(e.rfind("数据库操作失败", 0) != 0);
        FUZZ_CHECK(Snapshot(*db) == before);
    } else {
        // What the save answered is a result delta: a packet of rows without a change state
        // (each with the token its row was sent with, which a client that sent none lacks).
        for (const std::string* res : {&r, &rd}) {
            if (res->empty()) continue;
            DataPacket p = DataPacket::Parse(ZoUnpack(*res));
            for (const auto& row : p.Rows) FUZZ_CHECK(row.RowState == rsNone);
        }
    }
    return 0;
}
