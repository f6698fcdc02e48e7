// Client dataset behaviour: field writes and their handlers, editing events, navigation, locate,
// filter, order, master-detail, lookups, aggregates, data sources, loading into declared fields.
#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/data/packet_io.h"

#include <gtest/gtest.h>

#include <optional>

namespace zo {
namespace {

// Units: ID, NUM, NAME, SORT_ID (NULL for some), AMT decimal(10,2).
void Build(TZoClientDataSet& ds) {
    // The order of declaration fixes the indexes other tests rely on: ID is 0, NAME is 2, and
    // lookup or aggregate fields added after this call come behind AMT.
    ds.AddIntegerField("ID");
    ds.AddStringField("NUM", 6);
    ds.AddStringField("NAME", 10);
    ds.AddIntegerField("SORT_ID");
    ds.AddDecimalField("AMT", 10, 2);
    ds.CreateDataSet();
    struct R {
        int id;
        const char* num;
        const char* name;
        int sort;
        const char* amt;
    };
    for (R r : {R{1, "BK", "Black", 2, "1.50"}, R{2, "wh", "White", 0, "2.25"},
                R{3, "RD", "红色", 1, nullptr}, R{4, "BL", "blue", 2, "-1.00"}}) {
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(r.id);
        ds.FieldByName("NUM").SetAsString(r.num);
        ds.FieldByName("NAME").SetAsString(r.name);
        // A sort of 0 in the table stands for "leave it NULL", which is the case for row 2;
        // likewise nullptr leaves the amount of row 3 NULL. Filter, order, lookup and aggregate
        // tests all lean on these two gaps.
        if (r.sort) ds.FieldByName("SORT_ID").SetAsInteger(r.sort);
        if (r.amt) ds.FieldByName("AMT").SetAsString(r.amt);
        ds.Post();
    }
    // Turns the appended rows into original ones, so a test that counts changes starts from zero.
    ds.MergeChangeLog();
}

// Lists the IDs in view order, after filter, sort and master link, without moving the cursor.
std::vector<int> Ids(TZoClientDataSet& ds) {
    std::vector<int> ids;
    int f = ds.FieldByName("ID").Index();
    for (int i = 0; i < ds.RecordCount(); ++i) ids.push_back(int(ds.ValueAt(i, f).AsInteger()));
    return ids;
}

TEST(Fields, BadWritesAreRefusedAndLeaveTheOldValue) {
    TZoClientDataSet ds;
    Build(ds);
    ds.First();
    EXPECT_THROW(ds.FieldByName("NAME").SetAsString("x"), EZoDataError);  // not in edit state
    ds.Edit();
    struct Case {
        const char* field;
        Value v;
    } cases[] = {
        {"NAME", Value("12345678901")},    // 11 characters for 10
        {"NUM", Value("一二三四五六七")},  // characters, not bytes, count
        {"ID", Value("abc")},
        {"ID", Value(std::int64_t(1) << 40)},  // 32-bit field
        {"AMT", Value("1.234")},               // more digits than the scale
        {"AMT", Value("123456789")},           // beyond precision 10,2
        {"NAME", Value("a\x01")},              // XML cannot carry it
    };
    for (auto& c : cases) {
        // Read afresh for each case, because a refused write must leave exactly this value behind.
        Value before = ds.FieldByName(c.field).GetValue();
        EXPECT_THROW(ds.FieldByName(c.field).SetValue(c.v), EZoDataError)
            << c.field << " " << c.v.AsString();
        EXPECT_EQ(ds.FieldByName(c.field).GetValue(), before);
    }
    // Six characters fit a size of 6 although they take 18 bytes in UTF-8.
    ds.FieldByName("NUM").SetAsString("一二三四五六");
    // The double nearest to 1.005 lies slightly below it, so rounding its exact binary value would
    // give 1.00. The expected 1.01 needs rounding from the decimal reading.
    ds.FieldByName("AMT").SetAsFloat(1.005);  // a float rounds half away from zero
    EXPECT_EQ(ds.FieldByName("AMT").AsString(), "1.01");
    // The table's first case already proves that this value is refused; here the message is
    // examined, which has to name the field.
    try {
        ds.FieldByName("NAME").SetAsString("12345678901");
    } catch (const EZoDataError& e) {
        EXPECT_NE(std::string(e.what()).find("NAME"), std::string::npos) << e.what();
    }
    // Set last, since the cases above need ID to be writable. The dataset is still in edit state,
    // so the refusal comes from the field itself.
    ds.FieldByName("ID").ReadOnly = true;
    EXPECT_THROW(ds.FieldByName("ID").SetAsInteger(5), EZoDataError);
}

// A value of the field's own kind that fits is stored as it stands, every other goes through
// FitValue: either way the field holds, or refuses, exactly what FitValue makes of it.
TEST(Fields, SetValueStoresWhatFitValueMakesOfEveryKind) {
    auto def = [](const char* name, FieldType type, int size = 0, int precision = 0,
                  int scale = 0) {
        FieldDef d;
        d.Name = name, d.Type = type, d.Size = size, d.Precision = precision, d.Scale = scale;
        return d;
    };
    // D allows five digits with two decimals, so its largest value is 999.99. W has the same scale
    // but a precision of 0, and U is a text field with a size of 0, which covers definitions that
    // leave a limit unset.
    const FieldDef defs[] = {
        def("S", FieldType::String, 4),        def("X", FieldType::FixedString, 4),
        def("U", FieldType::String),           def("I", FieldType::Integer),
        def("L", FieldType::LargeInt),         def("D", FieldType::Decimal, 0, 5, 2),
        def("W", FieldType::Decimal, 0, 0, 2), def("F", FieldType::Float),
        def("B", FieldType::Boolean),
    };
    // Pairs on either side of a limit: four and five characters, the two ends of the 32-bit range
    // and their neighbours, 999.99 and 1000.00. Decimal(123, 3) is 0.123, one digit more than a
    // scale of 2 holds.
    const Value values[] = {
        Value(),
        Value("abcd"),
        Value("abcde"),
        Value("一二三四"),  // 12 bytes, 4 characters
        Value("一二三四五"),
        Value("a\x01"),
        Value("12"),
        Value(std::int64_t(7)),
        Value(std::int64_t(2147483647)),
        Value(std::int64_t(2147483648LL)),
        Value(std::int64_t(-2147483648LL)),
        Value(std::int64_t(-2147483649LL)),
        Value(Decimal(99999, 2)),
        Value(Decimal(-99999, 2)),
        Value(Decimal(100000, 2)),
        Value(Decimal(5, 1)),
        Value(Decimal(123, 3)),
        Value(Decimal(40, 0)),
        Value(1.25),
        Value(true),
    };
    TZoClientDataSet ds;
    for (const FieldDef& d : defs) ds.AddField(d);
    ds.CreateDataSet();
    for (const FieldDef& d : defs) {
        const PacketField pf{d.Name, d.Type, d.Size, d.Precision, d.Scale};
        for (const Value& v : values) {
            SCOPED_TRACE(d.Name + " <- " + (v.IsNull() ? "NULL" : v.AsString()));
            std::optional<Value> want;
            try {
                // FitValue serves as the yardstick: an empty want means that it refused the value,
                // and SetValue must then refuse as well.
                want = packet_io::FitValue(pf, v);
            } catch (const EZoDataError&) {}
            // Each of the 180 pairs gets a new record, so the field starts as NULL and a refused
            // write can be recognised by the field still being NULL.
            ds.Append();
            TZoField& f = ds.FieldByName(d.Name);
            std::optional<Value> got;
            try {
                f.SetValue(v);
                got = f.GetValue();
            } catch (const EZoDataError&) {
                EXPECT_TRUE(f.IsNull());  // the value before stays
            }
            // Dropping the record keeps rows and changes from piling up and makes the next Append
            // start from nothing.
            ds.Cancel();
            // Has to be a fatal check, because want is dereferenced below whenever got holds a
            // value.
            ASSERT_EQ(got.has_value(), want.has_value());
            if (got) {
                // The text alone would not tell the string "12" from the number 12, so the kind is
                // compared too.
                EXPECT_EQ(got->Kind(), want->Kind());
                EXPECT_EQ(got->IsNull() ? "" : got->AsString(),
                          want->IsNull() ? "" : want->AsString());
            }
        }
    }
}

TEST(Fields, HandlersValidateTransformAndObserve) {
    TZoClientDataSet ds;
    Build(ds);
    auto& num = ds.FieldByName("NUM");
    std::vector<std::string> log;
    // The handler sees the new value already in the field. Throwing from it puts the old value
    // back and lets the exception through to the writer: after "BAD" the field reads "BK" again.
    num.OnValidate = [&](TZoField& f) {
        log.push_back("validate " + f.AsString());
        if (f.AsString() == "BAD") throw std::runtime_error("refused");
    };
    num.OnChange = [&](TZoField& f) { log.push_back("change " + f.AsString()); };
    // SetText hands the typed text to this handler, which must store the value itself. Its
    // SetAsString call goes through validation and change like any other write, which is why "gr"
    // is logged as "validate GR" and "change GR".
    num.OnSetText = [](TZoField& f, const std::string& typed) {
        std::string up = typed;
        for (char& c : up) c = char(toupper(c));
        f.SetAsString(up);
    };
    ds.First();
    ds.Edit();
    EXPECT_THROW(num.SetAsString("BAD"), std::runtime_error);
    EXPECT_EQ(num.AsString(), "BK");
    num.SetText("gr");
    EXPECT_EQ(num.AsString(), "GR");
    // There is no "change BAD": OnChange runs only once validation has let the value pass.
    EXPECT_EQ(log, (std::vector<std::string>{"validate BAD", "validate GR", "change GR"}));
    ds.Post();
    // Required fields are checked at Post, after BeforePost.
    ds.FieldByName("SORT_ID").Required = true;
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(9);
    // SORT_ID was left NULL. The refused Post keeps the new record open in insert state, so the
    // user can fill the gap or cancel; here Cancel takes it away and four rows remain.
    EXPECT_THROW(ds.Post(), EZoDataError);
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST(Editing, EventsRunInOrder) {
    TZoClientDataSet ds;
    Build(ds);
    std::vector<std::string> log;
    // The recorded handlers hold a reference to log, so log has to outlive every call the dataset
    // makes to them.
    auto rec = [&](const char* n) { return [&log, n](TZoClientDataSet&) { log.push_back(n); }; };
    ds.BeforeInsert = rec("BeforeInsert");
    ds.AfterInsert = rec("AfterInsert");
    ds.OnNewRecord = [&](TZoClientDataSet& d) {
        log.push_back("OnNewRecord");
        d.FieldByName("SORT_ID").SetAsInteger(7);  // defaults set here are kept
    };
    ds.BeforePost = rec("BeforePost");
    ds.AfterPost = rec("AfterPost");
    ds.BeforeDelete = rec("BeforeDelete");
    ds.AfterDelete = rec("AfterDelete");
    ds.BeforeScroll = rec("BeforeScroll");
    ds.AfterScroll = rec("AfterScroll");
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(5);
    ds.Post();
    // OnNewRecord runs after the move to the new record but before AfterInsert, so AfterInsert
    // already sees the defaults. Post brings no scroll events, as the cursor stays on the record.
    EXPECT_EQ(
        log, (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                       "AfterScroll", "BeforePost", "AfterPost"}));
    EXPECT_EQ(ds.FieldByName("SORT_ID").AsInteger(), 7);
    log.clear();
    // Removing the current row forces the cursor onto another one, which is why a delete reports
    // scrolling and a post does not.
    ds.Delete();
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeDelete", "BeforeScroll", "AfterDelete",
                                             "AfterScroll"}));
    // A refusing BeforePost keeps the record in edit state with its values.
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("changed");
    // Takes the place of the recording handler. The exception leaves Post before anything is
    // stored, so Cancel can still return to "Black".
    ds.BeforePost = [](TZoClientDataSet&) { throw EZoDataError("no"); };
    EXPECT_THROW(ds.Post(), EZoDataError);
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "changed");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Black");
    // With the whole dataset read-only, all three ways to begin a change are refused at the call
    // itself, not at Post.
    ds.ReadOnly = true;
    EXPECT_THROW(ds.Edit(), EZoDataError);
    EXPECT_THROW(ds.Append(), EZoDataError);
    EXPECT_THROW(ds.Delete(), EZoDataError);
}

