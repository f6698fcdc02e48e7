// Windows that declare and leave the doing to the base: a window names its definition, its
// rights, its field table and (as the template argument) its bean once; the privileges, the
// bean round trips, the advanced query's items and, in a detail window, the grid of lines with
// its actions follow from that. What a window does beyond it stays in its own overrides.
#pragma once

#include "host/forms/bean_calls.h"
#include "host/forms/line_actions.h"
#include "host/forms/module_app.h"
#include "host/forms/query_leaves.h"
#include "host/forms/window_rules.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zo {

// What a window declares.
struct WindowDecl {
    std::string_view Definition;  // its definition document
    const char* ViewPrivilege;
    const char* ModifyPrivilege;
    RowEditing Rows = RowEditing::InPlace;  // lists only: a detail window edits its rows
    // The entity's table: its Sortable fields are a list's advanced conditions and sorts; its
    // first field is a master's id (the lines a detail window reads belong to it).
    const Fields::Table* Table = nullptr;
    // A list of master rows through a master-detail bean: what its save does with the master
    // result delta and what it sends as the empty detail delta.
    MasterResult MasterRows = MasterResult::Backfill;
    EmptyDetail EmptyLines = EmptyDetail::Packed;
    // The lines a record carries, which 导入 takes one row per line (grid_import.h).
    LinesOnImport Lines = LinesOnImport::None;
};

// Where the advanced query takes the values of one Sortable field from: a list (a code list,
// key and shown result), or a picker.
struct QueryItemSource {
    const char* Field;
    TZoClientDataSet* List = nullptr;
    const char* KeyField = "CODE";
    const char* ResultField = "DESCRIPTION";
    TZoConditionItem::ValuePicker Picker = nullptr;
};

// A condition and a sort item for every Sortable field of `table`, in the table's order (every
// condition first, then every sort), named by the field's message label; numbers are "N",
// texts "S"; `sources` give a field its list or its picker.
void AddQueryItems(TBrowseForm& form, const Fields::Table& table,
                   const std::vector<QueryItemSource>& sources = {});

// One leaf of a query dialog: the control the person fills (an edit, or a combo of codes),
// the field it narrows and how.
struct QueryLeafDecl {
    const char* Control;
    const char* Field;
    const char* Op = kOpEqual;
    WriteBack TrimmedBack = WriteBack::Yes;  // edits: the trimmed text shown afterwards
};

// A query dialog that declares its leaves. Its fields are exactly the Queryable fields of the
// table: a leaf on another field, or a Queryable field without a leaf, raises std::logic_error
// when the dialog is made (a window and its table that disagree fail in every test that opens
// it). Text leaves are "S", combo leaves take the field's kind.
class TDeclaredQueryForm : public TQueryForm {
    Q_OBJECT
public:
    // Inherited conditions first, then the leaves in their order; an empty edit or the empty
    // first entry of a combo adds none.
    void BuildConditions() override;

protected:
    TDeclaredQueryForm(QObject* owner, std::string_view definition, const Fields::Table& table,
                       std::vector<QueryLeafDecl> leaves);

private:
    const Fields::Table& table_;
    std::vector<QueryLeafDecl> leaves_;
};

// An interface shaped like IMasterDetailBean (GetDetail and a two-delta Save).
template <class I>
concept MasterDetailBean = requires {
    &I::GetDetail;
};

// A list window over bean I. Query: its query dialog (void: none); Detail: its detail window
// (void: rows are edited in place). Both are created on the module application.
template <class I, class Query = void, class Detail = void>
class TListWindow : public TBrowseForm {
public:
    void GetPrivileges() override {
        SetPrivileges(*this, Decl.ViewPrivilege, Decl.ModifyPrivilege, Decl.Rows);
    }
    // PrepareLists, the advanced query's items, an empty dataset, then FirstLoad.
    void PrepareData() override {
        PrepareLists();
        if (Decl.Table) AddQueryItems(*this, *Decl.Table, QuerySources());
        if (!cdsMain.Active()) cdsMain.CreateDataSet();
        FirstLoad();
    }
    void LoadData() override { ReadList<I>(*this); }
    bool SaveData(std::string& errorText) override {
        if constexpr (MasterDetailBean<I>)
            return SaveMasterRows<I>(*this, errorText, Decl.MasterRows, Decl.EmptyLines);
        else return SaveList<I>(*this, errorText);
    }
    TQueryForm* CreateQueryForm() override {
        if constexpr (std::is_void_v<Query>) return nullptr;
        else return new Query(&TZoModuleApplication::Instance());
    }
    TDetailForm* CreateDetailForm() override {
        if constexpr (std::is_void_v<Detail>) return nullptr;
        else return new Detail(&TZoModuleApplication::Instance());
    }
    // A record's lines go with it when it is deleted: the question says how many.
    int DetailRowCount() override {
        if constexpr (MasterDetailBean<I>) {
            if (Decl.Lines == LinesOnImport::None || !Decl.Table) return 0;
            TZoClientDataSet lines;
            ReadDetail<I>(*this, MasterId(&cdsMain, std::string(Decl.Table->Fields.front().Name)),
                          lines);
            return lines.RecordCount();
        } else {
            return 0;
        }
    }

protected:
    TListWindow(QObject* owner, const WindowDecl& decl) : TBrowseForm(owner), Decl(decl) {
        ImportWithLines = decl.Lines;
    }
    // After the fields are declared.
    void LoadDeclaredDefinition() { LoadDefinition(Decl.Definition); }
    virtual void PrepareLists() {}  // code lists the lookups and query items read
    virtual std::vector<QueryItemSource> QuerySources() { return {}; }
    virtual void FirstLoad() { LoadData(); }

