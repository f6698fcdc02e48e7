// TDetailForm, the detail window of a master row and its detail rows.
//
// Detail forms: FormStatus 1 (read-only) when the opener asked for read-only (a read-only or
// selecting list); 2 on an existing row (what may change then follows the flags); 3 on a new
// row (ShowAlone, insert from a list, New). After a successful save a new row becomes 2.
// LoadDetail runs when the window opens on an existing row and after every move of the master
// row (navigation buttons); pending rows are posted before SaveData.
#pragma once

#include "host/data/dataset.h"
#include "host/forms/func_form.h"

#include <memory>
#include <string>
#include <vector>

namespace zo {

class TDetailForm : public TFuncForm {
    Q_OBJECT
public:
    explicit TDetailForm(QObject* owner = nullptr);
    ~TDetailForm() override;

    // --- hooks, in declaration order (GetPrivileges first, inherited) ---------------------------
    virtual void ShowStatus();          // actions from FormStatus, the flags and the row
    virtual bool GetRecordCanModify();  // base: FormStatus 3 or CanModify
    virtual bool GetRecordCanDelete();  // base: FormStatus 2 and CanDelete
    virtual void NewData();             // fills a new master row (base: nothing)
    // Handlers of an outside master dataset: keep them, put the form's own cdsMain handlers
    // on it while the form edits it (dtsMain shows it when BindHandlers runs), give them back.
    virtual void SaveHandlers(TZoClientDataSet& dataSet);
    virtual void BindHandlers(TZoClientDataSet& dataSet);
    virtual void RestoreHandlers(TZoClientDataSet& dataSet);
    virtual void RegisterDetailSets();  // adds the detail datasets to DetailSets
    virtual void ShowNavigator(bool visible);
    virtual void GetData();     // LoadByKeys when keyed, then LoadDetail
    virtual void LoadByKeys();  // loads the master row for Keys (base: nothing)
    virtual void PostGetData();
    virtual void LoadDetail();  // details of the current master row (base: nothing)
    virtual void PostGetDetail();
    virtual bool SaveData(std::string& errorText);  // base: true
    virtual void PostSave();
    virtual void New();  // appends a new master row, empties the details
    // Opens on `master`'s current row (a list's dataset), or on a new row of it when
    // newRecord; readOnly gives FormStatus 1. Modal; handlers restored when it closes.
    virtual void ShowDetail(TZoClientDataSet& master, bool newRecord, bool readOnly);
    virtual void Show();       // runs the window modally as it is set up
    virtual void ShowAlone();  // own cdsMain, new record, modal
    virtual void ShowByKeys(const std::vector<Value>& keys);  // own cdsMain, keyed, modal

    // --- components and fields
    // --------------------------------------------------------------------
    TZoClientDataSet cdsMain;  // the own master dataset
    TZoDataSource dtsMain;     // shows cdsMain or the list's dataset
    int FormStatus = 0;        // 1 read-only, 2 existing record, 3 new record
    bool StandAlone = true;
    std::vector<TZoClientDataSet*> DetailSets;
    std::vector<Value> Keys;
    // The master field whose value new detail rows get (same name in the detail dataset);
    // "" -> the master dataset's first field.
    std::string MasterIdField;

    TZoClientDataSet* MasterDataSet() const { return dtsMain.DataSet(); }

    // --- operations the toolbar runs
    // ---------------------------------------------------------------
    bool Save();                  // posts master and details, SaveData, merges
    void CancelChanges();         // asks, then reverts master and details
    void Navigate(int where);     // 0 first, 1 prior, 2 next, 3 last
    bool SettlePendingChanges();  // commits, asks to save; false: stay on the record
    void DeleteRecord();          // asks, deletes the master row (existing rows)
    bool HasPendingChanges() const override;
    // Privileges taken, PrepareData run and the detail datasets registered (once, before the
    // window first shows data).
    bool Prepared() const { return prepared_; }

protected:
    void BuildStandardParts() override;
    bool DoSave() override { return Save(); }
    void DoCancel() override;
    bool CanClose() override;             // opened read-only: nothing to ask, nothing saved
    int StatusRowCount() const override;  // the first detail dataset's rows
    int StatusCurrentRow() const override;
    int StatusPendingCount() const override;
    bool StatusReadOnly() const override;
    void Prepare();  // privileges, PrepareData, RegisterDetailSets once
    void AttachDetailIds();
    TZoClientDataSet* HistoryMaster() const override { return MasterDataSet(); }
    TZoClientDataSet* HistoryLines() const override {
        return DetailSets.empty() ? nullptr : DetailSets.front();
    }
    bool HistoryNewRecord() const override { return FormStatus == 3; }

    struct SavedHandlers {
        TZoClientDataSet::Event BeforeInsert, AfterInsert, OnNewRecord, BeforeEdit, AfterEdit,
            BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
            BeforeScroll, AfterScroll;
    };
    void CopyMasterId(TZoClientDataSet& detail);
    // LoadDetail then PostGetDetail, with the detail datasets writable meanwhile (loading is
    // not editing).
    void RunLoadDetail();
    void ApplyReadOnly();

    // Any change of the master row (an edit typed in the header) updates the actions at once.
    struct MasterWatch : TZoDataSource::Listener {
        TDetailForm* Form;
        explicit MasterWatch(TDetailForm* f) : Form(f) {}
        void RecordChanged(int field) override {
            if (field >= 0) ++Form->masterWrites_;
            Form->MasterChanged();
        }
        void StateChanged() override { Form->MasterChanged(); }
        void DataSetChanged() override { Form->MasterChanged(); }
    };
    void MasterChanged();
    MasterWatch masterWatch_{this};
    // A new record nobody wrote into (after NewData) is no change: closing it asks nothing.
    bool UntouchedNew() const;
    // A line being appended nobody wrote into, in the grid that shows `lines`.
    bool UntouchedLine(const TZoClientDataSet& lines) const;
    int masterWrites_ = 0;
    int newMark_ = -1;  // masterWrites_ once New had filled the row

    SavedHandlers saved_;
    bool prepared_ = false;
    bool outside_ = false;
    bool openedReadOnly_ = false;
    bool loading_ = false;        // inside RunLoadDetail
    bool savedReadOnly_ = false;  // the outside master's own ReadOnly
};

}  // namespace zo
