// Spec layout: the composition rules on their own, then the export's caching through the real
// session (settings read once, one spec list fetch, kept entries returned whole).
#include "host/data/packet.h"
#include "lookups/lookup_services.h"
#include "tests/lookups/lookup_fixture.h"

namespace prodbase {
namespace {

using testing::LookupTest;
using zo::testing::Answer;
using zo::testing::PacketXml;
using Rows = std::vector<std::vector<zo::Value>>;
using Entries = std::vector<std::string>;

// Checks how spec rows become "number=title" layout entries, first by calling ComposeSpecLayout on
// hand-made packets, then through GetProductSpecLayout on a session with prepared list answers and
// settings. The table cases and the session tests share these columns and the kExample rows, so a
// change to either alters expectations in both halves. The session tests count setting reads and
// bean calls to tell a composed answer from a kept one.
const std::vector<std::string> kSpecColumns = {"SPEC_TYPE_ID:i4", "SPEC_TYPE_NUM", "SPEC_NUM",
                                               "SPEC_NAME"};

// Four spec types (K01 hidden in most cases), rows deliberately in no sorted order.
const Rows kExample = {
    {2, "B01", "03", "170/88A"}, {1, "A01", "02", "M"}, {10, "C01", "02", "38"},
    {3, "K01", "04", "F"},       {1, "A01", "01", "S"}, {2, "B01", "01", "160/80A"},
};

Entries Compose(const Rows& rows, const std::string& hidden, bool multiLine) {
    return ComposeSpecLayout(zo::DataPacket::Parse(PacketXml(kSpecColumns, rows)), hidden,
                             multiLine);
}

struct ComposeCase {
    const char* name;
    Rows rows;
    const char* hidden;
    bool multiLine;
    Entries expected;
};
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

// Type ids are ordered as texts, so with K01 hidden the types stand as 1, 10, 2. Number 01 has S
// in type 1, nothing in type 10 and 160/80A in type 2, which gives S, an empty line and 160/80A. A
// type that lacks the number still takes its line, also at the end, as in "02=M\n38\n".
const ComposeCase kComposeCases[] = {
    {"ExampleMultiLine",
     kExample,
     "K01",
     true,
     {"01=S\n\n160/80A", "02=M\n38\n", "03=\n\n170/88A"}},
    {"ExampleSingleLine", kExample, "K01", false, {"01=01", "02=02", "03=03"}},
    {"ExampleNothingHidden",
     kExample,
     "",
     true,
     {"01=S\n\n160/80A\n", "02=M\n38\n\n", "03=\n\n170/88A\n", "04=\n\n\nF"}},
    {"IdsSortAsTexts", {{2, "B01", "01", "b"}, {10, "C01", "01", "c"}}, "", true, {"01=c\nb"}},
    // Distinct and sorted ignoring letter case; the title lookup itself matches exactly.
    {"NumbersIgnoreCaseNamesMatchExactly",
     {{1, "A01", "b", "B-1"}, {1, "A01", "A", "A-1"}, {2, "B01", "a", "a-2"}},
     "",
     true,
     {"A=A-1\n", "b=B-1\n"}},
    {"HiddenNamesIgnoreCaseAndBlanks",
     {{1, "A01", "01", "S"}, {2, "B01", "01", "L"}, {3, "C01", "01", "X"}},
     " a01 , \"B01\" ",
     true,
     {"01=X"}},
    {"NumberOnlyInHiddenTypes",
     {{1, "A01", "01", "S"}, {3, "K01", "09", "F"}},
     "K01",
     true,
     {"01=S"}},
    {"EveryTypeHidden", kExample, "A01,B01,C01,K01", true, {}},
    {"NoRows", {}, "", true, {}},
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, Entries) {
    const auto& c = GetParam();
    // In the letter-case example A and a count as one number, written A. Type 2 has only a, so its
    // line stays empty and a-2 appears nowhere.
    EXPECT_EQ(Compose(c.rows, c.hidden, c.multiLine), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Layout, ComposeTest, ::testing::ValuesIn(kComposeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two rows share type 1 and number 01; the later name is dropped, neither joined on nor put in
// place of the first.
TEST(Compose, FirstRowOfATypeAndNumberNamesIt) {
    EXPECT_EQ(Compose({{1, "A01", "01", "first"}, {1, "A01", "01", "second"}}, "", true),
              Entries{"01=first"});
}

TEST(Compose, TypeIdThatIsNoIntegerRaisesOnlyForMultiLineTitles) {
    const std::vector<std::string> textIds = {"SPEC_TYPE_ID", "SPEC_TYPE_NUM", "SPEC_NUM",
                                              "SPEC_NAME"};
    auto packet = zo::DataPacket::Parse(
        PacketXml(textIds, {{"1", "A01", "01", "S"}, {"X1", "B01", "01", "L"}}));
    // X1 fails when ids are turned into integers for multi-line titles; single-line titles repeat
    // the number and do not convert them.
    EXPECT_THROW(ComposeSpecLayout(packet, "", true), zo::EZoDataError);
    EXPECT_EQ(ComposeSpecLayout(packet, "", false), Entries{"01=01"});
    // Hidden, it is never converted.
    EXPECT_EQ(ComposeSpecLayout(packet, "B01", true), Entries{"01=S"});
}

TEST(KeptLayout, GivesBackEveryEntryWhole) {
    // Texts that would mislead a decoder looking for separators: an empty entry, one that starts
    // like a count and a colon, line feeds, a CR LF pair, multi-byte letters and a bare digit.
    const Entries entries = {"01=S\n\n160/80A", "", "12:3=4:5", "03=\n\n", "尺码=大\r\n中", "7"};
    EXPECT_EQ(DecodeLayout(EncodeLayout(entries)), entries);
    EXPECT_EQ(DecodeLayout(EncodeLayout({})), Entries{});
    // In turn: a count of 5 with three characters after it, a count that is no number, no count,
    // and no colon. Each raises instead of giving back part of a layout.
    for (const char* damaged : {"5:abc", "x:abc", ":abc", "3"})
        EXPECT_THROW(DecodeLayout(damaged), zo::EZoDataError) << damaged;
}

// --- the export through the session ----------------------------------------------------------

class SpecLayoutTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        factory.State.Lists["Spec.GetSpecList"] = Answer::Rows(PacketXml(kSpecColumns, kExample));
        server->Values[{"UI Style", "Hidden Spec Types"}] = "K01";
    }
    static Entries Content(const zo::TZoStringList& l) { return l.Strings(); }
};

TEST_F(SpecLayoutTest, ComposesOnceThenAnswersFromTheCacheWithoutReading) {
    zo::TZoStringList first, second;
    std::string error;
    ASSERT_TRUE(GetProductSpecLayout(first, error)) << error;
    const Entries expected = {"01=S\n\n160/80A", "02=M\n38\n", "03=\n\n170/88A"};
    EXPECT_EQ(Content(first), expected);
    EXPECT_EQ(local->Reads, 1);
    EXPECT_EQ(server->Reads, 1);
    EXPECT_EQ(factory.State.calls["Spec.GetSpecList"], 1);

    // Later changes to specs and settings do not reach the kept layout.
    server->Values[{"UI Style", "Hidden Spec Types"}] = "";
    local->Values[{"UI Style", "Spec Title Multi-Line"}] = "0";
    // With the kept spec list gone too, composing again would need a second bean call, and under
    // the new settings would give four entries, 01=01 to 04=04.
    session.Cache.Delete(session.Cache.IndexOf("SPEC"));
    ASSERT_TRUE(GetProductSpecLayout(second, error));
    EXPECT_EQ(Content(second), expected);
    EXPECT_EQ(local->Reads, 1);
    EXPECT_EQ(server->Reads, 1);
    EXPECT_EQ(BeanCalls(), 1);
}

TEST_F(SpecLayoutTest, SingleLineSettingGivesNumbersAsTitles) {
    local->Values[{"UI Style", "Spec Title Multi-Line"}] = "0";
    zo::TZoStringList layout;
    std::string error;
    ASSERT_TRUE(GetProductSpecLayout(layout, error));
    EXPECT_EQ(Content(layout), (Entries{"01=01", "02=02", "03=03"}));
}

TEST_F(SpecLayoutTest, CallersOwnEntriesAreNeitherKeptNorHandedToOthers) {
    zo::TZoStringList first, second;
    first.Add("first caller's own");
    second.Add("second caller's own");
    std::string error;
    ASSERT_TRUE(GetProductSpecLayout(first, error));
    // A composed answer is appended to what the caller's list already holds.
    EXPECT_EQ(Content(first),
              (Entries{"first caller's own", "01=S\n\n160/80A", "02=M\n38\n", "03=\n\n170/88A"}));
    ASSERT_TRUE(GetProductSpecLayout(second, error));
    // Answered from the cache, the list is replaced: the second caller's own entry is gone, and
    // the first caller's never got into the cache.
    EXPECT_EQ(Content(second), (Entries{"01=S\n\n160/80A", "02=M\n38\n", "03=\n\n170/88A"}));
}

TEST_F(SpecLayoutTest, FailedSpecListLeavesLayoutAndCacheThenNextCallComposes) {
    factory.State.Lists["Spec.GetSpecList"] = Answer::Failing("规格列表读取失败。");
    zo::TZoStringList layout;
    layout.Add("untouched");
    std::string error;
    EXPECT_FALSE(GetProductSpecLayout(layout, error));
    EXPECT_EQ(error, "规格列表读取失败。");
    EXPECT_EQ(Content(layout), Entries{"untouched"});
    EXPECT_FALSE(Cached("SPEC_LAYOUT"));
    // No setting was read, so the spec list is fetched before the settings.
    EXPECT_EQ(local->Reads + server->Reads, 0);

    factory.State.Lists["Spec.GetSpecList"] = Answer::Rows(PacketXml(kSpecColumns, kExample));
    layout.Clear();
    ASSERT_TRUE(GetProductSpecLayout(layout, error));
    EXPECT_EQ(layout.Count(), 3);
    EXPECT_TRUE(Cached("SPEC_LAYOUT"));
}

// X1 travels as text and fails only while composing, after the fetch has succeeded. This failure
// is thrown, where a failed fetch returns false with a text.
TEST_F(SpecLayoutTest, ConversionErrorReachesTheCallerAndNothingIsKept) {
    factory.State.Lists["Spec.GetSpecList"] = Answer::Rows(PacketXml(
        {"SPEC_TYPE_ID", "SPEC_TYPE_NUM", "SPEC_NUM", "SPEC_NAME"}, {{"X1", "A01", "01", "S"}}));
    zo::TZoStringList layout;
    std::string error;
    EXPECT_THROW(GetProductSpecLayout(layout, error), zo::EZoDataError);
    EXPECT_EQ(layout.Count(), 0);
    EXPECT_FALSE(Cached("SPEC_LAYOUT"));
}

TEST_F(SpecLayoutTest, EmptySpecListKeepsAnEmptyLayout) {
    factory.State.Lists["Spec.GetSpecList"] = Answer::Rows(PacketXml(kSpecColumns, {}));
    zo::TZoStringList first, second;
    first.Add("own");
    second.Add("own");
    std::string error;
    ASSERT_TRUE(GetProductSpecLayout(first, error));
    EXPECT_EQ(Content(first), Entries{"own"});
    ASSERT_TRUE(GetProductSpecLayout(second, error));
    EXPECT_EQ(Content(second), Entries{});
    // An empty layout counts as kept: the second call empties the caller's list without fetching
    // again.
    EXPECT_EQ(factory.State.calls["Spec.GetSpecList"], 1);
}

}  // namespace
}  // namespace prodbase
