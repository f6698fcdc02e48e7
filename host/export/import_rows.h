// Import: rows of a spreadsheet into a bean's dataset, through the rules typing goes through
// (upper-cased codes, the one number syntax, required values, lengths in characters, lookups by
// code or description) and then through the bean's Save, which adds the server's (uniqueness,
// references, rights). No Qt: zo-admin and the windows run the same import.
//
// All or nothing by default: one refused row and nothing is saved. With SkipBadRows the good
// rows are saved and the refused ones reported; a refusal of the bean that names no row is
// narrowed down by saving the rows in halves. A dry run checks everything but the save, and
// makes no call that writes.
#pragma once

#include "host/data/dataset.h"
#include "host/export/sheet_reader.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zo {

// The records a column may name by their code or their description (units, brands, specs...):
// the row stores Key.
struct ImportLookup {
    struct Entry {
        Value Key;
        std::string Code, Description;
    };
    std::string What;            // names the record in messages: "计量单位"
    std::vector<Entry> Entries;  // fixed once Find was first called
    // The code exactly, else the description exactly, else the code in any letter case.
    const Entry* Find(std::string_view text) const;

    // Built by the first Find: an import looks up every cell of a column.
    mutable std::unordered_map<std::string, size_t> ByText = {};
};

// A lookup of a dataset's rows by its key, code and description fields; with `onlyField`, just
// the rows whose value there equals `only` (a spec number is unique only within its type).
ImportLookup LookupFrom(TZoClientDataSet& ds, const char* key, const char* code, const char* desc,
                        std::string what, const char* onlyField = nullptr,
                        const Value& only = Value());

struct ImportField {
    std::string Name;   // the dataset field the column fills
    std::string Label;  // the column's title as export writes it; the field name matches too
    bool Required = false;
    bool Upper = false;  // a code or number: letters upper-cased as typing does
    const ImportLookup* Lookup = nullptr;
    // A lookup that depends on a master field's value (specs of the master's spec type): the
    // cell is read as a code or description among Scoped(value of ScopeField).
    std::string ScopeField = {};
    std::function<const ImportLookup*(const Value& scope)> Scoped = {};
};

enum class ImportMode { Insert, Update, Upsert };

struct ImportOptions {
    ImportMode Mode = ImportMode::Insert;
    bool DryRun = false;
    bool SkipBadRows = false;
    // Every few hundred rows and at the end; false cancels, and nothing is saved.
    std::function<bool(int done, int total)> Progress;
};

// Row is the spreadsheet's row number (the header is row 1); 0 for the file as a whole.
struct ImportProblem {
    int Row = 0;
    std::string Column, Value, Message;
};

struct ImportReport {
    int Rows = 0;                   // data rows read (blank rows left out)
    int Inserted = 0, Updated = 0;  // saved; on a dry run, the rows that passed the checks
    int Refused = 0;                // rows with a problem
    bool Saved = false, Cancelled = false;
    std::vector<ImportProblem> Problems;
};

// The lines of a master-detail entity (spec types with their specs...): the file holds one row
// per line with the master's number and fields repeated on each; a row with no line cells is a
// master without lines.
struct ImportLines {
    TZoClientDataSet* Data = nullptr;  // the lines' fields; Load fills it master by master
    std::vector<ImportField> Fields;
    std::string NumberField;  // a line's number within its master: updates match on it
    std::string IdField;      // the id the server gives a line
    std::string ParentField;  // the master's id on a line
    // The stored lines of the master with this id, into Data (replacing what it held).
    std::function<bool(const Value& masterId, TZoClientDataSet& lines, std::string& error)> Load;
};

struct ImportTarget {
    // The entity's rows as its bean lists them: every stored row, so that update and upsert
    // find the row of a number. Its fields give the types and sizes.
    TZoClientDataSet* Data = nullptr;
    std::vector<ImportField> Fields;
    // Update and upsert match on it; it also names rows in messages. A pair of fields is
    // ";"-separated ("FROM_UOM;TO_UOM").
    std::string NumberField;
    // Sends the dataset's pending changes to the bean; false with the bean's message.
    std::function<bool(TZoClientDataSet&, std::string& error)> Save;

    // Master-detail: the lines, the master's id field, and the Save of one master row with its
    // lines in one call (in place of Save). The bean saves one master per call, so a refusal
    // after some masters were saved takes those back again: all or nothing still holds.
    ImportLines* Lines = nullptr;
    std::string IdField;
    std::function<bool(TZoClientDataSet& master, TZoClientDataSet& lines, std::string& error)>
        SaveWithLines;
};

ImportReport ImportRows(const SheetRows& sheet, ImportTarget& target,
                        const ImportOptions& options = {});

// The report as a file, .xlsx or .csv by the name: 行号, 列, 值, 错误信息.
void WriteImportReport(const std::string& path, const ImportReport& report);

}  // namespace zo
