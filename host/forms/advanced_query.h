// The advanced query of a list: rows of (field, operator, value) over the fields the list
// registered in ConditionItems, and a sort order over SortItems. Lookup fields offer their
// values by description; fields with a value picker get a "..." button. A list that registered
// no items is offered its grid's visible fields (type from the field: numbers "N", else "S").
#pragma once

#include "host/data/condition.h"

#include <QDialog>

#include <memory>

#include <string>
#include <vector>

class QTableWidget;
class QListWidget;

namespace zo {

class TBrowseForm;

class TZoAdvancedQueryDialog : public QDialog {
    Q_OBJECT
public:
    // Offers `items` (not owned) and `sorts`; starts from `current` (conditions and sort).
    TZoAdvancedQueryDialog(QWidget* parent, const std::vector<TZoConditionItem*>& items,
                           const std::vector<TZoSortItem>& sorts, const TZoConditionTree& current);
    ~TZoAdvancedQueryDialog() override;

    // Editing, also for tests: a condition row and a sort entry.
    int AddCondition(const std::string& field, const std::string& op, const std::string& value);
    void AddSort(const std::string& field, bool descending);
    void ClearAll();
    // Runs the value picker of row `row`'s item; true when it set a value.
    bool PickValue(int row);
    // The conditions and sort as edited. Numbers of "N" fields that do not parse are refused
    // with TUserException naming the field.
    TZoConditionTree Result() const;

    QTableWidget* ConditionTable() const { return conditions_; }
    QTableWidget* SortTable() const { return sorts_; }

    // What `tree` asks, in words for the person, as
    //   颜色名称 包含“红”，品牌 等于“雅轩”；排序：颜色编号（降序）
    // fields by their labels, lookup values by their descriptions; "" when it has no condition
    // and no sort.
    static QString Describe(const TZoConditionTree& tree,
                            const std::vector<TZoConditionItem*>& items,
                            const std::vector<TZoSortItem>& sorts);

    // The items a list offers: its registered ones, or its grid's visible fields.
    static std::vector<TZoConditionItem*> OfferedItems(
        TBrowseForm& browse, std::vector<std::unique_ptr<TZoConditionItem>>& storage);
    static std::vector<TZoSortItem> OfferedSorts(TBrowseForm& browse);

private:
    void SetRowItem(int row, int itemIndex);
    std::vector<TZoConditionItem*> items_;
    std::vector<TZoSortItem> sortItems_;
    QTableWidget* conditions_;
    QTableWidget* sorts_;
};

}  // namespace zo
