// TQueryForm: the query dialog of a list.
#include "host/forms/query_form.h"

#include "host/forms/advanced_query.h"
#include "host/forms/browse_form.h"
#include "host/forms/form_internal.h"
#include "host/forms/module_app.h"
#include "host/forms/saved_queries.h"
#include "host/forms/ui_seam.h"
#include "host/session/sysinfo.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zo {

using namespace form_detail;

// Runs the query dialog of a list, from its buttons to the condition tree it leaves behind.
// AdvancedConditions is the lasting state: the advanced dialog replaces it, the clear button
// empties it, and both then refresh the note that describes it. ConditionTree is derived, rebuilt
// from the list's fixed conditions and AdvancedConditions each time Query runs, just before the
// dialog is accepted. Browse may be null; the dialog then works without fixed conditions and
// offers no items or sorts to the advanced dialog.
TQueryForm::TQueryForm(QObject* owner) : TAncestorForm(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

TQueryForm::~TQueryForm() = default;

void TQueryForm::BuildStandardParts() {
    btnAdvancedMode = new QPushButton(QStringLiteral("高级(&A)"), this);
    btnAdvancedMode->setObjectName("btnAdvancedMode");
    btnQuery = new QPushButton(QStringLiteral("查询(&Q)"), this);
    btnQuery->setObjectName("btnQuery");
    btnQuery->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName("btnCancel");
    // 高级 on the left; 查询 and 取消 on the right, in the order the platform puts OK and Cancel.
    auto* box = new QDialogButtonBox(this);
    box->setObjectName("ButtonBox");
    // The roles only decide where the buttons stand: the box's own accepted and rejected signals
    // are not connected, and the clicks are handled below.
    box->addButton(btnQuery, QDialogButtonBox::AcceptRole);
    box->addButton(btnCancel, QDialogButtonBox::RejectRole);
    // The advanced conditions in force, above the buttons, and the button that clears them
    // beside 高级; both hidden while there are none.
    lblAdvanced = new QLabel(this);
    lblAdvanced->setObjectName("lblAdvanced");
    lblAdvanced->setWordWrap(true);
    // Plain text, so that a condition value containing < or & is shown as typed and not read as
    // markup.
    lblAdvanced->setTextFormat(Qt::PlainText);
    lblAdvanced->setContentsMargins(10, 0, 10, 0);
    lblAdvanced->setVisible(false);
    // Inserted at the index of bottomArea_, which moves the button row down one place and puts the
    // note directly above it.
    main_->insertWidget(main_->indexOf(bottomArea_), lblAdvanced);
    btnClearAdvanced = new QPushButton(QStringLiteral("清除高级条件(&L)"), this);
    btnClearAdvanced->setObjectName("btnClearAdvanced");
    btnClearAdvanced->setVisible(false);
    connect(btnClearAdvanced, &QPushButton::clicked, this, [this] { ClearAdvancedConditions(); });
    bottomArea_->addWidget(btnAdvancedMode);
    bottomArea_->addWidget(btnClearAdvanced);
    bottomArea_->addWidget(new TZoSavedQueryButton(this));
    bottomArea_->addStretch(1);
    bottomArea_->addWidget(box);
    // A dialog's usual margins, not a toolbar window's.
    const int m = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    main_->setContentsMargins(m, m, m, m);
    main_->setSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) + 4);
    client_->layout()->setContentsMargins(0, 0, 0, 0);
    bottomArea_->setContentsMargins(0, 4, 0, 0);
    connect(btnQuery, &QPushButton::clicked, this, [this] { Query(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnAdvancedMode, &QPushButton::clicked, this,
            [this] { Dispatch([this] { RunAdvancedMode(); }); });
}

// Widens the line edits on Polish, when the style and font that fontMetrics measures are settled.
// If the character is 14 pixels wide, the minimum becomes 16 * 14 + 12 = 236; an edit capped at
// 120 is left alone, as is one that already asks for 300.
bool TQueryForm::event(QEvent* e) {
    if (e->type() == QEvent::Polish) {
        const int wide = fontMetrics().horizontalAdvance(QString(16, QChar(0x6C49))) + 12;
        for (auto* edit : client_->findChildren<QLineEdit*>())
            if (edit->minimumWidth() < wide && edit->maximumWidth() >= wide)
                edit->setMinimumWidth(wide);
    }
    return TAncestorForm::event(e);
}

// Starts from empty, so a second query does not pile its conditions onto the first.
void TQueryForm::BuildConditions() {
    ConditionTree.Clear();
    ConditionTree.Sort.clear();
    if (Browse) {
        AppendTree(Browse->FixedConditions, ConditionTree);
        ConditionTree.Sort = Browse->FixedConditions.Sort;
    }
    AppendTree(AdvancedConditions, ConditionTree);
    // The advanced sort replaces the fixed one whole and is not merged with it; when it is empty,
    // the fixed sort stays.
    if (!AdvancedConditions.Sort.empty()) ConditionTree.Sort = AdvancedConditions.Sort;
}

void TQueryForm::RunAdvancedMode() {
    // Declared before the dialog so that it is destroyed after it: items holds raw pointers, which
    // may point to conditions owned here.
    std::vector<std::unique_ptr<TZoConditionItem>> storage;
    std::vector<TZoConditionItem*> items;
    std::vector<TZoSortItem> sorts;
    if (Browse) {
        items = TZoAdvancedQueryDialog::OfferedItems(*Browse, storage);
        sorts = TZoAdvancedQueryDialog::OfferedSorts(*Browse);
    }
    TZoAdvancedQueryDialog dlg(this, items, sorts, AdvancedConditions);
    // Cancelling keeps the previous advanced conditions.
    if (UiSeam().ExecModal(dlg) == QDialog::Accepted) AdvancedConditions = dlg.Result();
    ShowAdvancedConditions();
}

void TQueryForm::ClearAdvancedConditions() {
    AdvancedConditions.Clear();
    AdvancedConditions.Sort.clear();
    ShowAdvancedConditions();
}

void TQueryForm::ShowAdvancedConditions() {
    std::vector<std::unique_ptr<TZoConditionItem>> storage;
    std::vector<TZoConditionItem*> items;
    std::vector<TZoSortItem> sorts;
    if (Browse) {
        items = TZoAdvancedQueryDialog::OfferedItems(*Browse, storage);
        sorts = TZoAdvancedQueryDialog::OfferedSorts(*Browse);
    }
    const QString text = TZoAdvancedQueryDialog::Describe(AdvancedConditions, items, sorts);
    // The focus must not stay on the button when it goes.
    const bool hadFocus = btnClearAdvanced->hasFocus();
    lblAdvanced->setText(text.isEmpty() ? QString() : QStringLiteral("高级条件：") + text);
    lblAdvanced->setVisible(!text.isEmpty());
    btnClearAdvanced->setVisible(!text.isEmpty());
    if (hadFocus && text.isEmpty()) btnAdvancedMode->setFocus();
    // Without the note and its button the dialog takes its own size again.
    if (text.isEmpty() && isVisible()) adjustSize();
}

void TQueryForm::Query() {
    // BuildConditions is virtual, so the leaves of a derived dialog are added here too. If it
    // throws, accept is not reached and the dialog stays open.
    Dispatch([this] {
        BuildConditions();
        accept();
    });
}

}  // namespace zo
