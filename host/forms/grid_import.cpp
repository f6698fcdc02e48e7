// TZoGridImport and the import of a list window: fields from the grid, rows through cdsMain.
#include "host/forms/grid_import.h"

#include "host/contracts/beans.h"
#include "host/contracts/fields.h"
#include "host/data/text_util.h"
#include "host/forms/bean_calls.h"
#include "host/forms/browse_form.h"
#include "host/forms/db_grid.h"
#include "host/forms/form_internal.h"
#include "host/forms/grid_actions.h"
#include "host/forms/grid_export.h"
#include "host/forms/import_dialog.h"
#include "host/forms/import_report_dialog.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/cshare.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>

namespace zo {

namespace {

// The grid's columns and none of its rows.
class TemplateSource : public ExportSource {
public:
    // columns_ is filled from the member grid_, not from the parameter, which has been moved from
    // by then. This needs grid_ declared before columns_. The line titles follow the grid's own
    // columns.
    TemplateSource(std::unique_ptr<TDataSetExportSource> grid,
                   const std::vector<std::string>& lineTitles)
        : grid_(std::move(grid)), columns_(grid_->Columns()) {
        for (const std::string& t : lineTitles) {
            ExportColumn c;
            c.Title = t;
            c.Width = 12;
            columns_.push_back(std::move(c));
        }
    }
    const std::vector<ExportColumn>& Columns() const override { return columns_; }
    // With no rows the writers put out the title row alone, and Row has nothing to fill.
    int RowCount() const override { return 0; }
    void Row(int, std::vector<ExportCell>&) const override {}

private:
    std::unique_ptr<TDataSetExportSource> grid_;
    std::vector<ExportColumn> columns_;
};

// Decides by the name alone, in any letter case; every other name is handled as xlsx.
bool IsCsv(const QString& path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

QString FileNameOf(QWidget* w, const QString& tail) {
    QString name = w->windowTitle();
    // These characters are not allowed in Windows file names: a window titled A/B gives A_B and
    // then the tail.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    return name + tail;
}

// A row the window's own check refused as a whole names no column; its message names the
// field by its label first ("颜色名称不能为空。"): that column, and the row's cell in it.
void NameRefusedColumns(ImportReport& report, const SheetRows& sheet,
                        const std::vector<ImportField>& fields) {
    for (ImportProblem& p : report.Problems) {
        // Row counts the sheet's rows from 1 with the header as row 1, so row 2 is Rows[1].
        // Problems without a row, with a column already named or beyond the sheet stay as they
        // are.
        if (p.Row <= 0 || !p.Column.empty() || size_t(p.Row) > sheet.Rows.size()) continue;
        const ImportField* named = nullptr;
        // The longest matching label wins: a message starting 颜色名称 also starts with a label 颜色,
        // and the shorter one would name the wrong column.
        for (const ImportField& f : fields)
            if (p.Message.rfind(f.Label, 0) == 0 &&
                (!named || f.Label.size() > named->Label.size()))
                named = &f;
        if (!named) continue;
        p.Column = named->Label;
        const auto& header = sheet.Rows[0];
        const auto& cells = sheet.Rows[size_t(p.Row - 1)];
        // Bounded by both rows, as a data row can be shorter than the header. If the file lacks
        // the column, only its name is set and the value stays empty.
        for (size_t c = 0; c < header.size() && c < cells.size(); ++c)
            if (TrimBlanks(header[c]) == named->Label) p.Value = cells[c];
    }
}

// --- lists whose records carry lines -----------------------------------------------------------

// A record with lines is imported as zo-admin import reads it: one row per line, the master's
// number and fields repeated on each (a row without line cells: a master without lines), and
// each master saved with its lines in one call of the bean, as its detail window saves them.
struct LinesBean {
    // Both calls are held as std::function, so that beans with different interfaces fit one type
    // and ImportIntoList needs no branch for each of them.
    std::function<bool(TSysInfo&, const std::string&, std::int32_t, std::string&, std::string&)>
        GetDetail;
    bean_calls::SaveTwoCall Save;
};

template <class I>
LinesBean BeanOf() {
    // Neither call captures anything; each creates its bean from the session it is given, so
    // nothing is kept between calls.
    return {[](TSysInfo& s, const std::string& sid, std::int32_t id, std::string& d,
               std::string& e) { return CreateBean<I>(s)->GetDetail(sid, id, d, e); },
            [](TSysInfo& s, const std::string& sid, const std::string& dm, const std::string& dd,
               std::string& rm, std::string& rd,
               std::string& e) { return CreateBean<I>(s)->Save(sid, dm, dd, rm, rd, e); }};
}

// Ties a list to its master table, its line fields and its bean. Bean is a plain function pointer,
// called only when an import needs the bean.
struct ListWithLines {
    LinesOnImport Lines;
    const Fields::Table& Master;
    // In order: the field that identifies a line within its master, the line's own key, and the
    // field that points to the master.
    const char *LineNumber, *LineId, *Parent;
    LinesBean (*Bean)();
};

// A new kind of list with lines needs a row here and a case in LineFields; if its lines name no
// specs, also an exception where ImportIntoList creates SpecLookups.
const ListWithLines kListsWithLines[] = {
    {LinesOnImport::SatSpecs, Fields::Sat, "SPEC_ID", "SAT_DTL_ID", "SAT_ID", BeanOf<ISatBean>},
    {LinesOnImport::ScopeSpecs, Fields::SpecScp, "SPEC_ID", "SPEC_SCP_DTL_ID", "SPEC_SCP_ID",
     BeanOf<ISpecScopeBean>},
    {LinesOnImport::MttItems, Fields::ProdMtt, "MTT_NUM", "MTT_ID", "MTT_TYPE_ID",
     BeanOf<IProdMttBean>},
    {LinesOnImport::Specs, Fields::ProdSpecType, "SPEC_NUM", "SPEC_ID", "SPEC_TYPE_ID",
     BeanOf<IProdSpecBean>},
};

// What the list declares: LinesOnImport::None takes master rows only.
const ListWithLines* LinesOfList(const TBrowseForm& form) {
    // The result points into the static table and stays valid. None has no row there, so such a
    // list gets nullptr.
    for (const ListWithLines& l : kListsWithLines)
        if (l.Lines == form.ImportWithLines) return &l;
    return nullptr;
}

// Spec types and specs, by number or name; the specs of one type on their own, since a spec's
// number is unique only within its type.
class SpecLookups {
public:
    // Fetches both lists at once and throws if either fails. The type lookup is built here, the
    // spec lookups for each type when first asked for.
    explicit SpecLookups(const std::string& caption) {
        std::string error;
        if (!Cshare::GetProductSpecTypeList(types_, error) ||
            !Cshare::GetProductSpecList(specs_, error))
            throw TUserException(error, caption);
        types = LookupFrom(types_, "SPEC_TYPE_ID", "SPEC_TYPE_NUM", "SPEC_TYPE_NAME", "规格类别");
    }
    ImportLookup types;
    // Builds the lookup of one type on first use and keeps it, so a sheet with thousands of lines
    // of the same type scans the specs once. The pointer stays valid as long as this object lives.
    const ImportLookup* OfType(const Value& type) {
        auto& slot = ofType_[type.AsString()];
        if (!slot)
            slot = std::make_unique<ImportLookup>(LookupFrom(
                specs_, "SPEC_ID", "SPEC_NUM", "SPEC_NAME", "规格", "SPEC_TYPE_ID", type));
        return slot.get();
    }
    // The function holds this, so the object must outlive every field that carries it.
    std::function<const ImportLookup*(const Value&)> Scoped() {
        return [this](const Value& type) { return OfType(type); };
    }

private:
    TZoClientDataSet types_, specs_;
    std::map<std::string, std::unique_ptr<ImportLookup>> ofType_;
};

ImportField FromTable(const Fields::Table& t, std::string_view name) {
    const Fields::Field& f = t[name];
    return {std::string(f.Name), std::string(f.Label), f.Is(Fields::Required),
            f.Is(Fields::UpperCase)};
}

// A spec named by its number within the spec type of `scope`.
ImportField SpecByNumber(SpecLookups* specs, const char* idField, const char* scope) {
    // The column is titled as the spec's number but fills idField: the person types a number and
    // the lookup turns it into the id.
    ImportField f{idField, std::string(Fields::ProdSpec["SPEC_NUM"].Label), true, true};
    f.ScopeField = scope;
    // Without specs the field still has its label and scope, which is enough for the titles of a
    // template.
    if (specs) f.Scoped = specs->Scoped();
    return f;
}

// The line columns as zo-admin export --lines writes them; a line's title that a master column
// has already gets 明细 before it.
std::vector<ImportField> LineFields(const ListWithLines& l, SpecLookups* specs,
                                    const std::vector<ImportField>& master) {
    // The order in which fields are added here is the order of the line columns in the template.
    std::vector<ImportField> out;
    switch (l.Lines) {
    case LinesOnImport::Specs:
        for (const char* n : {"SPEC_NUM", "SPEC_NAME", "DESCRIPTION"})
            out.push_back(FromTable(Fields::ProdSpec, n));
        break;
    case LinesOnImport::MttItems:
        for (const char* n : {"MTT_NUM", "MTT_NAME", "REMARKS"})
            out.push_back(FromTable(Fields::ProdMttDtl, n));
        break;
    case LinesOnImport::ScopeSpecs:
        // The lines have no type column of their own here, unlike those of SatSpecs below.
        out.push_back(SpecByNumber(specs, "SPEC_ID", "SPEC_TYPE_ID"));
        break;
    case LinesOnImport::SatSpecs: {
        // The type is a column of the line itself, and the spec after it is looked up within that
        // type.
        out.push_back({"SPEC_TYPE_ID", "规格类别", true, false, specs ? &specs->types : nullptr});
        out.push_back(SpecByNumber(specs, "SPEC_ID", "SPEC_TYPE_ID"));
        out.push_back(FromTable(Fields::SatDtl, "QTY"));
        break;
    }
    case LinesOnImport::None: break;
    }
    // Cells are matched to fields by title, so two equal titles could not be told apart. If both
    // master and line have 备注, the line's becomes 明细备注.
    for (ImportField& f : out)
        for (const ImportField& m : master)
            if (f.Label == m.Label) f.Label = "明细" + f.Label;
    return out;
}

}  // namespace

// Follows the grid's columns and leaves out those a person could not fill in. The lookups are
// owned by the caller's vector while the fields hold plain pointers into it, so the vector must
// live as long as the fields are used.
std::vector<ImportField> GridImportFields(const TZoDBGrid& grid,
                                          std::vector<std::unique_ptr<ImportLookup>>& lookups) {
    std::vector<ImportField> out;
    TZoClientDataSet* ds = grid.DataSet();
    if (!ds) return out;
    // Two columns can write the same field, for instance a code and its description. The first one
    // in the grid's order is kept.
    auto taken = [&](const std::string& name) {
        return std::any_of(out.begin(), out.end(), [&](auto& f) { return f.Name == name; });
    };
    for (const TZoGridColumn& c : grid.Columns()) {
        TZoField* f = c.Def.Field.empty() ? nullptr : ds->FindField(c.Def.Field);
        if (!f || c.Def.ReadOnly || f->ReadOnly) continue;
        ImportField in;
        in.Label = c.Title.toStdString();
        in.Required = c.Def.Required || f->Required;
        in.Upper = c.Def.UpperCase;
        if (f->Kind() == FieldKind::Lookup) {
            const FieldDef& d = f->Def();
            TZoClientDataSet* from = d.LookupDataSet;
            // Several key fields, separated by semicolons, cannot be filled from one cell, so such
            // a column is left out.
            if (!from || d.KeyFields.find(';') != std::string::npos) continue;
            TZoField* key = from->FindField(d.LookupKeyFields);
            TZoField* result = from->FindField(d.LookupResultField);
            if (!key || !result || !from->Active()) continue;
            auto l = std::make_unique<ImportLookup>();
            l->What = in.Label;
            // Each entry holds the key, the key as text and the description. Rows without a key
            // are skipped, as there would be nothing to store for them.
            for (int r = 0; r < from->RecordCount(); ++r) {
                const Value k = from->ValueAt(r, key->Index());
                if (!k.IsNull())
                    l->Entries.push_back(
                        {k, k.AsString(), from->ValueAt(r, result->Index()).AsString()});
            }
            // The value goes into the key field, not into the lookup field, which only shows the
            // description.
            in.Name = d.KeyFields;
            // Taken before the move; the lookup itself stays where it is on the heap, so the
            // pointer remains good.
            in.Lookup = l.get();
            lookups.push_back(std::move(l));
        } else if (f->Kind() == FieldKind::Data) {
            in.Name = f->FieldName();
        } else {
            // Fields of other kinds are not stored, so there is nothing to import into them.
            continue;
        }
        if (!taken(in.Name)) out.push_back(std::move(in));
    }
    return out;
}

// Widens the list to all its stored rows if a query narrows it, sets up the target, runs the
// import, then puts the query back. With SaveWithLines set, a master goes out together with its
// lines; Save sends the list's own rows.
ImportReport ImportIntoList(TBrowseForm& form, const SheetRows& sheet,
                            const ImportOptions& options) {
    using form_detail::CopyTree;
    // Declared before target and alive until the end, because target.Fields points into it.
    std::vector<std::unique_ptr<ImportLookup>> lookups;
    ImportTarget target;
    target.Data = &form.cdsMain;
    target.Fields = GridImportFields(*form.grdMain, lookups);
    target.NumberField =
        form.ImportNumberField.empty() ? form.cdsMain.KeyFields : form.ImportNumberField;
    target.Save = [&form](TZoClientDataSet& ds, std::string& error) {
        // The changes are merged only after a successful save, so after a failed one they still
        // count as unsaved.
        if (!form.SaveData(error)) return false;
        ds.MergeChangeLog();
        return true;
    };
    // Every stored row the list may show, so that a number finds its row; the person's own
    // query comes back afterwards.
    TZoConditionTree shown = CopyTree(form.ConditionTable.Conditions());
    // Compared as XML. If the list already shows just its fixed conditions, every row is loaded
    // and no reload is needed.
    const bool narrowed = shown.GetXML() != form.FixedConditions.GetXML();
    ImportReport report;
    if (narrowed) {
        form.ConditionTable.Conditions() = CopyTree(form.FixedConditions);
        try {
            form.LoadData();
        } catch (...) {
            // If loading fails, the person's conditions are put back before the error goes on.
            form.ConditionTable.Conditions() = std::move(shown);
            throw;
        }
    }
    // A list that has not been loaded yet gets an empty dataset, so that rows can be added to it.
    if (!form.cdsMain.Active()) form.cdsMain.CreateDataSet();
    const int at = form.cdsMain.RecNo();
    // A list whose records carry lines: one row per line, each master saved with its lines.
    std::unique_ptr<SpecLookups> specs;
    // lineData, lines and bean stay at function level: target keeps a pointer to lines, and the
    // callbacks refer to bean, until ImportRows returns.
    TZoClientDataSet lineData;
    ImportLines lines;
    LinesBean bean;
    if (const ListWithLines* l = LinesOfList(form)) {
        try {
            // The lines of these two lists are the specs or items themselves and refer to no other
            // spec, so the two spec lists are not fetched.
            if (l->Lines != LinesOnImport::Specs && l->Lines != LinesOnImport::MttItems)
                specs = std::make_unique<SpecLookups>(form.CaptionText());
            bean = l->Bean();
            auto read = [&](std::int32_t id, TZoClientDataSet& into) {
                bean_calls::Read(into, form.CaptionText(),
                                 [&](TSysInfo& s, const std::string& sid, std::string& d,
                                     std::string& e) { return bean.GetDetail(s, sid, id, d, e); });
            };
            read(0, lineData);  // the lines' fields
        } catch (...) {
            // This part can fail after the list was widened, so both the conditions and, if they
            // had changed, the rows are restored before the error goes on.
            form.ConditionTable.Conditions() = std::move(shown);
            if (narrowed) form.LoadData();
            throw;
        }
        // The default spec of a scope is one of its spec type's.
        for (ImportField& f : target.Fields)
            if (specs && f.Name == "DFLT_SPEC_ID") {
                // The grid's own lookup covers the specs of all types, where one number can occur
                // several times. It is replaced by one chosen from the SPEC_TYPE_ID of the same
                // row.
                f.Lookup = nullptr;
                f.ScopeField = "SPEC_TYPE_ID";
                f.Scoped = specs->Scoped();
            }
        lines.Data = &lineData;
        // The master's fields are passed along so that equal titles among the line fields can be
        // told apart.
        lines.Fields = LineFields(*l, specs.get(), target.Fields);
        lines.NumberField = l->LineNumber;
        lines.IdField = l->LineId;
        lines.ParentField = l->Parent;
        // Turns an exception into false and a message, so that the importer can handle a failed
        // read like any other error.
        lines.Load = [&form, &bean](const Value& id, TZoClientDataSet& into, std::string& error) {
            try {
                bean_calls::Read(
                    into, form.CaptionText(),
                    [&](TSysInfo& s, const std::string& sid, std::string& d, std::string& e) {
                        return bean.GetDetail(s, sid, std::int32_t(id.AsInteger()), d, e);
                    });
                return true;
            } catch (const std::exception& e) {
                error = e.what();
                return false;
            }
        };
        target.Lines = &lines;
        // Relies on the master's table listing its id field first.
        target.IdField = std::string(l->Master.Fields[0].Name);
        target.SaveWithLines = [&form, &bean](TZoClientDataSet& master, TZoClientDataSet& rows,
                                              std::string& error) {
            // Master and lines go in one call. On failure neither change log is merged, so the two
            // datasets stay in step.
            if (!bean_calls::SaveTwo(form, &master, &rows, error, bean.Save,
                                     bean_calls::Results::Apply, bean_calls::Results::Apply,
                                     bean_calls::EmptyDelta::Packed))
                return false;
            master.MergeChangeLog();
            rows.MergeChangeLog();
            return true;
        };
    }
    report = ImportRows(sheet, target, options);
    NameRefusedColumns(report, sheet, target.Fields);
    // The conditions go back before the reload, so that LoadData fetches the person's own query.
    form.ConditionTable.Conditions() = std::move(shown);
    // A reload is needed if other rows were loaded or something was saved. Otherwise the rows are
    // still those from before and only the position is set back; at 0 there was no current row to
    // return to.
    if (narrowed || report.Saved) form.LoadData();
    else if (at > 0 && at <= form.cdsMain.RecordCount()) form.cdsMain.SetRecNo(at);  // as it was
    form.PostGetData();
    return report;
}

std::vector<std::string> ImportLineTitles(TBrowseForm& form) {
    std::vector<std::string> out;
    if (const ListWithLines* l = LinesOfList(form)) {
        // Needed only for the call: just the labels are used afterwards, and the lookups may go
        // when the block ends.
        std::vector<std::unique_ptr<ImportLookup>> lookups;
        // With no SpecLookups the spec lists are not fetched; the titles do not depend on them.
        // The master fields are still needed, since they decide which titles get 明细.
        for (const ImportField& f :
             LineFields(*l, nullptr, GridImportFields(*form.grdMain, lookups)))
            out.push_back(f.Label);
    }
    return out;
}

void WriteImportTemplate(const TZoDBGrid& grid, const QString& path,
                         const std::vector<std::string>& lineTitles) {
    TemplateSource source(GridExportSource(grid), lineTitles);
    // For xlsx the window title becomes the sheet's name, cut to 31 characters, the most Excel
    // accepts.
    if (IsCsv(path)) WriteCsv(path.toStdString(), source);
    else
        WriteXlsx(path.toStdString(), source, {},
                  grid.window()->windowTitle().left(31).toStdString());
}

// The order of the tests matters: a cancelled import first, then a check run, then a saved import,
// and last the reasons why nothing was saved.
QString ImportOutcome(const ImportReport& r, bool dryRun) {
    if (r.Cancelled) return QStringLiteral("导入已取消，没有保存任何行。");
    // Problems without a refused row concern the file as a whole, such as its header, so no number
    // is given.
    const QString bad =
        r.Refused > 0 ? QStringLiteral("%1 行有错").arg(r.Refused) : QStringLiteral("文件有错");
    if (dryRun) {
        if (r.Problems.empty())
            return QStringLiteral("检查完毕，%1 行都没有错：可新增 %2 行，修改 %3 行（没有保存）。")
                .arg(r.Rows)
                .arg(r.Inserted)
                .arg(r.Updated);
        // For example 10 rows with 2 refused, 5 new and 3 changed read: 共 10 行，2 行有错, then 5 to
        // add and 3 to change.
        return QStringLiteral(
                   "检查完毕：共 %1 行，%2；其余的行可新增 %3 行，修改 %4 行（没有保存）。")
            .arg(r.Rows)
            .arg(bad)
            .arg(r.Inserted)
            .arg(r.Updated);
    }
    if (r.Saved) {
        QString s = QStringLiteral("已导入：新增 %1 行，修改 %2 行").arg(r.Inserted).arg(r.Updated);
        // Saved with problems means that the good rows went in and the bad ones were left out;
        // both facts belong in the message.
        if (!r.Problems.empty()) s += QStringLiteral("；%1，没有保存").arg(bad);
        return s + QStringLiteral("。");
    }
    if (r.Problems.empty() && r.Rows == 0) return QStringLiteral("文件中没有可导入的行。");
    // Rows were read, none was refused and none was saved, so they held no change.
    if (r.Problems.empty()) return QStringLiteral("文件中的行与已保存的相同，没有需要保存的修改。");
    return QStringLiteral("没有保存任何行：%1。").arg(bad);
}

// The form is the QObject parent, so the reference form_ stays valid for this object's life.
TZoGridImport::TZoGridImport(TBrowseForm& form) : QObject(&form), form_(form) {
    Action = form.Actions()->Add("actImport", QStringLiteral("导入(&I)…"),
                                 QKeySequence(QStringLiteral("Ctrl+I")));
    // The action calls the form's RunImport and not Run, so that the form decides how an import
    // starts.
    form.OnAction("actImport", [&form] { form.RunImport(); });
    // Gives the grid's own actions the same QAction, so that the menu and the shortcut share one
    // state.
    form.grdMain->Actions()->Import = Action;
}

void TZoGridImport::ExportTemplate(QWidget* parent) {
    QWidget* w = form_.grdMain->window();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path =
        UiSeam().SaveFileName(parent, QStringLiteral("导出模板"),
                              QDir(dir).filePath(FileNameOf(w, QStringLiteral("导入模板.xlsx"))),
                              QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"));
    // An empty path means that the person cancelled.
    if (path.isEmpty()) return;
    // A name typed without an extension gets .xlsx, so the file opens in a spreadsheet and matches
    // the format written.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
    try {
        WriteImportTemplate(*form_.grdMain, path, ImportLineTitles(form_));
        UiSeam().ShowInfo(parent, w->windowTitle(),
                          QStringLiteral("已导出模板到 %1。").arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        UiSeam().ShowError(parent, w->windowTitle(), QString::fromUtf8(e.what()));
    }
}

void TZoGridImport::Run() {
    TZoImportDialog dlg(&form_, form_.Caption());
    // Offers the last file again, which suits a check run followed by the real import.
    dlg.edtFile->setText(QDir::toNativeSeparators(lastFile_));
    // Holding dlg by reference is fine here, as the callback runs only while the dialog is open.
    dlg.OnTemplate = [this, &dlg] { ExportTemplate(&dlg); };
    if (UiSeam().ExecModal(dlg) != QDialog::Accepted) return;
    const QString path = dlg.FileName();
    // Remembered before reading, so that a file which fails to open is offered again once it is
    // corrected.
    lastFile_ = path;
    SheetRows sheet;
    try {
        sheet = IsCsv(path) ? ReadCsv(path.toStdString()) : ReadXlsx(path.toStdString());
    } catch (const std::exception& e) {
        UiSeam().ShowError(&form_, form_.Caption(), QString::fromUtf8(e.what()));
        return;
    }
    // The header is not counted: 11 sheet rows give 10. The minimum of 1 avoids a range of 0 to 0,
    // which Qt shows as a busy bar without progress.
    const int rows = std::max(1, int(sheet.Rows.size()) - 1);
    QProgressDialog progress(
        dlg.DryRun() ? QStringLiteral("正在检查…") : QStringLiteral("正在导入…"),
        QStringLiteral("取消"), 0, rows, &form_);
    progress.setObjectName(QStringLiteral("dlgImportProgress"));
    progress.setWindowTitle(form_.Caption());
    progress.setWindowModality(Qt::WindowModal);
    // An import done within 400 ms shows no progress window.
    progress.setMinimumDuration(400);
    // By default the dialog resets and hides at its maximum. Here it must stay until the import
    // returns, as the total can change and saving may follow the last row.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    ImportOptions options;
    options.Mode = dlg.Mode();
    options.DryRun = dlg.DryRun();
    options.SkipBadRows = dlg.SkipBadRows();
    options.Progress = [&progress](int done, int total) {
        // The maximum is set first, since a value outside the range is not taken.
        progress.setMaximum(std::max(1, total));
        // On a modal progress dialog setValue also handles pending events; this is how a click on
        // 取消 gets through during the import.
        progress.setValue(std::min(done, std::max(1, total)));
        return !progress.wasCanceled();
    };
    const ImportReport report = ImportIntoList(form_, sheet, options);
    progress.close();
    const QString outcome = ImportOutcome(report, options.DryRun);
    // Without problems a message is enough, a cancelled import included; otherwise the report
    // dialog shows the same outcome above the list of problems.
    if (report.Problems.empty()) {
        UiSeam().ShowInfo(&form_, form_.Caption(), outcome);
        return;
    }
    TZoImportReportDialog shown(&form_, form_.Caption(), outcome, report);
    UiSeam().ExecModal(shown);
}

}  // namespace zo
