// The grid's own order and find over the rows it has loaded (never a new query): a header click
// sorts by that column (texts in pinyin order through ICU's zh collator, numbers as numbers,
// blanks last), and the find narrows the rows to those where any column contains the text,
// ignoring letter case, also by the pinyin of Chinese texts (full or initials: "hs" finds
// 黑色 and 红色), through ICU's Han-Latin transliteration.
#pragma once

#include "host/data/dataset.h"

#include <QString>
#include <Qt>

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
    // The texts the find compares with are kept between keystrokes; a change of the rows or a
    // value drops them.
    void DropFindTexts() { hay_.clear(); }
    // Makes those texts ahead of the first keystroke (when the find field opens).
    void PrepareFind(TZoClientDataSet* ds, const std::vector<TZoGridColumn>& columns);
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
    bool active_ = false;
    int builtFor_ = -1;
    int rebuilds_ = 0;
    std::vector<int> rows_, inverse_;
    std::vector<QString> hay_;  // per dataset row: FindHaystack of each column
    std::vector<int> hayFields_;
};

// What the find compares a cell with: the text in lower case, and for a text with Chinese
// characters also its full pinyin and the initials of its syllables, without tones or spaces
// (other characters kept as they are, in lower case), separated by '\n'.
QString FindHaystack(const QString& text);
bool FindMatches(const QString& text, const QString& needleLower);

// The collation key of a text in Chinese (pinyin) order; compare keys bytewise.
std::string PinyinSortKey(const std::string& utf8);

}  // namespace zo
