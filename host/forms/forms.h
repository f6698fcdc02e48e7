// The base forms every module window derives from. The base form runs the life cycle (prepare,
// load, edit, post, save, cancel, close) and calls the virtual hooks that the module's windows
// override; the hooks are declared in the order module classes expect them.
//
// Building a window: the subclass constructor declares its datasets' fields, registers any
// extra data sources and datasets by name (RegisterDataSource / RegisterDataSet), then calls
// LoadDefinition with its window definition (window_def.h) and assigns its event handlers.
//
// Exceptions: a TUserException (or any other std::exception) that escapes an event handler run
// through Dispatch (buttons, actions, grid events, dataset writes from controls) is shown through
// the seam as an error box with its caption (the form's caption when it has none); the window
// stays usable. Hooks called from Show..., Select and LoadData calls made by the caller pass
// their exceptions on.
//
// Show(Conditions, Flag) on a list: Conditions (may be null) are copied into ConditionTable and
// kept as fixed conditions that every later query of the window keeps; Flag = read-only
// browsing (no insert, delete, in-place edit or save, whatever the privileges). Runs modally.
//
// Select(Conditions, Flag, DataSet): Conditions as above; Flag = multi-select. The list is
// read-only. Confirming (actSelect, Ctrl+Enter; Enter or a double-click while the grid keeps
// the base double-click handler) appends every field of each chosen row to DataSet (fields of the same name; when
// DataSet has no fields it gets the list's data fields first), leaves its cursor on the first
// appended row and returns true; closing otherwise returns false and leaves DataSet untouched.
//
// Detail forms: FormStatus 1 (read-only) when the opener asked for read-only (a read-only or
// selecting list); 2 on an existing row (what may change then follows the flags); 3 on a new
// row (ShowAlone, insert from a list, New). After a successful save a new row becomes 2.
// LoadDetail runs when the window opens on an existing row and after every move of the master
// row (navigation buttons); pending rows are posted before SaveData.
#pragma once

#include "host/data/condition.h"
#include "host/data/dataset.h"
#include "host/data/code_table.h"
#include "host/data/string_list.h"
#include "host/forms/controls.h"
#include "host/forms/window_def.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QToolBar;
class QStatusBar;
class QVBoxLayout;
class QGridLayout;
class QBoxLayout;
class QMenu;
class QPushButton;

namespace zo {

class TZoModuleApplication;
class TZoSettingsStore;
class TBrowseForm;

// Posted window message (PostMessage): delivered by the event loop after the poster returns.
class TZoMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TZoMessageEvent(int msg, long long wParam, long long lParam)
        : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam) {}
    int Msg;
    long long WParam, LParam;
};

// Message a list posts to itself to have its rows loaded by the base form (LoadData).
constexpr int ZM_LOADDATA = 0x8002;

class TAncestorForm : public QDialog {
    Q_OBJECT
public:
    // owner: the module application object (the usual case) or another form; nullptr: none.
    explicit TAncestorForm(QObject* owner = nullptr);
    ~TAncestorForm() override;

    // --- hooks ---------------------------------------------------------------------------------
    virtual void PostOpen();                 // after the window was shown (base: nothing)
    virtual void PrepareData();              // once, before the window shows data (base: nothing)

    // --- definition and controls ----------------------------------------------------------------
    void LoadDefinition(std::string_view json);
    void LoadDefinition(const WindowDef& def);
    const WindowDef& Definition() const { return def_; }
    void RegisterDataSource(const std::string& name, TZoDataSource* source);
    void RegisterDataSet(const std::string& name, TZoClientDataSet* dataSet);
    TZoDataSource* FindDataSource(const std::string& name) const;
    TZoClientDataSet* FindDataSet(const std::string& name) const;
    template <class T = QWidget>
    T* FindControl(const std::string& name) const {
        return findChild<T*>(QString::fromStdString(name));
    }
    QAction* FindAction(const std::string& name) const;
    TZoLabel* LabelOf(const std::string& controlName) const;   // the label built for a control
    QMenu* FindMenu(const std::string& name) const;

    QString Caption() const { return windowTitle(); }
    std::string CaptionText() const { return windowTitle().toStdString(); }
    int HelpContext = 0;

    // Focus the control that edits `field` of `ds` (a data edit or a grid cell); remembered in
    // FocusedControl for windows that are not on screen.
    void FocusField(TZoClientDataSet& ds, const std::string& field);
    void FocusControl(QWidget* control);
    QString FocusedControl() const { return focused_; }

