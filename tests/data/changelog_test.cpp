// The change log as a matrix: named edit scripts crossed with invariants (cancel restores the
// original, merge equals applying the delta to the original, data and delta survive
// write -> read, the delta holds the folded changes).
#include "host/data/change_log.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/data/packet_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zo {
namespace {

using Rows = std::vector<std::vector<Value>>;

// Leaves three committed rows: 1 "n1" 1.25, 2 "n2" with a NULL amount, 3 "n3" 3.25. The scripts
// below depend on these exact names and IDs; "edit_without_change", for one, writes "n2" back into
// row 2.
void Build(TZoClientDataSet& ds) {
    ds.AddIntegerField("ID");
    ds.AddStringField("NAME", 20);
    ds.AddDecimalField("AMT", 12, 2);
    ds.CreateDataSet();
    for (int id = 1; id <= 3; ++id) {
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(id);
        ds.FieldByName("NAME").SetAsString("n" + std::to_string(id));
        // The NULL amount in row 2 brings a NULL into every whole-row comparison and round trip
        // that follows.
        if (id != 2) ds.FieldByName("AMT").SetAsString(std::to_string(id) + ".25");
        ds.Post();
    }
    // Without this merge the three appends would stay pending as inserts and turn up in each
    // script's delta and change count.
    ds.MergeChangeLog();
}

// ASSERT_TRUE returns from Go alone, so a failed search marks the test as failed while the caller
// carries on with the current row.
void Go(TZoClientDataSet& ds, int id) { ASSERT_TRUE(ds.Locate("ID", {Value(id)})); }
// AMT is left unset, so rows added by a script hold NULL there.
void Add(TZoClientDataSet& ds, int id, const char* name) {
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(id);
    ds.FieldByName("NAME").SetAsString(name);
    ds.Post();
}
// The row is found by the ID it holds now, which lets a script rename a row it has just added.
void Rename(TZoClientDataSet& ds, int id, const char* name) {
    Go(ds, id);
    ds.Edit();
    ds.FieldByName("NAME").SetAsString(name);
    ds.Post();
}
void Remove(TZoClientDataSet& ds, int id) {
    Go(ds, id);
    ds.Delete();
}

// Visible rows sorted by ID.
Rows Content(TZoClientDataSet& ds) {
    // Reads by position through ValueAt, so neither the cursor nor an open edit is touched. The
    // sort takes the storage order out of the comparison: Apply puts inserted rows at the end of
    // its list, and both sides meet in ID order.
    Rows r;
    for (int i = 0; i < ds.RecordCount(); ++i) {
        std::vector<Value> row;
        for (int f = 0; f < ds.FieldCount(); ++f) row.push_back(ds.ValueAt(i, f));
        r.push_back(row);
    }
    std::sort(r.begin(), r.end(), [](auto& a, auto& b) { return Value::Compare(a[0], b[0]) < 0; });
    return r;
}

// What a server does with a delta: find each original row by its values, replace or remove it.
Rows Apply(Rows base, const Delta& d) {
    for (const auto& c : d.Changes) {
        // The whole original row must match, NULLs included, so a delta whose Original holds an
        // already edited value is caught here.
        auto find = [&] {
            auto it = std::find(base.begin(), base.end(), c.Original);
            EXPECT_NE(it, base.end()) << "original row not found";
            return it;
        };
        if (c.Kind == UpdateStatus::Inserted) base.push_back(c.Current);
        if (c.Kind == UpdateStatus::Modified) *find() = c.Current;
        if (c.Kind == UpdateStatus::Deleted) base.erase(find());
    }
    std::sort(base.begin(), base.end(),
              [](auto& a, auto& b) { return Value::Compare(a[0], b[0]) < 0; });
    return base;
}

// The length of kinds is also the expected ChangeCount, so an empty list means that the script
// folds to nothing.
struct Script {
    const char* name;
    std::function<void(TZoClientDataSet&)> run;
    std::vector<UpdateStatus> kinds;  // the delta's changes in order
};

using US = UpdateStatus;
// The folding rules in table form: an edit of an inserted row stays an insert, deleting an
// inserted row leaves no trace, an edited and then deleted row is a delete, and an edit that
// changes no value is dropped.
const Script kScripts[] = {
    {"insert", [](auto& ds) { Add(ds, 4, "new"); }, {US::Inserted}},
    {"edit", [](auto& ds) { Rename(ds, 2, "x"); }, {US::Modified}},
    {"delete", [](auto& ds) { Remove(ds, 2); }, {US::Deleted}},
    {"insert_then_edit",
     [](auto& ds) { Add(ds, 4, "new"), Rename(ds, 4, "newer"); },
     {US::Inserted}},
    {"insert_then_delete", [](auto& ds) { Add(ds, 4, "new"), Remove(ds, 4); }, {}},
    {"edit_twice", [](auto& ds) { Rename(ds, 2, "x"), Rename(ds, 2, "y"); }, {US::Modified}},
    {"edit_then_delete", [](auto& ds) { Rename(ds, 2, "x"), Remove(ds, 2); }, {US::Deleted}},
    {"edit_without_change", [](auto& ds) { Rename(ds, 2, "n2"); }, {}},
    {"edit_key",
     [](auto& ds) {
         // Both the ID and the amount change (3 to 30, 3.25 to NULL), so the original row can be
         // found only through the old values kept in the delta.
         Go(ds, 3);
         ds.Edit();
         ds.FieldByName("ID").SetAsInteger(30);
         ds.FieldByName("AMT").Clear();
         ds.Post();
     },
     {US::Modified}},
    {"mixed",
     [](auto& ds) {
         // Order follows the first touch of each record, kind its final state: 1 deleted, 5
         // inserted as "FIVE", 3 renamed and later deleted, 7 inserted, 2 modified. Record 6 is
         // inserted and deleted, so it drops out.
         Remove(ds, 1);
         Add(ds, 5, "five");
         Rename(ds, 3, "three");
         Add(ds, 6, "six");
         Rename(ds, 5, "FIVE");
         Add(ds, 7, "seven");
         Remove(ds, 6);
         Rename(ds, 2, "two");
         Remove(ds, 3);
     },
     {US::Deleted, US::Inserted, US::Deleted, US::Inserted, US::Modified}},
};

// Every TEST_P below runs once per script on a dataset of its own, so no script sees another's
// changes.
class ChangeLog : public ::testing::TestWithParam<Script> {};

TEST_P(ChangeLog, CancelRestoresTheOriginal) {
    TZoClientDataSet ds;
    Build(ds);
    const std::string before = ds.GetXMLData();
    GetParam().run(ds);
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.GetXMLData(), before);
}

