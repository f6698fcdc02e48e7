// TFuncForm: windows with privileges and the standard toolbar.
#pragma once

#include "host/data/code_table.h"
#include "host/data/pack.h"
#include "host/data/string_list.h"
#include "host/forms/ancestor_form.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QToolBar;
class QKeyEvent;
class QCloseEvent;
class QShowEvent;

namespace zo {

struct TZoReport;
struct HistoryEntity;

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
    QToolBar* tlbSecond = nullptr;  // second row (definition "toolbarRows": 2)
    TZoActionList* atlAtions = nullptr;
    // For results of a save: SetXMLDelta, then BackfillDataSet.
    TZoUpdateDataSet& GetUpdateDataSet() { return updateDataSet_; }

    // The standard toolbar, in order. Action items: button name, action name, caption,
    // shortcut; separators have no action.
    // Icon: a freedesktop icon name, looked up in the icon theme.
    struct StandardItem {
        const char* Button;
        const char* Action;
        const char* Caption;
        const char* Shortcut;
        const char* Icon;
    };
    static const std::vector<StandardItem>& StandardItems();
    QWidget* FindToolButton(const std::string& buttonName) const;

    // Pending changes of the window's datasets (posting rows being edited first). Used by save,
    // cancel and close; overridden by the list and detail forms.
    virtual bool HasPendingChanges() const { return false; }

    // 打印: what the base collects (print_report.h) may be changed by the window before it is
    // laid out, e.g. lines of every master row where the grid shows only the current one's.
    virtual void PreparePrint(TZoReport& report) {}

    // 历史记录 and 已删除记录 (history_view.h): the entity named by the view right the window's
    // GetPrivileges asked SetPrivileges for; nullptr: the window shows neither.
    const HistoryEntity* History = nullptr;
    void OpenHistory();  // actHistory: the current record's history
    void OpenDeleted();  // actDeleted: the entity's deleted records, 恢复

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
    void showEvent(QShowEvent* e) override;  // brings the remembered size and place back
    void reject() override;                  // Escape: closes through the same questions
    void accept() override;                  // a confirmed selection: keeps the grid layouts
    virtual bool CanClose();                 // asks about pending changes
    virtual bool DoSave() { return true; }
    // Runs a window's SaveData through Dispatch and shows a refusal (the bean's text, or a
    // general one) with the caption; true when the save stood.
    bool RunSaveData(const std::function<bool(std::string&)>& saveData);
    virtual void DoCancel() {}
    // "第 2 条，共 12 条  未保存的修改：1 处  已按条件筛选  只读" from the pieces below.
    void UpdateStatusLine();
    virtual int StatusRowCount() const { return 0; }
    virtual int StatusCurrentRow() const { return 0; }  // 1-based, 0 when none
    virtual int StatusPendingCount() const { return 0; }
    virtual bool StatusFiltered() const { return false; }
    virtual bool StatusReadOnly() const { return false; }
    // Enables an action; a disabled one says why in its tooltip (after its name and shortcut).
    void SetActionState(const char* action, bool enabled, const QString& whyNot = {});
    // The size the window needs so that its toolbar rows show every visible button.
    void FitToolbars();
    // 历史记录 and 已删除记录 (history_view.cpp): shown once the privileges are known, enabled
    // from the current record (why not in the tooltip). The list and detail forms give the
    // master dataset whose current record it is and the lines whose lookups describe values.
    void ShowHistoryItems(bool deleted);
    void ShowHistoryStatus();
    bool HistoryRecord(std::int32_t& id, QString& whyNot) const;
    virtual TZoClientDataSet* HistoryMaster() const { return nullptr; }
    virtual TZoClientDataSet* HistoryLines() const { return nullptr; }
    virtual bool HistoryNewRecord() const { return false; }
    virtual QString RestoreWhyNot() const;  // "" : 恢复 may run
    virtual void AfterRestore(std::int32_t newId) {}

    TZoUpdateDataSet updateDataSet_;
    bool geometryRestored_ = false;
    std::map<std::string, QWidget*> toolButtons_;
};

}  // namespace zo
