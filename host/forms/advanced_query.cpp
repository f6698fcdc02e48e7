// The advanced query dialog.
#include "host/forms/advanced_query.h"

#include "host/data/number.h"

#include "host/forms/controls.h"
#include "host/forms/forms.h"
#include "host/forms/module_app.h"
#include "host/forms/query_leaves.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zo {

namespace {

// Lets a person edit a query as two tables and turns the tables back into a condition tree. The
// constructor loads the current tree through AddCondition and AddSort, SetRowItem fits a row's
// operator and value cells to its field, and Result reads the cells into a new tree. Between those
// steps the edited state lives only in the cell widgets. Field combos are filled in the order of
// items_ and sortItems_, so a combo's current index is also the index into that vector. The static
// functions work without a dialog: they put a tree into words and collect the fields a list
// offers.
struct OpDef {
    const char* Code;
    const char* Label;
};
// Equality has to stay first: SetRowItem keeps it for each kind of field, so the operator combo is
// not left empty and starts on it.
const OpDef kOps[] = {{kOpEqual, "等于"}, {kOpContains, "包含"}, {kOpStartsWith, "开头是"}};

// Null when the cell is empty or holds another kind of widget. Callers use this to tell a lookup
// row, whose value is a combo, from a row with a line edit.
QComboBox* Combo(QTableWidget* t, int row, int col) {
    return qobject_cast<QComboBox*>(t->cellWidget(row, col));
}

}  // namespace

