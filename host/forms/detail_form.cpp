// TDetailForm: the detail life cycle (open, new, load details, navigate, save, delete).
#include "host/forms/detail_form.h"

#include "host/data/packet.h"
#include "host/forms/db_grid.h"
#include "host/forms/form_internal.h"
#include "host/forms/form_util.h"
#include "host/forms/module_app.h"
#include "host/forms/print_report.h"
#include "host/forms/ui_seam.h"
#include "host/forms/window_rules.h"
#include "host/session/sysinfo.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace zo {

using namespace form_detail;

TDetailForm::TDetailForm(QObject* owner) : TFuncForm(owner) {
    // The window starts on its own cdsMain; ShowDetail points dtsMain at a list's dataset for as
    // long as it edits a row there.
    dtsMain.SetDataSet(&cdsMain);
    dtsMain.AddListener(&masterWatch_);
    RegisterDataSource("dtsMain", &dtsMain);
    RegisterDataSet("cdsMain", &cdsMain);
}

TDetailForm::~TDetailForm() {
    dtsMain.RemoveListener(&masterWatch_);
    // The child widgets go now, while the members of this class still exist. Left to the QWidget
    // destructor they would be deleted after those members, and a bound control could reach for a
    // data source that is gone.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TDetailForm::MasterChanged() {
    // Loading and internal updates touch many rows; their callers show the status once at the end
    // instead of on each notification.
    if (prepared_ && !loading_ && !InternalUpdate && FormStatus != 0) ShowStatus();
}

void TDetailForm::BuildStandardParts() {
    TFuncForm::BuildStandardParts();
    for (const char* n : {"actFilter", "actRefresh", "actDetail", "actSelect"})
        SetItemVisible(n, false);
    // Ctrl+Delete belongs to the lines of a detail window.
    if (QAction* d = FindAction("actDelete")) d->setShortcut({});
    OnAction("actInsert", [this] { New(); });
    OnAction("actDelete", [this] { DeleteRecord(); });
    OnAction("actSave", [this] { Save(); });
    OnAction("actCancel", [this] { CancelChanges(); });
    OnAction("actFirst", [this] { Navigate(0); });
    OnAction("actPrior", [this] { Navigate(1); });
    OnAction("actNext", [this] { Navigate(2); });
    OnAction("actLast", [this] { Navigate(3); });
    OnAction("actPrint", [this] {
        // Text still in a cell editor is handed to the dataset first, so that the preview can
        // include it.
        for (auto* g : findChildren<TZoDBGrid*>()) g->CommitEditor();
        PrintPreview(*this);
    });
}

// FormStatus is 1 for a record shown read-only, 2 for an existing one and 3 for a new one. A new
// record can be typed into without the modify right, which counts for existing records only.
bool TDetailForm::GetRecordCanModify() { return FormStatus == 3 || (FormStatus == 2 && CanModify); }
// A new record has nothing stored to delete; it is given up by cancelling instead.
bool TDetailForm::GetRecordCanDelete() { return FormStatus == 2 && CanDelete; }
void TDetailForm::NewData() {}

void TDetailForm::SaveHandlers(TZoClientDataSet& ds) {
    // The values are matched by position, so this order has to follow the member order of saved_.
    // Swapping two handlers of the same type would compile and later restore them to the wrong
    // events.
    saved_ = {ds.BeforeInsert, ds.AfterInsert,  ds.OnNewRecord,  ds.BeforeEdit,  ds.AfterEdit,
              ds.BeforePost,   ds.AfterPost,    ds.BeforeCancel, ds.AfterCancel, ds.BeforeDelete,
              ds.AfterDelete,  ds.BeforeScroll, ds.AfterScroll};
}

