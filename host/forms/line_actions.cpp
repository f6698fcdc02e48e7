/*
 * Derives the enabled state of a detail window's line actions from its status, its permission
 * flags and its lines, and keeps it current. The watch listens to the lines' data source and
 * answers each change with the form's ShowStatus, from which ShowLineActions is meant to be
 * called.
 */
#include "host/forms/line_actions.h"

#include "host/forms/detail_form.h"

#include <QAction>

namespace zo {

void ShowLineActions(TDetailForm& form, TZoClientDataSet& lines, const char* newLine,
                     const char* deleteLine) {
    const bool hasRows = lines.Active() && lines.RecordCount() > 0;
    bool newEnabled = false, deleteEnabled = false;
    switch (form.FormStatus) {
    case 1: break;
    case 2:
        newEnabled = form.CanInsert;
        deleteEnabled = form.CanDelete && hasRows;
        lines.ReadOnly = !form.CanModify;
        break;
    case 3:
        newEnabled = true;
        // A first line still being typed may not be counted as a record yet, but can already be
        // deleted.
        deleteEnabled = hasRows || lines.State() == DataSetState::Insert;
        lines.ReadOnly = false;
        break;
    default: return;
    }
    if (QAction* a = form.FindAction(newLine)) a->setEnabled(newEnabled);
    if (QAction* a = form.FindAction(deleteLine)) a->setEnabled(deleteEnabled);
}

TLineActionsWatch::TLineActionsWatch(TDetailForm& form, TZoDataSource& source)
    : form_(form), source_(source) {
    source_.AddListener(this);
}

// The source must still exist here, since it holds a pointer to this listener until now.
TLineActionsWatch::~TLineActionsWatch() { source_.RemoveListener(this); }

void TLineActionsWatch::Update() {
    if (form_.Prepared() && !form_.InternalUpdate) form_.ShowStatus();
}

}  // namespace zo
