// Size assortment lookups: per-unit and per-table lines kept in the session, the list loaded
// once with its reserved row filtered by the system parameter, failures not remembered.
#include "lookups/lookup_services.h"
#include "tests/lookups/lookup_fixture.h"

namespace prodbase {
namespace {

using testing::LookupTest;
using zo::testing::Answer;
using zo::testing::PacketXml;
using Ids = std::vector<std::string>;

// The shared answers put the reserved row, SAT_ID 0, between 3 and 5, so a test sees both its
// removal and the order of the rest. With the parameter at "0" the row is filtered out; table 7
// has two detail lines.
class SatTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        factory.State.Lists["Sat.GetList"] = Answer::Rows(
            PacketXml({"SAT_ID:i4", "SAT_NUM"}, {{3, "P03"}, {0, "RESERVED"}, {5, "P05"}}));
        factory.State.Parameters["SysParam_CustomBxiEnabled"] = "0";
        factory.State.SatDetails[7] = Answer::Rows(
            PacketXml({"SPEC_ID:i4", "SPEC_TYPE_ID:i4", "QTY:i4"}, {{11, 1, 2}, {12, 1, 4}}));
    }
};

TEST_F(SatTest, UnitSatIdIsAskedOncePerUnitAndFailuresAreAskedAgain) {
    factory.State.UnitSats = {{7, 70}, {8, 0}};
    std::int32_t sat = -1;
    std::string error = "untouched";
    ASSERT_TRUE(GetUnitSatID(7, sat, error));
    EXPECT_EQ(sat, 70);
    // Reset so that the 70 below must have been written by the second call, which is answered from
    // the session.
    sat = -1;
    ASSERT_TRUE(GetUnitSatID(7, sat, error));
    EXPECT_EQ(sat, 70);
    EXPECT_EQ(error, "untouched");
    ASSERT_TRUE(GetUnitSatID(8, sat, error));
    // Zero is a valid answer and comes with true; it is not a sign of failure.
    EXPECT_EQ(sat, 0);
    EXPECT_EQ(factory.State.calls["Sat.GetUnitSat"], 2);

    EXPECT_FALSE(GetUnitSatID(9, sat, error));
    EXPECT_EQ(error, "该组织没有配码表。");
    factory.State.UnitSats[9] = 90;
    ASSERT_TRUE(GetUnitSatID(9, sat, error));
    EXPECT_EQ(sat, 90);
    // Units 7 and 8 cost one call each, and unit 9 costs two, the failure and the retry, which
    // makes 4.
    EXPECT_EQ(factory.State.calls["Sat.GetUnitSat"], 4);
}

// Here a raising bean is turned into false, while the lists in list_services_test.cpp let the
// exception through. No message replaces the caller's text, so a caller must go by the return
// value and not by a non-empty error.
TEST_F(SatTest, ExceptionsOfTheBeanCallBecomeFalseWithTheTextAsItWas) {
    factory.State.UnitSatThrows = true;
    factory.State.SatDetails[7] = Answer::Raising();
    factory.State.Lists["Sat.GetList"] = Answer::Raising();
    std::int32_t sat = 1;
    std::string error = "as it was";
    zo::TZoClientDataSet ds;
    ds.SetXMLData(PacketXml({"OLD"}, {{"x"}}));
    EXPECT_FALSE(GetUnitSatID(7, sat, error));
    EXPECT_FALSE(GetSatDetail(7, ds, error));
    EXPECT_EQ(Column(ds, "OLD"), Ids{"x"});  // a failed detail leaves the dataset
    EXPECT_FALSE(GetSatList(ds, error));
    EXPECT_EQ(ds.RecordCount(), 0);  // a failed list still hands out what it loaded
    // The string is not reset between the three calls, so this one check covers them together.
    EXPECT_EQ(error, "as it was");

    // An answer that cannot be read is a failure of the load as well.
    factory.State.Lists["Sat.GetList"] = Answer::Rows("<DATAPACKET><unclosed");
    ds.SetXMLData(PacketXml({"OLD"}, {{"x"}}));
    EXPECT_FALSE(GetSatList(ds, error));
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(error, "as it was");

    // A server that cannot make the bean fails the same way.
    factory.Unknown = {zo::ISatBean::ClassName};
    EXPECT_FALSE(GetUnitSatID(7, sat, error));
    EXPECT_FALSE(GetSatDetail(7, ds, error));
    EXPECT_EQ(error, "as it was");
    // The empty per-unit and per-table lists exist from the first call, with no line in them.
    EXPECT_TRUE(Cached("UNIT_SAT"));
    EXPECT_TRUE(Cached("SAT_DTL"));
    // Unlike the two keyed lists, the SAT entry appears only after a load that succeeded
    // completely, so its presence means a usable list.
    EXPECT_FALSE(Cached("SAT"));
}

