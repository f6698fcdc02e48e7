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
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zo {

using namespace form_detail;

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
    box->addButton(btnQuery, QDialogButtonBox::AcceptRole);
    box->addButton(btnCancel, QDialogButtonBox::RejectRole);
    bottomArea_->addWidget(btnAdvancedMode);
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

void TQueryForm::showEvent(QShowEvent* e) {
    const int wide = fontMetrics().horizontalAdvance(QString(16, QChar(0x6C49))) + 12;
    for (auto* edit : client_->findChildren<QLineEdit*>())
        if (edit->minimumWidth() < wide && edit->maximumWidth() >= wide)
            edit->setMinimumWidth(wide);
    TAncestorForm::showEvent(e);
}

void TQueryForm::BuildConditions() {
    ConditionTree.Clear();
    ConditionTree.Sort.clear();
    if (Browse) {
        AppendTree(Browse->FixedConditions, ConditionTree);
        ConditionTree.Sort = Browse->FixedConditions.Sort;
    }
    AppendTree(AdvancedConditions, ConditionTree);
    if (!AdvancedConditions.Sort.empty()) ConditionTree.Sort = AdvancedConditions.Sort;
}

void TQueryForm::RunAdvancedMode() {
    std::vector<std::unique_ptr<TZoConditionItem>> storage;
    std::vector<TZoConditionItem*> items;
    std::vector<TZoSortItem> sorts;
    if (Browse) {
        items = TZoAdvancedQueryDialog::OfferedItems(*Browse, storage);
        sorts = TZoAdvancedQueryDialog::OfferedSorts(*Browse);
    }
    TZoAdvancedQueryDialog dlg(this, items, sorts, AdvancedConditions);
    if (UiSeam().ExecModal(dlg) == QDialog::Accepted) AdvancedConditions = dlg.Result();
}

void TQueryForm::Query() {
    Dispatch([this] {
        BuildConditions();
        accept();
    });
}

}  // namespace zo