TEST(Navigation, WalksVisibleRowsWithBofAndEof) {
    TZoClientDataSet ds;
    Build(ds);
    std::vector<int> seen;
    // Next on the last row sets Eof but leaves the cursor there: RecNo is still 4 after the loop,
    // and Prior then leads to 3.
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(int(ds.FieldByName("ID").AsInteger()));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 3);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
    // An empty dataset is at both ends at once and has record number 0. Reading a field gives NULL
    // instead of an error, while Delete, which needs a current row, throws.
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.Eof() && ds.Bof() && ds.IsEmpty());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.FieldByName("ID").IsNull());
    EXPECT_THROW(ds.Delete(), EZoDataError);
}

// Appends take a short way to the end of an unsorted, unfiltered view; the view must still be
// the one a rebuild would make, whatever the dataset went through before.
TEST(Navigation, AppendedRowsJoinTheViewWhereARebuildWouldPutThem) {
    auto append = [](TZoClientDataSet& ds, int id, int sort) {
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(id);
        ds.FieldByName("SORT_ID").SetAsInteger(sort);
        ds.Post();
    };
    TZoClientDataSet ds;
    Build(ds);
    ds.SetRecNo(2);
    ds.Delete();
    // The deleted row 2 stays out of the view, so the new row is the fourth visible one and
    // becomes the current row.
    append(ds, 5, 9);
    EXPECT_EQ(Ids(ds), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 5);
    ds.SetRecNo(1);
    ds.Insert();  // before the current row, not at the end
    ds.FieldByName("ID").SetAsInteger(6);
    ds.Post();
    // The row inserted before ID 1 must keep its place when the next append joins at the end.
    append(ds, 7, 0);
    EXPECT_EQ(Ids(ds), (std::vector<int>{6, 1, 3, 4, 5, 7}));
    ds.SetIndexFieldNames("SORT_ID");
    append(ds, 8, 1);
    // Sort values in this order: 6 has NULL, 7 has 0, 3 and 8 have 1, 1 and 4 have 2, 5 has 9. The
    // new row lands in the middle, and the cursor follows it there.
    EXPECT_EQ(Ids(ds), (std::vector<int>{6, 7, 3, 8, 1, 4, 5}));  // stable: 3 was stored first
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 8);
    ds.SetIndexFieldNames("");
    ds.SetFilter("SORT_ID > 1");
    ds.SetFiltered(true);
    append(ds, 9, 0);  // hidden by the filter
    EXPECT_EQ(Ids(ds), (std::vector<int>{1, 4, 5}));
    ds.SetFiltered(false);
    // Clearing the order brings back the stored order, and row 9, hidden a moment ago, appears at
    // the end: a filter keeps a posted row out of sight, not out of the data.
    EXPECT_EQ(Ids(ds), (std::vector<int>{6, 1, 3, 4, 5, 7, 8, 9}));
    // One delete (2) and five inserts (5, 6, 7, 8, 9).
    EXPECT_EQ(ds.ChangeCount(), 6);
}