TEST_F(SatTest, ReservedRowFollowsTheParameter) {
    struct Case {
        const char* value;
        Ids expected;
    };
    for (const auto& c : {Case{"0", {"3", "5"}}, Case{"", {"3", "5"}}, Case{"1", {"3", "0", "5"}},
                          Case{"True", {"3", "0", "5"}}}) {
        // Without this the list filtered for the first value would be handed out for the others,
        // because the parameter takes effect at load time.
        session.Cache.Clear();
        factory.State.Parameters["SysParam_CustomBxiEnabled"] = c.value;
        zo::TZoClientDataSet ds;
        std::string error;
        ASSERT_TRUE(GetSatList(ds, error)) << c.value;
        EXPECT_EQ(Column(ds, "SAT_ID"), c.expected) << c.value;
        // The removal is part of the data, not a change the caller would send back.
        EXPECT_EQ(ds.ChangeCount(), 0);
    }
}

// The parameter is "0" from SetUp, so the filter is on and finds no row with SAT_ID 0;
// neighbouring rows must not be removed in its place.
TEST_F(SatTest, ListWithoutReservedRowLosesNothing) {
    factory.State.Lists["Sat.GetList"] = Answer::Rows(PacketXml({"SAT_ID:i4"}, {{3}, {5}}));
    zo::TZoClientDataSet ds;
    std::string error;
    ASSERT_TRUE(GetSatList(ds, error));
    EXPECT_EQ(Column(ds, "SAT_ID"), (Ids{"3", "5"}));
}

TEST_F(SatTest, ListIsLoadedOnceAndEveryCallerGetsAnIndependentCopy) {
    zo::TZoClientDataSet first, second;
    std::string error;
    ASSERT_TRUE(GetSatList(first, error));
    first.First();
    // Deleting P03 moves the cursor to P05, which is then renamed, so the first copy differs from
    // the loaded list in both rows.
    first.Delete();
    first.Edit();
    first.FieldByName("SAT_NUM").SetAsString("CHANGED");
    first.Post();
    factory.State.Parameters["SysParam_CustomBxiEnabled"] = "1";
    ASSERT_TRUE(GetSatList(second, error));
    // The parameter is "1" by now, yet RESERVED does not appear: the kept list was filtered when
    // loaded and is not filtered again.
    EXPECT_EQ(Column(second, "SAT_NUM"), (Ids{"P03", "P05"}));
    EXPECT_EQ(second.ChangeCount(), 0);
    EXPECT_EQ(factory.State.calls["Sat.GetList"], 1);
    EXPECT_EQ(factory.State.calls["Sys.GetParameter"], 1);
}

TEST_F(SatTest, FailedListCallsAreNotKeptAndTheCallerGetsWhatWasLoaded) {
    zo::TZoClientDataSet ds;
    ds.SetXMLData(PacketXml({"OLD"}, {{"x"}}));
    std::string error;

    // The parameter cannot be read: false with its text, the unfiltered list, nothing kept.
    factory.State.Parameters.erase("SysParam_CustomBxiEnabled");
    // The list is fetched before the parameter is read, which is why the caller receives rows,
    // still including SAT_ID 0, along with false.
    EXPECT_FALSE(GetSatList(ds, error));
    EXPECT_EQ(error, "无法读取参数 SysParam_CustomBxiEnabled。");
    EXPECT_EQ(Column(ds, "SAT_ID"), (Ids{"3", "0", "5"}));
    EXPECT_FALSE(Cached("SAT"));

    // The bean fails: false with its text and an empty copy.
    factory.State.Lists["Sat.GetList"] = Answer::Failing("配码表读取失败。");
    EXPECT_FALSE(GetSatList(ds, error));
    EXPECT_EQ(error, "配码表读取失败。");
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_FALSE(Cached("SAT"));

    factory.State.Lists["Sat.GetList"] = Answer::Rows(PacketXml({"SAT_ID:i4"}, {{0}, {4}}));
    factory.State.Parameters["SysParam_CustomBxiEnabled"] = "0";
    ASSERT_TRUE(GetSatList(ds, error));
    EXPECT_EQ(Column(ds, "SAT_ID"), Ids{"4"});
    // The parameter failure, the bean failure and the final success each reached the bean, hence
    // 3.
    EXPECT_EQ(factory.State.calls["Sat.GetList"], 3);
}

