// TBrowseForm, the list window, and the list entries of its condition and sort items.
//
// Show(Conditions, Flag) on a list: Conditions (may be null) are copied into ConditionTable and
// kept as fixed conditions that every later query of the window keeps; Flag = read-only
// browsing (no insert, delete, in-place edit or save, whatever the privileges). Runs modally.
//
// Select(Conditions, Flag, DataSet): Conditions as above; Flag = multi-select. The list is
// read-only. Confirming (actSelect, Ctrl+Enter; Enter or a double-click while the grid keeps
// the base double-click handler) appends every field of each chosen row to DataSet (fields of the
// same name; when DataSet has no fields it gets the list's data fields first), leaves its cursor on
// the first appended row and returns true; closing otherwise returns false and leaves DataSet
// untouched.
#pragma once

#include "host/data/code_table.h"
#include "host/data/condition.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"
#include "host/forms/db_grid.h"
#include "host/forms/func_form.h"
#include "host/forms/query_form.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QCloseEvent;

namespace zo {

class TDetailForm;
class TZoGridImport;

// The lines of a list's records that 导入 takes with them, one row per line with the master's
// columns repeated, each master saved with its lines in one call of its bean.
enum class LinesOnImport {
    None,
    Specs,       // a spec type's specs
    MttItems,    // a material type's items
    ScopeSpecs,  // a spec scope's specs
    SatSpecs,    // a size assortment table's specs and quantities
};

class TBrowseForm : public TFuncForm {
    Q_OBJECT
public:
    explicit TBrowseForm(QObject* owner = nullptr);
    ~TBrowseForm() override;

    // --- hooks, in declaration order ------------------------------------------------------------
    // Enables the standard actions from the flags, the mode and the current row.
    virtual void ShowStatus();
    virtual bool GetRecordCanModify();  // base: CanModify
    virtual bool GetRecordCanDelete();  // base: CanDelete
    virtual void ShowNavigator(bool visible);
    // The list's detail window, or nullptr when it has none (the base has none).
    virtual TDetailForm* CreateDetailForm();
    // The list's query dialog, or nullptr when it has none (the base has none).
    virtual TQueryForm* CreateQueryForm();
    virtual void LoadData();     // base: nothing
    virtual void PostGetData();  // after every load (base: status line, actions)
    // true when nothing is pending or the bean accepted; errorText set on false.
    virtual bool SaveData(std::string& errorText);  // base: true
    virtual void PostSave();                        // after a successful save and merge
    // How many detail rows a deletion of the current row takes with it (the server deletes
    // them too), named in the question; base 0. May raise (a failed read): nothing is deleted.
    virtual int DetailRowCount();
    virtual void Show();  // modeless; the window frees itself when closed
    virtual void Show(TZoConditionTree* conditions, bool flag);  // modal, see header comment
    virtual bool Select(TZoConditionTree* conditions, bool flag, TZoClientDataSet* dataSet);

    // --- components and fields
    // --------------------------------------------------------------------
    TZoClientDataSet cdsMain;
    TZoDataSource dtsMain;
    TZoDBGrid* grdMain = nullptr;
    TZoStringList ConditionItems;      // owns TZoConditionItemObject entries
    TZoStringList SortItems;           // owns TZoSortItemObject entries
    TZoCodeTable ConditionTable;       // its XML is the current condition
    TZoConditionTree FixedConditions;  // from Show(Conditions, ...): kept in every query
    bool ReadOnlyMode = false;         // Show(..., true) and Select
    bool SelectMode = false;
    bool MultiSelect = false;
    // What 导入 in 修改 and 新增或修改 matches a file's rows on ("" : cdsMain.KeyFields).
    std::string ImportNumberField;
    // The lines a record of the list carries, which 导入 takes one row per line (a list window
    // declares them in its WindowDecl).
    LinesOnImport ImportWithLines = LinesOnImport::None;

    void AddConditionItem(TZoConditionItem* item);  // owned by ConditionItems
    void AddSortItem(TZoSortItem* item);            // owned by SortItems
    std::vector<TZoConditionItem*> ConditionItemList() const;
    std::vector<TZoSortItem> SortItemList() const;

    // --- operations the toolbar runs (also called by tests) ------------------------------------
    void Open();              // privileges, PrepareData, ShowStatus (no show)
    void RunQuery();          // actFilter: the query dialog, then reload
    void Refresh();           // actRefresh: LoadData
    void InsertRow();         // actInsert: detail window on a new row, or in grid
    void DeleteRow();         // actDelete: asks, then deletes the current row
    void OpenDetail();        // actDetail: detail window on the current row
    bool Save();              // actSave: post, SaveData, merge or report
    void CancelChanges();     // actCancel: asks, then reverts every change
    void ConfirmSelection();  // actSelect
    void RunImport();         // actImport (grid_import.h): pending changes first, then the import
    bool HasPendingChanges() const override;
    TQueryForm* QueryForm() const { return queryForm_; }
    // The query dialog, created and prepared on first use (raises when it cannot prepare, and
    // is then not kept).
    TQueryForm* EnsureQueryForm();
    bool Selected() const { return selected_; }

    void OnMessage(int msg, long long wParam, long long lParam) override;

protected:
    void BuildStandardParts() override;
    bool DoSave() override { return Save(); }
    void DoCancel() override;
    int StatusRowCount() const override;
    int StatusCurrentRow() const override;
    int StatusPendingCount() const override;
    bool StatusFiltered() const override;
    bool StatusReadOnly() const override;
    bool CanClose() override;
    void closeEvent(QCloseEvent* e) override;
    void ApplyQuery(TQueryForm& query);
    TZoClientDataSet* HistoryMaster() const override {
        return const_cast<TZoClientDataSet*>(&cdsMain);
    }
    QString RestoreWhyNot() const override;
    void AfterRestore(std::int32_t newId) override;

    bool AskSavePending();  // before a reload: save / discard / stay
    void Run(bool modal);

    QPointer<TQueryForm> queryForm_;
    TZoClientDataSet* selectTarget_ = nullptr;
    bool selected_ = false;
    bool opened_ = false;
    bool hasDetail_ = false;
    TZoGridImport* import_ = nullptr;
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

}  // namespace zo