TEST(Locate, ExactCaseInsensitiveAndPartial) {
    TZoClientDataSet ds;
    Build(ds);
    struct Case {
        // An id of 0 marks a search that must fail. Where several rows match, the first in view
        // order wins: "BL" as a partial key without regard to case fits both "Black" and "blue"
        // and finds row 1.
        const char* fields;
        std::vector<Value> values;
        unsigned opts;
        int id;
    } cases[] = {
        {"NUM", {Value("RD")}, 0, 3},
        {"NUM", {Value("WH")}, 0, 0},
        {"NUM", {Value("WH")}, loCaseInsensitive, 2},
        {"NAME", {Value("Bl")}, loPartialKey, 1},
        {"NAME", {Value("bl")}, loPartialKey, 4},
        {"NAME", {Value("BL")}, loPartialKey | loCaseInsensitive, 1},
        {"SORT_ID;NAME", {Value(2), Value("blue")}, 0, 4},
        {"ID", {Value(Decimal(300, 2))}, 0, 3},  // numbers compare across kinds
        {"SORT_ID", {Value()}, 0, 2},            // NULL finds NULL
    };
    for (auto& c : cases) {
        // Starting on the first row makes a failed search visible: the cursor must still be on
        // record 1 afterwards.
        ds.First();
        bool found = ds.Locate(c.fields, c.values, c.opts);
        EXPECT_EQ(found, c.id != 0) << c.fields;
        if (found) EXPECT_EQ(ds.FieldByName("ID").AsInteger(), c.id) << c.fields;
        else EXPECT_EQ(ds.RecNo(), 1);
    }
    // An unknown field name is an error, not merely a search without a result.
    EXPECT_THROW(ds.Locate("NOPE", {Value(1)}), EZoDataError);
}