    // Runs fn, showing an escaping exception as a message box (see the header comment).
    // Returns false when an exception was shown.
    bool Dispatch(const std::function<void()>& fn);
    void ShowException(const std::exception& e);

    // PostMessage to this window: the message arrives through OnMessage once the event loop
    // runs again.
    void PostMessage(int msg, long long wParam = 0, long long lParam = 0);
    virtual void OnMessage(int msg, long long wParam, long long lParam);

    TZoActionList* Actions() const { return actions_; }
    QVBoxLayout* MainLayout() const { return main_; }
    QWidget* ClientArea() const { return client_; }   // where definitions put their controls
    QStatusBar* StatusLine() const { return status_; }

    // Connects an action of the window to fn, run through Dispatch.
    void OnAction(const std::string& actionName, std::function<void()> fn);
    // Builds the standard parts and the definition's controls (once; LoadDefinition does it).
    void EnsureBuilt();
    void ApplyFirstFocus();

protected:
    bool event(QEvent* e) override;
    // Subclasses build extra standard parts before the definition's controls go in.
    virtual void BuildStandardParts() {}
    void BuildControls();
    ControlErrorHandler ErrorHandler();
    QWidget* BuildControl(const WindowControl& c, QWidget* parent);

    WindowDef def_;
    QVBoxLayout* topArea_ = nullptr;         // toolbars
    TZoLabel* title_ = nullptr;
    QVBoxLayout* gridArea_ = nullptr;        // grids and their footers
    QBoxLayout* bottomArea_ = nullptr;       // dialog buttons
    TZoActionList* actions_ = nullptr;
    QVBoxLayout* main_ = nullptr;
    QWidget* client_ = nullptr;
    QStatusBar* status_ = nullptr;
    std::map<std::string, TZoDataSource*> sources_;
    std::map<std::string, TZoClientDataSet*> dataSets_;
    std::map<std::string, TZoLabel*> labels_;
    std::map<std::string, QMenu*> menus_;
    QString focused_;
    bool built_ = false;
};

// Query dialog of a list: its own controls from the definition, then the buttons
// btnAdvancedMode (高级), btnQuery (查询) and btnCancel (取消). btnQuery runs BuildConditions and
// closes with Accepted; the list then takes ConditionTree as its ConditionTable and reloads.
class TQueryForm : public TAncestorForm {
    Q_OBJECT
public:
    explicit TQueryForm(QObject* owner = nullptr);
    ~TQueryForm() override;

    // Base: clears ConditionTree, then puts in the list's fixed conditions and the conditions
    // and sort order of the advanced mode. Overrides call it first, then add their leaves.
    virtual void BuildConditions();

    TZoConditionTree ConditionTree;
    TBrowseForm* Browse = nullptr;           // the list this dialog queries (set by the list)
    QPushButton* btnAdvancedMode = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnCancel = nullptr;

    // The advanced mode's conditions and sort (edited with the advanced query dialog).
    TZoConditionTree AdvancedConditions;
    void RunAdvancedMode();
    // Clicks of btnQuery: BuildConditions (errors shown), then accept.
    void Query();

protected:
    void BuildStandardParts() override;
};

// Windows with privileges. Flags in this order: CanView, CanInsert, CanDelete, CanModify,
// CanBrowse, InternalUpdate.
class TFuncForm : public TAncestorForm {
    Q_OBJECT
public:
    explicit TFuncForm(QObject* owner = nullptr);

    // Base: CanView and CanBrowse true, CanInsert, CanDelete and CanModify false (a window that
    // checks no privilege grants no change).
    virtual void GetPrivileges();

    bool CanView = true;
    bool CanInsert = false;
    bool CanDelete = false;
    bool CanModify = false;
    bool CanBrowse = true;
    bool InternalUpdate = false;

    // The standard toolbar and actions (names and order in StandardItems()).
    QToolBar* tlbStandard = nullptr;
    QToolBar* tlbSecond = nullptr;           // second row (definition "toolbarRows": 2)
    TZoActionList* atlAtions = nullptr;
    // For results of a save: SetXMLDelta, then BackfillDataSet.
    TZoUpdateDataSet& GetUpdateDataSet() { return updateDataSet_; }

    // The standard toolbar, in order. Action items: button name, action name, caption,
    // shortcut; separators have no action.
    struct StandardItem { const char* Button; const char* Action; const char* Caption;
                          const char* Shortcut; };
    static const std::vector<StandardItem>& StandardItems();
    QWidget* FindToolButton(const std::string& buttonName) const;

    // Pending changes of the window's datasets (posting rows being edited first). Used by save,
    // cancel and close; overridden by the list and detail forms.
    virtual bool HasPendingChanges() const { return false; }

