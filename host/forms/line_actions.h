// The line actions of a detail window with one grid of lines ("添加明细" / "删除明细"): enabled
// from FormStatus, the flags and the lines, and re-evaluated whenever the lines change.
#pragma once

#include "host/data/dataset.h"

namespace zo {

class TDetailForm;

// Sets the window's line actions and the lines' read-only state by FormStatus:
//   1 (read-only): both disabled; the read-only state is left as it is.
//   2 (existing):  new line = CanInsert; delete line = CanDelete and `lines` open with rows;
//                  `lines` read-only = not CanModify.
//   3 (new):       new line enabled; delete line = `lines` has rows or a row is being appended;
//                  `lines` writable.
//   other:         nothing changes.
// Call it from ShowStatus after the inherited one. Missing actions are skipped.
void ShowLineActions(TDetailForm& form, TZoClientDataSet& lines, const char* newLine = "actNewLine",
                     const char* deleteLine = "actDeleteLine");

// Re-runs form.ShowStatus() whenever the rows or the state of `source`'s dataset change (a line
// appended, deleted or loaded), except before the form is prepared and while InternalUpdate is
// set. Declare it after `source` so that it goes first. The lines need it; the master row
// (dtsMain) needs none, TDetailForm follows every change of it itself.
class TLineActionsWatch : private TZoDataSource::Listener {
public:
    TLineActionsWatch(TDetailForm& form, TZoDataSource& source);
    ~TLineActionsWatch() override;
    TLineActionsWatch(const TLineActionsWatch&) = delete;
    TLineActionsWatch& operator=(const TLineActionsWatch&) = delete;

private:
    void DataSetChanged() override { Update(); }
    void StateChanged() override { Update(); }
    void Update();
    TDetailForm& form_;
    TZoDataSource& source_;
};

}  // namespace zo
