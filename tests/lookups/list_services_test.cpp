// Cached lists and the default spec number: one successful bean call per list and session,
// failures not kept, separate keys, independent copies, which exceptions pass.
#include "host/data/binary_packet.h"
#include "host/data/packet.h"
#include "lookups/lookup_services.h"
#include "module/exports.h"
#include "resources/strings.h"
#include "tests/lookups/lookup_fixture.h"

namespace prodbase {
namespace {

using testing::LookupTest;
using zo::testing::Answer;
using zo::testing::PacketXml;

using ListFn = bool (*)(zo::TZoClientDataSet&, std::string&);

// One row ties a list service to the cache key it fills and the fake bean method that answers it.
// The tests look up calls and answers by method and check the cache by key, so a row whose strings
// do not match its function fails even when the service is right.
struct ListCase {
    const char* name;
    ListFn fn;
    const char* key;
    const char* method;  // fake server method answering it
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name; without it a
// failing parameter would be shown as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// SpecTypes and Specs are both answered by Spec methods, so only the method and key columns keep
// them apart: Spec.GetList fills SPEC_TYPE and Spec.GetSpecList fills SPEC.
const ListCase kLists[] = {
    {"ProductSorts", &GetProductSortList, "PROD_SORT", "Sort.GetList"},
    {"Colors", &GetColorList, "COLOR", "Color.GetList"},
    {"SpecTypes", &GetProductSpecTypeList, "SPEC_TYPE", "Spec.GetList"},
    {"Specs", &GetProductSpecList, "SPEC", "Spec.GetSpecList"},
};

// Each TEST_P body runs once per row of kLists. GoogleTest builds a new fixture object for each
// run, so the cache and the call counts of one list never reach the next.
class ListServiceTest : public LookupTest, public ::testing::WithParamInterface<ListCase> {
protected:
    // Replaces what the fake answers for the current row's method. This affects the next bean call
    // only; a list already in the session cache stays as it was.
    void Serve(const std::vector<std::vector<zo::Value>>& rows) {
        factory.State.Lists[GetParam().method] = Answer::Rows(PacketXml({"ID:i4", "NUM"}, rows));
    }
};

// A bean may answer with a binary packet (the host asks for it in process); the cached entry
// that sibling modules read stays dataset XML.
TEST_P(ListServiceTest, ABinaryAnswerIsCachedAsDatasetXml) {
    const auto& c = GetParam();
    factory.State.Lists[c.method] =
        Answer::Rows(zo::DataPacket::Parse(PacketXml({"ID:i4", "NUM"}, {{1, "BK"}})).ToBinary());
    zo::TZoClientDataSet ds;
    std::string error;
    ASSERT_TRUE(c.fn(ds, error)) << error;
    EXPECT_EQ(Column(ds, "NUM"), std::vector<std::string>{"BK"});
    // The cast gives null when the entry is of another type, so the assertion has to come before
    // Value_ is read.
    auto* entry =
        dynamic_cast<zo::TZoDataObject*>(session.Cache.GetObject(session.Cache.IndexOf(c.key)));
    ASSERT_NE(entry, nullptr);
    const std::string cached = entry->Value_.AsString();
    EXPECT_FALSE(zo::packet_io::IsBinaryPacket(cached));
    EXPECT_NE(cached.find("<DATAPACKET"), std::string::npos);
}

TEST_P(ListServiceTest, FetchesOnceAndHandsEveryCallerItsOwnCopy) {
    const auto& c = GetParam();
    Serve({{1, "BK"}, {2, "WT"}});
    zo::TZoClientDataSet first, second;
    std::string error;
    ASSERT_TRUE(c.fn(first, error)) << error;
    ASSERT_TRUE(c.fn(second, error)) << error;
    // Two successful calls but one bean call: the second dataset was filled from the session
    // cache.
    EXPECT_EQ(factory.State.calls[c.method], 1);
    EXPECT_EQ(factory.State.LastConditions, std::vector<std::string>{""});  // no condition
    EXPECT_EQ(factory.State.LastSessionId, "S-1");
    EXPECT_TRUE(Cached(c.key));

    // The server changing later is not seen; changing one copy changes nothing else.
    Serve({{9, "XX"}});
    // Both kinds of local change are made, an edit and a delete. The second dataset was filled
    // before them and shows that copies are independent; the third is filled afterwards and shows
    // that the cached entry was not altered through the first.
    first.First();
    first.Edit();
    first.FieldByName("NUM").SetAsString("CHANGED");
    first.Post();
    first.Delete();
    zo::TZoClientDataSet third;
    ASSERT_TRUE(c.fn(third, error));
    EXPECT_EQ(Column(second, "NUM"), (std::vector<std::string>{"BK", "WT"}));
    EXPECT_EQ(Column(third, "NUM"), (std::vector<std::string>{"BK", "WT"}));
    // The copy arrives with an empty change log, so a caller that edits it later has only its own
    // edits pending.
    EXPECT_EQ(third.ChangeCount(), 0);
    EXPECT_EQ(factory.State.calls[c.method], 1);
}

TEST_P(ListServiceTest, FailedFetchLeavesTextAndDataSetAndIsAskedAgain) {
    const auto& c = GetParam();
    factory.State.Lists[c.method] = Answer::Failing("没有查看权限。");
    zo::TZoClientDataSet ds;
    ds.SetXMLData(PacketXml({"OLD"}, {{"kept"}}));
    // Preset so that the check below proves the text was replaced by the bean's message and not
    // merely left alone.
    std::string error = "before";
    EXPECT_FALSE(c.fn(ds, error));
    EXPECT_EQ(error, "没有查看权限。");
    EXPECT_EQ(Column(ds, "OLD"), std::vector<std::string>{"kept"});
    EXPECT_FALSE(Cached(c.key));

    Serve({{1, "BK"}});
    EXPECT_TRUE(c.fn(ds, error));
    EXPECT_EQ(Column(ds, "NUM"), std::vector<std::string>{"BK"});
    // The failed call counts as well: one failure plus one retry makes 2. A remembered failure
    // would have left it at 1.
    EXPECT_EQ(factory.State.calls[c.method], 2);
}

TEST_P(ListServiceTest, ExceptionsPassAndNothingIsKept) {
    const auto& c = GetParam();
    zo::TZoClientDataSet ds;
    std::string error;
    struct Fault {
        const char* what;
        Answer answer;
    };
    Answer damagedPacket;
    damagedPacket.RawData = "ZP1?garbage";
    Answer unreadableXml = Answer::Rows("<DATAPACKET><unclosed");
    // The faults share one session, so the order also tests the cache: had one fault left an entry
    // behind, the next call would be served from it and would not throw.
    for (const auto& fault :
         {Fault{"damaged packet", damagedPacket}, Fault{"unreadable XML", unreadableXml},
          Fault{"bean raises", Answer::Raising()}}) {
        factory.State.Lists[c.method] = fault.answer;
        EXPECT_ANY_THROW(c.fn(ds, error)) << fault.what;
        EXPECT_FALSE(Cached(c.key)) << fault.what;
    }
    // A bean the server cannot make, or one that lacks the interface, raises as well.
    factory.Unknown = {zo::IProdSortBean::ClassName, zo::IProdColorBean::ClassName,
                       zo::IProdSpecBean::ClassName};
    // Unknown names the three bean classes behind the four lists, so the same check fits each
    // parameter. A bean that cannot be created ends in an exception here, not in false with a
    // text.
    EXPECT_THROW(c.fn(ds, error), zo::TUserException);
}

// The row's name becomes part of the test name, so names in kLists must be unique and limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, ListServiceTest, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// The answers differ in size, one type row against two spec rows, so swapped methods or a shared
// key would show up in the record counts.
TEST_F(LookupTest, SpecListAndSpecTypeListUseSeparateKeysAndMethods) {
    factory.State.Lists["Spec.GetList"] = Answer::Rows(PacketXml({"SPEC_TYPE_ID:i4"}, {{1}}));
    factory.State.Lists["Spec.GetSpecList"] = Answer::Rows(PacketXml({"SPEC_ID:i4"}, {{5}, {6}}));
    zo::TZoClientDataSet specs, types;
    std::string error;
    ASSERT_TRUE(GetProductSpecList(specs, error));
    EXPECT_TRUE(Cached("SPEC"));
    EXPECT_FALSE(Cached("SPEC_TYPE"));
    ASSERT_TRUE(GetProductSpecTypeList(types, error));
    EXPECT_EQ(specs.RecordCount(), 2);
    EXPECT_EQ(types.RecordCount(), 1);
    EXPECT_EQ(factory.State.calls["Spec.GetList"], 1);
    EXPECT_EQ(factory.State.calls["Spec.GetSpecList"], 1);
}

TEST_F(LookupTest, RefreshColorListAlwaysAsksTheBean) {
    factory.State.Lists["Color.GetList"] = Answer::Rows(PacketXml({"COLOR_NUM"}, {{"BK"}}));
    zo::TZoClientDataSet ds;
    std::string error;
    // Without a kept list it is GetColorList.
    ASSERT_TRUE(RefreshColorList(ds, error));
    EXPECT_EQ(factory.State.calls["Color.GetList"], 1);
    EXPECT_TRUE(Cached("COLOR"));

    factory.State.Lists["Color.GetList"] = Answer::Rows(PacketXml({"COLOR_NUM"}, {{"BK"}, {"RD"}}));
    ASSERT_TRUE(GetColorList(ds, error));
    // Still one row although the server now has two: GetColorList reads the kept list, and only
    // the refresh below sees RD.
    EXPECT_EQ(ds.RecordCount(), 1);
    ASSERT_TRUE(RefreshColorList(ds, error));
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(factory.State.calls["Color.GetList"], 2);

    // A failed refresh has still dropped the old list; the next call fetches again.
    factory.State.Lists["Color.GetList"] = Answer::Failing("服务器忙。");
    EXPECT_FALSE(RefreshColorList(ds, error));
    EXPECT_EQ(error, "服务器忙。");
    EXPECT_FALSE(Cached("COLOR"));
    // The two rows are those of the last good refresh; a failed one does not touch the caller's
    // dataset.
    EXPECT_EQ(ds.RecordCount(), 2);
    factory.State.Lists["Color.GetList"] = Answer::Rows(PacketXml({"COLOR_NUM"}, {{"GN"}}));
    ASSERT_TRUE(GetColorList(ds, error));
    EXPECT_EQ(Column(ds, "COLOR_NUM"), std::vector<std::string>{"GN"});
    // First refresh 1, GetColorList from the cache 0, second refresh 1, failed refresh 1, fetch
    // after the failure 1: 4 in total.
    EXPECT_EQ(factory.State.calls["Color.GetList"], 4);
}

// This service has no error argument, so a failed read shows only as an empty result and must not
// be cached. The count of 2 is the failed read plus the one that returned 02; the third call never
// sees 03.
TEST_F(LookupTest, DefaultSpecNumberIsReadOnceAndFailuresAreRetried) {
    EXPECT_EQ(GetProductSpecDefault(), "");
    EXPECT_FALSE(Cached("SPEC_DFLT"));
    factory.State.Parameters["SysParam_DefaultSpecNumber"] = "02";
    EXPECT_EQ(GetProductSpecDefault(), "02");
    factory.State.Parameters["SysParam_DefaultSpecNumber"] = "03";
    EXPECT_EQ(GetProductSpecDefault(), "02");
    EXPECT_EQ(factory.State.calls["Sys.GetParameter"], 2);
}

TEST_F(LookupTest, EveryServiceRefusesBeforeASessionIsBound) {
    // Only the module's reference is dropped. The session object is still logged in, so the
    // refusals below come from this pointer alone.
    zo::SysInfoObj = nullptr;
    zo::TZoClientDataSet ds;
    zo::TZoStringList layout;
    std::int32_t sat = 5;
    // The lambdas hide the differing signatures, so one loop can hold each service to the same
    // refusal text.
    const std::function<bool(std::string&)> calls[] = {
        [&](std::string& e) { return GetProductSortList(ds, e); },
        [&](std::string& e) { return GetColorList(ds, e); },
        [&](std::string& e) { return RefreshColorList(ds, e); },
        [&](std::string& e) { return GetProductSpecList(ds, e); },
        [&](std::string& e) { return GetProductSpecTypeList(ds, e); },
        [&](std::string& e) { return GetProductSpecLayout(layout, e); },
        [&](std::string& e) { return GetUnitSatID(7, sat, e); },
        [&](std::string& e) { return GetSatList(ds, e); },
        [&](std::string& e) { return GetSatDetail(7, ds, e); },
    };
    for (const auto& call : calls) {
        // A fresh string for each call, so a text left by the previous service cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(call(error));
        EXPECT_EQ(error, resources::kNotInitializedText);
    }
    EXPECT_EQ(GetProductSpecDefault(), "");
    EXPECT_EQ(sat, 5);
    // The refusal comes before a bean is used; SetUp cleared the counts after login, so a single
    // call would show.
    EXPECT_EQ(BeanCalls(), 0);
}

}  // namespace
}  // namespace prodbase