TEST(Filter, ExpressionsSelectRows) {
    TZoClientDataSet ds;
    Build(ds);
    // Row 2 has no SORT_ID and row 3 no AMT. A comparison with NULL selects no row, so row 2 is
    // missing from both "SORT_ID = 2" and "SORT_ID <> 2", and row 3 from each AMT case.
    struct Case {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"SORT_ID IS NULL OR SORT_ID>0", {1, 2, 3, 4}},
        {"SORT_ID = 2", {1, 4}},
        {"SORT_ID <> 2", {3}},  // NULL is neither equal nor unequal
        {"SORT_ID IS NOT NULL AND NOT (SORT_ID = 1)", {1, 4}},
        {"AMT >= 1.5", {1, 2}},
        {"AMT < 0", {4}},
        {"NUM = 'wh'", {2}},
        {"NAME = '红色'", {3}},
        {"(ID = 1 OR ID = 2) AND NUM <> 'BK'", {2}},
        {"id<=-1 or ID>3", {4}},
        {"ID <= 2", {1, 2}},  // the bound itself is in
        {"AMT <= 1.5", {1, 4}},
        {"2.25 <= AMT", {2}},  // a literal on the left compares the same way
    };
    for (auto& c : cases) {
        ds.SetFilter(c.text);
        ds.SetFiltered(true);
        EXPECT_EQ(Ids(ds), c.ids) << c.text;
        ds.SetFiltered(false);
        // All four rows are back once filtering is off, so one case cannot narrow the rows of the
        // next.
        EXPECT_EQ(ds.RecordCount(), 4);
    }
    // Filtering is switched off at this point, so the error must come from SetFilter itself, which
    // checks both the syntax and the field names.
    for (const char* bad : {"ID =", "ID = 'x", "(ID = 1", "ID == 1", "ID IS 1", "AND ID = 1",
                            "ID = 1 2", "NOPE = 1", "ID # 1"})
        EXPECT_THROW(ds.SetFilter(bad), EZoDataError) << bad;
    // A filtered dataset takes new rows that match and hides those that stop matching.
    ds.SetFilter("SORT_ID = 2");
    ds.SetFiltered(true);
    // Rows 1 and 4 are visible. Posting SORT_ID 3 into row 1 makes it fail the filter, and only
    // row 4 is left.
    ds.First();
    ds.Edit();
    ds.FieldByName("SORT_ID").SetAsInteger(3);
    ds.Post();
    EXPECT_EQ(Ids(ds), (std::vector<int>{4}));
}

// A quote doubled inside a quoted text is one quote of the text; the other quote kind stands
// for itself. Names that hold quotes need a fixture of their own.
TEST(Filter, QuotedTextsReadDoubledQuotesAsOne) {
    TZoClientDataSet ds;
    ds.AddIntegerField("ID");
    ds.AddStringField("NAME", 20);
    ds.CreateDataSet();
    int id = 0;
    for (const char* name : {"O'Neil", "O''Neil", "say \"hi\"", "O", "Neil"}) {
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(++id);
        ds.FieldByName("NAME").SetAsString(name);
        ds.Post();
    }
    // Between single quotes, O''''Neil reads as O''Neil and finds row 2, while '''' is a text of
    // one single quote, which no row holds.
    struct Case {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"NAME = 'O''Neil'", {1}},    {"NAME = 'O''''Neil'", {2}},
        {"NAME = \"O'Neil\"", {1}},   {"NAME = \"say \"\"hi\"\"\"", {3}},
        {"NAME = 'say \"hi\"'", {3}}, {"NAME <> 'O''Neil' AND ID < 3", {2}},
        {"NAME = ''''", {}},
    };
    for (auto& c : cases) {
        ds.SetFilter(c.text);
        ds.SetFiltered(true);
        EXPECT_EQ(Ids(ds), c.ids) << c.text;
        ds.SetFiltered(false);
    }
    // In the first text the second quote ends the string and leaves Neil' behind it. In the second
    // the last two quotes read as one character, so the string is never closed.
    for (const char* bad : {"NAME = 'O'Neil'", "NAME = 'O''"})
        EXPECT_THROW(ds.SetFilter(bad), EZoDataError) << bad;
}

TEST(Order, IndexFieldNamesSortsWithNullsFirst) {
    TZoClientDataSet ds;
    Build(ds);
    // Row 2 comes first with its NULL and row 3 follows with 1. Rows 1 and 4 tie on 2, so NAME
    // decides, "Black" before "blue".
    ds.SetIndexFieldNames("SORT_ID;NAME");
    EXPECT_EQ(Ids(ds), (std::vector<int>{2, 3, 1, 4}));
    // Row 3 has no amount and comes first, ahead of even the negative amount of row 4: NULL,
    // -1.00, 1.50, 2.25.
    ds.SetIndexFieldNames("AMT");
    EXPECT_EQ(Ids(ds), (std::vector<int>{3, 4, 1, 2}));
    ds.SetIndexFieldNames("");
    EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 3, 4}));
}