void TDetailForm::BindHandlers(TZoClientDataSet& ds) {
    TZoClientDataSet* m = MasterDataSet();
    // On its own dataset the window's handlers are already in place. Otherwise they replace the
    // list's handlers, which do not run until RestoreHandlers puts them back, so dtsMain must be
    // switched over before this call.
    if (!m || m == &cdsMain) return;
    (void)ds;
    m->BeforeInsert = cdsMain.BeforeInsert;
    m->AfterInsert = cdsMain.AfterInsert;
    m->OnNewRecord = cdsMain.OnNewRecord;
    m->BeforeEdit = cdsMain.BeforeEdit;
    m->AfterEdit = cdsMain.AfterEdit;
    m->BeforePost = cdsMain.BeforePost;
    m->AfterPost = cdsMain.AfterPost;
    m->BeforeCancel = cdsMain.BeforeCancel;
    m->AfterCancel = cdsMain.AfterCancel;
    m->BeforeDelete = cdsMain.BeforeDelete;
    m->AfterDelete = cdsMain.AfterDelete;
    m->BeforeScroll = cdsMain.BeforeScroll;
    m->AfterScroll = cdsMain.AfterScroll;
}

void TDetailForm::RestoreHandlers(TZoClientDataSet& ds) {
    ds.BeforeInsert = saved_.BeforeInsert;
    ds.AfterInsert = saved_.AfterInsert;
    ds.OnNewRecord = saved_.OnNewRecord;
    ds.BeforeEdit = saved_.BeforeEdit;
    ds.AfterEdit = saved_.AfterEdit;
    ds.BeforePost = saved_.BeforePost;
    ds.AfterPost = saved_.AfterPost;
    ds.BeforeCancel = saved_.BeforeCancel;
    ds.AfterCancel = saved_.AfterCancel;
    ds.BeforeDelete = saved_.BeforeDelete;
    ds.AfterDelete = saved_.AfterDelete;
    ds.BeforeScroll = saved_.BeforeScroll;
    ds.AfterScroll = saved_.AfterScroll;
    // Emptied to let go of the list's closures. A second restore without a new SaveHandlers would
    // therefore clear the dataset's handlers.
    saved_ = {};
}

void TDetailForm::RegisterDetailSets() {}

void TDetailForm::ShowNavigator(bool visible) {
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"})
        if (!def_.IsHidden(n)) SetItemVisible(n, visible);
    TidySeparators();
}

int TDetailForm::StatusCurrentRow() const {
    if (DetailSets.empty()) return 0;
    TZoClientDataSet* d = DetailSets.front();
    // 0 stands for no current line, which includes a line still being appended, since it has no
    // place among the rows yet.
    if (!d->Active() || d->IsEmpty() || d->State() == DataSetState::Insert) return 0;
    return d->RecNo();
}

bool TDetailForm::UntouchedNew() const {
    TZoClientDataSet* m = MasterDataSet();
    // New takes newMark_ from masterWrites_ after NewData has run, so defaults filled in there do
    // not count as writing. With both at 5 the row is untouched; once masterWrites_ is 6 it is
    // not.
    return FormStatus == 3 && m && m->Active() && m->State() == DataSetState::Insert &&
           newMark_ == masterWrites_;
}

bool TDetailForm::UntouchedLine(const TZoClientDataSet& lines) const {
    for (auto* g : findChildren<TZoDBGrid*>())
        if (g->DataSet() == &lines && g->Model()->UntouchedInsert()) return true;
    return false;
}

int TDetailForm::StatusPendingCount() const {
    int n = 0;
    TZoClientDataSet* m = MasterDataSet();
    if (m && m->Active()) {
        // A new record is one change, posted or not, once something was written into it.
        if (FormStatus == 3)
            n += m->State() == DataSetState::Insert ? (UntouchedNew() ? 0 : 1)
                 : !m->IsEmpty() && m->GetUpdateStatus() == UpdateStatus::Inserted ? 1
                                                                                   : 0;
        else n += PendingRows(*m);
    }
    // PendingRows includes a line being appended, so an untouched one is taken off again: two
    // changed lines and one untouched new line give 3 - 1 = 2.
    for (TZoClientDataSet* d : DetailSets)
        if (d->Active()) n += PendingRows(*d) - (UntouchedLine(*d) ? 1 : 0);
    return n;
}

bool TDetailForm::StatusReadOnly() const {
    return FormStatus == 1 || (FormStatus == 2 && !CanModify);
}

