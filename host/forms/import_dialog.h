// The question before 导入: which file, how its rows meet the stored ones, whether to check
// only and whether bad rows are skipped. 导出模板 in the same dialog writes the file to fill in.
#pragma once

#include "host/export/import_rows.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zo {

class TZoImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TZoImportDialog(QWidget* parent, const QString& caption);

    QString FileName() const;
    ImportMode Mode() const;
    bool DryRun() const;
    bool SkipBadRows() const;

    // 导出模板 (the dialog stays open).
    std::function<void()> OnTemplate;

    QLineEdit* edtFile;
    QPushButton* btnBrowse;
    QComboBox* cmbMode;  // 新增, 修改, 新增或修改: ImportMode's order
    QCheckBox* chkDryRun;
    QCheckBox* chkSkipBadRows;
    QPushButton* btnTemplate;
    QPushButton* btnImport;
    QPushButton* btnCancel;

    void accept() override;  // only with a file named
};

}  // namespace zo
