// 历史记录 and 已删除记录: what the server's history holds of a window's entity. The history view
// lists the current record's changes (its lines included), newest first: time, user, client
// address, header or line, field label, old and new value, ids and codes shown as the window's
// own lookups describe them. The deleted records view lists the entity's deleted records;
// 恢复 brings the chosen one back through the server as a new save with its lines. Both grids
// copy and export (Ctrl+E) like every grid.
//
// A window takes part through SetPrivileges (window_rules.h): the view right it asks for names
// its entity (HistoryEntityOf). The list and detail base forms give the record (the master
// dataset's id field, the first field of the entity's table) and the datasets whose lookups
// describe values.
#pragma once

#include "host/contracts/fields.h"
#include "host/data/dataset.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace zo {

class TZoDBGrid;

// An entity whose history a window can show: the bean class the server knows it by, the table
// of its records (its first field is their id) and of their lines (nullptr: none).
struct HistoryEntity {
    const char* ViewRight;
    const char* BeanClass;
    const Fields::Table* Master;
    const Fields::Table* Lines;
    const char* RecordName;   // "颜色": how a message names one record
    const char* NumberField;  // the field of the window's row that names it in the view
};
// By the entity's view right; nullptr for a right no entity has.
const HistoryEntity* HistoryEntityOf(const std::string& viewRight);

// Where values are looked up for display: the window's master dataset and its lines dataset
// (either may be null). A field of theirs that is the key of a lookup field shows the lookup's
// text; the label is then the lookup field's.
struct HistoryLookups {
    TZoClientDataSet* Master = nullptr;
    TZoClientDataSet* Lines = nullptr;
};

class TZoHistoryView : public QDialog {
    Q_OBJECT
public:
    // Reads the record's history (raises TUserException with `caption` when the server refuses
    // or the answer cannot be read).
    TZoHistoryView(QWidget* parent, const QString& caption, const HistoryEntity& entity,
                   std::int32_t id, const HistoryLookups& lookups);
    ~TZoHistoryView() override;

    QLabel* lblRecord;
    TZoDBGrid* grdHistory;
    QPushButton* btnExport;
    QPushButton* btnClose;
    // CHANGED_AT, LOGIN, CLIENT_ADDR, ACTION (shown as ACTION_TEXT), TABLE_NAME (as PLACE),
    // RECORD_NUM, FIELD_LABEL, OLD_VALUE, NEW_VALUE, ...: one row per changed field.
    TZoClientDataSet cdsHistory;

private:
    TZoClientDataSet cdsActions_, cdsPlaces_;
    TZoDataSource dtsHistory_;
};

class TZoDeletedView : public QDialog {
    Q_OBJECT
public:
    // Reads the deleted records (raises as TZoHistoryView). `restoreWhyNot` empty: 恢复 may run,
    // else why it may not (its tooltip).
    TZoDeletedView(QWidget* parent, const QString& caption, const HistoryEntity& entity,
                   const HistoryLookups& lookups, const QString& restoreWhyNot);
    ~TZoDeletedView() override;

    // 恢复 of the current row: asks, restores through the server, reports; the row leaves the
    // view and OnRestored runs with the record's new id. A refusal is shown and changes nothing.
    void RestoreCurrent();
    std::function<void(std::int32_t newId)> OnRestored;

    QLabel* lblCount;
    TZoDBGrid* grdDeleted;
    QPushButton* btnRestore;
    QPushButton* btnExport;
    QPushButton* btnClose;
    // HISTORY_ID, CHANGED_AT, LOGIN, RECORD_ID, RECORD_NUM and the record's fields.
    TZoClientDataSet cdsDeleted;

private:
    void ShowState();
    const HistoryEntity& entity_;
    QString caption_;
    QString restoreWhyNot_;
    TZoDataSource dtsDeleted_;
};

}  // namespace zo