    // Maintenance windows do not close on Escape (it cancels a cell or a row being edited);
    // selection runs do.
    bool CloseOnEscape = false;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void BuildStandardParts() override;
    void ApplyHidden();
    void SetItemVisible(const std::string& name, bool visible);
    // Separators show only between visible buttons (and never when the definition hides them).
    void TidySeparators();
    void closeEvent(QCloseEvent* e) override;
    void reject() override;                  // Escape: closes through the same questions
    void accept() override;                  // a confirmed selection: keeps the grid layouts
    virtual bool CanClose();                 // asks about pending changes
    virtual bool DoSave() { return true; }
    virtual void DoCancel() {}
    void UpdateStatusLine();
    virtual int StatusRowCount() const { return 0; }

    TZoUpdateDataSet updateDataSet_;
    std::map<std::string, QWidget*> toolButtons_;
};

class TDetailForm;

class TBrowseForm : public TFuncForm {
    Q_OBJECT
public:
    explicit TBrowseForm(QObject* owner = nullptr);
    ~TBrowseForm() override;

    // --- hooks, in declaration order ------------------------------------------------------------
    // Enables the standard actions from the flags, the mode and the current row.
    virtual void ShowStatus();
    virtual bool GetRecordCanModify();       // base: CanModify
    virtual bool GetRecordCanDelete();       // base: CanDelete
    virtual void ShowNavigator(bool visible);
    // The list's detail window, or nullptr when it has none (the base has none).
    virtual TDetailForm* CreateDetailForm();
    // The list's query dialog, or nullptr when it has none (the base has none).
    virtual TQueryForm* CreateQueryForm();
    virtual void LoadData();                 // base: nothing
    virtual void PostGetData();              // after every load (base: status line, actions)
    // true when nothing is pending or the bean accepted; errorText set on false.
    virtual bool SaveData(std::string& errorText);   // base: true
    virtual void PostSave();                 // after a successful save and merge
    virtual void Show();                     // modeless; the window frees itself when closed
    virtual void Show(TZoConditionTree* conditions, bool flag);     // modal, see header comment
    virtual bool Select(TZoConditionTree* conditions, bool flag, TZoClientDataSet* dataSet);

    // --- components and fields --------------------------------------------------------------------
    TZoClientDataSet cdsMain;
    TZoDataSource dtsMain;
    TZoDBGrid* grdMain = nullptr;
    TZoStringList ConditionItems;            // owns TZoConditionItemObject entries
    TZoStringList SortItems;                 // owns TZoSortItemObject entries
    TZoCodeTable ConditionTable;             // its XML is the current condition
    TZoConditionTree FixedConditions;        // from Show(Conditions, ...): kept in every query
    bool ReadOnlyMode = false;               // Show(..., true) and Select
    bool SelectMode = false;
    bool MultiSelect = false;

    void AddConditionItem(TZoConditionItem* item);   // owned by ConditionItems
    void AddSortItem(TZoSortItem* item);             // owned by SortItems
    std::vector<TZoConditionItem*> ConditionItemList() const;
    std::vector<TZoSortItem> SortItemList() const;

    // --- operations the toolbar runs (also called by tests) ------------------------------------
    void Open();                             // privileges, PrepareData, ShowStatus (no show)
    void RunQuery();                         // actFilter: the query dialog, then reload
    void Refresh();                          // actRefresh: LoadData
    void InsertRow();                        // actInsert: detail window on a new row, or in grid
    void DeleteRow();                        // actDelete: asks, then deletes the current row
    void OpenDetail();                       // actDetail: detail window on the current row
    bool Save();                             // actSave: post, SaveData, merge or report
    void CancelChanges();                    // actCancel: asks, then reverts every change
    void ConfirmSelection();                 // actSelect
    bool HasPendingChanges() const override;
    TQueryForm* QueryForm() const { return queryForm_; }
    bool Selected() const { return selected_; }

    void OnMessage(int msg, long long wParam, long long lParam) override;

protected:
    void BuildStandardParts() override;
    bool DoSave() override { return Save(); }
    void DoCancel() override;
    int StatusRowCount() const override;
    void closeEvent(QCloseEvent* e) override;
    void ApplyQuery(TQueryForm& query);

    bool AskSavePending();                   // before a reload: save / discard / stay
    void Run(bool modal);

    QPointer<TQueryForm> queryForm_;
    TZoClientDataSet* selectTarget_ = nullptr;
    bool selected_ = false;
    bool opened_ = false;
    bool hasDetail_ = false;
};

