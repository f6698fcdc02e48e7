// TZoClientDataSet: the in-memory table behind every window and data service.
// Holds rows, a cursor over the visible rows (filter, index order, master-detail range) and a
// change log of pending inserts, edits and deletes, readable and writable as XML data packets.
#pragma once

#include "host/data/field.h"
#include "host/data/update_status.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zo {

class TZoDataSource;
class DataPacket;  // host/data/packet.h

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum LocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };

class TZoClientDataSet {
public:
    using Event = std::function<void(TZoClientDataSet&)>;

    TZoClientDataSet();
    ~TZoClientDataSet();
    TZoClientDataSet(const TZoClientDataSet&) = delete;
    TZoClientDataSet& operator=(const TZoClientDataSet&) = delete;

    // --- structure -------------------------------------------------------------------------
    // Declared fields keep their labels, handlers and lookup definitions when a packet loads;
    // packet fields bind to them by name, undeclared packet fields become ordinary fields.
    TZoField& AddField(const FieldDef& def);
    TZoField& AddStringField(const std::string& name, int size);
    TZoField& AddIntegerField(const std::string& name);
    TZoField& AddDecimalField(const std::string& name, int precision, int scale);
    // A text looked up, not stored: `resultField` of the `source` row whose `sourceKeys` equal
    // this row's `keyFields` (";"-separated alike).
    TZoField& AddLookupField(const std::string& name, int size, TZoClientDataSet& source,
                             const std::string& keyFields, const std::string& sourceKeys,
                             const std::string& resultField);
    void CreateDataSet();  // empty, active, from declared fields
    void Close();          // inactive; rows and log dropped
    void EmptyDataSet();   // rows and log dropped, stays active
    bool Active() const;
    DataSetState State() const;
    int FieldCount() const;
    TZoField& Field(int index);
    TZoField* FindField(const std::string& name);    // case-insensitive; nullptr if absent
    TZoField& FieldByName(const std::string& name);  // raises EZoDataError if absent

    // --- navigation (over visible rows) ---------------------------------------------------
    void First();
    void Prior();
    void Next();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const;  // visible rows
    int RecNo() const;        // 1-based; 0 when empty
    void SetRecNo(int recNo);
    // Exact match by default; fields ";"-separated, one value per field.
    bool Locate(const std::string& fields, const std::vector<Value>& values, unsigned options = 0);
    // Value of visible row `row` (0-based), field `field`, without moving the cursor or firing
    // events (grids read through this). Lookup and aggregate fields are resolved.
    Value ValueAt(int row, int field) const;
    UpdateStatus UpdateStatusAt(int row) const;

    // --- editing ----------------------------------------------------------------------------
    void Append();
    // Room for `rows` more rows, so that entering that many does not regrow the storage (and
    // copy every row so far) on the way; changes nothing else.
    void ReserveRows(int rows);
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    UpdateStatus GetUpdateStatus() const;  // of the current row
    bool ReadOnly = false;
    std::string KeyFields;  // ";"-separated

    // --- change log -------------------------------------------------------------------------
    // Folding: insert+edit stays one insert; insert+delete leaves nothing; repeated edits keep
    // the first original values; edit+delete is a delete of the originals.
    int ChangeCount() const;
    void MergeChangeLog();  // pending changes become the base data
    void CancelUpdates();   // every row back to its original

    // --- filter, order, master-detail ---------------------------------------------------------
    // Filter language: comparisons (= <> < > <= >=), IS [NOT] NULL, AND, OR, NOT, parentheses,
    // numbers, 'quoted' texts, field names. A bad text raises EZoDataError when set.
    void SetFilter(const std::string& text);
    const std::string& Filter() const;
    void SetFiltered(bool on);
    bool Filtered() const;
    void SetIndexFieldNames(const std::string& fields);  // ";"-separated ascending order
    const std::string& IndexFieldNames() const;
    // The detail shows only rows whose detailFields equal the master's current masterFields,
    // ordered by detailFields (then IndexFieldNames); follows the master's scrolls.
    void SetMasterSource(TZoDataSource* master, const std::string& masterFields,
                         const std::string& detailFields);
    bool AggregatesActive = false;

    // --- packets ----------------------------------------------------------------------------
    std::string GetXMLData() const;           // data and change log
    void SetXMLData(const std::string& xml);  // replaces content and log; atomic on error
    std::string GetXMLDelta() const;          // pending changes only, with row tokens
    DataPacket Data() const;                  // independent copy of content and log
    void SetData(const DataPacket& packet);

    // --- controls ---------------------------------------------------------------------------
    void DisableControls();
    void EnableControls();  // nested; one refresh when the last ends
    bool ControlsDisabled() const;

    // --- events -----------------------------------------------------------------------------
    Event BeforeInsert, AfterInsert, OnNewRecord, BeforeEdit, AfterEdit, BeforePost, AfterPost,
        BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;

    struct Impl;
    Impl& impl() const { return *d_; }  // for TZoDataSource, TZoUpdateDataSet

private:
    std::unique_ptr<Impl> d_;
};

// Connects a dataset to data-aware controls and to detail datasets. Listeners are told about
// moves, value changes and state changes unless controls are disabled (one DataSetChanged then
// follows EnableControls).
class TZoDataSource {
public:
    struct Listener {
        virtual ~Listener() = default;
        virtual void DataSetChanged() {}          // rows added/removed/reloaded, filter, order
        virtual void RecordChanged(int field) {}  // current record's field (-1: whole record)
        virtual void DataSetScrolled() {}         // cursor moved
        virtual void StateChanged() {}            // browse/edit/insert/active
    };
    explicit TZoDataSource(TZoClientDataSet* ds = nullptr);
    ~TZoDataSource();
    TZoClientDataSet* DataSet() const;
    void SetDataSet(TZoClientDataSet* ds);
    void AddListener(Listener* l);
    void RemoveListener(Listener* l);

private:
    friend class TZoClientDataSet;
    friend struct TZoClientDataSet::Impl;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Applies a result delta returned by a bean's Save: each row carries the row token it was sent
// with and the values the server assigned. BackfillDataSet writes exactly those values into
// exactly those rows, runs no field handlers and adds nothing to the change log. A NULL in the
// result assigns nothing (an update's result carries no master id). A row open for editing
// gets the values in its edit buffer too, so posting or cancelling the edit keeps them.
class TZoUpdateDataSet {
public:
    TZoUpdateDataSet();
    ~TZoUpdateDataSet();
    void SetXMLDelta(const std::string& xml);  // raises EZoDataError when malformed
    void BackfillDataSet(TZoClientDataSet& ds);
    int RowCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace zo
