/*
 * Builds reply packets by filling a client dataset that has the windows' own field declarations
 * and writing it as XML, and answers a sent delta with ids for its inserted rows.
 */
#include "tests/sizes/spec_packets.h"

#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "sizes/prod_spec_fields.h"

namespace sizes_test {

using namespace zo;

std::string SpecTypeXml(const std::vector<SpecTypeRow>& rows) {
    TZoClientDataSet ds;
    prodbase::DeclareSpecTypeFields(ds, zo::FieldTitle::Label);
    ds.CreateDataSet();
    for (const auto& r : rows) {
        ds.Append();
        // A row without an Id leaves the field unset.
        if (r.Id) ds.FieldByName("SPEC_TYPE_ID").SetAsInteger(*r.Id);
        ds.FieldByName("SPEC_TYPE_NUM").SetAsString(r.Num);
        ds.FieldByName("SPEC_TYPE_NAME").SetAsString(r.Name);
        ds.Post();
    }
    // Merged so that the rows go out as stored data and not as pending inserts.
    ds.MergeChangeLog();
    return ds.GetXMLData();
}

std::string SpecXml(const std::vector<SpecRow>& rows) {
    TZoClientDataSet ds;
    prodbase::DeclareSpecFields(ds);
    ds.CreateDataSet();
    for (const auto& r : rows) {
        ds.Append();
        if (r.Id) ds.FieldByName("SPEC_ID").SetAsInteger(*r.Id);
        ds.FieldByName("SPEC_NUM").SetAsString(r.Num);
        ds.FieldByName("SPEC_NAME").SetAsString(r.Name);
        ds.FieldByName("DESCRIPTION").SetAsString(r.Description);
        ds.Post();
    }
    ds.MergeChangeLog();
    return ds.GetXMLData();
}

std::string IdsForInserts(const std::string& sentDelta, const std::string& field,
                          std::int64_t first) {
    const Delta delta = Delta::Parse(sentDelta);
    const int index = delta.FieldIndex(field);
    // Without the field in the delta there is no packet, just an empty string.
    if (index < 0) return "";
    ResultDeltaWriter result({delta.Fields[index]});
    // Changes of other kinds use up no number: insert, update, insert with first = 7 gives 7 and
    // 8.
    for (const auto& change : delta.Changes)
        if (change.Kind == UpdateStatus::Inserted) result.AddRow(change.Token, {Value(first++)});
    return result.ToXML();
}

}  // namespace sizes_test