// List entries of ConditionItems and SortItems.
class TZoConditionItemObject : public TZoObject {
public:
    explicit TZoConditionItemObject(TZoConditionItem* item) : Item(item) {}
    std::unique_ptr<TZoConditionItem> Item;
};
class TZoSortItemObject : public TZoObject {
public:
    explicit TZoSortItemObject(TZoSortItem* item) : Item(item) {}
    std::unique_ptr<TZoSortItem> Item;
};

class TDetailForm : public TFuncForm {
    Q_OBJECT
public:
    explicit TDetailForm(QObject* owner = nullptr);
    ~TDetailForm() override;

    // --- hooks, in declaration order (GetPrivileges first, inherited) ---------------------------
    virtual void ShowStatus();               // actions from FormStatus, the flags and the row
    virtual bool GetRecordCanModify();       // base: FormStatus 3 or CanModify
    virtual bool GetRecordCanDelete();       // base: FormStatus 2 and CanDelete
    virtual void NewData();                  // fills a new master row (base: nothing)
    // Handlers of an outside master dataset: keep them, put the form's own cdsMain handlers
    // on it while the form edits it (dtsMain shows it when BindHandlers runs), give them back.
    virtual void SaveHandlers(TZoClientDataSet& dataSet);
    virtual void BindHandlers(TZoClientDataSet& dataSet);
    virtual void RestoreHandlers(TZoClientDataSet& dataSet);
    virtual void RegisterDetailSets();       // adds the detail datasets to DetailSets
    virtual void ShowNavigator(bool visible);
    virtual void GetData();                  // LoadByKeys when keyed, then LoadDetail
    virtual void LoadByKeys();               // loads the master row for Keys (base: nothing)
    virtual void PostGetData();
    virtual void LoadDetail();               // details of the current master row (base: nothing)
    virtual void PostGetDetail();
    virtual bool SaveData(std::string& errorText);   // base: true
    virtual void PostSave();
    virtual void New();                      // appends a new master row, empties the details
    // Opens on `master`'s current row (a list's dataset), or on a new row of it when
    // newRecord; readOnly gives FormStatus 1. Modal; handlers restored when it closes.
    virtual void ShowDetail(TZoClientDataSet& master, bool newRecord, bool readOnly);
    virtual void Show();                     // runs the window modally as it is set up
    virtual void ShowAlone();                // own cdsMain, new record, modal
    virtual void ShowByKeys(const std::vector<Value>& keys);     // own cdsMain, keyed, modal

    // --- components and fields --------------------------------------------------------------------
    TZoClientDataSet cdsMain;                // the own master dataset
    TZoDataSource dtsMain;                   // shows cdsMain or the list's dataset
    int FormStatus = 0;                      // 1 read-only, 2 existing record, 3 new record
    bool StandAlone = true;
    std::vector<TZoClientDataSet*> DetailSets;
    std::vector<Value> Keys;
    // The master field whose value new detail rows get (same name in the detail dataset);
    // "" -> the master dataset's first field.
    std::string MasterIdField;

    TZoClientDataSet* MasterDataSet() const { return dtsMain.DataSet(); }

    // --- operations the toolbar runs ---------------------------------------------------------------
    bool Save();                             // posts master and details, SaveData, merges
    void CancelChanges();                    // asks, then reverts master and details
    void Navigate(int where);                // 0 first, 1 prior, 2 next, 3 last
    void DeleteRecord();                     // asks, deletes the master row (existing rows)
    bool HasPendingChanges() const override;

protected:
    void BuildStandardParts() override;
    bool DoSave() override { return Save(); }
    void DoCancel() override;
    int StatusRowCount() const override;     // the first detail dataset's rows
    void Prepare();                          // privileges, PrepareData, RegisterDetailSets once
    void AttachDetailIds();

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

    SavedHandlers saved_;
    bool prepared_ = false;
    bool outside_ = false;
    bool openedReadOnly_ = false;
    bool loading_ = false;                   // inside RunLoadDetail
    bool savedReadOnly_ = false;             // the outside master's own ReadOnly
};

// Appends every field of `rows` (visible rows of src) to dst, by field name; a dst without
// fields first gets src's data fields. dst's cursor ends on the first appended row.
void CopyRowsInto(TZoClientDataSet& src, const std::vector<int>& rows, TZoClientDataSet& dst);

// The settings store grid layouts are kept in: the per-user one when the session has it.
TZoSettingsStore* LayoutStore();

// Posts the dataset's pending row, if any.
void PostIfEditing(TZoClientDataSet& ds);
bool IsEditing(const TZoClientDataSet& ds);

}  // namespace zo
