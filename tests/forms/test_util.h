// Small fixtures shared by the form tests: a color-like dataset and an in-memory settings store.
#pragma once

#include "host/data/dataset.h"
#include "host/session/sysinfo.h"

#include <map>
#include <string>
#include <vector>

namespace zo::test {

struct ColorRow {
    // A row borrows its texts by pointer; literals are fine, but other strings have to outlive it.
    int Id;
    const char* Num;
    const char* Name;
};

// The labels matter as well as the names: the advanced query is expected to offer COLOR_NUM as
// 颜色编号.
inline void DeclareColors(TZoClientDataSet& ds) {
    ds.AddDecimalField("COLOR_ID", 6, 0).DisplayLabel = "颜色ID";
    ds.AddStringField("COLOR_NUM", 6).DisplayLabel = "颜色编号";
    ds.AddStringField("COLOR_NAME", 20).DisplayLabel = "颜色名称";
}

// Replaces the rows with `rows`, as loaded (no pending change).
inline void FillColors(TZoClientDataSet& ds, const std::vector<ColorRow>& rows) {
    // Fields are declared only on a bare data set, so one that already has its fields, or is
    // already open, can be passed in.
    if (ds.FieldCount() == 0) DeclareColors(ds);
    if (!ds.Active()) ds.CreateDataSet();
    else ds.EmptyDataSet();
    for (const auto& r : rows) {
        ds.Append();
        ds.FieldByName("COLOR_ID").SetAsInteger(r.Id);
        ds.FieldByName("COLOR_NUM").SetAsString(r.Num);
        ds.FieldByName("COLOR_NAME").SetAsString(r.Name);
        ds.Post();
    }
    // Without this each row would count as an insert and go out with the next delta.
    ds.MergeChangeLog();
    ds.First();
}

// One constant set shared by reference; callers wanting other rows take a copy.
inline const std::vector<ColorRow>& ThreeColors() {
    static const std::vector<ColorRow> rows = {
        {1, "R01", "大红"}, {2, "B01", "藏青"}, {3, "W01", "本白"}};
    return rows;
}

class TMemoryStore : public TZoSettingsStore {
public:
    std::map<std::string, std::string> Values;
    std::string ReadString(const std::string& s, const std::string& k,
                           const std::string& d) override {
        // Section and key are joined with a slash, so ("a", "b") is stored as "a/b". A missing
        // entry gives the caller's default and is not created.
        auto it = Values.find(s + "/" + k);
        return it == Values.end() ? d : it->second;
    }
    void WriteString(const std::string& s, const std::string& k, const std::string& v) override {
        Values[s + "/" + k] = v;
    }
};

}  // namespace zo::test