TEST(MasterDetail, DetailShowsTheMasterRowsRowsInOrder) {
    TZoClientDataSet master;
    master.AddIntegerField("SORT_ID");
    master.CreateDataSet();
    // Three master rows for three situations: 1 has one detail row, 2 has two, 3 has none.
    for (int s : {1, 2, 3}) {
        master.Append();
        master.FieldByName("SORT_ID").SetAsInteger(s);
        master.Post();
    }
    TZoDataSource src(&master);
    TZoClientDataSet detail;
    Build(detail);
    detail.SetIndexFieldNames("NAME");
    int scrolls = 0;
    // Counts scrolls on the detail alone, to show that moving the master makes the detail report a
    // move of its own.
    detail.AfterScroll = [&](TZoClientDataSet&) { ++scrolls; };
    detail.SetMasterSource(&src, "SORT_ID", "SORT_ID");
    master.First();
    EXPECT_EQ(Ids(detail), (std::vector<int>{3}));
    master.Next();
    EXPECT_EQ(Ids(detail), (std::vector<int>{1, 4}));  // "Black" < "blue" by bytes
    EXPECT_GT(scrolls, 0);
    detail.Append();  // a new detail row takes the master's link value
    EXPECT_EQ(detail.FieldByName("SORT_ID").AsInteger(), 2);
    detail.FieldByName("ID").SetAsInteger(5);
    detail.FieldByName("NAME").SetAsString("Azure");
    detail.Post();
    // The new row is placed by the detail's own order: "Azure" sorts ahead of "Black".
    EXPECT_EQ(Ids(detail), (std::vector<int>{5, 1, 4}));
    master.Next();
    EXPECT_TRUE(detail.IsEmpty());
    // Controls disabled on the master hold the detail until they are enabled again.
    master.DisableControls();
    // The master now stands on 2 again, yet the detail still shows the empty set of master row 3.
    // Enabling the controls makes it catch up with the row the master is on by then.
    master.Prior();
    EXPECT_TRUE(detail.IsEmpty());
    master.EnableControls();
    EXPECT_EQ(Ids(detail), (std::vector<int>{5, 1, 4}));
    // A new master row has no details; editing the master's other fields keeps the detail cursor.
    detail.Last();
    // A second field is needed so that the master can be edited without touching the link value.
    master.AddStringField("NOTE", 5);
    master.First();
    master.Next();
    detail.Last();
    master.Edit();
    master.FieldByName("NOTE").SetAsString("x");
    master.Post();
    // Had the post reloaded the detail, the cursor would have left the last of the three rows.
    EXPECT_EQ(detail.RecNo(), 3);
    // The new master row has a NULL link. Detail row 2 has a NULL SORT_ID as well and still does
    // not appear, so NULL does not link to NULL.
    master.Append();
    EXPECT_TRUE(detail.IsEmpty());
    master.Cancel();
    EXPECT_EQ(Ids(detail), (std::vector<int>{5, 1, 4}));
}

// The objects live behind unique_ptr so that the test can choose the order in which they are
// destroyed.
TEST(MasterDetail, EitherSideMayGoFirst) {
    auto master = std::make_unique<TZoClientDataSet>();
    master->AddIntegerField("SORT_ID");
    master->CreateDataSet();
    auto src = std::make_unique<TZoDataSource>(master.get());
    auto detail = std::make_unique<TZoClientDataSet>();
    Build(*detail);
    detail->SetMasterSource(src.get(), "SORT_ID", "SORT_ID");
    // The master has no rows yet, so there is no link value and the detail shows nothing although
    // it holds four rows.
    EXPECT_TRUE(detail->IsEmpty());
    src.reset();  // the source dies first: the detail forgets its master
    master.reset();
    // Source and master are both gone, so moving the detail must not reach for either of them.
    EXPECT_NO_THROW(detail->First());
    detail.reset();
}

TEST(Lookup, ResolvesThroughTheLookupDataSetAndFollowsItsFilter) {
    // Declared before ds and therefore destroyed after it, so the pointer kept in the lookup
    // definition stays valid as long as ds lives.
    TZoClientDataSet sorts;
    sorts.AddIntegerField("SID");
    sorts.AddStringField("SNAME", 10);
    sorts.CreateDataSet();
    for (auto [id, name] : {std::pair{1, "衬衫"}, std::pair{2, "裤子"}}) {
        sorts.Append();
        sorts.FieldByName("SID").SetAsInteger(id);
        sorts.FieldByName("SNAME").SetAsString(name);
        sorts.Post();
    }
    TZoClientDataSet ds;
    FieldDef lk;
    lk.Name = "SORT_NAME";
    lk.Kind = FieldKind::Lookup;
    lk.LookupDataSet = &sorts;
    // The SORT_ID of the row being read is searched for in SID of the lookup dataset, and SNAME of
    // the row found is the result.
    lk.KeyFields = "SORT_ID";
    lk.LookupKeyFields = "SID";
    lk.LookupResultField = "SNAME";
    lk.Size = 10;
    Build(ds);
    auto& f = ds.AddField(lk);
    int fi = f.Index();
    // Row index 0 has SORT_ID 2, which leads to the second lookup row.
    EXPECT_EQ(ds.ValueAt(0, fi), Value("裤子"));
    EXPECT_TRUE(ds.ValueAt(1, fi).IsNull());  // NULL key
    EXPECT_EQ(ds.ValueAt(2, fi), Value("衬衫"));
    sorts.SetFilter("SID = 1");
    sorts.SetFiltered(true);
    // Only visible rows of the lookup dataset are searched: with SID 2 filtered out, the same key
    // finds nothing and the field reads NULL.
    EXPECT_TRUE(ds.ValueAt(0, fi).IsNull());
    sorts.SetFiltered(false);
    // The last lookup row is SID 2. Row index 3 of ds has that key and must read the new name, so
    // an earlier result may not outlive a change in the lookup dataset.
    sorts.Last();
    sorts.Edit();
    sorts.FieldByName("SNAME").SetAsString("长裤");
    sorts.Post();
    EXPECT_EQ(ds.ValueAt(3, fi), Value("长裤"));
    ds.First();
    ds.Edit();  // reads follow the record being edited
    ds.FieldByName("SORT_ID").SetAsInteger(1);
    EXPECT_EQ(f.AsString(), "衬衫");
    // The dataset is in edit state, so the refusal is due to the kind of the field.
    EXPECT_THROW(f.SetAsString("x"), EZoDataError);
    ds.Cancel();
    // Lookup fields are computed, never written into packets.
    EXPECT_EQ(ds.GetXMLData().find("SORT_NAME"), std::string::npos);
}

