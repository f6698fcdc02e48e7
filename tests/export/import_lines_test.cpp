// The import of a list with lines against a fake bean that keeps its masters and lines in maps
// and saves one master per call: groups by master, line numbers within a master, and a refusal
// of a later master taking back what earlier ones saved.
#include "host/export/import_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace zo;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Checks ImportRows on sheets whose rows name a master and, mostly, one line of it. LinesFixture
// wires a target whose Load and SaveWithLines callbacks work on a Stored, which stands for the
// database. Save gets two datasets, reads the status of their rows and carries inserts, updates
// and deletes over to the maps; the tests then look at the report and at what the maps hold. The
// masters dataset has to list every stored master before an import, since Save erases those it
// does not find there.
struct Stored {
    std::map<std::int64_t, std::pair<std::string, std::string>> Masters;  // id -> num, name
    struct Line {
        std::int64_t Parent;
        std::string Num, Name;
    };
    std::map<std::int64_t, Line> Lines;
    std::int64_t NextId = 100;
    // While empty it refuses nothing, provided no master has an empty number.
    std::string RefuseNumber;  // a master whose save is refused

    // Ids are left out of the text, so two dumps compare by numbers, names and order.
    std::vector<std::string> Dump() const {
        std::vector<std::string> out;
        for (auto& [id, m] : Masters) {
            out.push_back(m.first + "=" + m.second);
            for (auto& [lid, l] : Lines)
                if (l.Parent == id) out.push_back("  " + l.Num + "=" + l.Name);
        }
        return out;
    }
};

class LinesFixture : public ::testing::Test {
protected:
    Stored db;
    TZoClientDataSet masters, lines;
    ImportLines li;
    ImportTarget target;

    void SetUp() override {
        for (TZoClientDataSet* ds : {&masters}) {
            ds->AddDecimalField("TYPE_ID", 4, 0);
            ds->AddStringField("TYPE_NUM", 3);
            ds->AddStringField("TYPE_NAME", 20);
            ds->CreateDataSet();
        }
        // The order of the fields counts: Save reads TYPE_ID as column 1 here and as column 0 in
        // masters.
        lines.AddDecimalField("SPEC_ID", 6, 0);
        lines.AddDecimalField("TYPE_ID", 4, 0);
        lines.AddStringField("SPEC_NUM", 6);
        lines.AddStringField("SPEC_NAME", 20);
        lines.CreateDataSet();
        li.Data = &lines;
        li.Fields = {{"SPEC_NUM", "规格编号", true, true}, {"SPEC_NAME", "规格名称", true}};
        li.NumberField = "SPEC_NUM";
        li.IdField = "SPEC_ID";
        li.ParentField = "TYPE_ID";
        // Fills the dataset with the stored lines of one master. It is emptied first, so lines of
        // a master loaded earlier cannot mix in.
        li.Load = [this](const Value& id, TZoClientDataSet& into, std::string&) {
            into.EmptyDataSet();
            for (auto& [lid, l] : db.Lines)
                if (l.Parent == id.AsInteger()) {
                    into.Append();
                    into.FieldByName("SPEC_ID").SetAsInteger(lid);
                    into.FieldByName("TYPE_ID").SetAsInteger(l.Parent);
                    into.FieldByName("SPEC_NUM").SetAsString(l.Num);
                    into.FieldByName("SPEC_NAME").SetAsString(l.Name);
                    into.Post();
                }
            // Marks the loaded lines Unmodified. Left as Inserted, they would be given new ids in
            // Save, and the stored ones would be erased as no longer listed.
            into.MergeChangeLog();
            return true;
        };
        target.Data = &masters;
        target.Fields = {{"TYPE_NUM", "类别编号", true, true}, {"TYPE_NAME", "类别名称", true}};
        target.NumberField = "TYPE_NUM";
        target.Lines = &li;
        target.IdField = "TYPE_ID";
        target.SaveWithLines = [this](TZoClientDataSet& m, TZoClientDataSet& l, std::string& e) {
            return Save(m, l, e);
        };
    }

