// Saved queries of a list: what its query dialog holds (the values of its own controls, the
// advanced conditions and the sort) under a name, per user, in the store grid layouts use
// (section SavedQueries, keyed by the list's LayoutID). One of them may be the list's default,
// which fills the dialog and narrows the list before its first load. The query dialog reaches
// them through 已存查询 (TZoSavedQueryButton): run one, save the current one, and manage them
// (rename, delete, default).
#pragma once

#include "host/data/condition.h"

#include <QDialog>
#include <QPushButton>

#include <functional>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;

namespace zo {

class TBrowseForm;
class TQueryForm;

struct TZoSavedQuery {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Controls;  // control name, value
    std::string Advanced;  // the advanced conditions and sort as condition XML
};

// One list's saved queries, in the order they were saved.
struct TZoSavedQueries {
    static constexpr const char* kSection = "SavedQueries";
    std::vector<TZoSavedQuery> Queries;
    std::string Default;  // a name of Queries, "" for none

    // Text that does not read (another version, damaged) gives no queries.
    static TZoSavedQueries Parse(const std::string& text);
    std::string Text() const;
    const TZoSavedQuery* Find(const std::string& name) const;
    void Put(TZoSavedQuery query);  // replaces the one of the same name, else appends
    bool Remove(const std::string& name);
    // false when `from` is missing or `to` is taken by another; the default follows the name.
    bool Rename(const std::string& from, const std::string& to);

    // In the user's store for `list` (its grid's LayoutID, else its caption). A read that
    // fails gives none; a write that fails raises TUserException with the store's message.
    static std::string KeyOf(const TBrowseForm& list);
    static TZoSavedQueries Load(const TBrowseForm& list);
    void Store(const TBrowseForm& list) const;
};

// The dialog's query as it stands: its edits' texts, its combos' codes, its check boxes, and
// its advanced conditions and sort.
TZoSavedQuery CaptureQuery(const TQueryForm& query, std::string name);
// Puts a saved query back into the dialog: controls it names (a combo by code; a code the combo
// no longer lists leaves the combo as it is), the others cleared, the advanced part replaced.
void ApplySavedQuery(TQueryForm& query, const TZoSavedQuery& saved);
// Before a list's first load: its default saved query, if it has one, fills the list's query
// dialog (created and prepared then) and becomes its ConditionTable. Not for a list opened to
// select or with conditions of its caller. A default that cannot be applied is shown as an
// error and the list opens without it. true when applied.
bool ApplyDefaultQuery(TBrowseForm& list);

// Asks a query's name (and, when saving, whether it is the list's default).
class TZoQueryNameDialog : public QDialog {
    Q_OBJECT
public:
    TZoQueryNameDialog(QWidget* parent, const QString& title, const QString& name,
                       bool offerDefault, bool isDefault);
    QLineEdit* edtName = nullptr;
    QCheckBox* chkDefault = nullptr;  // nullptr unless offered
    std::string Name() const;         // trimmed
    bool MakeDefault() const;
};

// Renames, deletes and marks the default of a list's saved queries; every change is stored at
// once.
class TZoSavedQueriesDialog : public QDialog {
    Q_OBJECT
public:
    TZoSavedQueriesDialog(QWidget* parent, TBrowseForm& list);
    QListWidget* lstQueries = nullptr;
    QPushButton* btnRename = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnDefault = nullptr;
    void RenameCurrent();  // asks the new name
    void DeleteCurrent();  // asks first
    void ToggleDefault();  // the current one becomes the default, or stops being it

private:
    void Fill(const std::string& current);
    std::string CurrentName() const;
    void Guard(const std::function<void()>& fn);
    TBrowseForm& list_;
    TZoSavedQueries saved_;
};

// 已存查询 in a query dialog: a menu of the list's saved queries (choosing one fills the dialog
// and runs it), 保存当前查询 and 管理已存查询.
class TZoSavedQueryButton : public QPushButton {
    Q_OBJECT
public:
    explicit TZoSavedQueryButton(TQueryForm* query);
    void RunSaved(const std::string& name);
    void SaveCurrent();  // asks the name (the last one used is offered)
    void Manage();
    // The menu's entries as they stand in the store now.
    void FillMenu(QMenu& menu);

private:
    TQueryForm* query_;
    std::string lastName_;
};

}  // namespace zo
