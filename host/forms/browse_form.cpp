// TBrowseForm: the list life cycle (open, query, load, edit, save, select).
#include "host/forms/browse_form.h"

#include "host/data/packet.h"
#include "host/forms/detail_form.h"
#include "host/forms/form_internal.h"
#include "host/forms/form_util.h"
#include "host/forms/grid_actions.h"
#include "host/forms/grid_import.h"
#include "host/forms/history_view.h"
#include "host/forms/module_app.h"
#include "host/forms/print_report.h"
#include "host/forms/saved_queries.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QCloseEvent>
#include <QMenu>
#include <QStatusBar>

#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

namespace zo {

using namespace form_detail;

TBrowseForm::TBrowseForm(QObject* owner) : TFuncForm(owner) {
    // Source and dataset are registered before a derived constructor loads its definition, so the
    // controls built from it can find them by name.
    dtsMain.SetDataSet(&cdsMain);
    RegisterDataSource("dtsMain", &dtsMain);
    RegisterDataSet("cdsMain", &cdsMain);
    // Owning lists free the wrapper objects that AddConditionItem and AddSortItem create with new.
    ConditionItems.OwnsObjects = true;
    SortItems.OwnsObjects = true;
}

TBrowseForm::~TBrowseForm() {
    // The query dialog points back to this list through Browse, so it goes first. Deleting a null
    // pointer does nothing when no query was ever opened.
    delete queryForm_.data();
    // Controls listen on dtsMain: let them go while it still exists.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TBrowseForm::BuildStandardParts() {
    // OnAction throws on an unknown name, so each action wired below must exist by the time its
    // line runs.
    TFuncForm::BuildStandardParts();
    grdMain = new TZoDBGrid(this);
    grdMain->setObjectName("grdMain");
    grdMain->SetDataSource(&dtsMain);
    grdMain->OnError = ErrorHandler();
    gridArea_->addWidget(grdMain, 1);
    gridArea_->addWidget(grdMain->Footer());
    grdMain->OnDblClick = [this] {
        // Both flags are read at the click, because Select and Open set them after the grid is
        // built.
        if (SelectMode) ConfirmSelection();
        else if (hasDetail_) OpenDetail();
    };
    // Until Open sets opened_, the signals raised while data is prepared are ignored; PostGetData
    // then brings the status up to date once.
    connect(grdMain->Model(), &TZoDataSetModel::CursorMoved, this, [this] {
        if (opened_) ShowStatus();
    });
    connect(grdMain->Model(), &TZoDataSetModel::ContentChanged, this, [this] {
        if (opened_) ShowStatus();
    });
    OnAction("actFilter", [this] { RunQuery(); });
    OnAction("actRefresh", [this] { Refresh(); });
    OnAction("actInsert", [this] { InsertRow(); });
    OnAction("actDetail", [this] { OpenDetail(); });
    OnAction("actDelete", [this] { DeleteRow(); });
    OnAction("actSave", [this] { Save(); });
    OnAction("actCancel", [this] { CancelChanges(); });
    OnAction("actSelect", [this] { ConfirmSelection(); });
    OnAction("actPrint", [this] {
        // Text still in a cell editor is handed to the dataset first, so that the preview can
        // include it.
        grdMain->CommitEditor();
        PrintPreview(*this);
    });
    // Builds one handler per navigation action. gridStep tells the grid where to go, -2 first, -1
    // prior, 1 next, 2 last, and step is the matching dataset move, used when MoveInGridOrder
    // declines.
    auto move = [this](void (TZoClientDataSet::*step)(), int gridStep) {
        return [this, step, gridStep] {
            grdMain->CommitEditor();
            PostIfEditing(cdsMain);
            // A sorted or narrowed grid moves in the order it shows.
            if (!MoveInGridOrder(*grdMain, gridStep)) (cdsMain.*step)();
        };
    };
    OnAction("actFirst", move(&TZoClientDataSet::First, -2));
    OnAction("actPrior", move(&TZoClientDataSet::Prior, -1));
    OnAction("actNext", move(&TZoClientDataSet::Next, 1));
    OnAction("actLast", move(&TZoClientDataSet::Last, 2));
    // Choosing rows makes sense only in a selecting run; Open shows the action again for
    // SelectMode.
    SetItemVisible("actSelect", false);
    import_ = new TZoGridImport(*this);
}

void TBrowseForm::AddConditionItem(TZoConditionItem* item) {
    ConditionItems.AddObject(item->FieldName(), new TZoConditionItemObject(item));
}

void TBrowseForm::AddSortItem(TZoSortItem* item) {
    SortItems.AddObject(item->FieldName, new TZoSortItemObject(item));
}

// The pointers still belong to ConditionItems, so they are valid only while their entries stay in
// that list. Entries holding another kind of object are skipped.
std::vector<TZoConditionItem*> TBrowseForm::ConditionItemList() const {
    std::vector<TZoConditionItem*> r;
    for (int i = 0; i < ConditionItems.Count(); ++i)
        if (auto* o = dynamic_cast<TZoConditionItemObject*>(ConditionItems.GetObject(i)))
            r.push_back(o->Item.get());
    return r;
}

// Unlike ConditionItemList this returns copies, so changing the result leaves the list's own sort
// items alone.
std::vector<TZoSortItem> TBrowseForm::SortItemList() const {
    std::vector<TZoSortItem> r;
    for (int i = 0; i < SortItems.Count(); ++i)
        if (auto* o = dynamic_cast<TZoSortItemObject*>(SortItems.GetObject(i)))
            r.push_back(*o->Item);
    return r;
}

// The base answers with the right for the whole list. An override can decide by the current row,
// since ShowStatus asks only when there is one.
bool TBrowseForm::GetRecordCanModify() { return CanModify; }
bool TBrowseForm::GetRecordCanDelete() { return CanDelete; }

void TBrowseForm::ShowNavigator(bool visible) {
    // Actions the definition hides stay hidden, whatever the caller asks for.
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"})
        if (!def_.IsHidden(n)) SetItemVisible(n, visible);
    TidySeparators();
}

// Null means the list has no detail window: Open then hides actDetail, and InsertRow appends
// directly in the grid.
TDetailForm* TBrowseForm::CreateDetailForm() { return nullptr; }
TQueryForm* TBrowseForm::CreateQueryForm() { return nullptr; }
void TBrowseForm::LoadData() {}

void TBrowseForm::PostGetData() {
    ShowStatus();
    UpdateStatusLine();
}

// Save treats true as stored and merges the change log, so an override must return false, with the
// reason in the string, when its changes were not accepted.
bool TBrowseForm::SaveData(std::string&) { return true; }
void TBrowseForm::PostSave() {}

void TBrowseForm::ShowStatus() {
    // Before the standard parts are built there is no grid or action to update.
    if (!built_) return;
    const bool editable = !ReadOnlyMode && !SelectMode;
    const bool rowOk = cdsMain.Active() && !cdsMain.IsEmpty();
    const bool inserting = cdsMain.Active() && cdsMain.State() == DataSetState::Insert;
    const bool canModRow = rowOk && GetRecordCanModify();
    // A row being inserted needs only the insert right: with CanInsert true and CanModify false,
    // existing rows are locked but the new one can be filled in.
    const bool gridEdit = editable && (canModRow || (inserting && CanInsert));
    // A grid carrying the zoReadOnly property keeps its own setting; this method runs on each
    // cursor move and would otherwise overwrite it.
    if (!grdMain->property("zoReadOnly").toBool()) grdMain->SetReadOnly(!gridEdit);
    // Lists with a detail window add rows there, so the grid offers no blank row of its own.
    grdMain->AllowInsert = editable && CanInsert && !hasDetail_;
    // A new row still untouched keeps 保存 enabled: its first cell may be open in an editor,
    // and Ctrl+S hands that text over first.
    const bool pending = editable && (HasPendingChanges() || IsEditing(cdsMain));
    const QString readOnly =
        SelectMode ? QStringLiteral("选择时不能修改") : QStringLiteral("以只读方式打开，不能修改");
    const QString noRow = QStringLiteral("没有记录");
    // Picks the reason in order of weight: first the mode of the window, then the missing right,
    // then the missing row. An empty text means nothing stands in the way.
    auto why = [&](bool right, const char* noRight, bool row = true) {
        if (!editable) return readOnly;
        if (!right) return QString::fromUtf8(noRight);
        return row ? QString() : noRow;
    };
    SetActionState("actInsert", editable && CanInsert, why(CanInsert, "没有新增的权限"));
    SetActionState("actImport", editable && CanInsert, why(CanInsert, "没有新增或修改的权限"));
    // GetRecordCanDelete comes last, so an override is asked only when there is a current row to
    // judge.
    const bool canDelete = editable && CanDelete && rowOk && GetRecordCanDelete();
    SetActionState("actDelete", canDelete,
                   !editable || !CanDelete ? why(CanDelete, "没有删除的权限")
                   : !rowOk                ? noRow
                                           : QStringLiteral("当前记录不能删除"));
    // editable plays no part here: a read-only or selecting list may still open a record to look
    // at it.
    SetActionState("actDetail", hasDetail_ && rowOk && CanBrowse,
                   !CanBrowse ? QStringLiteral("没有查看的权限") : noRow);
    const QString nothing = editable ? QStringLiteral("没有未保存的修改") : readOnly;
    SetActionState("actSave", pending, nothing);
    SetActionState("actCancel", pending, nothing);
    SetActionState("actSelect", SelectMode && rowOk, noRow);
    SetActionState("actFilter", true);
    SetActionState("actRefresh", true);
    for (const char* n : {"actFirst", "actPrior", "actNext", "actLast"})
        SetActionState(n, rowOk, noRow);
    SetActionState("actPrint", rowOk, noRow);
    // The functions menu may be absent or empty, and either case disables the action.
    QMenu* f = FindMenu("mnuFunctions");
    SetActionState("actFunctions", f && !f->actions().isEmpty(), QStringLiteral("没有可用的功能"));
    ShowHistoryStatus();
    // What an empty list means here and what to do next.
    QString empty =
        StatusFiltered() ? QStringLiteral("没有符合条件的记录。") : QStringLiteral("没有记录。");
    if (grdMain->AllowInsert) empty += QStringLiteral("\n按 Insert 或 ↓ 新增一行。");
    else if (editable && CanInsert) empty += QStringLiteral("\n按 新增 (Ctrl+N) 添加。");
    else if (StatusFiltered()) empty += QStringLiteral("\n可按 查询 (Ctrl+F) 改变条件。");
    // ShowStatus runs often, so the viewport is repainted only when the text really differs.
    if (grdMain->EmptyText != empty) {
        grdMain->EmptyText = empty;
        grdMain->viewport()->update();
    }
    UpdateStatusLine();
}

int TBrowseForm::StatusRowCount() const { return cdsMain.Active() ? cdsMain.RecordCount() : 0; }

int TBrowseForm::StatusCurrentRow() const {
    if (!cdsMain.Active() || cdsMain.IsEmpty()) return 0;
    // A row still being inserted has no place yet and is reported as 0, like an empty list.
    if (cdsMain.State() == DataSetState::Insert) return 0;
    // The place in the order the grid shows (its sort or find), else the dataset's.
    return grdMain ? grdMain->Model()->CurrentRow() + 1 : cdsMain.RecNo();
}

int TBrowseForm::StatusPendingCount() const {
    if (!cdsMain.Active()) return 0;
    // A new row nobody wrote into is no change: it goes when the person moves off it.
    const bool untouched = grdMain && grdMain->Model()->UntouchedInsert();
    // With three pending rows, one of them the untouched insert, the result is 2.
    return PendingRows(cdsMain) - (untouched ? 1 : 0);
}

bool TBrowseForm::StatusFiltered() const {
    // Conditions passed to Show or Select are copied into this tree too, so such a list counts as
    // filtered from the start.
    const TZoConditionGroupNode* root = ConditionTable.Conditions().GetRoot();
    return root && !root->Children().empty();
}

bool TBrowseForm::StatusReadOnly() const {
    // One remaining right of the three is enough for the list not to be called read-only.
    return ReadOnlyMode || SelectMode || !(CanInsert || CanDelete || CanModify);
}

bool TBrowseForm::CanClose() {
    // Nothing a read-only or selecting list holds is ever saved: it is dropped unasked.
    if (ReadOnlyMode || SelectMode) {
        grdMain->CommitEditor();
        DoCancel();
        return true;
    }
    return TFuncForm::CanClose();
}

bool TBrowseForm::HasPendingChanges() const {
    const bool untouched = grdMain && grdMain->Model()->UntouchedInsert();
    // An edit not yet posted is not in the change log, so both are checked. An untouched insert
    // does not hide logged changes of other rows.
    return cdsMain.Active() && ((IsEditing(cdsMain) && !untouched) || cdsMain.ChangeCount() > 0);
}

void TBrowseForm::Open() {
    EnsureBuilt();
    GetPrivileges();
    // Must follow GetPrivileges, which would otherwise set the rights again; everything later,
    // from ShowStatus to DeleteRow, relies on these flags being off.
    if (ReadOnlyMode || SelectMode) {
        CanInsert = false;
        CanDelete = false;
        CanModify = false;
    }
    if (!CanView) throw TUserException(kMsgNoView, CaptionText());
    {
        // The only way to learn whether there is a detail window is to create one, and the probe
        // is destroyed at once. CreateDetailForm therefore runs here as well as for each record
        // opened, and must return a fresh form owned by the caller.
        std::unique_ptr<TDetailForm> probe(CreateDetailForm());
        hasDetail_ = probe != nullptr;
    }
    ApplyHidden();
    ShowHistoryItems(!SelectMode);
    // Runs after ApplyHidden and before TidySeparators, so the separators are arranged around the
    // final set of visible items.
    if (!hasDetail_) SetItemVisible("actDetail", false);
    if (SelectMode) SetItemVisible("actSelect", true);
    // A read-only or selecting run offers no import at all.
    import_->Action->setVisible(!ReadOnlyMode && !SelectMode);
    TidySeparators();
    grdMain->SetMultiSelect(SelectMode && MultiSelect);
    ShowNavigator(true);
    FitToolbars();
    ApplyDefaultQuery(*this);  // the person's default query narrows even the first load
    // Open makes no LoadData call itself: the first rows come from what PrepareData does or from a
    // ZM_LOADDATA message handled in OnMessage.
    PrepareData();
    opened_ = true;
    PostGetData();
}

void TBrowseForm::Run(bool modal) {
    FitToolbars();
    ApplyFirstFocus();
    // Otherwise the keyboard starts in the rows, not on the first toolbar button.
    if (def_.FirstFocus.empty() && grdMain) grdMain->setFocus(Qt::OtherFocusReason);
    // A zero timer fires once an event loop runs, which is after show() or inside the modal loop,
    // so PostOpen meets a window already shown. If the form is destroyed first, the call is
    // dropped.
    QTimer::singleShot(0, this, [this] { Dispatch([this] { PostOpen(); }); });
    if (!modal) {
        // A modeless window frees itself, so it must have been created with new. Closing is
        // covered by the attribute, and accept or reject, which only hide the dialog, by the
        // finished signal. A modal form stays with its caller.
        setAttribute(Qt::WA_DeleteOnClose);
        connect(this, &QDialog::finished, this, &QObject::deleteLater);
        show();
        return;
    }
    UiSeam().ExecModal(*this);
}

void TBrowseForm::Show() {
    Open();
    Run(false);
}

void TBrowseForm::Show(TZoConditionTree* conditions, bool flag) {
    if (conditions) {
        // Two separate copies: queries replace the tree in ConditionTable, while FixedConditions
        // keeps what the caller passed. The caller's tree is not touched, and null leaves both as
        // they are.
        FixedConditions = CopyTree(*conditions);
        ConditionTable.Conditions() = CopyTree(*conditions);
    }
    ReadOnlyMode = flag;
    Open();
    Run(true);
}

bool TBrowseForm::Select(TZoConditionTree* conditions, bool flag, TZoClientDataSet* dataSet) {
    if (conditions) {
        FixedConditions = CopyTree(*conditions);
        ConditionTable.Conditions() = CopyTree(*conditions);
    }
    SelectMode = true;
    MultiSelect = flag;
    ReadOnlyMode = true;
    CloseOnEscape = true;
    // Only the pointer is kept, and ConfirmSelection writes through it during the modal run, so
    // the target must live until Select returns.
    selectTarget_ = dataSet;
    // Reset on each call; only ConfirmSelection sets it, so closing the window any other way
    // returns false.
    selected_ = false;
    Open();
    Run(true);
    return selected_;
}

void TBrowseForm::ConfirmSelection() {
    if (!SelectMode) return;
    grdMain->CommitEditor();
    const std::vector<int> rows = grdMain->SelectedRows();
    // With nothing to pick the window simply stays open.
    if (rows.empty() || !cdsMain.Active() || cdsMain.IsEmpty()) return;
    // Without a target no rows are copied, yet the selection still counts and Select returns true.
    if (selectTarget_) CopyRowsInto(cdsMain, rows, *selectTarget_);
    selected_ = true;
    accept();
}

// True means the caller may replace the rows: nothing was pending, or it was saved or dropped.
// RunQuery, RunImport and Refresh stop on false.
bool TBrowseForm::AskSavePending() {
    if (!grdMain->CommitEditor()) return false;
    if (!HasPendingChanges()) return true;
    if (ReadOnlyMode || SelectMode) {
        DoCancel();
        return true;
    }
    switch (UiSeam().AskYesNoCancel(this, Caption(), QString::fromUtf8(kMsgSaveChanges))) {
    // A save that fails returns false here, so the pending rows are not overwritten by the load
    // that would follow.
    case QMessageBox::Yes: return Save();
    case QMessageBox::No: DoCancel(); return true;
    default: return false;
    }
}

void TBrowseForm::ApplyQuery(TQueryForm& query) {
    // A load that fails keeps the rows shown, so it keeps the condition they were read with.
    TZoConditionTree previous = CopyTree(ConditionTable.Conditions());
    // The new condition must be in place before LoadData, which reads the rows by it; the copy
    // leaves the dialog's own tree intact for its next use.
    ConditionTable.Conditions() = CopyTree(query.ConditionTree);
    try {
        LoadData();
    } catch (...) {
        ConditionTable.Conditions() = std::move(previous);
        // Rethrown after the condition is restored, so that Dispatch can show the error;
        // PostGetData is skipped.
        throw;
    }
    // A sort chosen in the query comes from the server: the grid shows it, not its own.
    if (!ConditionTable.Conditions().Sort.empty()) grdMain->Actions()->ClearSort();
    PostGetData();
}

void TBrowseForm::RunQuery() {
    // A list whose definition hides the query action has no query at all.
    if (def_.IsHidden("actFilter")) return;
    if (!AskSavePending()) return;
    EnsureQueryForm();
    queryForm_->ApplyFirstFocus();
    // Dismissing the dialog changes nothing in the list. The dialog itself is kept in queryForm_
    // and shown again next time.
    if (UiSeam().ExecModal(*queryForm_) == QDialog::Accepted) ApplyQuery(*queryForm_);
}

TQueryForm* TBrowseForm::EnsureQueryForm() {
    if (!queryForm_) {
        TQueryForm* q = CreateQueryForm();
        if (!q) {
            // No dialog of its own: a bare one, whose advanced mode is the whole query.
            q = new TQueryForm(this);
            q->setWindowTitle(Caption());
            q->EnsureBuilt();
        }
        // Until preparation succeeds the dialog is held here, so an exception from EnsureBuilt or
        // PrepareData frees it and the next query starts with a new one.
        std::unique_ptr<TQueryForm> owned(q);
        q->Browse = this;
        // Does nothing when the dialog was already built by its definition or by the branch above.
        q->EnsureBuilt();
        // Once, before the dialog first shows (its lists of choices); a dialog that cannot
        // prepare is not kept.
        q->PrepareData();
        queryForm_ = owned.release();
    }
    return queryForm_;
}

void TBrowseForm::RunImport() {
    if (ReadOnlyMode || SelectMode || !CanInsert) return;
    // Pending edits are settled first, so an import starts with none of them open.
    if (!AskSavePending()) return;
    import_->Run();
}

void TBrowseForm::Refresh() {
    if (!AskSavePending()) return;
    LoadData();
    PostGetData();
}

void TBrowseForm::InsertRow() {
    if (ReadOnlyMode || SelectMode || !CanInsert) return;
    grdMain->CommitEditor();
    if (hasDetail_) {
        std::unique_ptr<TDetailForm> df(CreateDetailForm());
        if (!df) return;
        // The first flag marks a new record and the second a read-only view; OpenDetail passes
        // false for the first.
        df->ShowDetail(cdsMain, true, false);
        ShowStatus();
        return;
    }
    // Must come before PostIfEditing, which would otherwise post the blank row; inserting twice in
    // a row thus leaves one new row, not two.
    grdMain->DropUntouchedInsert();
    PostIfEditing(cdsMain);
    if (!cdsMain.Active()) cdsMain.CreateDataSet();
    cdsMain.Append();
    for (const auto& c : grdMain->Columns())
        if (!c.Def.ReadOnly && c.FieldIndex >= 0) {
            grdMain->SetSelectedField(c.Def.Field);
            break;
        }
}

int TBrowseForm::DetailRowCount() { return 0; }

void TBrowseForm::DeleteRow() {
    if (ReadOnlyMode || SelectMode || !CanDelete || !cdsMain.Active() || cdsMain.IsEmpty()) return;
    if (!GetRecordCanDelete()) return;
    grdMain->CommitEditor();
    // A row still being inserted has no stored details, so the question mentions none for it.
    const int lines = cdsMain.State() == DataSetState::Insert ? 0 : DetailRowCount();
    if (!UiSeam().Confirm(this, Caption(), Q(DeleteQuestion(lines)))) return;
    // A new row was never posted, so cancelling the insert removes it and nothing needs to be
    // deleted or saved.
    if (cdsMain.State() == DataSetState::Insert) {
        cdsMain.Cancel();
        return;
    }
    if (cdsMain.State() == DataSetState::Edit) cdsMain.Cancel();
    // A list without its own save command saves a deletion at once; one the server refuses
    // comes back as it was, so that no later save sends it again.
    QAction* save = FindAction("actSave");
    const bool atOnce = save && !save->isVisible();
    const int recNo = cdsMain.RecNo();
    DataPacket before;
    // The copy is taken before Delete and only when it may be needed, as it holds the whole
    // dataset.
    if (atOnce) before = cdsMain.Data();
    cdsMain.Delete();
    if (!atOnce || Save()) return;
    cdsMain.SetData(before);
    // Record numbers start at 1. If deleting row 5 of 8 is refused, the 8 rows come back and the
    // cursor returns to 5; a number outside the range is ignored.
    if (recNo > 0 && recNo <= cdsMain.RecordCount()) cdsMain.SetRecNo(recNo);
    ShowStatus();
}

void TBrowseForm::OpenDetail() {
    if (!cdsMain.Active() || cdsMain.IsEmpty() || !CanBrowse) return;
    grdMain->CommitEditor();
    // The row is posted before the detail window works on the same dataset, so it does not start
    // from a half-edited record.
    PostIfEditing(cdsMain);
    std::unique_ptr<TDetailForm> df(CreateDetailForm());
    if (!df) return;
    df->ShowDetail(cdsMain, false, ReadOnlyMode || SelectMode);
    ShowStatus();
}

bool TBrowseForm::Save() {
    if (ReadOnlyMode || SelectMode) return false;
    if (!grdMain->CommitEditor()) return false;
    // Done before posting, so a blank new row is neither checked nor sent to the server.
    grdMain->DropUntouchedInsert();
    // A row that cannot be posted is reported here and becomes a plain false, which callers such
    // as AskSavePending and DeleteRow take as not saved.
    try {
        PostIfEditing(cdsMain);
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
    if (!HasPendingChanges()) return true;
    if (!RunSaveData([this](std::string& error) { return SaveData(error); })) return false;
    // Only after the save was accepted do the changes become the new base state; without this the
    // next save would send them again.
    cdsMain.MergeChangeLog();
    // The data is already stored, so an error in PostSave is shown but Save still returns true.
    Dispatch([this] { PostSave(); });
    ShowStatus();
    return true;
}

void TBrowseForm::DoCancel() {
    if (!cdsMain.Active()) return;
    // The open row is cancelled first, because CancelUpdates is meant for changes already in the
    // log.
    if (IsEditing(cdsMain)) cdsMain.Cancel();
    cdsMain.CancelUpdates();
    ShowStatus();
}

void TBrowseForm::CancelChanges() {
    // The editor is emptied into the dataset first, so that text typed in an open cell counts as a
    // change and is asked about.
    grdMain->CommitEditor();
    if (!HasPendingChanges()) return;
    if (!UiSeam().Confirm(this, Caption(), QString::fromUtf8(kMsgDiscard))) return;
    DoCancel();
}

void TBrowseForm::OnMessage(int msg, long long wParam, long long lParam) {
    if (msg == ZM_LOADDATA) {
        // Reached through event(), which runs OnMessage under Dispatch, so a failed load is shown
        // as a message and PostGetData does not run.
        LoadData();
        PostGetData();
        return;
    }
    TFuncForm::OnMessage(msg, wParam, lParam);
}

void TBrowseForm::closeEvent(QCloseEvent* e) { TFuncForm::closeEvent(e); }

QString TBrowseForm::RestoreWhyNot() const {
    // An empty text means a deleted record may be restored. It counts as an insert, so it needs
    // that right.
    if (ReadOnlyMode || SelectMode) return QStringLiteral("以只读方式打开，不能恢复");
    return CanInsert ? QString() : QStringLiteral("没有新增的权限");
}

void TBrowseForm::AfterRestore(std::int32_t newId) {
    // The list reads its rows again and stands on the record brought back.
    Refresh();
    // The first field of the history's master is taken as the key: for newId 42 the cursor goes to
    // the row holding 42 there.
    if (History && cdsMain.Active())
        cdsMain.Locate(std::string(History->Master->Fields[0].Name), {Value(newId)});
}

}  // namespace zo
