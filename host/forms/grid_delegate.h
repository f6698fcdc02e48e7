// The grid's item delegate: cell editors (edit, lookup or pick-list combo, ellipsis button),
// writes into the model, and the grid's own cell painting hook.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace zo {

class TZoDBGrid;

class TZoGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TZoGridDelegate(TZoDBGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // Ctrl+Tab in an editor leaves the grid (plain Tab moves to the next cell).
    bool eventFilter(QObject* object, QEvent* event) override;

public:
    // The editor this delegate created last (nullptr once it is gone or forgotten): the grid
    // commits, closes and feeds input-method text to it.
    QWidget* LastEditor() const { return lastEditor_; }
    void ForgetLastEditor() { lastEditor_ = nullptr; }
    // The text of the last write the dataset refused (reported already), taken once: the grid
    // gives it back to the person in the same cell.
    bool TakeRefused(QString& text, int& column);

private:
    TZoDBGrid* grid_;
    mutable QPointer<QWidget> lastEditor_;  // per grid, set by createEditor
    mutable bool refused_ = false;
    mutable QString refusedText_;
    mutable int refusedColumn_ = -1;
};

}  // namespace zo
