// The history view and the deleted records view, and how the list and detail windows open them.
#include "host/forms/history_view.h"

#include "host/contracts/beans.h"
#include "host/contracts/constants.h"
#include "host/data/value.h"
#include "host/forms/bean_calls.h"
#include "host/forms/browse_form.h"
#include "host/forms/db_grid.h"
#include "host/forms/detail_form.h"
#include "host/forms/grid_actions.h"
#include "host/forms/grid_dialog.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/session/bean_util.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <tuple>

namespace zo {

namespace {

namespace C = Constants;

// Each row ties a view right to the bean that owns the records, the field table of the record
// itself, the field table of its detail lines, the wording for messages and the field that holds
// the record's number. HistoryEntityOf finds a row by the right, and both views are built from it.
// A null line table means an entity without lines, and the views then leave out everything about
// lines. The first entry of a field table has to be the id, because HistoryRecord and the two
// views rely on that position.
const HistoryEntity kEntities[] = {
    {C::Priv_ViewProdColor, IProdColorBean::ClassName, &Fields::ProdColor, nullptr, "颜色",
     "COLOR_NUM"},
    {C::Priv_ViewProdSort, IProdSortBean::ClassName, &Fields::ProdSort, nullptr, "商品类别",
     "PROD_SORT_NUM"},
    {C::Priv_ViewProdMtt, IProdMttBean::ClassName, &Fields::ProdMtt, &Fields::ProdMttDtl,
     "物料工艺类别", "MTT_TYPE_NUM"},
    {C::Priv_ViewProdSpec, IProdSpecBean::ClassName, &Fields::ProdSpecType, &Fields::ProdSpec,
     "规格类别", "SPEC_TYPE_NUM"},
    {C::Priv_ViewSpecScp, ISpecScopeBean::ClassName, &Fields::SpecScp, &Fields::SpecScpDtl,
     "规格范围", "SPEC_SCP_NAME"},
    {C::Priv_ViewSat, ISatBean::ClassName, &Fields::Sat, &Fields::SatDtl, "配码表", "SAT_NUM"},
    {C::Priv_ViewUbCtrl, IUbCtrlBean::ClassName, &Fields::UbCtrl, nullptr, "组织品牌", "UNIT_NUM"},
    {C::Priv_ViewPbCtrl, IPbCtrlBean::ClassName, &Fields::PbCtrl, nullptr, "人员品牌", "PRSNL_NUM"},
    {C::Priv_ViewUomCt, IUomCtBean::ClassName, &Fields::UomCt, nullptr, "单位换算", "FROM_UOM"},
};

// A null key matches nothing, not even an empty stored text. Equal texts match before any parsing,
// so codes that are not numbers work too.
bool SameValue(const std::string& stored, const Value& key) {
    if (key.IsNull()) return false;
    const std::string k = key.AsString();
    if (k == stored) return true;
    // Numbers compare as numbers: "12" and 12.00000000 are one organization.
    try {
        // An exception from either Parse counts as no match, so a code such as "A1" compared with
        // "12" simply differs and the search goes on to the next row.
        return Decimal::Parse(stored).Compare(Decimal::Parse(k)) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The text a lookup field of `ds` shows for a value of its key field, per key field.
class LookupTexts {
public:
    // ds may be null: FieldFor then finds nothing and the stored values stay as they are. The
    // pointer is only borrowed, and the cache is keyed by field addresses, so the dataset and its
    // fields must outlive this object.
    explicit LookupTexts(TZoClientDataSet* ds) : ds_(ds) {}
    // The lookup field whose key is `field` (the first declared), or nullptr.
    TZoField* FieldFor(const std::string& field) const {
        if (!ds_) return nullptr;
        for (int i = 0; i < ds_->FieldCount(); ++i) {
            TZoField& f = ds_->Field(i);
            const FieldDef& d = f.Def();
            // Text searches the lookup dataset by one key field, so a lookup whose key there is
            // composite (joined by ';') is passed over.
            if (f.Kind() == FieldKind::Lookup && d.LookupDataSet && d.KeyFields == field &&
                d.LookupKeyFields.find(';') == std::string::npos)
                return &f;
        }
        return nullptr;
    }
    // The lookup's text for a stored value; the value itself when no row has it.
    std::string Text(const TZoField& lookup, const std::string& value) {
        const FieldDef& d = lookup.Def();
        // Cached per lookup field and stored value, so a value repeated over many rows scans the
        // lookup dataset once. Values without a row are cached as well, as themselves.
        auto& cache = cache_[&lookup];
        if (auto it = cache.find(value); it != cache.end()) return it->second;
        std::string text = value;
        TZoClientDataSet& src = *d.LookupDataSet;
        if (src.Active()) {
            TZoField* key = src.FindField(d.LookupKeyFields);
            TZoField* result = src.FindField(d.LookupResultField);
            // Without an open lookup dataset, or with either field missing from it, the loop is
            // skipped and the stored value is the result.
            if (key && result)
                for (int r = 0; r < src.RecordCount(); ++r)
                    if (SameValue(value, src.ValueAt(r, key->Index()))) {
                        // A matching row whose text is blank leaves the stored value in place, so
                        // the cell does not turn empty. The search still ends at this first match.
                        const std::string shown = src.ValueAt(r, result->Index()).AsString();
                        if (!shown.empty()) text = shown;
                        break;
                    }
        }
        cache[value] = text;
        return text;
    }

private:
    TZoClientDataSet* ds_;
    std::map<const TZoField*, std::map<std::string, std::string>> cache_;
};

std::string LabelOf(const TZoField& f) {
    return f.DisplayLabel.empty() ? f.FieldName() : f.DisplayLabel;
}

// A small code list for a lookup field of the view's own.
void FillCodes(TZoClientDataSet& ds,
               std::initializer_list<std::pair<const char*, const char*>> rows) {
    // The two fields must be declared before CreateDataSet, which builds the dataset from them.
    ds.AddStringField("CODE", 32);
    ds.AddStringField("TEXT", 32);
    ds.CreateDataSet();
    for (const auto& [code, text] : rows) {
        ds.Append();
        ds.FieldByName("CODE").SetAsString(code);
        ds.FieldByName("TEXT").SetAsString(text);
        ds.Post();
    }
    // Merging makes the appended rows the dataset's base state instead of pending changes.
    // ReadOnly comes last because the rows have to be appended first; whoever adds a code later
    // must lift it for that time.
    ds.MergeChangeLog();
    ds.ReadOnly = true;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    // Qt makes push buttons in a dialog auto-default, so Enter could press whichever one has the
    // focus. With this off, Enter goes to the button that was explicitly made the default.
    b->setAutoDefault(false);
    return b;
}

void ReadOnlyGrid(TZoDBGrid* g) {
    g->SetReadOnly(true);
    g->AllowInsert = false;
}

}  // namespace

// The match is exact, and a right that is not in the table gives nullptr, which the windows treat
// as having no history. The result points into a static table, so it stays valid for the whole
// run.
const HistoryEntity* HistoryEntityOf(const std::string& viewRight) {
    for (const HistoryEntity& e : kEntities)
        if (viewRight == e.ViewRight) return &e;
    return nullptr;
}

// --- the history of one record ------------------------------------------------------------------

TZoHistoryView::TZoHistoryView(QWidget* parent, const QString& caption, const HistoryEntity& entity,
                               std::int32_t id, const HistoryLookups& lookups)
    : QDialog(parent) {
    // The order matters here: the code lists are filled, the lookup fields that use them declared,
    // the history read, its ids replaced by texts, and only then is the dataset locked and shown.
    // The window's own datasets in lookups are only read.
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(caption + QStringLiteral(" - 历史记录"));
    FillCodes(cdsActions_, {{"I", "新增"}, {"U", "修改"}, {"D", "删除"}, {"R", "恢复"}});
    // The temporary string lives until the end of this full expression, so its c_str() holds for
    // the whole FillCodes call. Moving the list into a variable of its own would leave the pointer
    // dangling.
    FillCodes(cdsPlaces_, {{std::string(entity.Master->Name).c_str(), "表头"}});
    if (entity.Lines) {
        // FillCodes left the list read-only, so it is opened for the one extra row, merged and
        // locked again in the same way.
        cdsPlaces_.ReadOnly = false;
        cdsPlaces_.Append();
        cdsPlaces_.FieldByName("CODE").SetAsString(std::string(entity.Lines->Name));
        cdsPlaces_.FieldByName("TEXT").SetAsString("明细");
        cdsPlaces_.Post();
        cdsPlaces_.MergeChangeLog();
        cdsPlaces_.ReadOnly = true;
    }
    // Both lookups are declared before the read fills the dataset. They show a code from the
    // history through the lists above: an ACTION of "U" appears as 修改, and a TABLE_NAME equal to
    // the line table's name as 明细.
    cdsHistory.AddLookupField("ACTION_TEXT", 4, cdsActions_, "ACTION", "CODE", "TEXT")
        .DisplayLabel = "操作";
    cdsHistory.AddLookupField("PLACE", 4, cdsPlaces_, "TABLE_NAME", "CODE", "TEXT").DisplayLabel =
        "位置";
    const std::string caption8 = caption.toStdString();
    bean_calls::Read(cdsHistory, caption8,
                     [&](TSysInfo& s, const std::string& sid, std::string& d, std::string& e) {
                         return CreateBean<ISysBean>(s)->GetRecordHistory(sid, entity.BeanClass, id,
                                                                          d, e);
                     });

    // Ids and codes the window looks up are shown as it shows them, under its label.
    const std::string masterTable(entity.Master->Name);
    LookupTexts master(lookups.Master), lines(lookups.Lines);
    // Columns that are only read are kept as indexes for ValueAt, which takes a row number. The
    // others are kept as fields, because writing goes through the current record.
    const int table = cdsHistory.FieldByName("TABLE_NAME").Index();
    const int name = cdsHistory.FieldByName("FIELD_NAME").Index();
    TZoField& label = cdsHistory.FieldByName("FIELD_LABEL");
    TZoField& oldValue = cdsHistory.FieldByName("OLD_VALUE");
    TZoField& newValue = cdsHistory.FieldByName("NEW_VALUE");
    TZoField& num = cdsHistory.FieldByName("RECORD_NUM");
    const int historyId = cdsHistory.FieldByName("HISTORY_ID").Index();
    const int recordId = cdsHistory.FieldByName("RECORD_ID").Index();
    // A line without a number of its own (a quantity per spec) is named by the key the window
    // gives its lines (the spec), as the window shows it: from the entry's own fields, else
    // from the line as the window holds it.
    std::string lineKey;
    // An entry row carries one field, so a line can be named by a single key field only. With a
    // composite key lineKey stays empty, and lines without a number keep their blank one.
    if (entity.Lines && lookups.Lines && lookups.Lines->KeyFields.find(';') == std::string::npos)
        lineKey = lookups.Lines->KeyFields;
    TZoField* lineKeyLookup = lineKey.empty() ? nullptr : lines.FieldFor(lineKey);
    // The first map is keyed by history entry and record id, since one line may have had different
    // keys in different entries. The second is keyed by record id alone and holds the key the
    // window shows now.
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> keyInEntry;
    std::map<std::int64_t, std::string> keyInWindow;
    if (!lineKey.empty()) {
        // This pass must finish before the rows are rewritten below. The row that names the key
        // may come after other rows of the same entry, and the rewriting replaces stored values by
        // their texts, which could no longer be looked up.
        for (int r = 0; r < cdsHistory.RecordCount(); ++r)
            if (cdsHistory.ValueAt(r, name).AsString() == lineKey) {
                Value v = cdsHistory.ValueAt(r, newValue.Index());
                if (v.IsNull()) v = cdsHistory.ValueAt(r, oldValue.Index());
                keyInEntry[{cdsHistory.ValueAt(r, historyId).AsInteger(),
                            cdsHistory.ValueAt(r, recordId).AsInteger()}] = v.AsString();
            }
        TZoClientDataSet& ld = *lookups.Lines;
        // A closed dataset gives no id field, hence no key field, and the map stays empty. Lines
        // whose id is null are left out, as no history row can refer to them.
        TZoField* idField =
            ld.Active() ? ld.FindField(std::string(entity.Lines->Fields[0].Name)) : nullptr;
        TZoField* keyField = idField ? ld.FindField(lineKey) : nullptr;
        if (keyField)
            for (int r = 0; r < ld.RecordCount(); ++r)
                if (Value id = ld.ValueAt(r, idField->Index()); !id.IsNull())
                    keyInWindow[id.AsInteger()] = ld.ValueAt(r, keyField->Index()).AsString();
    }
    std::string recordNum;
    for (int r = 0; r < cdsHistory.RecordCount(); ++r) {
        // Every row that is not of the master table is treated as a line and looks up its field in
        // the line dataset. The same field name may have a different lookup there.
        const bool isMaster = cdsHistory.ValueAt(r, table).AsString() == masterTable;
        const std::string rowNum = cdsHistory.ValueAt(r, num.Index()).AsString();
        // The first master row with a number names the record in the heading, and later rows do
        // not replace it.
        if (isMaster && recordNum.empty()) recordNum = rowNum;
        LookupTexts& texts = isMaster ? master : lines;
        TZoField* lookup = texts.FieldFor(cdsHistory.ValueAt(r, name).AsString());
        std::string lineName;
        if (!isMaster && rowNum.empty() && !lineKey.empty()) {
            const std::int64_t rid = cdsHistory.ValueAt(r, recordId).AsInteger();
            auto e = keyInEntry.find({cdsHistory.ValueAt(r, historyId).AsInteger(), rid});
            auto w = keyInWindow.find(rid);
            // The entry's own key wins over the window's, because it tells what the line was at
            // that time. The window's key serves entries that did not touch the key field, such as
            // a changed quantity.
            if (e != keyInEntry.end()) lineName = e->second;
            else if (w != keyInWindow.end()) lineName = w->second;
            if (!lineName.empty() && lineKeyLookup) lineName = lines.Text(*lineKeyLookup, lineName);
        }
        // Rows with neither a looked-up field nor a line name already read as they should, so they
        // are not edited at all.
        if (!lookup && lineName.empty()) continue;
        // SetRecNo counts from 1, while ValueAt counts from 0.
        cdsHistory.SetRecNo(r + 1);
        cdsHistory.Edit();
        if (!lineName.empty()) num.SetAsString(lineName);
        if (lookup) {
            label.SetAsString(LabelOf(*lookup));
            // A null stays null, so the missing old value of a new record still shows as blank and
            // is not looked up.
            for (TZoField* v : {&oldValue, &newValue})
                if (!v->IsNull()) v->SetAsString(texts.Text(*lookup, v->AsString()));
        }
        cdsHistory.Post();
    }
    // The replaced texts are for display only. Merging them leaves no pending changes behind, and
    // the dataset is locked after that, since the edits above need it writable.
    cdsHistory.MergeChangeLog();
    cdsHistory.First();
    cdsHistory.ReadOnly = true;
    dtsHistory_.SetDataSet(&cdsHistory);

    // A history of line changes only names no number of the record: the window's row does.
    if (recordNum.empty() && lookups.Master && lookups.Master->Active())
        if (TZoField* f = lookups.Master->FindField(entity.NumberField); f && !f->IsNull())
            recordNum = f->AsString();
    const int count = cdsHistory.RecordCount();
    lblRecord = new QLabel(this);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    const QString which =
        recordNum.empty()
            ? QString::fromUtf8(entity.RecordName)
            : QStringLiteral("%1“%2”").arg(QString::fromUtf8(entity.RecordName), Q(recordNum));
    lblRecord->setText(
        count == 0 ? QStringLiteral("%1没有历史记录。").arg(which)
                   : QStringLiteral("%1的历史记录，共 %2 条，最近的在前。").arg(which).arg(count));
    grdHistory = new TZoDBGrid(this);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    grdHistory->SetDataSource(&dtsHistory_);
    std::vector<WindowColumn> columns = {
        {"CHANGED_AT", "时间", 140, true},
        {"LOGIN", "用户", 80, true},
        {"CLIENT_ADDR", "客户端地址", 100, true},
        {"ACTION_TEXT", "操作", 44, true},
    };
    // The place only tells header rows from line rows, so it is shown just for entities that have
    // lines. It is added here, between the two parts of the list, to stand after the action.
    if (entity.Lines) columns.push_back({"PLACE", "位置", 44, true});
    columns.insert(columns.end(), {{"RECORD_NUM", entity.Lines ? "编号" : "记录", 80, true},
                                   {"FIELD_LABEL", "字段", 100, true},
                                   {"OLD_VALUE", "原值", 140, true},
                                   {"NEW_VALUE", "新值", 140, true}});
    grdHistory->SetColumns(columns);
    ReadOnlyGrid(grdHistory);
    grdHistory->EmptyText = QStringLiteral("没有历史记录。");
    std::tie(btnExport, btnClose) = LayOutGridDialog(*this, lblRecord, grdHistory);
    resize(entity.Lines ? 960 : 900, 420);
    grdHistory->setFocus();
}

TZoHistoryView::~TZoHistoryView() {
    delete grdHistory;  // it listens on dtsHistory_, which goes before QObject deletes children
}

// --- the deleted records of an entity -----------------------------------------------------------

TZoDeletedView::TZoDeletedView(QWidget* parent, const QString& caption, const HistoryEntity& entity,
                               const HistoryLookups& lookups, const QString& restoreWhyNot)
    : QDialog(parent), entity_(entity), caption_(caption), restoreWhyNot_(restoreWhyNot) {
    // As in the history view, the records are read, their ids replaced by texts, and the dataset
    // is then locked and connected to the grid. The column list is built along the way, because a
    // looked-up field changes both its title and its values.
    setObjectName(QStringLiteral("frmDeleted"));
    setWindowTitle(caption + QStringLiteral(" - 已删除记录"));
    bean_calls::Read(cdsDeleted, caption.toStdString(),
                     [&](TSysInfo& s, const std::string& sid, std::string& d, std::string& e) {
                         return CreateBean<ISysBean>(s)->GetDeletedRecords(sid, entity.BeanClass, d,
                                                                           e);
                     });
    // The record's fields as the window shows them: labels, and lookups as their texts.
    LookupTexts texts(lookups.Master);
    std::vector<WindowColumn> columns = {{"CHANGED_AT", "删除时间", 140, true},
                                         {"LOGIN", "删除人", 80, true}};
    std::vector<std::pair<TZoField*, TZoField*>> looked;  // stored field, window's lookup
    const auto& fields = entity.Master->Fields;
    // The loop starts at 1 to leave out the id, which is the first field of the table.
    for (size_t i = 1; i < fields.size(); ++i) {
        const Fields::Field& f = fields[i];
        TZoField* stored = cdsDeleted.FindField(std::string(f.Name));
        // Fields the read did not return get no column. Lookup fields are skipped as well, because
        // the key field they depend on shows their text in its own column.
        if (!stored || f.Is(Fields::Lookup)) continue;
        std::string title(f.Label);
        if (TZoField* lookup = texts.FieldFor(stored->FieldName())) {
            title = LabelOf(*lookup);
            looked.emplace_back(stored, lookup);
        }
        // size() counts UTF-8 bytes, three for a Chinese character, so each character gets 18
        // pixels. A title of two characters has 6 bytes, which makes 36 and is raised to 70; one
        // of five has 15 bytes and gets 90.
        columns.push_back({stored->FieldName(), title, std::max(70, int(title.size()) * 6), true});
    }
    if (!looked.empty()) {
        for (int r = 0; r < cdsDeleted.RecordCount(); ++r) {
            cdsDeleted.SetRecNo(r + 1);
            cdsDeleted.Edit();
            // The text overwrites the stored key in the view's copy. RestoreCurrent therefore
            // identifies the record by its history and record ids, not by these fields.
            for (auto [stored, lookup] : looked)
                if (!stored->IsNull()) stored->SetAsString(texts.Text(*lookup, stored->AsString()));
            cdsDeleted.Post();
        }
        cdsDeleted.MergeChangeLog();
    }
    cdsDeleted.First();
    cdsDeleted.ReadOnly = true;
    dtsDeleted_.SetDataSet(&cdsDeleted);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    grdDeleted = new TZoDBGrid(this);
    grdDeleted->setObjectName(QStringLiteral("grdDeleted"));
    grdDeleted->SetDataSource(&dtsDeleted_);
    grdDeleted->SetColumns(columns);
    ReadOnlyGrid(grdDeleted);
    grdDeleted->EmptyText = QStringLiteral("没有已删除的记录。");
    btnRestore = Button(this, "btnRestore", QStringLiteral("恢复(&R)"));
    btnExport = Button(this, "btnExport", QStringLiteral("导出(&E)…"));
    btnClose = Button(this, "btnClose", QStringLiteral("关闭"));
    btnClose->setDefault(true);
    connect(btnRestore, &QPushButton::clicked, this, [this] { RestoreCurrent(); });
    // The button triggers the grid's own export action, so both ways of exporting do the same.
    connect(btnExport, &QPushButton::clicked, grdDeleted->Actions()->Export, &QAction::trigger);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Connected only after the label and the restore button exist, because ShowState writes to
    // both.
    connect(grdDeleted->Model(), &TZoDataSetModel::CursorMoved, this, [this] { ShowState(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnExport);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblCount);
    main->addWidget(grdDeleted, 1);
    main->addLayout(buttons);
    // The columns, the row indicator and the margins, so that no column starts off the grid.
    int width = 90;
    // With three field columns of 70, the sum is 90 + 140 + 80 + 210 = 520, which is raised to the
    // minimum of 560. Above 1100 the window stops growing.
    for (const auto& c : columns) width += c.Width;
    resize(std::clamp(width, 560, 1100), 400);
    ShowState();
    grdDeleted->setFocus();
}

// The grid goes first, while dtsDeleted_ still exists. Left to QObject, it would be deleted after
// the members of this class.
TZoDeletedView::~TZoDeletedView() { delete grdDeleted; }

// Derives the heading and the restore button from the current row count and the window's reason.
// It has to be called again after anything that changes the number of rows, as RestoreCurrent
// does.
void TZoDeletedView::ShowState() {
    const int count = cdsDeleted.RecordCount();
    lblCount->setText(
        count == 0
            ? QStringLiteral("没有已删除的%1。").arg(QString::fromUtf8(entity_.RecordName))
            : QStringLiteral(
                  "已删除的%1，共 %2 条，最近删除的在前。选中一条后按 恢复 把它作为新记录找回%3。")
                  .arg(QString::fromUtf8(entity_.RecordName))
                  .arg(count)
                  .arg(entity_.Lines ? QStringLiteral("（连同明细）") : QString()));
    // The window's reason comes before the empty list, as it holds whatever is selected. An empty
    // reason is what enables the button.
    const QString why = !restoreWhyNot_.isEmpty() ? restoreWhyNot_
                        : count == 0              ? QStringLiteral("没有可恢复的记录")
                                                  : QString();
    btnRestore->setEnabled(why.isEmpty());
    btnRestore->setToolTip(why.isEmpty() ? QStringLiteral("恢复选中的记录 (Alt+R)")
                                         : QStringLiteral("恢复\n%1").arg(why));
}

void TZoDeletedView::RestoreCurrent() {
    // Checks the same conditions as the button's state, so a call that does not come through the
    // button cannot restore either.
    if (!restoreWhyNot_.isEmpty() || cdsDeleted.IsEmpty()) return;
    // The name is taken now because the closing message still needs it after the row has been
    // deleted from the list.
    const std::string num = cdsDeleted.FieldByName("RECORD_NUM").AsString();
    const QString named =
        QStringLiteral("%1“%2”").arg(QString::fromUtf8(entity_.RecordName), Q(num));
    if (!UiSeam().Confirm(
            this, caption_,
            QStringLiteral("确定要恢复%1吗？它将作为新记录保存%2。")
                .arg(named, entity_.Lines ? QStringLiteral("，连同删除时的明细") : QString())))
        return;
    TSysInfo& session = *SysInfoObj;
    std::int32_t newId = 0;
    std::string error;
    const bool ok = CreateBean<ISysBean>(session)->RestoreDeleted(
        SessionId(session), entity_.BeanClass,
        std::int32_t(cdsDeleted.FieldByName("HISTORY_ID").AsInteger()),
        std::int32_t(cdsDeleted.FieldByName("RECORD_ID").AsInteger()), newId, error);
    // On failure the row stays in the list and OnRestored is not called, so the user can try
    // again. A failure without a message of its own gets a general one.
    if (!ok) {
        UiSeam().ShowError(this, caption_, Q(error.empty() ? std::string("恢复失败。") : error));
        return;
    }
    // It is a record again: it leaves the list of this run.
    cdsDeleted.ReadOnly = false;
    cdsDeleted.Delete();
    cdsDeleted.MergeChangeLog();
    cdsDeleted.ReadOnly = true;
    ShowState();
    // The callback is optional. It runs before the message, so the window behind has already been
    // told of the new record when the user reads it.
    if (OnRestored) OnRestored(newId);
    UiSeam().ShowInfo(this, caption_, QStringLiteral("已恢复%1。").arg(named));
}

// --- the windows' part
// ----------------------------------------------------------------------------

bool TFuncForm::HistoryRecord(std::int32_t& id, QString& whyNot) const {
    // The checks run from the general to the particular, and the first that fails gives the
    // reason. The id is 0 on every failure, and whyNot is left untouched on success.
    id = 0;
    TZoClientDataSet* m = HistoryMaster();
    if (!History || !m) {
        whyNot = QStringLiteral("此窗口没有历史记录");
        return false;
    }
    if (!CanView) {
        whyNot = QStringLiteral("没有查看的权限");
        return false;
    }
    if (!m->Active() || m->IsEmpty()) {
        whyNot = QStringLiteral("没有当前记录");
        return false;
    }
    TZoField* f = m->FindField(std::string(History->Master->Fields[0].Name));
    // A record counts as unsaved if the window says so, if the dataset is inserting, or if there
    // is no id yet. Any of these means there is no id to ask a history for.
    if (HistoryNewRecord() || m->State() == DataSetState::Insert || !f || f->IsNull()) {
        whyNot = QStringLiteral("新增的记录尚未保存，还没有历史记录");
        return false;
    }
    id = std::int32_t(f->AsInteger());
    return true;
}

void TFuncForm::ShowHistoryItems(bool deleted) {
    // A window of no known entity (SetPrivileges named none) shows neither.
    if (!def_.IsHidden("actHistory")) SetItemVisible("actHistory", History != nullptr);
    // An item the window's definition hides is left alone, so this cannot bring it back. The
    // separators are tidied last, when the visibility of both items is settled.
    if (!def_.IsHidden("actDeleted")) SetItemVisible("actDeleted", deleted && History != nullptr);
    TidySeparators();
}

void TFuncForm::ShowHistoryStatus() {
    if (!History) return;
    std::int32_t id = 0;
    QString why;
    SetActionState("actHistory", HistoryRecord(id, why), why);
    // The deleted records need no current record, only the right to view, so this item stays
    // usable in an empty list.
    SetActionState("actDeleted", CanView, QStringLiteral("没有查看的权限"));
}

// The answer is never empty, so a deleted view opened with it keeps its restore button disabled. A
// window that can restore has to answer with an empty text.
QString TFuncForm::RestoreWhyNot() const { return QStringLiteral("此窗口不能恢复记录"); }

void TFuncForm::OpenHistory() {
    std::int32_t id = 0;
    QString why;
    // Asked again at the time of opening, because the current record may have changed since the
    // action's state was last set. It also supplies the id.
    if (!HistoryRecord(id, why)) return;
    TZoHistoryView view(this, Caption(), *History, id, {HistoryMaster(), HistoryLines()});
    UiSeam().ExecModal(view);
}

void TFuncForm::OpenDeleted() {
    if (!History || !CanView) return;
    TZoDeletedView view(this, Caption(), *History, {HistoryMaster(), HistoryLines()},
                        RestoreWhyNot());
    // The window shows the record at once, behind the view that stays open for more.
    view.OnRestored = [this](std::int32_t newId) { Dispatch([&] { AfterRestore(newId); }); };
    UiSeam().ExecModal(view);
}

}  // namespace zo