TEST_P(ChangeLog, DeltaHoldsTheFoldedChangesInOrder) {
    TZoClientDataSet ds;
    Build(ds);
    GetParam().run(ds);
    Delta d = Delta::Parse(ds.GetXMLDelta());
    std::vector<UpdateStatus> kinds;
    for (auto& c : d.Changes) {
        kinds.push_back(c.Kind);
        EXPECT_FALSE(c.Token.empty());
    }
    EXPECT_EQ(kinds, GetParam().kinds);
    // Counts folded records, not calls: "mixed" makes nine calls and ends with five changes.
    EXPECT_EQ(ds.ChangeCount(), int(GetParam().kinds.size()));
}

TEST_P(ChangeLog, MergeEqualsTheDeltaAppliedToTheOriginal) {
    TZoClientDataSet ds;
    Build(ds);
    // The original rows and the delta must both be taken before the merge, which empties the log
    // and makes the new values the original ones.
    const Rows base = Content(ds);
    GetParam().run(ds);
    const Delta d = Delta::Parse(ds.GetXMLDelta());
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Content(ds), Apply(base, d));
    EXPECT_EQ(Delta::Parse(ds.GetXMLDelta()).Changes.size(), 0u);
}

TEST_P(ChangeLog, DataAndDeltaSurviveWriteAndRead) {
    TZoClientDataSet ds;
    Build(ds);
    GetParam().run(ds);
    const std::string xml = ds.GetXMLData();

    TZoClientDataSet copy;
    copy.SetXMLData(xml);
    EXPECT_EQ(copy.GetXMLData(), xml);
    EXPECT_EQ(copy.ChangeCount(), ds.ChangeCount());
    // Deltas are parsed and compared by kind and values; tokens are not compared for the copy that
    // went through XML.
    Delta a = Delta::Parse(ds.GetXMLDelta()), b = Delta::Parse(copy.GetXMLDelta());
    ASSERT_EQ(a.Changes.size(), b.Changes.size());
    for (size_t i = 0; i < a.Changes.size(); ++i) {
        EXPECT_EQ(a.Changes[i].Kind, b.Changes[i].Kind);
        EXPECT_EQ(a.Changes[i].Original, b.Changes[i].Original);
        EXPECT_EQ(a.Changes[i].Current, b.Changes[i].Current);
    }
    // Data() is an independent copy that keeps the row tokens too.
    TZoClientDataSet viaData;
    viaData.SetData(ds.Data());
    EXPECT_EQ(viaData.GetXMLDelta(), ds.GetXMLDelta());
    // Equal data after cancelling on both sides shows that the packet carried the original values,
    // not just the current ones.
    copy.CancelUpdates();
    ds.CancelUpdates();
    EXPECT_EQ(copy.GetXMLData(), ds.GetXMLData());
}