TEST(Aggregates, SumRowsAndFieldsWhileActive) {
    TZoClientDataSet ds;
    Build(ds);
    FieldDef cnt, sum;
    cnt.Name = "CNT";
    cnt.Kind = FieldKind::Aggregate;
    // Adding the constant 1 for each row makes this sum a row count.
    cnt.Expression = "SUM(1)";
    sum.Name = "TOTAL";
    sum.Kind = FieldKind::Aggregate;
    // Mixed case and spaces inside the brackets are accepted.
    sum.Expression = "Sum( AMT )";
    auto& c = ds.AddField(cnt);
    auto& s = ds.AddField(sum);
    // While aggregates are inactive the field reads NULL, not 0.
    EXPECT_TRUE(c.IsNull());
    ds.AggregatesActive = true;
    EXPECT_EQ(c.AsInteger(), 4);
    // 1.50 + 2.25 - 1.00 = 2.75; the NULL amount of row 3 is passed over, although the count above
    // includes that row.
    EXPECT_EQ(s.AsDecimal(), Decimal(275, 2));
    ds.SetFilter("SORT_ID = 2");
    ds.SetFiltered(true);
    // The results follow the filter: rows 1 and 4 remain, and 1.50 - 1.00 reads as "0.50", with
    // both decimals of the field.
    EXPECT_EQ(c.AsInteger(), 2);
    EXPECT_EQ(s.AsString(), "0.50");
}

// Keeps each notification as a short text, so that a test can compare kind, order and number of
// calls in one step.
struct Recorder : TZoDataSource::Listener {
    std::vector<std::string> log;
    void DataSetChanged() override { log.push_back("changed"); }
    void RecordChanged(int f) override { log.push_back("record " + std::to_string(f)); }
    void DataSetScrolled() override { log.push_back("scrolled"); }
    void StateChanged() override { log.push_back("state"); }
};

TEST(DataSource, ListenersHearMovesAndChangesUnlessDisabled) {
    TZoClientDataSet ds;
    Build(ds);
    TZoDataSource src(&ds);
    Recorder r;
    src.AddListener(&r);
    ds.First();
    ds.Next();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("x");
    ds.Post();
    // One "scrolled" each for First and Next, "state" for Edit, "record 2" for the write to NAME
    // at index 2, and then "state" and "changed" for Post.
    EXPECT_EQ(r.log, (std::vector<std::string>{"scrolled", "scrolled", "state", "record 2", "state",
                                               "changed"}));
    r.log.clear();
    ds.DisableControls();
    // Disabling is counted. The first EnableControls below still leaves the dataset disabled and
    // sends nothing; the second ends the silence.
    ds.DisableControls();
    ds.First();
    ds.Next();
    ds.EnableControls();
    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    // The two moves made in silence are not replayed; a single "changed" tells listeners to read
    // everything again.
    EXPECT_EQ(r.log, (std::vector<std::string>{"changed"}));
    // The recorder is declared after the source and is destroyed first, so it is taken off the
    // list before the source could be left with a dangling pointer.
    src.RemoveListener(&r);
}

TEST(Loading, DeclaredFieldsKeepTheirDefinitionsAndBindByName) {
    TZoClientDataSet ds;
    // The reference is used after both the load and the edit, so loading has to keep the field
    // object itself, not just an equal definition. Handlers and labels hang on that object.
    auto& num = ds.AddStringField("COLOR_NUM", 6);
    num.DisplayLabel = "颜色编号";
    int changes = 0;
    num.OnChange = [&](TZoField&) { ++changes; };
    // This field exists only on the client; the packet does not mention it, and loading must still
    // leave it in place.
    FieldDef lk;
    lk.Name = "UP";
    lk.Kind = FieldKind::Lookup;
    ds.AddField(lk);
    const std::string xml =
        R"(<?xml version="1.0" encoding="utf-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="COLOR_ID" fieldtype="i4"/><FIELD attrname="color_num" fieldtype="string.uni" width="6"/>
</FIELDS><PARAMS/></METADATA><ROWDATA><ROW COLOR_ID="7" color_num="RD"/></ROWDATA></DATAPACKET>)";
    ds.SetXMLData(xml);
    // COLOR_NUM and UP were declared, and COLOR_ID comes from the packet. The packet's "color_num"
    // binds to the declared COLOR_NUM without regard to case and adds no fourth field.
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(&ds.FieldByName("COLOR_NUM"), &num);
    EXPECT_EQ(num.DisplayLabel, "颜色编号");
    EXPECT_EQ(num.AsString(), "RD");
    EXPECT_EQ(ds.FieldByName("UP").Kind(), FieldKind::Lookup);
    EXPECT_EQ(ds.FieldByName("COLOR_ID").AsInteger(), 7);
    ds.Edit();
    num.SetAsString("BK");
    // Exactly one change, from the write just above: loading "RD" did not run the handler.
    EXPECT_EQ(changes, 1);
    ds.Post();
    // Reloading another shape drops undeclared fields and keeps declared ones.
    ds.SetXMLData(
        R"(<DATAPACKET><METADATA><FIELDS><FIELD attrname="OTHER" fieldtype="i8"/></FIELDS></METADATA></DATAPACKET>)");
    // Still three, but another three: OTHER has come in and COLOR_ID, known only from the first
    // packet, is gone.
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.FindField("COLOR_ID"), nullptr);
    EXPECT_NE(ds.FindField("COLOR_NUM"), nullptr);
    EXPECT_TRUE(ds.IsEmpty());
}

