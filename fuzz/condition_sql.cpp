// Condition XML to SQL: any text is refused (EZoDataError from the reader, UserError from the
// server's checks) or becomes SQL that the storage runs without error, selecting exactly the
// rows that the client-side filter of the same tree keeps from the whole list.
#include "fuzz/fuzz_check.h"
#include "host/data/condition.h"
#include "host/data/dataset.h"
#include "server/admin.h"
#include "server/engine.h"

#include <cstdint>
#include <set>
#include <string>

namespace {

using namespace zo;
using namespace zo::server;

struct World {
    std::shared_ptr<Database> db = InitDatabase(":memory:", true);
    TZoClientDataSet all;
    World() { all.SetXMLData(ListPacket(*db, ColorEntity(), ListSql(ColorEntity(), nullptr, {}))); }
};

World& W() {
    static World w;
    return w;
}

std::set<std::int64_t> Ids(TZoClientDataSet& ds, const TZoConditionTree* keep) {
    std::set<std::int64_t> ids;
    const int f = ds.FieldByName("COLOR_ID").Index();
    for (int r = 0; r < ds.RecordCount(); ++r)
        if (!keep || keep->Matches(ds, r)) ids.insert(ds.ValueAt(r, f).AsInteger());
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    World& w = W();
    TZoConditionTree tree;
    try {
        tree = TZoConditionTree::FromXML(text);
    } catch (const EZoDataError&) {
        return 0;
    }
    SqlPart q;
    try {
        q = ListSql(ColorEntity(), &tree, {});
    } catch (const UserError&) {
        return 0;
    }
    // SQL made of the entity's own column names and bound values always runs.
    TZoClientDataSet selected;
    try {
        selected.SetXMLData(ListPacket(*w.db, ColorEntity(), q));
    } catch (const SqlError& e) {
        std::fprintf(stderr, "%s\n%s\n", q.Sql.c_str(), e.what());
        FUZZ_CHECK(!"the storage refused the SQL of a condition");
    }
    std::set<std::int64_t> client;
    try {
        client = Ids(w.all, &tree);
    } catch (const EZoDataError&) {
        FUZZ_CHECK(!"the client refused a condition the server ran");
    }
    FUZZ_CHECK(Ids(selected, nullptr) == client);
    return 0;
}