TEST_F(SatTest, DetailIsKeptPerTableAndFailuresLeaveTheDataSet) {
    zo::TZoClientDataSet first, second;
    std::string error;
    ASSERT_TRUE(GetSatDetail(7, first, error));
    EXPECT_EQ(Column(first, "QTY"), (Ids{"2", "4"}));
    first.First();
    first.Edit();
    // Changed only in the first copy; the second must still read 2 and 4, so the kept lines are
    // not shared with callers.
    first.FieldByName("QTY").SetAsInteger(99);
    first.Post();

    second.SetXMLData(PacketXml({"OLD"}, {{"x"}}));
    ASSERT_TRUE(GetSatDetail(7, second, error));
    EXPECT_EQ(Column(second, "QTY"), (Ids{"2", "4"}));
    EXPECT_EQ(second.ChangeCount(), 0);
    EXPECT_EQ(factory.State.calls["Sat.GetDetail"], 1);

    EXPECT_FALSE(GetSatDetail(8, second, error));
    EXPECT_EQ(error, "没有该配码表。");
    // These are still the lines of table 7. After false the dataset can hold another table's data,
    // so a caller must not read it as table 8.
    EXPECT_EQ(Column(second, "QTY"), (Ids{"2", "4"}));
    // A table without lines is a success: the call returns true and empties the dataset, unlike
    // the failure above.
    factory.State.SatDetails[8] =
        Answer::Rows(PacketXml({"SPEC_ID:i4", "SPEC_TYPE_ID:i4", "QTY:i4"}, {}));
    ASSERT_TRUE(GetSatDetail(8, second, error));
    EXPECT_EQ(second.RecordCount(), 0);
    EXPECT_EQ(factory.State.calls["Sat.GetDetail"], 3);
}

// Unit 7 and table 7 are asked alternately. Separate lists, UNIT_SAT and SAT_DTL, keep the equal
// ids apart, so the repeated calls return 70 and two lines with one bean call each.
TEST_F(SatTest, UnitAndTableWithTheSameIdDoNotCollide) {
    factory.State.UnitSats = {{7, 70}};
    std::int32_t sat = 0;
    std::string error;
    zo::TZoClientDataSet ds;
    ASSERT_TRUE(GetUnitSatID(7, sat, error));
    ASSERT_TRUE(GetSatDetail(7, ds, error));
    ASSERT_TRUE(GetUnitSatID(7, sat, error));
    EXPECT_EQ(sat, 70);
    ASSERT_TRUE(GetSatDetail(7, ds, error));
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(factory.State.calls["Sat.GetUnitSat"], 1);
    EXPECT_EQ(factory.State.calls["Sat.GetDetail"], 1);
}

// This marks the limit of the exception handling in GetSatDetail: a bean that raises becomes
// false, but an answer that cannot be decoded reaches the caller as EZoDataError. The second bean
// call shows that the damaged answer was not stored for table 7.
TEST_F(SatTest, DamagedDetailAnswerRaisesAfterTheBeanCallAndIsNotKept) {
    factory.State.SatDetails[7].RawData = "ZP1?garbage";
    zo::TZoClientDataSet ds;
    std::string error;
    EXPECT_THROW(GetSatDetail(7, ds, error), zo::EZoDataError);
    factory.State.SatDetails[7].RawData.clear();
    ASSERT_TRUE(GetSatDetail(7, ds, error));
    EXPECT_EQ(factory.State.calls["Sat.GetDetail"], 2);
}

}  // namespace
}  // namespace prodbase
