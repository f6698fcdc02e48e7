// TZoGridDelegate: cell editors of a TZoDBGrid.
#include "host/forms/grid_delegate.h"

#include "host/forms/db_grid.h"
#include "host/forms/edit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

namespace zo {

using control_detail::IsText;

TZoGridDelegate::TZoGridDelegate(TZoDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget* TZoGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const TZoGridColumn& c = grid_->model_->Columns()[index.column()];
    TZoField* field = grid_->model_->FieldOf(index.column());
    QWidget* editor = nullptr;
    if (field && (field->Kind() == FieldKind::Lookup || c.Def.PickList)) {
        auto* combo = new QComboBox(parent);
        combo->addItem(QString());
        const FieldDef& d = field->Def();
        if (field->Kind() == FieldKind::Lookup && d.LookupDataSet && d.LookupDataSet->Active()) {
            if (TZoField* res = d.LookupDataSet->FindField(d.LookupResultField))
                for (int r = 0; r < d.LookupDataSet->RecordCount(); ++r)
                    combo->addItem(DisplayText(d.LookupDataSet->ValueAt(r, res->Index())));
        }
        editor = combo;
    } else {
        auto* edit = new TZoEdit(parent);
        edit->setFrame(false);
        if (field && IsText(field->DataType()) && field->Size() > 0) edit->setMaxLength(field->Size());
        if (c.Def.Button) {
            QAction* dots = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            dots->setText(QStringLiteral("…"));
            dots->setObjectName("EditButton");
            TZoDBGrid* grid = grid_;
            QObject::connect(dots, &QAction::triggered, grid, [grid] { grid->ClickEditButton(); });
        }
        editor = edit;
    }
    lastEditor_ = editor;
    return editor;
}

void TZoGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int i = combo->findText(text);
        combo->setCurrentIndex(i < 0 ? 0 : i);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Keep what an input method already put into a fresh editor.
        if (edit->property("zoFilled").toBool()) return;
        edit->setText(text);
        edit->setProperty("zoFilled", true);
    }
}

void TZoGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) text = combo->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(editor)) text = edit->text();
    else return;
    if (text == index.data(Qt::EditRole).toString()) return;   // nothing typed: no edit state
    try {
        model->setData(index, text, Qt::EditRole);
    } catch (const std::exception& e) {
        grid_->ReportError(e);
    }
}

void TZoGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (!grid_->OnDrawColumnCell) return;
    const auto& cols = grid_->model_->Columns();
    if (index.column() >= int(cols.size())) return;
    painter->save();
    try {
        grid_->OnDrawColumnCell(*painter, option.rect, index.row(), cols[index.column()]);
    } catch (...) {
        // A painting handler must not take the grid down; the cell keeps the grid's look.
    }
    painter->restore();
}

}  // namespace zo
