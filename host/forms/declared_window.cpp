/*
 * Turns declarations into working window parts: a field table becomes the conditions and sorts of
 * a list's advanced query, declared leaves become the conditions of a query dialog, and a
 * single-detail window gets its grid and line actions. The dialog's constructor checks leaves
 * against table and controls once, so building the conditions later relies on that check. The
 * detail window extends the base form's life cycle by overriding its steps, and works on whichever
 * master dataset MasterDataSet returns. Field validations are lent to that dataset in a fixed
 * order: save, bind, restore.
 */
#include "host/forms/declared_window.h"

#include "host/forms/combo_box.h"
#include "host/forms/db_grid.h"
#include "host/forms/form_util.h"

#include <QAction>
#include <QLineEdit>

#include <stdexcept>

namespace zo {

void AddQueryItems(TBrowseForm& form, const Fields::Table& table,
                   const std::vector<QueryItemSource>& sources) {
    // The first source naming the field wins; null leaves the condition without a list or a
    // picker.
    auto sourceOf = [&](std::string_view field) -> const QueryItemSource* {
        for (const QueryItemSource& s : sources)
            if (field == s.Field) return &s;
        return nullptr;
    };
    for (const Fields::Field& f : table.Fields) {
        if (!f.Is(Fields::Sortable)) continue;
        const std::string name(f.Name), label(f.MessageLabel());
        const std::string type =
            f.Type == Fields::Kind::Decimal || f.Type == Fields::Kind::Integer ? "N" : "S";
        const QueryItemSource* s = sourceOf(f.Name);
        // A list takes precedence over a picker when a source sets both.
        if (s && s->List)
            form.AddConditionItem(
                new TZoConditionItem(name, label, type, s->List, s->KeyField, s->ResultField));
        else if (s && s->Picker)
            form.AddConditionItem(new TZoConditionItem(name, label, type, s->Picker));
        else form.AddConditionItem(new TZoConditionItem(name, label, type));
    }
    for (const Fields::Field& f : table.Fields)
        if (f.Is(Fields::Sortable))
            form.AddSortItem(new TZoSortItem(std::string(f.Name), std::string(f.MessageLabel())));
}

TDeclaredQueryForm::TDeclaredQueryForm(QObject* owner, std::string_view definition,
                                       const Fields::Table& table,
                                       std::vector<QueryLeafDecl> leaves)
    : TQueryForm(owner), table_(table), leaves_(std::move(leaves)) {
    // The definition has to be loaded before the checks below, which look up its controls by name.
    LoadDefinition(definition);
    auto fail = [&](const std::string& what) {
        throw std::logic_error(std::string(table.Name) + ": " + what);
    };
    for (const QueryLeafDecl& leaf : leaves_) {
        const Fields::Field* f = table.Find(leaf.Field);
        if (!f || !f->Is(Fields::Queryable)) fail(std::string(leaf.Field) + " is not queryable");
        if (!FindControl<QLineEdit>(leaf.Control) && !FindControl<TZoComboBox>(leaf.Control))
            fail(std::string("no control ") + leaf.Control);
    }
    for (const Fields::Field& f : table.Fields) {
        if (!f.Is(Fields::Queryable)) continue;
        // One matching leaf is enough, so a field may have several, such as a lower and an upper
        // bound.
        bool found = false;
        for (const QueryLeafDecl& leaf : leaves_) found = found || f.Name == leaf.Field;
        if (!found) fail(std::string(f.Name) + " is queryable but has no leaf");
    }
}

void TDeclaredQueryForm::BuildConditions() {
    TQueryForm::BuildConditions();
    for (const QueryLeafDecl& leaf : leaves_) {
        // The combo is tried first, as in the constructor's check. Only a combo leaf looks at the
        // field's kind; an edit leaf is handed over without one.
        if (auto* combo = FindControl<TZoComboBox>(leaf.Control)) {
            const Fields::Kind kind = table_[leaf.Field].Type;
            const bool number = kind == Fields::Kind::Decimal || kind == Fields::Kind::Integer;
            AddComboLeaf(*this, *combo, leaf.Field, number ? "N" : "S", leaf.Op);
        } else if (auto* edit = FindControl<QLineEdit>(leaf.Control)) {
            AddEditLeaf(*this, *edit, leaf.Field, leaf.Op, leaf.TrimmedBack);
        }
    }
}

TSingleDetailForm::TSingleDetailForm(QObject* owner) : TDetailForm(owner) {}

TSingleDetailForm::~TSingleDetailForm() = default;

void TSingleDetailForm::LoadLinesDefinition(std::string_view json) {
    LoadDefinition(json);
    grdDetail = FindControl<TZoDBGrid>("grdDetail");
    OnAction("actNewLine", [this] { actNewLineExecute(); });
    OnAction("actDeleteLine", [this] { actDeleteLineExecute(); });
    // Clearing is optional in a definition, so it is hooked up only where the action exists; the
    // other two are expected.
    if (FindAction("actClearLines")) OnAction("actClearLines", [this] { actClearLinesExecute(); });
    // "删除明细" depends on the line count and on a line being appended (the base form follows
    // the master row itself).
    watch_ = std::make_unique<TLineActionsWatch>(*this, dtsDetail);
}

void TSingleDetailForm::PrepareData() {
    // A dataset that is already active is left alone, so rows loaded earlier survive.
    if (TZoClientDataSet* m = MasterDataSet(); m && !m->Active()) m->CreateDataSet();
    if (!cdsDetail.Active()) cdsDetail.CreateDataSet();
}

void TSingleDetailForm::ShowStatus() {
    TDetailForm::ShowStatus();
    ShowLineActions(*this, cdsDetail);
    // Outside the three open states the clear action keeps whatever state it has.
    if (FormStatus < 1 || FormStatus > 3) return;
    QAction* clear = FindAction("actClearLines");
    if (QAction* del = FindAction("actDeleteLine"); clear && del)
        clear->setEnabled(del->isEnabled());
}

void TSingleDetailForm::SaveHandlers(TZoClientDataSet& ds) {
    TDetailForm::SaveHandlers(ds);
    // Kept parallel to carried_: entry i belongs to field i. Clearing first keeps a repeated save
    // from shifting the pairs.
    savedValidations_.clear();
    for (const std::string& f : carried_) savedValidations_.push_back(ds.FieldByName(f).OnValidate);
}

void TSingleDetailForm::BindHandlers(TZoClientDataSet& ds) {
    TDetailForm::BindHandlers(ds);
    TZoClientDataSet* m = MasterDataSet();
    if (!m) return;
    // The target is the current master, not ds, so dtsMain must already point at the list's
    // dataset, as ShowDetail arranges before it binds.
    for (const std::string& f : carried_)
        m->FieldByName(f).OnValidate = cdsMain.FieldByName(f).OnValidate;
}

void TSingleDetailForm::RestoreHandlers(TZoClientDataSet& ds) {
    TDetailForm::RestoreHandlers(ds);
    // The second bound covers a restore with nothing saved: no validation is then overwritten.
    for (size_t i = 0; i < carried_.size() && i < savedValidations_.size(); ++i)
        ds.FieldByName(carried_[i]).OnValidate = savedValidations_[i];
    savedValidations_.clear();
}

void TSingleDetailForm::ShowStoredFields(
    const std::string& idName, const std::vector<std::string>& fields,
    const std::function<void(const std::string&, TZoClientDataSet&)>& read) {
    TZoClientDataSet* m = MasterDataSet();
    const std::int32_t id = m ? MasterId(m, idName) : 0;
    // Without a master row or with an id of 0 there is no stored row to ask for.
    if (id <= 0) return;
    TZoConditionTree tree;
    AddLeaf(tree, idName, "N", kOpEqual, std::to_string(id));
    TZoClientDataSet stored;
    try {
        read(tree.GetXML(), stored);
    } catch (const std::exception&) {
        return;  // the fields show with the next load of the list
    }
    if (stored.IsEmpty()) return;
    // Written as the server's values, not as an edit: the base form merges the change log of a
    // successful save, this write included.
    TInternalUpdateScope quiet(*this);
    const bool readOnly = m->ReadOnly;
    m->ReadOnly = false;
    // Only fields really opened are noted, each with its former flag, so restore touches nothing
    // else.
    std::vector<std::pair<TZoField*, bool>> opened;
    auto restore = [&] {
        for (auto [f, ro] : opened) f->ReadOnly = ro;
        m->ReadOnly = readOnly;
    };
    try {
        for (const std::string& name : fields) {
            const Value value = stored.FieldByName(name).GetValue();
            TZoField& field = m->FieldByName(name);
            // Equal values are skipped, so when nothing differs the row never enters edit state
            // and nothing is posted.
            if (Value::Compare(field.GetValue(), value) == 0) continue;
            // Noted before the flag is lifted, so a SetValue that throws still gets the field
            // closed again.
            opened.push_back({&field, field.ReadOnly});
            field.ReadOnly = false;
            if (!IsEditing(*m)) m->Edit();
            field.SetValue(value);
        }
        if (IsEditing(*m)) m->Post();
    } catch (...) {
        // The open edit is dropped while the dataset is still writable; the read-only flags come
        // back after it.
        if (IsEditing(*m)) m->Cancel();
        restore();
        throw;
    }
    restore();
}

// Registration puts the lines under the base form's care: they are emptied for a new record,
// posted, cancelled and merged together with the master, and this first set supplies the current
// line number.
void TSingleDetailForm::RegisterDetailSets() { DetailSets.push_back(&cdsDetail); }

int TSingleDetailForm::StatusRowCount() const {
    return cdsDetail.Active() ? cdsDetail.RecordCount() : 0;
}

// The appended row stays in insert state; the base form's own handler on the same action then
// moves the focus into it.
void TSingleDetailForm::actNewLineExecute() { cdsDetail.Append(); }

void TSingleDetailForm::actDeleteLineExecute() { cdsDetail.Delete(); }

void TSingleDetailForm::actClearLinesExecute() {
    // Rows go one at a time, so a delete that throws ends the loop and leaves the remaining lines
    // in place.
    cdsDetail.First();
    while (!cdsDetail.IsEmpty()) cdsDetail.Delete();
}

}  // namespace zo