TEST(Loading, BadPacketsNameRowAndFieldAndLeaveTheDataSetAsItWas) {
    TZoClientDataSet ds;
    Build(ds);
    // A pending edit is put at stake on purpose: a failed load must lose neither the rows nor the
    // change log.
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("pending");
    ds.Post();
    const std::string before = ds.GetXMLData();
    // Holds a valid first row, so the faulty one is row 2 in most cases. AMT takes two decimals
    // here, which 1.001 exceeds, and NAME takes four characters, which "12345" exceeds.
    const std::string head =
        R"(<?xml version="1.0" encoding="utf-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="ID" fieldtype="i4"/><FIELD attrname="AMT" fieldtype="fixedFMT" width="2" PRECISION="10"/>
<FIELD attrname="NAME" fieldtype="string.uni" width="4"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW ID="1"/>)";
    // The second member is a piece of text that the error message must contain, usually the row
    // number with the field name.
    struct Case {
        const char* rows;
        const char* mentions;
    } cases[] = {
        {R"(<ROW ID="2" AMT="abc"/>)", "第 2 行字段“AMT”"},
        {R"(<ROW ID="x"/>)", "第 2 行字段“ID”"},
        {R"(<ROW ID="2" NAME="12345"/>)", "第 2 行字段“NAME”"},
        {R"(<ROW ID="2" RowState="3"/>)", "第 2 行"},
        {R"(<ROW ID="2" RowState="1"/><ROW ID="3"/>)", "第 2 行"},
        {R"(<ROW ID="2" AMT="1.001"/>)", "AMT"},
        {R"(<ROW ID="2" NAME="a&#1;"/>)", "NAME"},
        {R"(<ROW ID="2">)", "格式错误"},
    };
    for (auto& c : cases) {
        std::string xml = head + c.rows + "</ROWDATA></DATAPACKET>";
        try {
            ds.SetXMLData(xml);
            ADD_FAILURE() << "accepted " << c.rows;
        } catch (const EZoDataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
        // Checked after each case, since a load that fails halfway could leave rows or fields
        // replaced.
        EXPECT_EQ(ds.GetXMLData(), before) << c.rows;
        EXPECT_EQ(ds.ChangeCount(), 1);
    }
    // A declared field refuses a packet value that does not fit it, naming the row.
    try {
        ds.SetXMLData(
            head + R"(<ROW ID="2" NAME="1234"/><ROW NAME="red"/><ROW ID="4" NAME="12345678901"/>)" +
            "</ROWDATA></DATAPACKET>");
        ADD_FAILURE();
    } catch (const EZoDataError& e) {
        EXPECT_NE(std::string(e.what()).find("NAME"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ds.GetXMLData(), before);
    // A packet without a field the active filter needs is refused before anything changes.
    TZoClientDataSet loaded;
    loaded.SetXMLData(before);
    loaded.SetFilter("SORT_ID = 2");
    loaded.SetFiltered(true);
    // The packet brings ID, AMT and NAME but no SORT_ID, which the active filter reads. Afterwards
    // the filter still works on the old rows and shows IDs 1 and 4.
    EXPECT_THROW(loaded.SetXMLData(head + "</ROWDATA></DATAPACKET>"), EZoDataError);
    EXPECT_EQ(loaded.GetXMLData(), before);
    EXPECT_EQ(loaded.RecordCount(), 2);
}

TEST(Backfill, WritesServerValuesIntoTheSentRowsOnly) {
    TZoClientDataSet ds;
    ds.AddIntegerField("ID");
    ds.AddStringField("NAME", 10);
    ds.AddIntegerField("VER");
    ds.CreateDataSet();
    for (const char* n : {"a", "b"}) {
        ds.Append();
        ds.FieldByName("NAME").SetAsString(n);  // no ids yet, no key fields
        ds.Post();
    }
    ds.MergeChangeLog();
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("a2");
    ds.Post();
    // With equal names and no ID, only the row token can tell these two apart.
    for (const char* n : {"c", "c"}) {  // two inserted rows that look alike
        ds.Append();
        ds.FieldByName("NAME").SetAsString(n);
        ds.Post();
    }
    int changes = 0;
    // The handlers are attached after all the edits above, so the backfill is the only thing that
    // could set them off. OnValidate throws to make such a call impossible to miss.
    ds.FieldByName("ID").OnChange = [&](TZoField&) { ++changes; };
    ds.FieldByName("ID").OnValidate = [&](TZoField&) {
        throw EZoDataError("handlers must not run");
    };

    Delta d = Delta::Parse(ds.GetXMLDelta());
    // The edited row "a2" comes first and the two inserted rows after it; "b" was not changed and
    // has no entry.
    ASSERT_EQ(d.Changes.size(), 3u);
    ResultDeltaWriter w({{"ID", FieldType::Integer}, {"VER", FieldType::Integer}});
    // Rows go into the result in the reverse of the delta's order, so a match by position would
    // give the IDs to the wrong rows.
    w.AddRow(d.Changes[2].Token, {Value(102), Value(1)});
    w.AddRow(d.Changes[1].Token, {Value(101), Value(1)});
    w.AddRow(d.Changes[0].Token, {Value(), Value(5)});  // NULL: not set
    TZoUpdateDataSet up;
    up.SetXMLDelta(w.ToXML());
    EXPECT_EQ(up.RowCount(), 3);
    const std::string deltaBefore = ds.GetXMLDelta();
    up.BackfillDataSet(ds);
    EXPECT_EQ(changes, 0);
    // Backfilled values join the changes already pending: row "b" gains none, and no row is
    // counted twice.
    EXPECT_EQ(ds.ChangeCount(), 3);
    std::vector<std::string> got;
    for (int i = 0; i < ds.RecordCount(); ++i)
        got.push_back(ds.ValueAt(i, 0).AsString() + "/" + ds.ValueAt(i, 1).AsString() + "/" +
                      ds.ValueAt(i, 2).AsString());
    // Reads as ID/NAME/VER. The first row keeps its empty ID because the result held NULL there,
    // "b" is untouched, and 101 goes to the first "c" and 102 to the second, following their
    // tokens.
    EXPECT_EQ(got, (std::vector<std::string>{"/a2/5", "/b/", "101/c/1", "102/c/1"}));
    ds.Last();
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Inserted);  // until the log is merged
    // The inserted rows now hold server values, and a delta taken at this point carries them.
    EXPECT_NE(ds.GetXMLDelta(), deltaBefore);

    // Values for fields the dataset does not hold are passed over; the rest still lands.
    ResultDeltaWriter extra({{"ID", FieldType::Integer}, {"ROW_VERSION", FieldType::Integer}});
    extra.AddRow(d.Changes[0].Token, {Value(100), Value(2)});
    up.SetXMLDelta(extra.ToXML());
    up.BackfillDataSet(ds);
    EXPECT_EQ(ds.ValueAt(0, 0).AsString(), "100");
    // A NULL in a result (an update's master id, say) never clears the value the row holds.
    ResultDeltaWriter nulls({{"ID", FieldType::Integer}, {"VER", FieldType::Integer}});
    nulls.AddRow(d.Changes[0].Token, {Value(), Value(6)});
    up.SetXMLDelta(nulls.ToXML());
    up.BackfillDataSet(ds);
    EXPECT_EQ(ds.ValueAt(0, 0).AsString(), "100");
    EXPECT_EQ(ds.ValueAt(0, 2).AsString(), "6");

    // A token that matches no row refuses the whole result delta.
    ResultDeltaWriter bad({{"ID", FieldType::Integer}});
    // A valid row stands ahead of the unknown token. Its 7 must not remain in the dataset either,
    // so the whole result has to take effect together or not at all.
    bad.AddRow(d.Changes[1].Token, {Value(7)});
    bad.AddRow("999", {Value(8)});
    up.SetXMLDelta(bad.ToXML());
    const std::string data = ds.GetXMLData();
    EXPECT_THROW(up.BackfillDataSet(ds), EZoDataError);
    EXPECT_EQ(ds.GetXMLData(), data);
    // With no columns and no rows the writer yields an empty text, not an empty packet.
    EXPECT_EQ(ResultDeltaWriter({}).ToXML(), "");
}

// A result may reach the row that is open for editing (a save made before the edit was posted):
// the server's values land in the row and in the edit buffer alike, so that posting the edit
// keeps them and cancelling it does too; the edit itself stays as the user left it.
TEST(Backfill, ReachesTheRowBeingEditedWhetherItIsPostedOrCancelled) {
    for (const bool post : {true, false}) {
        SCOPED_TRACE(post ? "posted" : "cancelled");
        TZoClientDataSet ds;
        ds.AddIntegerField("ID");
        ds.AddStringField("NAME", 10);
        ds.AddIntegerField("VER");
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName("NAME").SetAsString("a");
        ds.Post();
        // The delta is taken while "a" is posted, before the next edit opens, so its token names a
        // row that the result will find in edit state.
        Delta d = Delta::Parse(ds.GetXMLDelta());
        ASSERT_EQ(d.Changes.size(), 1u);
        ds.First();
        ds.Edit();
        ds.FieldByName("NAME").SetAsString("a2");
        ResultDeltaWriter w({{"ID", FieldType::Integer}, {"VER", FieldType::Integer}});
        w.AddRow(d.Changes[0].Token, {Value(7), Value(1)});
        TZoUpdateDataSet up;
        up.SetXMLDelta(w.ToXML());
        up.BackfillDataSet(ds);
        EXPECT_EQ(ds.State(), DataSetState::Edit);
        // Read through the field, so this checks the edit buffer; the ValueAt checks after Post or
        // Cancel show what the row itself holds.
        EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 7);
        EXPECT_EQ(ds.FieldByName("NAME").AsString(), "a2");
        if (post) ds.Post();
        else ds.Cancel();
        // ID and VER end the same on both paths: Post writes a buffer that already has them, and
        // Cancel falls back to a row that got them too. Only NAME differs, "a2" when posted and
        // "a" when cancelled.
        EXPECT_EQ(ds.ValueAt(0, 0), Value(7));
        EXPECT_EQ(ds.ValueAt(0, 1), Value(post ? "a2" : "a"));
        EXPECT_EQ(ds.ValueAt(0, 2), Value(1));
    }
}

}  // namespace
}  // namespace zo
