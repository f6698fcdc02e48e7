// Saved queries: kept per list and user, offered in the list's query dialog.
#include "host/forms/saved_queries.h"

#include "host/forms/browse_form.h"
#include "host/forms/combo_box.h"
#include "host/forms/control_util.h"
#include "host/forms/form_internal.h"
#include "host/forms/form_util.h"
#include "host/forms/module_app.h"
#include "host/forms/query_form.h"
#include "host/forms/query_leaves.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace zo {

namespace {

// Text writes this number and Parse gives no queries for any other, so raising it makes everything
// stored before read as empty.
constexpr int kVersion = 1;
const QString kTitle = QStringLiteral("已存查询");

QString Quoted(const std::string& name) { return QStringLiteral("“%1”").arg(Q(name)); }

}  // namespace

// --- the list of one list's queries -------------------------------------------------------------

TZoSavedQueries TZoSavedQueries::Parse(const std::string& text) {
    TZoSavedQueries r;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    // Also catches damaged text: a failed parse gives an empty object, whose missing "v" reads as
    // 0.
    if (o.value("v").toInt() != kVersion) return r;
    for (const auto& item : o.value("queries").toArray()) {
        const QJsonObject q = item.toObject();
        TZoSavedQuery s;
        s.Name = S(q.value("name").toString());
        // Names are the only key that Find, Put, Remove and Rename have, so an entry without one
        // is dropped, and of two with the same name the first stays.
        if (s.Name.empty() || r.Find(s.Name)) continue;
        for (const auto& c : q.value("controls").toArray()) {
            const QJsonArray pair = c.toArray();
            if (pair.size() == 2)
                s.Controls.emplace_back(S(pair[0].toString()), S(pair[1].toString()));
        }
        s.Advanced = S(q.value("advanced").toString());
        r.Queries.push_back(std::move(s));
    }
    // Set only once the queries are read, and only if it names one of them, so a default whose
    // query was dropped above becomes none.
    const std::string d = S(o.value("default").toString());
    if (r.Find(d)) r.Default = d;
    return r;
}

