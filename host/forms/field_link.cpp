// TZoFieldLink and TZoDataControl: the field binding shared by the data-aware controls.
#include "host/forms/field_link.h"

#include <QWidget>

namespace zo {

TZoFieldLink::~TZoFieldLink() {
    if (source_) source_->RemoveListener(this);
}

// Leaves the old source before joining the new one, so binding again to the same source keeps a
// single registration. The refresh runs for nullptr too, which lets the control show that it is
// unbound.
void TZoFieldLink::Bind(TZoDataSource* source, const std::string& fieldName) {
    if (source_) source_->RemoveListener(this);
    source_ = source;
    field_ = fieldName;
    if (source_) source_->AddListener(this);
    refresh_();
}

// Bind calls the refresh again from inside the refresh that called this. That inner call finds no
// source and returns false, so the nesting ends there. The field name is kept.
bool TZoFieldLink::ReleaseIfOrphaned() {
    if (!source_ || source_->DataSet()) return false;
    Bind(nullptr, field_);
    return true;
}

TZoClientDataSet* TZoFieldLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

TZoField* TZoFieldLink::Field() const {
    TZoClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || field_.empty()) return nullptr;
    return ds->FindField(field_);
}

bool TZoFieldLink::CanEdit() const {
    TZoClientDataSet* ds = DataSet();
    TZoField* f = Field();
    // Read-only on either the dataset or the field is enough to refuse, before the kind of field
    // matters.
    if (!ds || !f || ds->ReadOnly || f->ReadOnly) return false;
    if (f->Kind() == FieldKind::Data) return true;
    // A lookup field is edited through its one key field, by the controls that say so.
    if (!EditsLookupKey || f->Kind() != FieldKind::Lookup ||
        f->Def().KeyFields.find(';') != std::string::npos)
        return false;
    TZoField* key = ds->FindField(f->Def().KeyFields);
    return key && !key->ReadOnly && key->Kind() == FieldKind::Data;
}

bool TZoFieldLink::BeginEdit() {
    if (!CanEdit()) return false;
    TZoClientDataSet* ds = DataSet();
    if (ds->State() == DataSetState::Browse) {
        // An empty dataset has no row to edit, so the first entry appends one.
        if (ds->IsEmpty()) ds->Append();
        else ds->Edit();
    }
    // The state is read back instead of assumed, and a dataset already in Edit or Insert passes
    // straight through.
    return ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
}

// --- TZoDataControl ----------------------------------------------------------------------------

TZoDataControl::TZoDataControl(QWidget* self, std::function<void()> refresh)
    : link_([this] {
          if (!writing_) refresh_();
      }),
      self_(self), refresh_(std::move(refresh)) {}

// Compares the dataset by identity, so a field of the same name in another dataset does not match.
bool TZoDataControl::Edits(TZoClientDataSet& ds, const std::string& field) const {
    auto same = [&](const TZoField* f) {
        return f && &f->DataSet() == &ds &&
               QString::compare(Q(f->FieldName()), Q(field), Qt::CaseInsensitive) == 0;
    };
    const TZoField* f = Field();
    if (same(f)) return true;
    return link_.EditsLookupKey && f && f->Kind() == FieldKind::Lookup &&
           same(ds.FindField(f->Def().KeyFields));
}

void TZoDataControl::WriteField(const std::function<void(TZoField&)>& write) {
    if (refreshing_ || writing_) return;
    writing_ = true;
    try {
        if (link_.BeginEdit()) {
            if (TZoField* f = link_.Field()) write(*f);
        }
    } catch (const std::exception& e) {
        // Cleared before the error is reported, so that notifications arriving meanwhile refresh
        // the control again.
        writing_ = false;
        control_detail::Report(OnError, self_, e);
        refresh_();
        return;
    }
    writing_ = false;
    refresh_();
}

}  // namespace zo