    // One master per call, as the beans do: its row and its lines, or nothing.
    bool Save(TZoClientDataSet& m, TZoClientDataSet& l, std::string& error) {
        // Holds the id of the master row changed in this call. If no master row is changed it
        // stays 0, so new lines must then bring their own TYPE_ID.
        std::int64_t master = 0;
        for (int r = 0; r < m.RecordCount(); ++r) {
            const UpdateStatus st = m.UpdateStatusAt(r);
            if (st == UpdateStatus::Unmodified) continue;
            // SetRecNo counts from 1, UpdateStatusAt from 0.
            m.SetRecNo(r + 1);
            const std::string num = m.FieldByName("TYPE_NUM").AsString();
            // The comma operator sets error and returns false. The test comes before the row is
            // stored or an id is drawn, so a call with one changed master leaves the maps
            // untouched.
            if (num == db.RefuseNumber) return error = "类别编号“" + num + "”不能保存。", false;
            if (st == UpdateStatus::Inserted) {
                master = db.NextId++;
                // The new id must go into the row: the loop over db.Masters below looks for it
                // there and would otherwise erase the master just stored.
                m.Edit();
                m.FieldByName("TYPE_ID").SetAsInteger(master);
                m.Post();
            } else {
                master = m.FieldByName("TYPE_ID").AsInteger();
            }
            db.Masters[master] = {num, m.FieldByName("TYPE_NAME").AsString()};
        }
        // A master deleted: its row is gone from the dataset; what remains tells which.
        for (auto it = db.Masters.begin(); it != db.Masters.end();) {
            bool present = false;
            for (int r = 0; r < m.RecordCount(); ++r)
                present = present || m.ValueAt(r, 0).AsInteger() == it->first;
            if (!present) {
                // Lines go with their master. Both erase calls return the next iterator, hence the
                // loops without an increment in their headers.
                for (auto li2 = db.Lines.begin(); li2 != db.Lines.end();)
                    li2 = li2->second.Parent == it->first ? db.Lines.erase(li2) : std::next(li2);
                it = db.Masters.erase(it);
            } else {
                ++it;
            }
        }
        // Collects the ids of the lines still in the dataset, changed or not. Unmodified lines
        // have to be in it too, or the cleanup below would erase them.
        std::set<std::int64_t> kept;
        for (int r = 0; r < l.RecordCount(); ++r) {
            l.SetRecNo(r + 1);
            const UpdateStatus st = l.UpdateStatusAt(r);
            std::int64_t id = l.FieldByName("SPEC_ID").AsInteger();
            if (st == UpdateStatus::Inserted) {
                id = db.NextId++;
                l.Edit();
                l.FieldByName("SPEC_ID").SetAsInteger(id);
                if (l.FieldByName("TYPE_ID").IsNull())
                    l.FieldByName("TYPE_ID").SetAsInteger(master);
                l.Post();
            }
            kept.insert(id);
            if (st != UpdateStatus::Unmodified)
                db.Lines[id] = {l.FieldByName("TYPE_ID").AsInteger(),
                                l.FieldByName("SPEC_NUM").AsString(),
                                l.FieldByName("SPEC_NAME").AsString()};
        }
        // Lines deleted from a loaded master.
        if (!l.IsEmpty()) {
            // Takes the parent from the first line, so a call must bring the lines of one master.
            // An empty dataset has no parent to read, and stored lines stay. Example: with S
            // stored as 101 and M as 102, a call that lists 101 but not 102 erases M.
            const std::int64_t parent = l.ValueAt(0, 1).AsInteger();
            for (auto it = db.Lines.begin(); it != db.Lines.end();)
                it = it->second.Parent == parent && !kept.count(it->first) ? db.Lines.erase(it)
                                                                           : std::next(it);
        }
        // Reached on success only. Rows left as Inserted would draw another id at the next call.
        m.MergeChangeLog();
        l.MergeChangeLog();
        return true;
    }

    // Adds the header as row 1, so element i of data is sheet row i + 2, the number that problems
    // report.
    static SheetRows Sheet(Rows data) {
        data.insert(data.begin(), {"类别编号", "类别名称", "规格编号", "规格名称"});
        return {std::move(data)};
    }
    // The masters as a list would load them again.
    void Reload() {
        masters.EmptyDataSet();
        for (auto& [id, m] : db.Masters) {
            masters.Append();
            masters.FieldByName("TYPE_ID").SetAsInteger(id);
            masters.FieldByName("TYPE_NUM").SetAsString(m.first);
            masters.FieldByName("TYPE_NAME").SetAsString(m.second);
            masters.Post();
        }
        // Without this the next Save would take the reloaded masters for inserts, number them anew
        // and erase the old ids along with their lines.
        masters.MergeChangeLog();
    }
};

ImportOptions Mode(ImportMode m) {
    ImportOptions o;
    o.Mode = m;
    return o;
}

