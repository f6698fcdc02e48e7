// TZoImportDialog: the file, the mode and the two switches of an import.
#include "host/forms/import_dialog.h"

#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace zo {

// Builds the form that asks how an import should run, then hands the answers to the caller through
// small getters that read the widgets directly, so no copy of the state is kept. The constructor
// lays out the widgets and wires the buttons. The file path is shown with native separators and
// turned back to Qt's form by FileName(), which accept() also uses to decide whether the dialog
// may close. The template button only calls OnTemplate and leaves the dialog open.
TZoImportDialog::TZoImportDialog(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowTitle(caption + QStringLiteral(" - 导入"));
    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setMinimumWidth(320);
    edtFile->setPlaceholderText(QStringLiteral("Excel 工作簿（.xlsx）或 CSV 文件"));
    btnBrowse = new QPushButton(QStringLiteral("浏览(&B)…"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take Enter; switching it off here leaves Enter to the import button.
    btnBrowse->setAutoDefault(false);
    fileRow->addWidget(edtFile, 1);
    fileRow->addWidget(btnBrowse);
    auto* fileLabel = new QLabel(QStringLiteral("文件(&L)："), this);
    fileLabel->setBuddy(edtFile);
    form->addRow(fileLabel, fileRow);
    cmbMode = new QComboBox(this);
    cmbMode->setObjectName(QStringLiteral("cmbMode"));
    // The position of each entry is its meaning, because Mode() casts the index straight to
    // ImportMode: index 1, 修改, becomes ImportMode(1). Reordering or inserting entries must go
    // together with the enum.
    cmbMode->addItems(
        {QStringLiteral("新增"), QStringLiteral("修改"), QStringLiteral("新增或修改")});
    cmbMode->setToolTip(
        QStringLiteral("新增：文件中的行都是新记录\n修改：按编号找到已有的记录并修改\n"
                       "新增或修改：编号已有的修改，没有的新增"));
    auto* modeLabel = new QLabel(QStringLiteral("方式(&M)："), this);
    modeLabel->setBuddy(cmbMode);
    form->addRow(modeLabel, cmbMode);
    chkDryRun = new QCheckBox(QStringLiteral("只检查不保存(&K)"), this);
    chkDryRun->setObjectName(QStringLiteral("chkDryRun"));
    chkSkipBadRows = new QCheckBox(QStringLiteral("跳过出错的行(&S)"), this);
    chkSkipBadRows->setObjectName(QStringLiteral("chkSkipBadRows"));
    chkSkipBadRows->setToolTip(
        QStringLiteral("不选：有一行出错就什么都不保存\n选中：保存其余的行，出错的行列在报告中"));
    form->addRow(QString(), chkDryRun);
    form->addRow(QString(), chkSkipBadRows);

    btnTemplate = new QPushButton(QStringLiteral("导出模板(&T)…"), this);
    btnTemplate->setObjectName(QStringLiteral("btnTemplate"));
    btnTemplate->setAutoDefault(false);
    btnTemplate->setToolTip(QStringLiteral("导出只有列标题的文件，填好后再导入"));
    btnImport = new QPushButton(QStringLiteral("导入(&I)"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTemplate);
    buttons->addStretch(1);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addSpacing(8);
    main->addLayout(buttons);

    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        QString dir = QFileInfo(edtFile->text()).absolutePath();
        // For an empty path absolutePath() gives the process's working directory, so the documents
        // folder replaces it. With /data/in/a.xlsx typed, the chooser starts in /data/in.
        if (edtFile->text().isEmpty())
            dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString f = UiSeam().OpenFileName(
            this, QStringLiteral("选择要导入的文件"), dir,
            QStringLiteral("表格文件 (*.xlsx *.csv);;Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"));
        // A cancelled chooser returns an empty string; the path already entered is then kept.
        if (!f.isEmpty()) edtFile->setText(QDir::toNativeSeparators(f));
    });
    connect(btnTemplate, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the button does nothing until a handler is
        // set.
        if (OnTemplate) OnTemplate();
    });
    connect(btnImport, &QPushButton::clicked, this, &TZoImportDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Trimming makes a path of blanks count as empty, which accept() relies on.
QString TZoImportDialog::FileName() const {
    return QDir::fromNativeSeparators(edtFile->text().trimmed());
}
ImportMode TZoImportDialog::Mode() const {
    // A combo box without a selection reports -1, which is raised to 0, the first mode; 2 stays 2.
    return ImportMode(std::max(0, cmbMode->currentIndex()));
}
bool TZoImportDialog::DryRun() const { return chkDryRun->isChecked(); }
bool TZoImportDialog::SkipBadRows() const { return chkSkipBadRows->isChecked(); }

void TZoImportDialog::accept() {
    // Returning before QDialog::accept() keeps the dialog open with its other choices intact.
    if (FileName().isEmpty()) {
        UiSeam().ShowError(this, windowTitle(), QStringLiteral("请选择要导入的文件。"));
        edtFile->setFocus();
        return;
    }
    QDialog::accept();
}

}  // namespace zo
