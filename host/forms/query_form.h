// TQueryForm: the query dialog of a list.
#pragma once

#include "host/data/condition.h"
#include "host/forms/ancestor_form.h"

class QLabel;
class QPushButton;

namespace zo {

class TBrowseForm;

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
    TBrowseForm* Browse = nullptr;  // the list this dialog queries (set by the list)
    QPushButton* btnAdvancedMode = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnCancel = nullptr;

    // The advanced mode's conditions and sort (edited with the advanced query dialog). While
    // any are set, the dialog says which (lblAdvanced) and offers btnClearAdvanced
    // (清除高级条件): they narrow every query, so they are never in force unseen.
    TZoConditionTree AdvancedConditions;
    QLabel* lblAdvanced = nullptr;
    QPushButton* btnClearAdvanced = nullptr;
    void RunAdvancedMode();
    void ClearAdvancedConditions();
    // Brings lblAdvanced and btnClearAdvanced in line with AdvancedConditions.
    void ShowAdvancedConditions();
    // Clicks of btnQuery: BuildConditions (errors shown), then accept.
    void Query();

protected:
    void BuildStandardParts() override;
    // Text edits are at least wide enough for a name of their field (16 Chinese characters):
    // set when the dialog is polished, so that it has its size before it is placed.
    bool event(QEvent* e) override;
};

}  // namespace zo
