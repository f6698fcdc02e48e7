// The grid's own order and find over the rows it has loaded (never a new query): a header click
// sorts by that column (texts in pinyin order through ICU's zh collator, numbers as numbers,
// blanks last), and the find narrows the rows to those where any column contains the text,
// ignoring letter case, also by the pinyin of Chinese texts (full or initials: "hs" finds
// 黑色 and 红色), through ICU's Han-Latin transliteration. The pickers match with the same
// FindMatches.
//
// What both compare with is derived from the values once and kept until a value changes: the
// collation keys of a sorted column, the find texts of the shown columns. The find texts can be
// made a slice at a time (PrepareFind with a row budget) while the event loop is idle, so that
// the first keystroke at a million rows only scans.
#pragma once

#include "host/data/dataset.h"

#include <QString>
#include <Qt>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace zo {

struct TZoGridColumn;

// View rows -> dataset rows while a sort or find is set; the identity otherwise.
class TZoRowOrder {
public:
    int SortColumn = -1;  // grid column, -1: the dataset's own order
    Qt::SortOrder SortOrder = Qt::AscendingOrder;
    QString Find;  // trimmed; empty: every row

    bool Active() const { return active_; }
    bool Wanted() const { return SortColumn >= 0 || !Find.isEmpty(); }
    int BuiltFor() const { return builtFor_; }  // the record count it was built over
    // Recomputes over ds's visible rows. keep: a dataset row that stays shown although the find
    // does not match it (the row just posted, the current one), -1 for none.
    void Rebuild(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns, int keep);
    // Shows the rows ds gained since the last build after the ordered ones, in their own order,
    // without sorting or finding again (a full rebuild when rows went away).
    void Extend(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns);
    int Rebuilds() const { return rebuilds_; }  // full rebuilds so far
    void Clear();
    // The find texts and sort keys are kept between keystrokes and clicks; a change of the rows
    // or of a value drops them.
    void DropFindTexts();
    // Makes the find texts of up to `rows` more rows ahead of the keystrokes (all by default);
    // true once every row has its text.
    bool PrepareFind(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns,
                     int rows = INT_MAX);
    int FindTextsMade() const { return int(hayStart_.size()) - 1; }
    // Rows the last find compared (a keystroke that extends the text compares only the rows
    // the one before found).
    int Compared() const { return compared_; }
    int Count(int recordCount) const { return active_ ? int(rows_.size()) : recordCount; }
    // A view row past the ordered rows (the row being inserted) maps past the dataset's rows.
    int DataRow(int view, int recordCount) const {
        if (!active_ || view < 0) return view;
        return view < int(rows_.size()) ? rows_[size_t(view)]
                                        : recordCount + view - int(rows_.size());
    }
    int ViewRow(int dataRow) const {  // -1 when the row is not shown
        if (!active_) return dataRow;
        return dataRow >= 0 && dataRow < int(inverse_.size()) ? inverse_[size_t(dataRow)] : -1;
    }

private:
    void FindRows(const std::string& needle, int n, int keep);
    void SortRows(TZoClientDataSet* ds, int field, int n);
    void MakeSortKeys(TZoClientDataSet* ds, int field, int n);
    // Eight bytes of the key at start from offset on, big-endian, zero after the key's end.
    std::uint64_t KeyBlock(size_t start, size_t offset) const;
    struct Item {
        std::uint64_t key;   // key bytes offset..offset + 7; for numbers unused
        std::uint32_t next;  // the four bytes after them
        int row;
    };
    Item ItemAt(int row, size_t offset) const;

    bool active_ = false;
    int builtFor_ = -1;
    int rebuilds_ = 0;
    int compared_ = 0;
    std::vector<int> rows_, inverse_;

    // Find texts: row r's are hay_[hayStart_[r], hayStart_[r + 1]), one AppendFindText per
    // column, each ended by '\x1F'.
    std::string hay_;
    std::vector<size_t> hayStart_{0};
    std::vector<int> hayFields_;
    int hayFor_ = -1;  // the record count they belong to
    // What the last find found (ascending, the kept row left out), for the next keystroke.
    std::string foundFor_;
    std::vector<int> found_;

    // Sort keys of one field: per row its blank flag and where its collation key (ended by a
    // zero byte) lies in keyBytes_ (texts), or its value as a double with the exact value for
    // ties (numbers).
    int keysField_ = -1;
    int keysFor_ = -1;
    bool keysNumber_ = false;
    std::vector<char> blank_;
    std::vector<size_t> keyStart_;
    std::string keyBytes_;
    std::vector<double> number_;
    std::vector<Value> exact_;
};

// What the find compares a text with, appended to hay: the text in lower case, and for a text
// with Chinese characters also its full pinyin and the initials of its syllables, without tones
// or spaces (other letters and digits kept, in lower case), separated by '\n'. UTF-8.
void AppendFindText(std::string& hay, std::string_view utf8);
// A typed find text as the find texts hold it (lower case, UTF-8).
std::string FindNeedle(const QString& typed);
// Whether text matches the typed text needle (any letter case), as the grid's find matches.
bool FindMatches(const QString& text, const QString& needle);

// The collation key of a text in Chinese (pinyin) order; compare keys bytewise.
std::string PinyinSortKey(const std::string& utf8);

}  // namespace zo
