// Organization and personnel pickers over the shared client lookups.
#include "host/forms/pickers.h"

#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/forms/controls.h"
#include "host/forms/forms.h"
#include "host/forms/grid_sort_find.h"
#include "host/forms/module_app.h"
#include "host/forms/query_leaves.h"
#include "host/forms/ui_seam.h"
#include "host/session/cshare.h"
#include "host/session/sysinfo.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zo {

namespace {

class TZoPickerDialog : public QDialog {
public:
    TZoPickerDialog(const QString& caption, TZoClientDataSet& list,
                    const std::vector<WindowColumn>& columns)
        : list_(list), source_(&list) {
        setObjectName("PickerDialog");
        setWindowTitle(caption);
        auto* v = new QVBoxLayout(this);
        auto* h = new QHBoxLayout();
        auto* label = new QLabel(QStringLiteral("查找(&F)："), this);
        label->setObjectName("lblSearch");
        h->addWidget(label);
        search_ = new QLineEdit(this);
        search_->setObjectName("edtSearch");
        label->setBuddy(search_);  // Alt+F, and the "&" is not shown as typed
        // Arrow and page keys in the search field move through the list, so a person types,
        // moves to the entry and confirms with Enter without leaving the keyboard.
        search_->installEventFilter(this);
        h->addWidget(search_, 1);
        v->addLayout(h);
        grid_ = new TZoDBGrid(this);
        grid_->setObjectName("grdList");
        grid_->SetDataSource(&source_);
        grid_->SetColumns(columns);
        grid_->SetReadOnly(true);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->horizontalHeader()->setStretchLastSection(true);
        if (list_.RecordCount() > 0) grid_->setCurrentIndex(grid_->model()->index(0, 0));
        grid_->OnDblClick = [this] { Confirm(); };
        v->addWidget(grid_, 1);
        // With hundreds of entries the person sees at once how far the search has narrowed.
        count_ = new QLabel(this);
        count_->setObjectName("lblCount");
        v->addWidget(count_);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        v->addWidget(box);
        connect(box, &QDialogButtonBox::accepted, this, [this] { Confirm(); });
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { Search(t); });
        resize(560, 440);
        ShowCount(list_.RecordCount());
    }
    ~TZoPickerDialog() override {
        delete grid_;  // it listens on source_
    }

    // Shows only rows whose listed columns match the text as the grid's find matches it (any
    // letter case, Chinese also by pinyin or its initials).
    void Search(const QString& text) {
        const QString t = Q(TrimQueryText(S(text))).toLower();  // the query dialogs' one rule
        int first = -1, shown = 0;
        for (int r = 0; r < list_.RecordCount(); ++r) {
            bool match = t.isEmpty();
            for (const auto& c : grid_->Columns()) {
                if (match || c.FieldIndex < 0) continue;
                match = FindMatches(DisplayText(list_.ValueAt(r, c.FieldIndex)), t);
            }
            grid_->setRowHidden(r, !match);
            if (match && first < 0) first = r;
            if (match) ++shown;
        }
        ShowCount(shown);
        // Narrowing the search keeps the row the person moved to while it still matches.
        const int current = list_.RecNo() - 1;
        if (current >= 0 && current < list_.RecordCount() && !grid_->isRowHidden(current)) return;
        if (first >= 0) list_.SetRecNo(first + 1);
    }
    void Confirm() {
        const QModelIndex cur = grid_->currentIndex();
        const int row = cur.isValid() ? cur.row() : list_.RecNo() - 1;
        if (row < 0 || row >= list_.RecordCount() || grid_->isRowHidden(row)) return;
        chosen_ = row;
        accept();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == search_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown ||
                key == Qt::Key_PageUp) {
                QCoreApplication::sendEvent(grid_, event);
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
    void ShowCount(int shown) {
        count_->setText(
            shown == list_.RecordCount()
                ? QStringLiteral("共 %1 项").arg(shown)
                : QStringLiteral("找到 %1 项，共 %2 项").arg(shown).arg(list_.RecordCount()));
    }
    int Chosen() const { return chosen_; }
    QLineEdit* SearchEdit() const { return search_; }

private:
    TZoClientDataSet& list_;
    TZoDataSource source_;
    QLineEdit* search_ = nullptr;
    TZoDBGrid* grid_ = nullptr;
    QLabel* count_ = nullptr;
    int chosen_ = -1;
};

std::int32_t OrgOrSession(std::int32_t orgId) {
    if (orgId != 0 || !SysInfoObj) return orgId;
    try {
        return std::int32_t(std::stol(SysInfoObj->CodeTable.GetValue("UNIT_ID")));
    } catch (const std::exception&) {
        return 0;
    }
}

bool Pick(const QString& caption, TZoClientDataSet& list, const std::vector<WindowColumn>& columns,
          TZoClientDataSet* dataSet) {
    TZoPickerDialog dlg(caption, list, columns);
    if (UiSeam().ExecModal(dlg) != QDialog::Accepted || dlg.Chosen() < 0) return false;
    if (!dataSet) return true;
    // The choice replaces what the dataset held, as the lookups by number do: windows reuse one
    // buffer for a code list, a lookup and a pick, so its fields may be anything before.
    TZoClientDataSet one;
    CopyRowsInto(list, {dlg.Chosen()}, one);
    dataSet->SetData(one.Data());
    dataSet->First();
    return true;
}

}  // namespace

namespace Cshare {

bool SelectUnit(std::int32_t orgId, const std::string& unitTypes, TZoClientDataSet* dataSet) {
    TZoClientDataSet list;
    std::string error;
    const QString caption = QStringLiteral("选择组织");
    if (!GetUnit(OrgOrSession(orgId), Constants::Sys_UnknownID, "", unitTypes, list, error)) {
        UiSeam().ShowInfo(nullptr, caption, Q(error));
        return false;
    }
    WindowColumn num{"UNIT_NUM", "编号", 100};
    WindowColumn name{"UNIT_NAME", "名称", 260};
    // The type tells an agent from a vender of a similar name; the search covers it too.
    WindowColumn type{"UNIT_TYPE_DESC", "类型", 90};
    return Pick(caption, list, {num, name, type}, dataSet);
}

bool SelectPersonnel(std::int32_t orgId, const std::string& personnelType,
                     TZoClientDataSet* dataSet) {
    TZoClientDataSet list;
    std::string error;
    const QString caption = QStringLiteral("选择人员");
    if (!GetPersonnel(OrgOrSession(orgId), Constants::Sys_UnknownID, "", personnelType, list,
                      error)) {
        UiSeam().ShowInfo(nullptr, caption, Q(error));
        return false;
    }
    WindowColumn num{"PRSNL_NUM", "编号", 100};
    WindowColumn name{"FULL_NAME", "姓名", 120};
    WindowColumn unit{"UNIT_NAME", "所属组织", 220};
    return Pick(caption, list, {num, name, unit}, dataSet);
}

}  // namespace Cshare
}  // namespace zo
