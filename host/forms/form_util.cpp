// Helpers the forms share.
#include "host/forms/form_util.h"

#include "host/forms/form_internal.h"
#include "host/session/sysinfo.h"

namespace zo {

namespace form_detail {

namespace {

// Depth first and in source order: a leaf is rebuilt from its field name, type code and operator,
// a group from its operator alone, and both go under `to` beside whatever is already there.
void CopyNodes(const TZoConditionGroupNode& from, TZoConditionTree& tree,
               TZoConditionGroupNode* to) {
    for (const auto& child : from.Children()) {
        if (child->IsLeaf()) {
            const auto& leaf = static_cast<const TZoConditionLeafNode&>(*child);
            auto copy = std::make_unique<TZoConditionLeafNode>(leaf.FieldName(), leaf.TypeCode(),
                                                               leaf.Operator());
            // SetValue is given positions from 1. A null becomes an empty string and still uses up
            // its position, so null followed by 5 is stored as "" at 1 and 5 at 2.
            int i = 1;
            // Each value keeps its kind: a decimal copied through a binary float would find
            // 0.083333 for a query of 0.0833331.
            for (const Value& v : leaf.Values())
                copy->SetValue(i++, v.IsNull() ? Value(std::string()) : v);
            tree.AddChild(to, std::move(copy));
        } else {
            const auto& group = static_cast<const TZoConditionGroupNode&>(*child);
            // The tree owns the new group once it is moved in; the node handed back is the parent
            // for the recursion below.
            auto* g = static_cast<TZoConditionGroupNode*>(
                tree.AddChild(to, std::make_unique<TZoConditionGroupNode>(group.GroupOp())));
            CopyNodes(group, tree, g);
        }
    }
}

}  // namespace

void AppendTree(const TZoConditionTree& from, TZoConditionTree& to) {
    CopyNodes(*from.GetRoot(), to, to.GetRoot());
}

TZoConditionTree CopyTree(const TZoConditionTree& from) {
    TZoConditionTree t;
    AppendTree(from, t);
    // AppendTree carries nodes only, so the sort order is copied separately.
    t.Sort = from.Sort;
    return t;
}

}  // namespace form_detail

bool IsEditing(const TZoClientDataSet& ds) {
    return ds.Active() && (ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert);
}

// With two changes in the log, an open insert gives 3; editing a row the log already holds leaves
// 2.
int PendingRows(const TZoClientDataSet& ds) {
    if (!ds.Active()) return 0;
    const bool open =
        ds.State() == DataSetState::Insert ||
        (ds.State() == DataSetState::Edit && ds.GetUpdateStatus() == UpdateStatus::Unmodified);
    return ds.ChangeCount() + (open ? 1 : 0);
}

void PostIfEditing(TZoClientDataSet& ds) {
    if (IsEditing(ds)) ds.Post();
}

// Callers must allow for nullptr: there may be no session object, or neither store may be set.
TZoSettingsStore* LayoutStore() {
    if (!SysInfoObj) return nullptr;
    return SysInfoObj->SettingsStore2 ? SysInfoObj->SettingsStore2 : SysInfoObj->SettingsStore1;
}

void CopyRowsInto(TZoClientDataSet& src, const std::vector<int>& rows, TZoClientDataSet& dst) {
    if (dst.FieldCount() == 0) {
        for (int i = 0; i < src.FieldCount(); ++i) {
            TZoField& f = src.Field(i);
            if (f.Kind() != FieldKind::Data) continue;
            // The definition is copied without its lookup dataset, so dst's columns don't depend
            // on a dataset that src refers to.
            FieldDef d = f.Def();
            d.Kind = FieldKind::Data;
            d.LookupDataSet = nullptr;
            dst.AddField(d).DisplayLabel = f.DisplayLabel;
        }
    }
    if (!dst.Active()) dst.CreateDataSet();
    int first = 0;
    for (int row : rows) {
        // Row numbers count from 0. One outside src is skipped and the rest still copied; a number
        // listed twice is appended twice.
        if (row < 0 || row >= src.RecordCount()) continue;
        dst.Append();
        for (int i = 0; i < dst.FieldCount(); ++i) {
            TZoField& f = dst.Field(i);
            if (f.Kind() != FieldKind::Data) continue;
            TZoField* s = src.FindField(f.FieldName());
            if (s) f.SetValue(src.ValueAt(row, s->Index()));
        }
        dst.Post();
        // Record numbers count from 1, so 0 means that nothing has been appended yet. If it stays
        // 0, the cursor is not moved.
        if (first == 0) first = dst.RecNo();
    }
    if (first > 0) dst.SetRecNo(first);
}

}  // namespace zo