// The script name becomes part of the test name, so it must be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, ChangeLog, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// A record's order is that of its first mention, however the log is laid out and whatever
// order the rows are asked in.
TEST(ChangeLogDetail, OrderOfAPositionIsItsFirstMention) {
    // The log is read in triples whose first number is the position. In "5 5 8 2 0 4 5 5 2"
    // position 5 gets 1, position 2 gets 2 and the later 5 is ignored. Unmentioned positions
    // answer 0, and a position of 0 takes no number: in "0 0 8 4 4 2" position 4 is first.
    struct Case {
        const char* log;
        std::vector<std::pair<long, std::uint64_t>> expect;  // asked in this order
    } cases[] = {
        {"", {{1, 0}, {2, 0}}},
        {"1 0 4 3 0 4", {{1, 1}, {2, 0}, {3, 2}, {4, 0}}},
        {"5 5 8 2 0 4 5 5 2", {{2, 2}, {5, 1}, {6, 0}}},
        {"0 0 8 4 4 2", {{4, 1}, {0, 0}}},
        {"3 3 8 1 1 2 2 0 4", {{3, 1}, {1, 2}, {2, 3}, {3, 1}, {1, 2}}},
    };
    for (const auto& c : cases) {
        auto order = packet_io::ReadChangeOrder(c.log);
        // The last case asks for 3 and 1 a second time, so an answer must not depend on what was
        // asked before.
        for (auto [pos, seq] : c.expect) EXPECT_EQ(order.Of(pos), seq) << c.log << " @" << pos;
    }
    EXPECT_THROW(packet_io::ReadChangeOrder("1 x 4"), EZoDataError);
}

// Entries come in ROW order and go out in the order of their first change, those of unknown
// order last in ROW order, whether they arrive already in order or not.
TEST(ChangeLogDetail, ComposedInTheOrderOfTheFirstChange) {
    // An entry holds its order, its row, its original row and its state; the last three are
    // written out. {2, 2, 1, rsModified} becomes "2 1 8" and follows {1, 3, 3, rsDeleted}, which
    // becomes "3 3 2". Order 0 means unknown.
    struct Case {
        std::vector<packet_io::ChangeLogEntry> entries;
        const char* log;
    } cases[] = {
        {{}, ""},
        {{{1, 1, 0, rsInserted}, {2, 2, 0, rsInserted}, {3, 3, 0, rsInserted}},
         "1 0 4 2 0 4 3 0 4"},
        {{{2, 2, 1, rsModified}, {1, 3, 3, rsDeleted}, {3, 4, 0, rsInserted}}, "3 3 2 2 1 8 4 0 4"},
        {{{0, 1, 1, rsDeleted},
          {5, 3, 2, rsModified},
          {0, 4, 0, rsInserted},
          {2, 5, 0, rsInserted}},
         "5 0 4 3 2 8 1 1 2 4 0 4"},
        {{{7, 1, 0, rsInserted}, {7, 2, 0, rsInserted}}, "1 0 4 2 0 4"},  // ties keep ROW order
        {{{1, 123456789012, 123456789011, rsModified}}, "123456789012 123456789011 8"},
    };
    for (const auto& c : cases) EXPECT_EQ(packet_io::ComposeChangeLog(c.entries), c.log);
}

TEST(ChangeLogDetail, EditKeepsTheFirstOriginalAndDeleteOfEditWritesOriginals) {
    TZoClientDataSet ds;
    Build(ds);
    Rename(ds, 2, "x");
    Rename(ds, 2, "y");
    Go(ds, 2);
    EXPECT_EQ(ds.FieldByName("NAME").OldValue(), Value("n2"));
    Remove(ds, 2);
    Delta d = Delta::Parse(ds.GetXMLDelta());
    ASSERT_EQ(d.Changes.size(), 1u);
    EXPECT_EQ(d.Changes[0].Original[1], Value("n2"));
    // An original row sits directly before its new-values row, also next to deleted rows.
    Rename(ds, 3, "z");
    // Row 1 is untouched, row 2 is the deleted record, and the renamed record 3 fills rows 3 and 4
    // with its old and new values. In the log "2 2 2" therefore names row 2 as its own original,
    // while "4 3 8" ties row 4 to row 3. Positions count packet rows from 1, not visible records.
    DataPacket p = DataPacket::Parse(ds.GetXMLData());
    std::vector<int> states;
    for (auto& r : p.Rows) states.push_back(r.RowState);
    EXPECT_EQ(states, (std::vector<int>{rsNone, rsDeleted, rsOriginal, rsModified}));
    EXPECT_NE(ds.GetXMLData().find("CHANGE_LOG=\"2 2 2 4 3 8\""), std::string::npos);
}

}  // namespace
}  // namespace zo
