// TZoGridDelegate: cell editors of a TZoDBGrid.
#include "host/forms/grid_delegate.h"

#include "host/forms/db_grid.h"
#include "host/forms/edit.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolButton>

namespace zo {

using control_detail::IsInteger;
using control_detail::IsNumber;
using control_detail::IsText;

TZoGridDelegate::TZoGridDelegate(TZoDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget* TZoGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    // The column definition and the field choose the editor together. The field may be null, so
    // each use of it below is tested first.
    const TZoGridColumn& c = grid_->model_->Columns()[index.column()];
    TZoField* field = grid_->model_->FieldOf(index.column());
    QWidget* editor = nullptr;
    if (field && (field->Kind() == FieldKind::Lookup || c.Def.PickList)) {
        auto* combo = new QComboBox(parent);
        // The blank entry lets the person clear the value. It is also index 0, where setEditorData
        // falls back when the cell's text is not in the list.
        combo->addItem(QString());
        const FieldDef& d = field->Def();
        // Entries are the descriptions, not the codes. They are read anew for each editor, so
        // changes in the lookup dataset show the next time a cell is opened.
        if (field->Kind() == FieldKind::Lookup && d.LookupDataSet && d.LookupDataSet->Active()) {
            if (TZoField* res = d.LookupDataSet->FindField(d.LookupResultField))
                for (int r = 0; r < d.LookupDataSet->RecordCount(); ++r) {
                    // A lookup row with an empty result is the blank entry already offered.
                    const QString text = DisplayText(d.LookupDataSet->ValueAt(r, res->Index()));
                    if (!text.isEmpty()) combo->addItem(text);
                }
        }
        editor = combo;
    } else {
        auto* edit = new TZoEdit(parent);
        edit->setFrame(false);
        // A size of 0 sets no limit on the text.
        if (field && IsText(field->DataType()) && field->Size() > 0) {
            edit->setMaxLength(field->Size());
            edit->SetLimitText(Q(TooLongText(*field)));
        }
        edit->SetUpperCase(c.Def.UpperCase);
        if (field && IsNumber(field->DataType())) {
            edit->setValidator(control_detail::NumberValidator(*field, edit));
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // Without a click handler the column gets a plain edit, even if its definition asks for a
        // button.
        if (c.Def.Button && grid_->OnEditButtonClick) {
            // A real button at the cell's right end, the same one the cell shows before editing.
            auto* dots = new QToolButton(edit);
            dots->setObjectName("EditButton");
            dots->setText(QStringLiteral("…"));
            dots->setToolTip(QStringLiteral("选择 (Ctrl+Enter)"));
            // Clicking the button must not take the focus: the base delegate commits and closes an
            // editor that loses it.
            dots->setFocusPolicy(Qt::NoFocus);
            dots->setCursor(Qt::ArrowCursor);
            auto* row = new QHBoxLayout(edit);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            row->addStretch(1);
            row->addWidget(dots);
            // The width follows the row height, 24 for a row of 22, and the same width is kept
            // free as a text margin so that typed text does not run under the button.
            const int w = option.rect.height() + 2;
            dots->setFixedWidth(w);
            edit->setTextMargins(0, 0, w, 0);
            // The lambda holds the grid and not the editor, and the grid is the connection's
            // context, so the link ends with either of them.
            TZoDBGrid* grid = grid_;
            QObject::connect(dots, &QToolButton::clicked, grid,
                             [grid] { grid->ClickEditButton(); });
        }
        editor = edit;
    }
    // Kept in a QPointer, which turns null by itself when Qt deletes the closed editor.
    lastEditor_ = editor;
    return editor;
}

bool TZoGridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            (k->modifiers() & Qt::ControlModifier)) {
            // Backward is reported either as Backtab or as Tab with Shift; only a Tab without
            // Shift goes forward.
            grid_->LeaveGrid(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
        // Ctrl+Enter runs the cell's "…" from its editor too (the editor would take it as Enter
        // and close); ClickEditButton hands the typed text to the field first.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            grid_->CurrentCellHasButton()) {
            // The keypad's Enter counts as well, since the test ignores KeypadModifier.
            // Ctrl+Shift+Enter does not match and goes to the base class.
            grid_->ClickEditButton();
            return true;
        }
    }
    // Plain Tab, Enter, Escape and the loss of focus keep their usual handling in the base class.
    return QStyledItemDelegate::eventFilter(object, event);
}

void TZoGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for a text that is not offered; the combo then stands on its blank
        // entry.
        const int i = combo->findText(text);
        combo->setCurrentIndex(i < 0 ? 0 : i);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Keep what an input method already put into a fresh editor.
        if (edit->property("zoFilled").toBool()) return;
        edit->setText(text);
        // The view may call this again for an open editor when the model's data changes. The mark
        // makes the first fill the only one, so that a later call does not overwrite what is being
        // typed.
        edit->setProperty("zoFilled", true);
    }
}

// Exceptions of the write end here, because Qt's event handling above must not see them. A refusal
// is reported and kept for TakeRefused.
void TZoGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) text = combo->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(editor)) text = edit->text();
    else return;
    // Cleared before the unchanged test too, so that an old refusal is not handed out after a
    // later edit.
    refused_ = false;
    if (text == index.data(Qt::EditRole).toString()) return;  // nothing typed: no edit state
    try {
        model->setData(index, text, Qt::EditRole);
    } catch (const std::exception& e) {
        refused_ = true;
        // Copied because the editor that holds the text may be closed by the time the grid asks
        // for it.
        refusedText_ = text;
        refusedColumn_ = index.column();
        grid_->ReportError(e);
    }
}

// Hands a refusal out once: a second call gives false, and false leaves both arguments untouched.
bool TZoGridDelegate::TakeRefused(QString& text, int& column) {
    if (!refused_) return false;
    refused_ = false;
    text = refusedText_;
    column = refusedColumn_;
    return true;
}

// Paints in layers: the cell, then the grid's own handler over the whole cell, then the button on
// top so that the handler cannot cover it. Only the current cell can have a button.
void TZoGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const QRect button = index == grid_->currentIndex() ? grid_->EditButtonRect(index) : QRect();
    if (button.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
    } else {
        // The button covers the cell's right end: the background fills the whole cell, the
        // value keeps to the part beside the button so a right-aligned number stays readable.
        QStyleOptionViewItem full(option);
        initStyleOption(&full, index);
        // initStyleOption has filled in the value; without text and icon the style draws just the
        // background and the selection or focus marks.
        full.text.clear();
        full.icon = QIcon();
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &full, painter, option.widget);
        QStyleOptionViewItem beside(option);
        // A QRect's right edge is its last pixel: with the button starting at 80, the value ends
        // at 79.
        beside.rect.setRight(button.left() - 1);
        // The first pass has drawn the focus mark around the full cell; a second one would frame
        // the shortened part.
        beside.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, beside, index);
    }
    const auto& cols = grid_->model_->Columns();
    // Guards the column lookup below, which does not check its index.
    if (index.column() >= int(cols.size())) return;
    if (grid_->OnDrawColumnCell) {
        painter->save();
        try {
            grid_->OnDrawColumnCell(*painter, option.rect, index.row(), cols[index.column()]);
            // Called on both paths, so that pen or clip changes of the handler do not reach the
            // cells painted next.
            painter->restore();
        } catch (const std::exception& e) {
            // A painting handler must not take the grid down: the cell is marked and the
            // failure reported (once), not swallowed.
            painter->restore();
            painter->save();
            painter->setPen(QPen(Qt::red, 1));
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
            painter->restore();
            grid_->PaintFailed(e);
        }
    }
    // The current cell shows its ellipsis button before anyone starts editing it.
    if (!button.isEmpty()) {
        QStyleOptionButton b;
        b.rect = button.adjusted(1, 1, -1, -1);
        b.text = QStringLiteral("…");
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        b.palette = option.palette;
        b.fontMetrics = option.fontMetrics;
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &b, painter, option.widget);
    }
}

}  // namespace zo