    const WindowDecl Decl;
};

// Runs `changed` on every change of `source`'s dataset: rows, a record, a move, its state.
// Declare it after `source`.
class TDataSourceWatch : private TZoDataSource::Listener {
public:
    TDataSourceWatch(TZoDataSource& source, std::function<void()> changed)
        : source_(source), changed_(std::move(changed)) {
        source_.AddListener(this);
    }
    ~TDataSourceWatch() override { source_.RemoveListener(this); }
    TDataSourceWatch(const TDataSourceWatch&) = delete;
    TDataSourceWatch& operator=(const TDataSourceWatch&) = delete;

private:
    void DataSetChanged() override { changed_(); }
    void RecordChanged(int) override { changed_(); }
    void DataSetScrolled() override { changed_(); }
    void StateChanged() override { changed_(); }
    TZoDataSource& source_;
    std::function<void()> changed_;
};

// A detail window with one grid of lines: cdsDetail behind dtsDetail in grdDetail, the line
// actions actNewLine / actDeleteLine (and actClearLines, where the definition has it) enabled
// by ShowLineActions and following the lines, the status line counting them. The datasets
// belong to the form (OwnDataSet), so nothing of a window's has to be taken down before the
// controls.
class TSingleDetailForm : public TDetailForm {
    Q_OBJECT
public:
    // The window's own master dataset (when it works on one) and the lines, created empty.
    void PrepareData() override;
    // The inherited one, then ShowLineActions; actClearLines goes with actDeleteLine.
    void ShowStatus() override;
    void RegisterDetailSets() override;
    // Besides the dataset handlers, the OnValidate of the fields named by CarryValidations
    // travel to a list's dataset while this window edits its row, and are given back after.
    void SaveHandlers(TZoClientDataSet& dataSet) override;
    void BindHandlers(TZoClientDataSet& dataSet) override;
    void RestoreHandlers(TZoClientDataSet& dataSet) override;
    void actNewLineExecute();
    void actDeleteLineExecute();
    void actClearLinesExecute();  // every line shown goes (a filter on the lines holds)

    TZoClientDataSet& cdsDetail = OwnDataSet("cdsDetail");
    TZoDataSource& dtsDetail = OwnDataSource("dtsDetail", cdsDetail);
    TZoDBGrid* grdDetail = nullptr;

protected:
    explicit TSingleDetailForm(QObject* owner);
    ~TSingleDetailForm() override;
    // The definition, then grdDetail, the line actions and the watch over the lines.
    void LoadLinesDefinition(std::string_view json);
    int StatusRowCount() const override;  // the status line counts the lines
    // Fields of cdsMain whose OnValidate go with the other handlers onto a list's dataset.
    void CarryValidations(std::vector<std::string> fields) { carried_ = std::move(fields); }
    // The master row's `fields` as the server stores them now (`read` of the row by its id
    // field), written in as its values: no edit, no pending change. A failed read leaves them.
    void ShowStoredFields(const std::string& idName, const std::vector<std::string>& fields,
                          const std::function<void(const std::string&, TZoClientDataSet&)>& read);

private:
    std::unique_ptr<TLineActionsWatch> watch_;
    std::vector<std::string> carried_;
    std::vector<TZoField::Handler> savedValidations_;
};

// A single-detail window over master-detail bean I: reads the lines of the master row by the
// table's first field, saves master and lines in one call.
template <class I>
class TDetailWindow : public TSingleDetailForm {
public:
    void GetPrivileges() override {
        SetPrivileges(*this, Decl.ViewPrivilege, Decl.ModifyPrivilege);
    }
    void LoadDetail() override {
        ReadDetail<I>(*this, MasterId(MasterDataSet(), MasterIdName()), cdsDetail);
    }
    // Nothing pending: true, no check, no call. Else CheckBeforeSave, then master and lines in
    // one call; lines saved under an unchanged header then show the StoredAfterLines fields
    // the server worked out from them.
    bool SaveData(std::string& errorText) override {
        TZoClientDataSet* m = MasterDataSet();
        const bool masterPending = m && m->Active() && m->ChangeCount() > 0;
        if (!masterPending && cdsDetail.ChangeCount() == 0) return true;
        CheckBeforeSave();
        if (!SaveMasterDetail<I>(*this, cdsDetail, errorText)) return false;
        if (!masterPending && !StoredAfterLines.empty())
            ShowStoredFields(MasterIdName(), StoredAfterLines,
                             [this](const std::string& xml, TZoClientDataSet& into) {
                                 ReadList<I>(xml, into, CaptionText());
                             });
        return true;
    }

protected:
    TDetailWindow(QObject* owner, const WindowDecl& decl) : TSingleDetailForm(owner), Decl(decl) {}
    void LoadDeclaredDefinition() { LoadLinesDefinition(Decl.Definition); }
    std::string MasterIdName() const { return std::string(Decl.Table->Fields.front().Name); }
    // The window's own checks across the header and its lines before a save; raise to refuse.
    virtual void CheckBeforeSave() {}

    const WindowDecl Decl;
    // Master fields the server works out from the lines (a total).
    std::vector<std::string> StoredAfterLines;
};

}  // namespace zo