int TDetailForm::StatusRowCount() const {
    if (!DetailSets.empty())
        return DetailSets.front()->Active() ? DetailSets.front()->RecordCount() : 0;
    TZoClientDataSet* m = MasterDataSet();
    return m && m->Active() ? m->RecordCount() : 0;
}

void TDetailForm::GetData() {
    // Keys are read only by a window without a list behind it; a list's row is already in the
    // master dataset.
    if (StandAlone && !Keys.empty()) LoadByKeys();
    PostGetData();
    TZoClientDataSet* m = MasterDataSet();
    // A new record has no stored lines to read, so details are loaded for existing rows only.
    if (FormStatus != 3 && m && m->Active() && !m->IsEmpty()) RunLoadDetail();
    ShowStatus();
}

void TDetailForm::RunLoadDetail() {
    // Loading writes into the line datasets, so their read-only flags are lifted and put back by
    // index on success and on failure. LoadDetail must not change DetailSets, or the flags would
    // go to the wrong set.
    std::vector<bool> readOnly;
    for (TZoClientDataSet* d : DetailSets) {
        readOnly.push_back(d->ReadOnly);
        d->ReadOnly = false;
    }
    // Silences the watchers that would otherwise refresh the status for every row loaded.
    loading_ = true;
    auto restore = [&] {
        loading_ = false;
        for (size_t i = 0; i < DetailSets.size(); ++i) DetailSets[i]->ReadOnly = readOnly[i];
    };
    try {
        LoadDetail();
        PostGetDetail();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TDetailForm::LoadByKeys() {}
void TDetailForm::PostGetData() {}
void TDetailForm::LoadDetail() {}
void TDetailForm::PostGetDetail() {}
// By default a save succeeds without storing anything, and Save then merges the change logs; a
// window that stores data has to override this.
bool TDetailForm::SaveData(std::string&) { return true; }
void TDetailForm::PostSave() {}

void TDetailForm::Prepare() {
    // The preparation runs once per window; later openings reuse the datasets, handlers and
    // connections made here.
    if (prepared_) return;
    EnsureBuilt();
    GetPrivileges();
    // Refused before any dataset is prepared or any row is read.
    if (!CanView) throw TUserException(kMsgNoView, CaptionText());
    ApplyHidden();
    ShowHistoryItems(false);
    // Line actions follow the detail rows (a row being appended enables deleting it).
    for (auto* g : findChildren<TZoDBGrid*>()) {
        connect(g->Model(), &TZoDataSetModel::ContentChanged, this, [this] {
            if (prepared_ && !loading_) ShowStatus();
        });
        // The status line names the current line.
        connect(g->Model(), &TZoDataSetModel::CursorMoved, this, [this] {
            if (prepared_ && !loading_) UpdateStatusLine();
        });
    }
    PrepareData();
    DetailSets.clear();
    // Registered after PrepareData, which may still be setting up the datasets, and before
    // AttachDetailIds, which wraps the handler of each registered set.
    RegisterDetailSets();
    AttachDetailIds();
    // After the window's own handler (connected when it was built): the keys go on in the line
    // just added, not in the header the action was run from.
    if (QAction* add = FindAction("actNewLine"))
        connect(add, &QAction::triggered, this, [this] {
            for (auto* g : findChildren<TZoDBGrid*>())
                if (TZoClientDataSet* d = g->DataSet();
                    d && d->Active() && d->State() == DataSetState::Insert && g->isVisible())
                    g->FocusNewRow();
        });
    // Set last, so the grid watchers connected above stay quiet while PrepareData fills things in.
    prepared_ = true;
}

void TDetailForm::AttachDetailIds() {
    for (TZoClientDataSet* d : DetailSets) {
        // The window's own handler is captured and runs after the id is copied, so it can read or
        // replace that id. A handler assigned after Prepare would displace this wrapper and the
        // copying with it.
        auto previous = d->OnNewRecord;
        d->OnNewRecord = [this, previous](TZoClientDataSet& ds) {
            CopyMasterId(ds);
            if (previous) previous(ds);
        };
    }
}

void TDetailForm::CopyMasterId(TZoClientDataSet& detail) {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || m->FieldCount() == 0 || m->IsEmpty()) return;
    // Without an explicit MasterIdField the master's first field is taken as the id, and the lines
    // must have a field of the same name to receive it.
    const std::string name = MasterIdField.empty() ? m->Field(0).FieldName() : MasterIdField;
    TZoField* mf = m->FindField(name);
    TZoField* df = detail.FindField(name);
    // A master id that is still null is not copied, so the line keeps its own value.
    if (!mf || !df || mf->IsNull()) return;
    df->SetValue(mf->GetValue());
}

void TDetailForm::ApplyReadOnly() {
    TZoClientDataSet* m = MasterDataSet();
    if (!m) return;
    // For a list's dataset the flag saved at opening counts, not the current one. This method sets
    // the current flag itself, so reading it back would keep a dataset read-only forever once it
    // had been closed. A list that was read-only before stays so.
    const bool base = outside_ ? savedReadOnly_ : false;
    const bool readOnly = base || !GetRecordCanModify();
    if (m->ReadOnly != readOnly) {
        m->ReadOnly = readOnly;
        // Bound edits show whether they may be typed into.
        m->DisableControls();
        m->EnableControls();
    }
    // Lines of a record that cannot be changed cannot be changed either.
    if (FormStatus == 1 || (FormStatus == 2 && !CanModify))
        for (TZoClientDataSet* d : DetailSets) d->ReadOnly = true;
}

void TDetailForm::ShowStatus() {
    if (!built_) return;
    TZoClientDataSet* m = MasterDataSet();
    const bool masterOk = m && m->Active() && !m->IsEmpty();
    const bool writable = FormStatus == 2 || FormStatus == 3;
    // Rows still untouched keep 保存 enabled: a cell may be open in an editor, and Ctrl+S
    // hands that text over first.
    bool editing = m && IsEditing(*m);
    for (TZoClientDataSet* d : DetailSets) editing = editing || IsEditing(*d);
    // Wider than HasPendingChanges: a row merely in edit or insert state is enough here.
    const bool pending = writable && (HasPendingChanges() || editing);
    ApplyReadOnly();
    const QString readOnly = QStringLiteral("以只读方式打开，不能修改");
    const QString nothing = writable ? QStringLiteral("没有未保存的修改") : readOnly;
    SetActionState("actSave", pending, nothing);
    SetActionState("actCancel", pending, nothing);
    SetActionState("actInsert", writable && CanInsert,
                   writable ? QStringLiteral("没有新增的权限") : readOnly);
    // The reasons are tried from the most specific down, so the missing right is named only when
    // there is a record, it is not new and it is not open read-only.
    SetActionState("actDelete", masterOk && GetRecordCanDelete(),
                   !masterOk         ? QStringLiteral("没有记录")
                   : FormStatus == 3 ? QStringLiteral("新增的记录尚未保存，可用 撤消 放弃")
                   : FormStatus == 1 ? readOnly
                                     : QStringLiteral("没有删除的权限"));
    // Browsing needs a list behind the window, and a new record must first be saved or given up.
    const bool nav = !StandAlone && masterOk && FormStatus != 3;
    const QString noNav =
        FormStatus == 3 ? QStringLiteral("新增的记录尚未保存") : QStringLiteral("没有可翻阅的记录");
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"})
        SetActionState(n, nav, noNav);
    SetActionState("actPrint", masterOk, QStringLiteral("没有可打印的记录"));
    for (auto* g : findChildren<TZoDBGrid*>()) {
        TZoClientDataSet* d = g->DataSet();
        // The hint about adding a line appears only where the grid, its dataset and the rights
        // would all accept one.
        const bool canAdd =
            writable && CanInsert && g->AllowInsert && d && !d->ReadOnly && !g->IsReadOnly();
        const QString empty = canAdd ? QStringLiteral("没有明细。\n按 Insert 或 ↓ 添加一行。")
                                     : QStringLiteral("没有明细。");
        // Repainted only when the text really changes, since this method runs on every change of
        // the lines.
        if (g->EmptyText != empty) {
            g->EmptyText = empty;
            g->viewport()->update();
        }
    }
    QMenu* f = FindMenu("mnuFunctions");
    SetActionState("actFunctions", f && !f->actions().isEmpty(), QStringLiteral("没有可用的功能"));
    ShowHistoryStatus();
    UpdateStatusLine();
}

bool TDetailForm::HasPendingChanges() const {
    TZoClientDataSet* m = MasterDataSet();
    // An open edit counts before it is posted, except for a new row nobody has written into;
    // posted changes count through the change log.
    if (m && m->Active() && ((IsEditing(*m) && !UntouchedNew()) || m->ChangeCount() > 0))
        return true;
    for (TZoClientDataSet* d : DetailSets)
        if (d->Active() && ((IsEditing(*d) && !UntouchedLine(*d)) || d->ChangeCount() > 0))
            return true;
    return false;
}

// Before the window leaves its record: what is typed is committed, and pending changes are
// saved, dropped or kept as the person answers. False: stay on the record (cancelled, or the
// save was refused).
bool TDetailForm::SettlePendingChanges() {
    for (auto* g : findChildren<TZoDBGrid*>())
        if (!g->CommitEditor()) return false;
    if (!HasPendingChanges()) return true;
    switch (UiSeam().AskYesNoCancel(this, Caption(), QString::fromUtf8(kMsgSaveChanges))) {
    case QMessageBox::Yes: return Save();
    case QMessageBox::No: DoCancel(); return true;
    default: return false;
    }
}

void TDetailForm::New() {
    Prepare();
    // Asked before anything is touched, because the lines of the current record are emptied below.
    if (!SettlePendingChanges()) return;
    TZoClientDataSet* m = MasterDataSet();
    if (!m->Active()) m->CreateDataSet();
    // A new record nobody wrote into goes: appending would post it and have it refused.
    if (UntouchedNew()) {
        TInternalUpdateScope quiet(InternalUpdate);
        m->Cancel();
    }
    FormStatus = 3;
    // Needs the new FormStatus: with state 3 the master is opened for the append even when
    // existing records may not be modified.
    ApplyReadOnly();
    // Emptying the lines belongs to the form, not to the person, so the master watch stays quiet
    // meanwhile. The flag is cleared on both ways out, or the status would stop following changes.
    InternalUpdate = true;
    try {
        for (TZoClientDataSet* d : DetailSets) {
            if (d->Active()) {
                const bool ro = d->ReadOnly;
                d->ReadOnly = false;
                d->EmptyDataSet();
                d->ReadOnly = ro;
            } else {
                d->CreateDataSet();
            }
        }
    } catch (...) {
        InternalUpdate = false;
        throw;
    }
    InternalUpdate = false;
    m->Append();
    NewData();
    // Taken after the append and NewData, so whatever they wrote belongs to the untouched state.
    newMark_ = masterWrites_;
    ShowStatus();
}

void TDetailForm::ShowDetail(TZoClientDataSet& master, bool newRecord, bool readOnly) {
    // PrepareData already knows whether the window works on its own master dataset.
    if (!prepared_) StandAlone = &master == &cdsMain;
    Prepare();
    openedReadOnly_ = readOnly;
    if (readOnly) {
        CanInsert = false;
        CanDelete = false;
        CanModify = false;
    }
    outside_ = &master != &cdsMain;
    StandAlone = !outside_;
    // The order matters: flag and handlers are saved while they are still the list's, then dtsMain
    // is switched, and only then can BindHandlers find the list's dataset through MasterDataSet.
    if (outside_) {
        savedReadOnly_ = master.ReadOnly;
        SaveHandlers(master);
        dtsMain.SetDataSet(&master);
        BindHandlers(master);
    }
    // Gives the list its dataset back, after the modal window closes as well as after an
    // exception. An unposted edit is cancelled first, while the window's handlers are still bound;
    // clearing outside_ makes a second call do nothing.
    auto release = [&] {
        if (!outside_) return;
        if (IsEditing(master)) master.Cancel();
        master.ReadOnly = savedReadOnly_;
        RestoreHandlers(master);
        dtsMain.SetDataSet(&cdsMain);
        outside_ = false;
    };
    try {
        // Read-only wins over a request for a new record: both set gives state 1, and the existing
        // row is loaded.
        FormStatus = readOnly ? 1 : (newRecord ? 3 : 2);
        if (newRecord && !readOnly) New();
        else GetData();
        Show();
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TDetailForm::Show() {
    Prepare();
    ShowNavigator(!StandAlone);
    ShowStatus();
    FitToolbars();
    ApplyFirstFocus();
    // Queued with a zero delay because ExecModal blocks: PostOpen then runs from the event loop
    // once the window is open.
    QTimer::singleShot(0, this, [this] { Dispatch([this] { PostOpen(); }); });
    UiSeam().ExecModal(*this);
}

void TDetailForm::ShowAlone() {
    Prepare();
    StandAlone = true;
    dtsMain.SetDataSet(&cdsMain);
    // New appends to cdsMain, which therefore has to be active; rows it already holds are kept.
    if (!cdsMain.Active()) cdsMain.CreateDataSet();
    FormStatus = 3;
    New();
    Show();
}

void TDetailForm::ShowByKeys(const std::vector<Value>& keys) {
    Prepare();
    StandAlone = true;
    dtsMain.SetDataSet(&cdsMain);
    // Set together with StandAlone before GetData, which calls LoadByKeys only when both are
    // given.
    Keys = keys;
    FormStatus = 2;
    GetData();
    Show();
}

bool TDetailForm::Save() {
    if (FormStatus == 1) return false;
    for (auto* g : findChildren<TZoDBGrid*>()) {
        if (!g->CommitEditor()) return false;
        // An appended line nobody wrote into is dropped, so that posting does not have it
        // validated and refused.
        g->DropUntouchedInsert();
    }
    TZoClientDataSet* m = MasterDataSet();
    try {
        // The master is posted before its lines. An exception is shown and stops the save, with
        // what is already posted still pending for the next attempt.
        if (m) PostIfEditing(*m);
        for (TZoClientDataSet* d : DetailSets) PostIfEditing(*d);
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
    // Nothing to send counts as success, so callers may go on.
    if (!HasPendingChanges()) return true;
    if (!RunSaveData([this](std::string& error) { return SaveData(error); })) return false;
    // Merged only once the save has succeeded; doing it earlier would lose the pending changes of
    // a refused save.
    if (m) m->MergeChangeLog();
    for (TZoClientDataSet* d : DetailSets) d->MergeChangeLog();
    // The record now exists on the server, so navigation, deletion and the modify right apply to
    // it from here on.
    if (FormStatus == 3) FormStatus = 2;
    Dispatch([this] { PostSave(); });
    ShowStatus();
    return true;
}

void TDetailForm::DoCancel() {
    TZoClientDataSet* m = MasterDataSet();
    InternalUpdate = true;
    try {
        for (TZoClientDataSet* d : DetailSets) {
            if (!d->Active()) continue;
            // Two steps: Cancel drops the row being edited, CancelUpdates then takes back the
            // changes already posted locally.
            if (IsEditing(*d)) d->Cancel();
            d->CancelUpdates();
        }
        if (m && m->Active()) {
            if (IsEditing(*m)) m->Cancel();
            m->CancelUpdates();
        }
    } catch (...) {
        InternalUpdate = false;
        throw;
    }
    InternalUpdate = false;
    // Giving up a new row lands on a row of the list: show its lines (New emptied them).
    if (FormStatus == 3 && m && m->Active() && !m->IsEmpty() && !StandAlone) {
        // A window opened read-only returns to state 1, not to an editable one.
        FormStatus = openedReadOnly_ ? 1 : 2;
        RunLoadDetail();
    }
    ShowStatus();
}

bool TDetailForm::CanClose() {
    // A read-only record has nothing to settle, so the inherited closing check is skipped.
    if (FormStatus == 1) return true;
    return TFuncForm::CanClose();
}

void TDetailForm::CancelChanges() {
    // Typed text is committed first, so that it counts as a change and the question is asked about
    // it.
    for (auto* g : findChildren<TZoDBGrid*>()) g->CommitEditor();
    if (!HasPendingChanges()) return;
    if (!UiSeam().Confirm(this, Caption(), QString::fromUtf8(kMsgDiscard))) return;
    DoCancel();
}

void TDetailForm::Navigate(int where) {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || m->IsEmpty()) return;
    // Settled before the cursor moves, while the changes still belong to the row being left; a
    // refusal leaves the cursor where it is.
    if (!SettlePendingChanges()) return;
    const int before = m->RecNo();
    switch (where) {
    case 0: m->First(); break;
    case 1: m->Prior(); break;
    case 2: m->Next(); break;
    default: m->Last(); break;
    }
    // A new record has been saved or dropped by now, so the row arrived at is an existing one.
    FormStatus = openedReadOnly_ ? 1 : 2;
    (void)before;
    // The line datasets hold one master row's lines at a time, so every move reads them again.
    RunLoadDetail();
    ShowStatus();
}

void TDetailForm::DeleteRecord() {
    TZoClientDataSet* m = MasterDataSet();
    if (!m || !m->Active() || m->IsEmpty() || !GetRecordCanDelete()) return;
    // Counted beforehand so that the question can say how many lines go with the record.
    int lines = 0;
    for (TZoClientDataSet* d : DetailSets)
        if (d->Active()) lines += d->RecordCount();
    if (!UiSeam().Confirm(this, Caption(), Q(DeleteQuestion(lines)))) return;
    const bool ro = m->ReadOnly;
    // Saved at once: a deletion the server refuses comes back as it was (row and lines, no
    // pending change), so that no later save sends it again.
    const int recNo = m->RecNo();
    const DataPacket masterBefore = m->Data();
    std::vector<DataPacket> linesBefore;
    std::vector<bool> linesReadOnly;
    for (TZoClientDataSet* d : DetailSets) {
        // An inactive set gets an empty packet as a placeholder, so index i means the same set in
        // both vectors and in DetailSets.
        linesBefore.push_back(d->Active() ? d->Data() : DataPacket());
        linesReadOnly.push_back(d->ReadOnly);
    }
    auto restore = [&] {
        // Puts data, position and read-only flags back as they were. SetData replaces whole
        // datasets, so the flags are lifted around it and the master watch is kept quiet.
        InternalUpdate = true;
        for (size_t i = 0; i < DetailSets.size(); ++i) {
            if (!DetailSets[i]->Active()) continue;
            DetailSets[i]->ReadOnly = false;
            DetailSets[i]->SetData(linesBefore[i]);
            DetailSets[i]->ReadOnly = linesReadOnly[i];
        }
        m->ReadOnly = false;
        m->SetData(masterBefore);
        // The position is restored only if it names a row: with 5 rows, 1 to 5 are accepted and 0
        // is skipped.
        if (recNo > 0 && recNo <= m->RecordCount()) m->SetRecNo(recNo);
        m->ReadOnly = ro;
        InternalUpdate = false;
    };
    m->ReadOnly = false;
    try {
        // An open edit is cancelled first, since the row is going away and its changes need no
        // posting.
        if (IsEditing(*m)) m->Cancel();
        for (TZoClientDataSet* d : DetailSets) {
            if (!d->Active()) continue;
            if (IsEditing(*d)) d->Cancel();
            d->ReadOnly = false;
            // Lines are removed from the end, row by row, before their master, so a failure at any
            // point is undone by restore.
            d->Last();
            while (!d->IsEmpty()) d->Delete();
        }
        m->Delete();
    } catch (...) {
        restore();
        throw;
    }
    m->ReadOnly = ro;
    // Save sends the deletion and reports its own errors; on false only the local state remains to
    // be put back.
    if (!Save()) {
        restore();
        ShowStatus();
        return;
    }
    // With no list behind the window, or no row left in it, there is nothing more to show and the
    // window closes.
    if (StandAlone || m->IsEmpty()) {
        accept();
        return;
    }
    // The cursor now stands on another row of the list, whose lines replace the deleted ones.
    RunLoadDetail();
    ShowStatus();
}

}  // namespace zo