// Lower-case a joins A, a blank master name agrees with the one given before, and the last row
// still finds its master after B came between. B has no line at all, which is allowed.
TEST_F(LinesFixture, RowsPerLineBecomeMastersWithTheirLines) {
    ImportReport r = ImportRows(Sheet({{"a", "国际", "s", "小"},
                                       {"A", "", "M", "中"},
                                       {"B", "男装", "", ""},
                                       {"A", "国际", "L", "大"}}),
                                target);
    ASSERT_TRUE(r.Problems.empty()) << r.Problems[0].Message;
    EXPECT_TRUE(r.Saved);
    // Counts sheet rows; the two masters and three lines stored would make 5.
    EXPECT_EQ(r.Inserted, 4);
    EXPECT_EQ(db.Dump(),
              (std::vector<std::string>{"A=国际", "  S=小", "  M=中", "  L=大", "B=男装"}));
}

// Row 3 gives A another name than row 2. Row 4 has s, which becomes S and clashes with row 2. Each
// of the two rows gets its own problem.
TEST_F(LinesFixture, AMastersRowsMustAgreeAndItsLineNumbersDiffer) {
    ImportReport r = ImportRows(
        Sheet({{"A", "国际", "S", "小"}, {"A", "男装", "M", "中"}, {"A", "国际", "s", "又小"}}),
        target);
    EXPECT_FALSE(r.Saved);
    ASSERT_EQ(r.Problems.size(), 2u);
    EXPECT_EQ(r.Problems[0].Row, 3);
    EXPECT_EQ(r.Problems[0].Message,
              "同一类别编号“A”的各行，“类别名称”应相同（第 2 行为“国际”）。");
    EXPECT_EQ(r.Problems[1].Row, 4);
    EXPECT_EQ(r.Problems[1].Message, "规格编号“S”在类别编号“A”中重复（第 2 行已有）。");
    EXPECT_TRUE(db.Masters.empty());
}

TEST_F(LinesFixture, ALaterMastersRefusalTakesBackWhatEarlierOnesSaved) {
    ASSERT_TRUE(
        ImportRows(Sheet({{"A", "国际", "S", "小"}, {"A", "国际", "M", "中"}}), target).Saved);
    Reload();
    const std::vector<std::string> before = db.Dump();
    db.RefuseNumber = "C";
    // A changed, a line changed and one added; B new; then C refused.
    ImportReport r = ImportRows(Sheet({{"A", "国际码", "S", "小号"},
                                       {"A", "国际码", "XL", "加大"},
                                       {"B", "男装", "170", "170/88A"},
                                       {"C", "女装", "160", "160/84A"}}),
                                target, Mode(ImportMode::Upsert));
    EXPECT_FALSE(r.Saved);
    ASSERT_EQ(r.Problems.size(), 1u) << r.Problems[0].Message;
    EXPECT_EQ(r.Problems[0].Row, 5);
    EXPECT_EQ(r.Problems[0].Message, "类别编号“C”不能保存。");
    // B and XL are gone, and the old names of A and S are back. Ids are not compared, as Dump does
    // not print them.
    EXPECT_EQ(db.Dump(), before);
    EXPECT_EQ(r.Inserted + r.Updated, 0);

    // With bad rows skipped, A and B are saved and C is reported.
    Reload();
    ImportOptions skip = Mode(ImportMode::Upsert);
    skip.SkipBadRows = true;
    r = ImportRows(Sheet({{"A", "国际码", "S", "小号"},
                          {"A", "国际码", "XL", "加大"},
                          {"B", "男装", "170", "170/88A"},
                          {"C", "女装", "160", "160/84A"}}),
                   target, skip);
    EXPECT_TRUE(r.Saved);
    EXPECT_EQ(r.Problems.size(), 1u);
    // M stays although the sheet does not list it: an upsert leaves alone the lines it is not
    // given. XL follows M because its id was drawn later.
    EXPECT_EQ(db.Dump(), (std::vector<std::string>{"A=国际码", "  S=小号", "  M=中", "  XL=加大",
                                                   "B=男装", "  170=170/88A"}));
}

TEST_F(LinesFixture, CancellingBetweenMastersTakesBackThoseSaved) {
    ImportOptions o;
    int calls = 0;
    // After the rows are read, once per master: cancelled before the second master.
    o.Progress = [&](int, int) { return ++calls < 3; };
    ImportReport r =
        ImportRows(Sheet({{"A", "国际", "S", "小"}, {"B", "男装", "170", "170/88A"}}), target, o);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_FALSE(r.Saved);
    // Progress returned true twice and false the third time; after that it must not be called
    // again.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(db.Masters.empty());
    EXPECT_TRUE(db.Lines.empty());
}

}  // namespace
