// 导入 in a list window (Ctrl+I and the grid's context menu): a spreadsheet's rows into the list
// through the window's own rules (its field handlers and before-post checks) and its own
// SaveData, by the import of host/export (columns by the titles the grid exports, the three
// modes, a dry run, bad rows skipped or nothing saved). 导出模板 writes the grid's columns (and
// a list's line columns) with no rows. Only where rows may be added: a read-only or selecting list
// offers no import.
#pragma once

#include "host/export/import_rows.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QAction;

namespace zo {

class TBrowseForm;
class TZoDBGrid;

// The columns a grid takes back: every column with a data or lookup field that is not
// read-only, titled as the grid titles it; a lookup column fills its key field, found by the
// key or by the lookup's result (a brand by its code or its name). Of several columns on one
// key the first is read. The lookups live in `lookups`.
std::vector<ImportField> GridImportFields(const TZoDBGrid& grid,
                                          std::vector<std::unique_ptr<ImportLookup>>& lookups);

// Imports `sheet` into the list: every stored row is read first (the list's fixed conditions
// only, so that 修改 finds the row of a number), the rows go through cdsMain and the window's
// SaveData; afterwards the list shows its own condition again, reloaded. A list that declares
// lines (TBrowseForm::ImportWithLines) takes one row per line, the master's columns repeated,
// as zo-admin import does: each master is saved with its lines in one call of its bean. The list must have no pending change. Raises what its LoadData
// raises (the rows shown stay).
ImportReport ImportIntoList(TBrowseForm& form, const SheetRows& sheet,
                            const ImportOptions& options);

// A list that declares lines takes a file of one row per line: the titles of the line columns
// that follow the grid's (none for a list without lines).
std::vector<std::string> ImportLineTitles(TBrowseForm& form);

// 导出模板: the grid's columns, as 导出 writes them, then `lineTitles`, and no rows. .csv by the
// name, else .xlsx.
void WriteImportTemplate(const TZoDBGrid& grid, const QString& path,
                         const std::vector<std::string>& lineTitles = {});

// What the person reads after an import: saved, checked, refused or cancelled, with counts.
QString ImportOutcome(const ImportReport& report, bool dryRun);

class TZoGridImport : public QObject {
    Q_OBJECT
public:
    explicit TZoGridImport(TBrowseForm& form);  // adds actImport to the form and its grid menu

    QAction* Action;
    // The dialog, the import with a progress that can be cancelled, then the outcome (a
    // message, or the report of what was refused). The list saves or drops pending changes
    // before (TBrowseForm::RunImport).
    void Run();
    // 导出模板: asks for the file (through the seam) and writes it.
    void ExportTemplate(QWidget* parent);

private:
    TBrowseForm& form_;
    QString lastFile_;
};

}  // namespace zo