// The tables and the handlers are set up first, then the rows are filled from the current tree.
// The item pointers are kept as they are, so the items must outlive the dialog.
TZoAdvancedQueryDialog::TZoAdvancedQueryDialog(QWidget* parent,
                                               const std::vector<TZoConditionItem*>& items,
                                               const std::vector<TZoSortItem>& sorts,
                                               const TZoConditionTree& current)
    : QDialog(parent), items_(items), sortItems_(sorts) {
    setObjectName("AdvancedQuery");
    setWindowTitle(QStringLiteral("高级查询"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("查询条件（全部满足）："), this));
    // The columns are field, operator, value and picker button. The other methods address the
    // cells by these positions, 0 to 3.
    conditions_ = new QTableWidget(0, 4, this);
    conditions_->setObjectName("tblConditions");
    conditions_->setHorizontalHeaderLabels(
        {QStringLiteral("字段"), QStringLiteral("运算"), QStringLiteral("值"), QString()});
    conditions_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    conditions_->setColumnWidth(0, 140);
    conditions_->setColumnWidth(1, 80);
    conditions_->setColumnWidth(3, 28);
    conditions_->verticalHeader()->setVisible(false);
    v->addWidget(conditions_, 2);
    auto* cb = new QHBoxLayout();
    auto* add = new QPushButton(QStringLiteral("添加条件(&N)"), this);
    add->setObjectName("btnAddCondition");
    auto* del = new QPushButton(QStringLiteral("删除条件(&D)"), this);
    del->setObjectName("btnDeleteCondition");
    cb->addWidget(add);
    cb->addWidget(del);
    cb->addStretch(1);
    v->addLayout(cb);
    v->addWidget(new QLabel(QStringLiteral("排序："), this));
    sorts_ = new QTableWidget(0, 2, this);
    sorts_->setObjectName("tblSorts");
    sorts_->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("降序")});
    sorts_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    sorts_->verticalHeader()->setVisible(false);
    v->addWidget(sorts_, 1);
    auto* sb = new QHBoxLayout();
    auto* addSort = new QPushButton(QStringLiteral("添加排序(&S)"), this);
    addSort->setObjectName("btnAddSort");
    auto* delSort = new QPushButton(QStringLiteral("删除排序(&R)"), this);
    delSort->setObjectName("btnDeleteSort");
    auto* clear = new QPushButton(QStringLiteral("清除(&C)"), this);
    clear->setObjectName("btnClear");
    sb->addWidget(addSort);
    sb->addWidget(delSort);
    sb->addStretch(1);
    sb->addWidget(clear);
    v->addLayout(sb);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName("ButtonBox");
    v->addWidget(box);
    resize(560, 420);

    connect(add, &QPushButton::clicked, this, [this] {
        // front() on an empty vector is undefined, so with no fields on offer the button does
        // nothing.
        if (items_.empty()) return;
        // The new row is the one being worked on: the keyboard goes on in its field choice
        // (and a delete right away removes it).
        const int row = AddCondition(items_.front()->FieldName(), "=", "");
        if (QWidget* field = conditions_->cellWidget(row, 0)) field->setFocus();
    });
    connect(del, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no row is current. Removing a row also deletes its cell widgets,
        // and their signal connections go with them.
        if (conditions_->currentRow() >= 0) conditions_->removeRow(conditions_->currentRow());
    });
    connect(addSort, &QPushButton::clicked, this, [this] {
        if (sortItems_.empty()) return;
        AddSort(sortItems_.front().FieldName, false);
        // AddSort returns no row number, but it appends, so the new entry is the last row.
        if (QWidget* field = sorts_->cellWidget(sorts_->rowCount() - 1, 0)) field->setFocus();
    });
    connect(delSort, &QPushButton::clicked, this, [this] {
        if (sorts_->currentRow() >= 0) sorts_->removeRow(sorts_->currentRow());
    });
    connect(clear, &QPushButton::clicked, this, [this] { ClearAll(); });
    // Result() is run here only to check the input. If it throws, the message is shown and the
    // dialog stays open with the rows as typed; accept() is reached only when every row converts.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        try {
            (void)Result();
            accept();
        } catch (const std::exception& e) {
            UiSeam().ShowError(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (const auto& child : current.GetRoot()->Children()) {
        // Only leaves directly under the root become rows, as a flat table has no place for a
        // nested group.
        if (!child->IsLeaf()) continue;
        const auto& leaf = static_cast<const TZoConditionLeafNode&>(*child);
        // A row has a single value cell, so the first value of the leaf is taken, or empty text
        // when it has none.
        const std::string value =
            leaf.Values().empty() ? std::string() : leaf.Values()[0].AsString();
        AddCondition(leaf.FieldName(), leaf.Operator(), value);
    }
    for (const auto& s : current.Sort) AddSort(s.FieldName, s.Descending);
}

TZoAdvancedQueryDialog::~TZoAdvancedQueryDialog() = default;

// Dropping the rows deletes their cell widgets. The offered fields stay, so new rows can be added
// at once.
void TZoAdvancedQueryDialog::ClearAll() {
    conditions_->setRowCount(0);
    sorts_->setRowCount(0);
}

// Appends a row and returns its number, or returns -1 and adds nothing when the field is not among
// the offered items. Names are compared without regard to case, and the last match wins if a name
// occurs twice.
int TZoAdvancedQueryDialog::AddCondition(const std::string& field, const std::string& op,
                                         const std::string& value) {
    int itemIndex = -1;
    for (int i = 0; i < int(items_.size()); ++i)
        if (QString::compare(Q(items_[i]->FieldName()), Q(field), Qt::CaseInsensitive) == 0)
            itemIndex = i;
    if (itemIndex < 0) return -1;
    const int row = conditions_->rowCount();
    conditions_->insertRow(row);
    auto* fields = new QComboBox(conditions_);
    for (auto* it : items_) fields->addItem(Q(it->DisplayLabel()), Q(it->FieldName()));
    fields->setCurrentIndex(itemIndex);
    conditions_->setCellWidget(row, 0, fields);
    auto* ops = new QComboBox(conditions_);
    conditions_->setCellWidget(row, 1, ops);
    // Must come after both combos are in the table and before the operator and value are set: it
    // refills the operator combo and creates the value widget that the next lines look up.
    SetRowItem(row, itemIndex);
    const int opIndex = ops->findData(Q(op));
    // An operator this field does not offer is not found, and the combo stays on its first entry,
    // 等于.
    if (opIndex >= 0) ops->setCurrentIndex(opIndex);
    if (auto* c = Combo(conditions_, row, 2)) {
        const int i = c->findData(Q(value));
        // A code missing from the lookup falls back to entry 0, the blank one, which Result()
        // leaves out of the query.
        c->setCurrentIndex(i < 0 ? 0 : i);
    } else if (auto* e = qobject_cast<QLineEdit*>(conditions_->cellWidget(row, 2))) {
        e->setText(Q(value));
    }
    // Connected only now, so that filling the combo above does not trigger it. The row is found by
    // its widget because row numbers shift when an earlier row is deleted: with rows 0 to 2,
    // deleting row 0 makes the old row 2 row 1.
    connect(fields, &QComboBox::currentIndexChanged, this, [this, fields](int i) {
        for (int r = 0; r < conditions_->rowCount(); ++r)
            if (conditions_->cellWidget(r, 0) == fields) SetRowItem(r, i);
    });
    return row;
}

// Rebuilds the operator, value and picker cells of a row for another item. The value widget is
// replaced by a new one, so what was typed for the former field is not carried over. The operator
// combo must already be in column 1.
void TZoAdvancedQueryDialog::SetRowItem(int row, int itemIndex) {
    if (itemIndex < 0 || itemIndex >= int(items_.size())) return;
    TZoConditionItem* item = items_[itemIndex];
    auto* ops = Combo(conditions_, row, 1);
    ops->clear();
    for (const auto& o : kOps) {
        // Contains / starts-with make sense for texts only.
        if (item->TypeCode() == "N" && std::string(o.Code) != kOpEqual) continue;
        // A lookup condition carries a code chosen from a list, not a piece of typed text, so only
        // equality is offered.
        if (item->LookupDataSet() && std::string(o.Code) != kOpEqual) continue;
        ops->addItem(QString::fromUtf8(o.Label), QString::fromUtf8(o.Code));
    }
    if (TZoClientDataSet* lookup = item->LookupDataSet()) {
        // Lookup values are offered by their descriptions; the condition carries the code.
        auto* values = new QComboBox(conditions_);
        // The blank entry carries empty data and means no condition. It is also the only entry
        // when the lookup is not active or lacks the key or result field.
        values->addItem(QString(), QString());
        TZoField* key = lookup->Active() ? lookup->FindField(item->KeyField()) : nullptr;
        TZoField* res = lookup->Active() ? lookup->FindField(item->ResultField()) : nullptr;
        if (key && res)
            for (int r = 0; r < lookup->RecordCount(); ++r) {
                // A lookup row with an empty description is the blank entry already offered.
                const QString text = DisplayText(lookup->ValueAt(r, res->Index()));
                if (!text.isEmpty())
                    values->addItem(text, Q(lookup->ValueAt(r, key->Index()).AsString()));
            }
        conditions_->setCellWidget(row, 2, values);
    } else {
        // Other methods find this cell by casting it to QLineEdit, so a replacement has to derive
        // from that class too.
        auto* edit = new TZoEdit(conditions_);
        // Codes and numbers are kept in capitals and "=" compares them exactly: type them so.
        const std::string& name = item->FieldName();
        // For example, a type "S" field named COLOR_NUM or color_num gets capitals, while
        // COLOR_NAME keeps the text as typed.
        edit->SetUpperCase(
            item->TypeCode() == "S" && name.size() >= 4 &&
            QString::fromStdString(name).endsWith(QStringLiteral("_NUM"), Qt::CaseInsensitive));
        conditions_->setCellWidget(row, 2, edit);
    }
    if (item->Picker()) {
        auto* pick = new QToolButton(conditions_);
        pick->setText(QStringLiteral("…"));
        pick->setObjectName("btnPick");
        conditions_->setCellWidget(row, 3, pick);
        // The button is looked up again at each click, since its row may have moved. Exceptions
        // are caught here because they must not pass through Qt's event handling.
        connect(pick, &QToolButton::clicked, this, [this, pick] {
            for (int r = 0; r < conditions_->rowCount(); ++r)
                if (conditions_->cellWidget(r, 3) == pick) {
                    try {
                        PickValue(r);
                    } catch (const std::exception& e) {
                        UiSeam().ShowError(this, windowTitle(), QString::fromUtf8(e.what()));
                    }
                }
        });
    } else {
        // The former field may have had a picker; its button must not stay beside a field without
        // one.
        conditions_->removeCellWidget(row, 3);
    }
}

// The picker starts from the text now in the edit, and its value is written back only when it
// returns true, so a refused pick leaves the cell unchanged.
bool TZoAdvancedQueryDialog::PickValue(int row) {
    auto* fields = Combo(conditions_, row, 0);
    if (!fields) return false;
    TZoConditionItem* item = items_[fields->currentIndex()];
    if (!item->Picker()) return false;
    std::string value;
    if (auto* e = qobject_cast<QLineEdit*>(conditions_->cellWidget(row, 2))) value = S(e->text());
    if (!item->Picker()(*item, value)) return false;
    if (auto* e = qobject_cast<QLineEdit*>(conditions_->cellWidget(row, 2))) e->setText(Q(value));
    return true;
}

// Appends a sort row; a field that is not among the offered sorts adds none. The field match
// ignores case, as in AddCondition.
void TZoAdvancedQueryDialog::AddSort(const std::string& field, bool descending) {
    int index = -1;
    for (int i = 0; i < int(sortItems_.size()); ++i)
        if (QString::compare(Q(sortItems_[i].FieldName), Q(field), Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0) return;
    const int row = sorts_->rowCount();
    sorts_->insertRow(row);
    auto* fields = new QComboBox(sorts_);
    for (const auto& s : sortItems_) fields->addItem(Q(s.DisplayLabel), Q(s.FieldName));
    fields->setCurrentIndex(index);
    sorts_->setCellWidget(row, 0, fields);
    auto* desc = new QCheckBox(sorts_);
    desc->setChecked(descending);
    sorts_->setCellWidget(row, 1, desc);
}

// Reads the widgets without changing them, so it can run once to check and again to fetch the
// tree. Conditions go under the root in row order, and the sort entries keep their row order too.
TZoConditionTree TZoAdvancedQueryDialog::Result() const {
    TZoConditionTree tree;
    for (int r = 0; r < conditions_->rowCount(); ++r) {
        auto* fields = Combo(conditions_, r, 0);
        auto* ops = Combo(conditions_, r, 1);
        if (!fields || !ops || fields->currentIndex() < 0) continue;
        TZoConditionItem* item = items_[fields->currentIndex()];
        QString value;
        // A lookup row gives the code stored with the entry, not the description shown; a typed
        // value is trimmed.
        if (auto* c = Combo(conditions_, r, 2)) value = c->currentData().toString();
        else if (auto* e = qobject_cast<QLineEdit*>(conditions_->cellWidget(r, 2)))
            value = Q(TrimQueryText(S(e->text())));
        // A row without a value is dropped rather than compared with empty text, so a row added
        // and left blank does not narrow the list.
        if (value.isEmpty()) continue;
        const std::string op = ops->currentData().toString().toStdString();
        auto leaf = std::make_unique<TZoConditionLeafNode>(item->FieldName(), item->TypeCode(),
                                                           op.empty() ? "=" : op);
        if (item->TypeCode() == "N") {
            // The number as typed, exactly: 0.1 finds a ratio of 0.100000, never 0.09999...
            const std::optional<Decimal> number = ParseNumber(S(value));
            // Typing "abc" for a numeric field ends here with a message carrying the field's
            // label. No partial tree is returned.
            if (!number)
                throw TUserException(NotANumberMessage(item->DisplayLabel(), S(value)), "高级查询");
            leaf->SetValue(1, Value(*number));
        } else {
            leaf->SetAsString(1, S(value));
        }
        tree.AddChild(tree.GetRoot(), std::move(leaf));
    }
    for (int r = 0; r < sorts_->rowCount(); ++r) {
        auto* fields = Combo(sorts_, r, 0);
        auto* desc = qobject_cast<QCheckBox*>(sorts_->cellWidget(r, 1));
        if (!fields || fields->currentIndex() < 0) continue;
        const TZoSortItem& s = sortItems_[fields->currentIndex()];
        tree.Sort.emplace_back(s.FieldName, s.DisplayLabel, desc && desc->isChecked());
    }
    return tree;
}

// Works from the tree alone, with the items supplying labels and lookups. A leaf on 颜色名称 with the
// contains operator and the value 红 gives 颜色名称 包含“红”.
QString TZoAdvancedQueryDialog::Describe(const TZoConditionTree& tree,
                                         const std::vector<TZoConditionItem*>& items,
                                         const std::vector<TZoSortItem>& sorts) {
    QStringList conditions;
    for (const auto& child : tree.GetRoot()->Children()) {
        if (!child->IsLeaf()) continue;
        const auto& leaf = static_cast<const TZoConditionLeafNode&>(*child);
        const TZoConditionItem* item = nullptr;
        for (auto* it : items)
            if (QString::compare(Q(it->FieldName()), Q(leaf.FieldName()), Qt::CaseInsensitive) == 0)
                item = it;
        QString value = leaf.Values().empty() ? QString() : DisplayText(leaf.Values()[0]);
        // The leaf holds a code, so the lookup is searched for the row whose key displays the same
        // text, and its description is shown. If no row matches, the code itself stays in the
        // text.
        if (item && item->LookupDataSet() && item->LookupDataSet()->Active()) {
            TZoClientDataSet& lookup = *item->LookupDataSet();
            TZoField* key = lookup.FindField(item->KeyField());
            TZoField* res = lookup.FindField(item->ResultField());
            if (key && res)
                for (int r = 0; r < lookup.RecordCount(); ++r)
                    if (DisplayText(lookup.ValueAt(r, key->Index())) == value) {
                        value = DisplayText(lookup.ValueAt(r, res->Index()));
                        break;
                    }
        }
        // The operator's code is the fallback for one that kOps does not list.
        QString op = Q(leaf.Operator());
        for (const auto& o : kOps)
            if (leaf.Operator() == o.Code) op = QString::fromUtf8(o.Label);
        // A condition on a field that is not offered is still described, by its field name.
        const QString label = item ? Q(item->DisplayLabel()) : Q(leaf.FieldName());
        conditions << label + u' ' + op + QStringLiteral("“") + value + QStringLiteral("”");
    }
    QStringList order;
    for (const auto& s : tree.Sort) {
        // The label comes from the offered sorts if the field is there, else from the entry
        // itself, and at last from the field name.
        QString label = Q(s.DisplayLabel.empty() ? s.FieldName : s.DisplayLabel);
        for (const auto& it : sorts)
            if (QString::compare(Q(it.FieldName), Q(s.FieldName), Qt::CaseInsensitive) == 0)
                label = Q(it.DisplayLabel);
        order << (s.Descending ? label + QStringLiteral("（降序）") : label);
    }
    // Empty parts are left out, so the separator appears only between the two. Conditions A and B
    // with a sort on C read A，B；排序：C, and a sort alone reads 排序：C.
    QStringList parts;
    if (!conditions.isEmpty()) parts << conditions.join(QStringLiteral("，"));
    if (!order.isEmpty()) parts << QStringLiteral("排序：") + order.join(QStringLiteral("、"));
    return parts.join(QStringLiteral("；"));
}

// Items built here are owned by the caller's storage, and the result only points into it, so
// storage must live as long as the pointers are used. Registered items are returned as they are
// and leave storage untouched.
std::vector<TZoConditionItem*> TZoAdvancedQueryDialog::OfferedItems(
    TBrowseForm& browse, std::vector<std::unique_ptr<TZoConditionItem>>& storage) {
    std::vector<TZoConditionItem*> items = browse.ConditionItemList();
    // One registered item is enough to switch the grid fallback off; the two sources are not
    // mixed.
    if (!items.empty() || !browse.grdMain) return items;
    TZoClientDataSet& ds = browse.cdsMain;
    for (const auto& c : browse.grdMain->Columns()) {
        // Active() is tested before ds.Field() is called, and a column bound to no field has
        // nothing to query.
        if (c.Def.Field.empty() || c.FieldIndex < 0 || !ds.Active()) continue;
        TZoField& f = ds.Field(c.FieldIndex);
        if (f.Kind() != FieldKind::Data || !f.Visible) continue;
        const bool text =
            f.DataType() == FieldType::String || f.DataType() == FieldType::FixedString;
        storage.push_back(
            std::make_unique<TZoConditionItem>(f.FieldName(), S(c.Title), text ? "S" : "N"));
        // The pointer stays good when storage grows, because only the unique_ptr moves, not the
        // item it owns.
        items.push_back(storage.back().get());
    }
    return items;
}

// Follows the same rules as OfferedItems, but returns the entries by value, so the caller has no
// storage to keep.
std::vector<TZoSortItem> TZoAdvancedQueryDialog::OfferedSorts(TBrowseForm& browse) {
    std::vector<TZoSortItem> sorts = browse.SortItemList();
    if (!sorts.empty() || !browse.grdMain) return sorts;
    TZoClientDataSet& ds = browse.cdsMain;
    for (const auto& c : browse.grdMain->Columns()) {
        if (c.Def.Field.empty() || c.FieldIndex < 0 || !ds.Active()) continue;
        TZoField& f = ds.Field(c.FieldIndex);
        if (f.Kind() != FieldKind::Data || !f.Visible) continue;
        sorts.emplace_back(f.FieldName(), S(c.Title));
    }
    return sorts;
}

}  // namespace zo