// Writes the form Parse reads; a field added here needs its counterpart there, or it is lost at
// the next load.
std::string TZoSavedQueries::Text() const {
    QJsonArray queries;
    for (const auto& s : Queries) {
        // Pairs, not an object: the dialog's order stays.
        QJsonArray controls;
        for (const auto& [name, value] : s.Controls) controls.append(QJsonArray{Q(name), Q(value)});
        queries.append(
            QJsonObject{{"name", Q(s.Name)}, {"controls", controls}, {"advanced", Q(s.Advanced)}});
    }
    // Compact: one line, as a settings value must be.
    return QJsonDocument(
               QJsonObject{{"v", kVersion}, {"default", Q(Default)}, {"queries", queries}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// The pointer goes into Queries: it holds only until a query is added or removed, or this object
// goes away.
const TZoSavedQuery* TZoSavedQueries::Find(const std::string& name) const {
    for (const auto& s : Queries)
        if (s.Name == name) return &s;
    return nullptr;
}

void TZoSavedQueries::Put(TZoSavedQuery query) {
    for (auto& s : Queries)
        if (s.Name == query.Name) {
            // Replaced in place, so a query saved again keeps its position in the menu. Default
            // goes by name and stays valid.
            s = std::move(query);
            return;
        }
    Queries.push_back(std::move(query));
}

bool TZoSavedQueries::Remove(const std::string& name) {
    auto it = std::find_if(Queries.begin(), Queries.end(),
                           [&](const TZoSavedQuery& s) { return s.Name == name; });
    if (it == Queries.end()) return false;
    Queries.erase(it);
    // Keeps the rule that Default is empty or names one of Queries.
    if (Default == name) Default.clear();
    return true;
}

bool TZoSavedQueries::Rename(const std::string& from, const std::string& to) {
    // Checked before anything changes, so a refusal leaves the list as it was. With A and B
    // stored, A to B is refused, while A to A passes as a rename without effect.
    if (to.empty() || !Find(from) || (from != to && Find(to))) return false;
    for (auto& s : Queries)
        if (s.Name == from) s.Name = to;
    if (Default == from) Default = to;
    return true;
}

// Load and Store both take their key from here, so they meet the same text. A list that falls back
// on its caption looks under another key once the caption changes.
std::string TZoSavedQueries::KeyOf(const TBrowseForm& list) {
    if (list.grdMain && !list.grdMain->LayoutID.empty()) return list.grdMain->LayoutID;
    return list.CaptionText();
}

TZoSavedQueries TZoSavedQueries::Load(const TBrowseForm& list) {
    TZoSettingsStore* store = LayoutStore();
    // Without a store a list simply has no saved queries; Store raises an error in the same case,
    // so a person hears of it only when something would be lost.
    if (!store) return {};
    try {
        return Parse(store->ReadString(kSection, KeyOf(list), ""));
    } catch (const std::exception&) {
        return {};
    }
}

void TZoSavedQueries::Store(const TBrowseForm& list) const {
    TZoSettingsStore* store = LayoutStore();
    if (!store) throw TUserException("没有可保存查询的用户设置。", S(kTitle));
    try {
        // With the last query gone an empty text is written, which Parse reads back as no queries.
        store->WriteString(kSection, KeyOf(list), Queries.empty() ? std::string() : Text());
    } catch (const TUserException&) {
        // Passed on as it is, without the prefix the handler below puts before other messages.
        throw;
    } catch (const std::exception& e) {
        throw TUserException("查询未能保存：" + std::string(e.what()), S(kTitle));
    }
}

// --- the dialog's state ------------------------------------------------------------------------

TZoSavedQuery CaptureQuery(const TQueryForm& query, std::string name) {
    TZoSavedQuery s;
    s.Name = std::move(name);
    // Goes by the dialog's definition, so values are kept in its order. A combo gives its code
    // rather than the text shown, and a check box "1" or "0", which ApplySavedQuery compares with.
    // Controls of other kinds, or without a widget, are left out.
    for (const auto& c : query.Definition().Controls) {
        QWidget* w = query.FindControl(c.Name);
        if (auto* combo = qobject_cast<TZoComboBox*>(w))
            s.Controls.emplace_back(c.Name, combo->GetCode(combo->currentIndex()));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            s.Controls.emplace_back(c.Name, S(edit->text()));
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            s.Controls.emplace_back(c.Name, check->isChecked() ? "1" : "0");
    }
    // A sort can stand without conditions, so either is enough to keep the XML. With neither,
    // Advanced stays empty.
    if (!query.AdvancedConditions.IsEmpty() || !query.AdvancedConditions.Sort.empty())
        s.Advanced = query.AdvancedConditions.GetXML();
    return s;
}

void ApplySavedQuery(TQueryForm& query, const TZoSavedQuery& saved) {
    // Walks the dialog's controls, not the saved ones: a saved name the dialog lacks is ignored,
    // and a control the query doesn't name gets an empty value instead of keeping what an earlier
    // query left there.
    for (const auto& c : query.Definition().Controls) {
        QWidget* w = query.FindControl(c.Name);
        auto it = std::find_if(saved.Controls.begin(), saved.Controls.end(),
                               [&](const auto& v) { return v.first == c.Name; });
        const std::string value = it == saved.Controls.end() ? std::string() : it->second;
        if (auto* combo = qobject_cast<TZoComboBox*>(w)) {
            // An empty value looks for the entry with the empty code, such as the one LoadChoices
            // puts first.
            const int i = combo->IndexOfCode(value);
            if (i >= 0) combo->setCurrentIndex(i);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(Q(value));
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            // A missing value is empty, not "1", so the box is unticked.
            check->setChecked(value == "1");
        }
    }
    // Read into a tree of its own: when FromXML throws, this one is still empty, and the dialog's
    // earlier advanced conditions are replaced by none instead of being mixed with the saved
    // controls.
    TZoConditionTree advanced;
    try {
        advanced = TZoConditionTree::FromXML(saved.Advanced);
    } catch (const std::exception&) {
        // Damaged in the store: the simple part still stands.
    }
    query.AdvancedConditions = std::move(advanced);
    // Advanced conditions are never in force unseen: the dialog says which.
    query.ShowAdvancedConditions();
}

// Goes through the list's own query form instead of making conditions straight from the saved
// text, so that the form holds the values that narrow the list.
bool ApplyDefaultQuery(TBrowseForm& list) {
    if (list.SelectMode || !list.FixedConditions.IsEmpty() ||
        list.Definition().IsHidden("actFilter"))
        return false;
    const TZoSavedQueries saved = TZoSavedQueries::Load(list);
    // No separate test for "no default" is needed: Parse keeps no query with an empty name, so an
    // empty Default finds nothing.
    const TZoSavedQuery* query = saved.Find(saved.Default);
    if (!query) return false;
    // The function refers to the locals saved and query, so it has to run before this method
    // returns.
    return list.Dispatch([&] {
        TQueryForm* q = list.EnsureQueryForm();
        ApplySavedQuery(*q, *query);
        // Has to follow ApplySavedQuery: the tree copied below is built from the controls just
        // filled.
        q->BuildConditions();
        list.ConditionTable.Conditions() = form_detail::CopyTree(q->ConditionTree);
    });
}

// --- the name dialog ---------------------------------------------------------------------------

TZoQueryNameDialog::TZoQueryNameDialog(QWidget* parent, const QString& title, const QString& name,
                                       bool offerDefault, bool isDefault)
    : QDialog(parent) {
    setObjectName("QueryName");
    setWindowTitle(title);
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("查询名称(&N)："), this);
    edtName = new QLineEdit(name, this);
    edtName->setObjectName("edtName");
    // Wide enough for sixteen full-width characters in the dialog's font.
    edtName->setMinimumWidth(fontMetrics().horizontalAdvance(QString(16, QChar(0x6C49))));
    edtName->selectAll();
    // Makes the label's Alt+N move the focus to the edit.
    label->setBuddy(edtName);
    row->addWidget(label);
    row->addWidget(edtName, 1);
    v->addLayout(row);
    // Without the offer chkDefault stays nullptr, and MakeDefault answers false.
    if (offerDefault) {
        chkDefault = new QCheckBox(QStringLiteral("打开窗口时使用此查询(&D)"), this);
        chkDefault->setObjectName("chkDefault");
        chkDefault->setChecked(isDefault);
        v->addWidget(chkDefault);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName("ButtonBox");
    v->addWidget(box);
    // OK is not tied straight to accept(): a name that is empty after trimming keeps the dialog
    // open. Callers can thus rely on a name being there once it was accepted, and Parse would drop
    // a query without one.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (Name().empty()) {
            UiSeam().ShowError(this, windowTitle(), QStringLiteral("请输入查询名称。"));
            edtName->setFocus();
            return;
        }
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Trimmed on each call, so the check at OK and the caller see the same name, and "A" and "A "
// can't become two queries.
std::string TZoQueryNameDialog::Name() const { return TrimQueryText(S(edtName->text())); }
bool TZoQueryNameDialog::MakeDefault() const { return chkDefault && chkDefault->isChecked(); }

// --- managing them -----------------------------------------------------------------------------

TZoSavedQueriesDialog::TZoSavedQueriesDialog(QWidget* parent, TBrowseForm& list)
    : QDialog(parent), list_(list), saved_(TZoSavedQueries::Load(list)) {
    setObjectName("SavedQueries");
    setWindowTitle(QStringLiteral("管理已存查询"));
    auto* h = new QHBoxLayout(this);
    lstQueries = new QListWidget(this);
    lstQueries->setObjectName("lstQueries");
    h->addWidget(lstQueries, 1);
    auto* buttons = new QVBoxLayout();
    btnRename = new QPushButton(QStringLiteral("重命名(&R)…"), this);
    btnRename->setObjectName("btnRename");
    btnDelete = new QPushButton(QStringLiteral("删除(&D)"), this);
    btnDelete->setObjectName("btnDelete");
    btnDefault = new QPushButton(QStringLiteral("设为默认(&F)"), this);
    btnDefault->setObjectName("btnDefault");
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName("btnClose");
    for (auto* b : {btnRename, btnDelete, btnDefault}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    h->addLayout(buttons);
    connect(btnRename, &QPushButton::clicked, this, [this] { Guard([this] { RenameCurrent(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { Guard([this] { DeleteCurrent(); }); });
    connect(btnDefault, &QPushButton::clicked, this,
            [this] { Guard([this] { ToggleDefault(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Connected before Fill below, so that the first selection already sets the buttons and the
    // caption of btnDefault.
    connect(lstQueries, &QListWidget::currentRowChanged, this, [this] {
        const std::string name = CurrentName();
        for (auto* b : {btnRename, btnDelete, btnDefault}) b->setEnabled(!name.empty());
        btnDefault->setText(!name.empty() && name == saved_.Default
                                ? QStringLiteral("取消默认(&F)")
                                : QStringLiteral("设为默认(&F)"));
    });
    Fill(saved_.Queries.empty() ? std::string() : saved_.Queries.front().Name);
    resize(420, 260);
}

// The buttons' handlers run inside this because storing can throw, and an exception must not leave
// a slot into Qt's event loop. The person sees the message and the dialog stays open.
void TZoSavedQueriesDialog::Guard(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        UiSeam().ShowError(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

void TZoSavedQueriesDialog::Fill(const std::string& current) {
    // Clearing drops the current row, so choosing a row below is a change even when it is the same
    // one, and the currentRowChanged handler renews the buttons.
    lstQueries->clear();
    int row = -1;
    for (int i = 0; i < int(saved_.Queries.size()); ++i) {
        const std::string& name = saved_.Queries[i].Name;
        auto* item = new QListWidgetItem(
            Q(name) + (name == saved_.Default ? QStringLiteral("（默认）") : QString()),
            lstQueries);
        // The plain name is kept beside the shown text, which may carry the default mark;
        // CurrentName reads this one.
        item->setData(Qt::UserRole, Q(name));
        if (name == current) row = i;
    }
    // A name not found selects the first row: after a deletion that leaves two queries, row is -1
    // and count 2, which gives 0. An empty list keeps -1.
    lstQueries->setCurrentRow(row < 0 && lstQueries->count() > 0 ? 0 : row);
    // On a list that was empty before, row -1 is no change and sends no signal, so the buttons are
    // disabled here.
    if (lstQueries->count() == 0)
        for (auto* b : {btnRename, btnDelete, btnDefault}) b->setEnabled(false);
}

std::string TZoSavedQueriesDialog::CurrentName() const {
    const QListWidgetItem* item = lstQueries->currentItem();
    return item ? S(item->data(Qt::UserRole).toString()) : std::string();
}

void TZoSavedQueriesDialog::RenameCurrent() {
    const std::string from = CurrentName();
    if (from.empty()) return;
    TZoQueryNameDialog ask(this, QStringLiteral("重命名查询"), Q(from), false, false);
    if (UiSeam().ExecModal(ask) != QDialog::Accepted) return;
    const std::string to = ask.Name();
    // Tested before Find, which would otherwise find the query itself and report its name as
    // taken.
    if (to == from) return;
    if (saved_.Find(to)) throw TUserException("已有名为“" + to + "”的查询。", S(windowTitle()));
    // The change is made on a copy and taken over only after it is stored. When Store throws,
    // saved_ and the rows still show what was there before. Deleting and toggling the default work
    // the same way.
    TZoSavedQueries changed = saved_;
    // The result needs no check: the name dialog refused an empty name, and the lines above ruled
    // out a taken one.
    changed.Rename(from, to);
    changed.Store(list_);
    saved_ = std::move(changed);
    Fill(to);
}

void TZoSavedQueriesDialog::DeleteCurrent() {
    const std::string name = CurrentName();
    if (name.empty()) return;
    if (!UiSeam().Confirm(this, windowTitle(),
                          QStringLiteral("删除已存查询%1？").arg(Quoted(name))))
        return;
    TZoSavedQueries changed = saved_;
    changed.Remove(name);
    changed.Store(list_);
    saved_ = std::move(changed);
    // No query has an empty name, so this selects the first one left.
    Fill({});
}

void TZoSavedQueriesDialog::ToggleDefault() {
    const std::string name = CurrentName();
    if (name.empty()) return;
    TZoSavedQueries changed = saved_;
    // One name holds the default, so marking B takes it from A without a further step; toggling A
    // while it is the default leaves none.
    changed.Default = changed.Default == name ? std::string() : name;
    changed.Store(list_);
    saved_ = std::move(changed);
    Fill(name);
}

// --- the button in the query dialog -------------------------------------------------------------

TZoSavedQueryButton::TZoSavedQueryButton(TQueryForm* query)
    : QPushButton(QStringLiteral("已存查询(&W)"), query), query_(query) {
    setObjectName("btnSavedQueries");
    // The menu is made when it opens, so that it lists what other windows saved meanwhile.
    auto* menu = new QMenu(this);
    setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        FillMenu(*menu);
    });
}

void TZoSavedQueryButton::FillMenu(QMenu& menu) {
    QMenu* m = &menu;
    // A query dialog without a list gets an empty set, and so the disabled placeholder below.
    const TZoSavedQueries saved =
        query_->Browse ? TZoSavedQueries::Load(*query_->Browse) : TZoSavedQueries{};
    for (const auto& s : saved.Queries) {
        QString text = Q(s.Name);
        // Qt reads a single & in a menu text as a shortcut mark; doubled, "R&D" is shown as typed.
        text.replace('&', QStringLiteral("&&"));
        if (s.Name == saved.Default) text += QStringLiteral("（默认）");
        QAction* a = m->addAction(text);
        // The name is captured by value, since saved is gone by the time an entry is chosen.
        connect(a, &QAction::triggered, this, [this, name = s.Name] { RunSaved(name); });
    }
    if (saved.Queries.empty())
        m->addAction(QStringLiteral("（还没有已存查询）"))->setEnabled(false);
    m->addSeparator();
    QAction* save = m->addAction(QStringLiteral("保存当前查询(&S)…"));
    save->setObjectName("actSaveQuery");
    connect(save, &QAction::triggered, this,
            [this] { query_->Dispatch([this] { SaveCurrent(); }); });
    QAction* manage = m->addAction(QStringLiteral("管理已存查询(&M)…"));
    manage->setObjectName("actManageQueries");
    manage->setEnabled(!saved.Queries.empty());
    connect(manage, &QAction::triggered, this, [this] { query_->Dispatch([this] { Manage(); }); });
}

void TZoSavedQueryButton::RunSaved(const std::string& name) {
    if (!query_->Browse) return;
    // Read again instead of using what the menu was filled from; a query no longer stored under
    // this name runs nothing.
    const TZoSavedQueries saved = TZoSavedQueries::Load(*query_->Browse);
    const TZoSavedQuery* s = saved.Find(name);
    if (!s) return;
    ApplySavedQuery(*query_, *s);
    // SaveCurrent offers this name, so a query that was run and then adjusted can be saved over
    // itself.
    lastName_ = name;
    query_->Query();
}

void TZoSavedQueryButton::SaveCurrent() {
    if (!query_->Browse) return;
    TZoSavedQueries saved = TZoSavedQueries::Load(*query_->Browse);
    // The box starts ticked when the offered name is the default, so saving it again doesn't drop
    // the mark unnoticed. The test for an empty lastName_ is needed because with no default both
    // are empty and would compare equal.
    TZoQueryNameDialog ask(query_, QStringLiteral("保存查询"), Q(lastName_), true,
                           !lastName_.empty() && lastName_ == saved.Default);
    if (UiSeam().ExecModal(ask) != QDialog::Accepted) return;
    const std::string name = ask.Name();
    // What the dialog would query: a value it refuses is refused here too, before it is kept.
    query_->BuildConditions();
    // Asked only after BuildConditions went through, so nobody confirms replacing a query with one
    // that is then refused.
    if (saved.Find(name) &&
        !UiSeam().Confirm(query_, ask.windowTitle(),
                          QStringLiteral("已有名为%1的查询，是否替换？").arg(Quoted(name))))
        return;
    saved.Put(CaptureQuery(*query_, name));
    // Unticking clears the default only when it was this query; another query's mark stays.
    if (ask.MakeDefault()) saved.Default = name;
    else if (saved.Default == name) saved.Default.clear();
    saved.Store(*query_->Browse);
    // Reached only when Store didn't throw, so a name that failed to save is not offered next
    // time.
    lastName_ = name;
}

// Nothing has to be handed back: the dialog stores each change itself, and the menu is filled from
// the store at its next opening.
void TZoSavedQueryButton::Manage() {
    if (!query_->Browse) return;
    TZoSavedQueriesDialog dlg(query_, *query_->Browse);
    UiSeam().ExecModal(dlg);
}

}  // namespace zo
