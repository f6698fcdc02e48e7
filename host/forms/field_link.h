// Field links and the common base of every data-aware control: TZoFieldLink keeps a control in
// step with one field of a data source's current record; TZoDataControl holds a control's link,
// its error handler and the one way a control writes into its field.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/control_util.h"

#include <functional>
#include <string>

class QWidget;

namespace zo {

// Keeps a control in step with one field of a data source's current record. A data source whose
// dataset becomes nullptr (as it does when the source is destroyed) releases its links; bind
// again after giving it a dataset.
class TZoFieldLink : public TZoDataSource::Listener {
public:
    explicit TZoFieldLink(std::function<void()> refresh) : refresh_(std::move(refresh)) {}
    ~TZoFieldLink() override;
    void Bind(TZoDataSource* source, const std::string& fieldName);
    TZoDataSource* Source() const { return source_; }
    const std::string& FieldName() const { return field_; }
    TZoClientDataSet* DataSet() const;
    TZoField* Field() const;  // nullptr when unbound / inactive / absent
    // Lets go of a source that has lost its dataset (a dying source says so last); true if so.
    // Controls call it first thing in their refresh.
    bool ReleaseIfOrphaned();
    // Puts the dataset into edit mode when it is browsing; false when it cannot be edited.
    bool BeginEdit();
    bool CanEdit() const;
    // A control that writes a lookup field's key field (a lookup combo) may edit a row through
    // a lookup field.
    bool EditsLookupKey = false;

    void DataSetChanged() override { refresh_(); }
    void RecordChanged(int) override { refresh_(); }
    void DataSetScrolled() override { refresh_(); }
    void StateChanged() override { refresh_(); }

private:
    std::function<void()> refresh_;
    TZoDataSource* source_ = nullptr;
    std::string field_;
};

// Base of the data-aware controls (TZoDBEdit, TZoDBComboBox, TZoDBLookupComboBox, TZoDBMemo,
// TZoDBCheckBox), inherited after the Qt widget class. The control passes itself and its
// refresh; the link calls the refresh whenever the field's record or state changes.
class TZoDataControl {
public:
    TZoDataControl(const TZoDataControl&) = delete;
    TZoDataControl& operator=(const TZoDataControl&) = delete;

    void SetDataSource(TZoDataSource* source, const std::string& field) {
        link_.Bind(source, field);
    }
    TZoField* Field() const { return link_.Field(); }
    // Whether the control edits `field` of `ds` (names compared without case): its own field,
    // or for a control that writes a lookup field's key, that key field.
    bool Edits(TZoClientDataSet& ds, const std::string& field) const;
    ControlErrorHandler OnError;  // default: error box via the seam

protected:
    TZoDataControl(QWidget* self, std::function<void()> refresh);
    virtual ~TZoDataControl() = default;

    // What a control does with a value the person entered: nothing while refreshing; else puts
    // a browsing dataset into edit mode and calls write with the field, then refreshes once to
    // show what the field made of it. The dataset's own notifications meanwhile are not shown:
    // putting the dataset into edit mode would put the old value back into the control before
    // the new one is written, and so end what an input method is composing there. A dataset
    // that cannot be edited gets a refresh instead; an exception is reported (OnError) and
    // refreshes too.
    void WriteField(const std::function<void(TZoField&)>& write);

    TZoFieldLink link_;
    bool refreshing_ = false;
    bool writing_ = false;  // inside WriteField

private:
    QWidget* self_;
    std::function<void()> refresh_;
};

}  // namespace zo
