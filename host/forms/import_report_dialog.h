// What an import refused, shown after it ran: one line per problem (行号, 列, 值, 错误信息), the
// refused rows marked, in a grid that copies and exports (.xlsx / .csv) like every grid.
#pragma once

#include "host/data/dataset.h"
#include "host/export/import_rows.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace zo {

class TZoDBGrid;

class TZoImportReportDialog : public QDialog {
    Q_OBJECT
public:
    TZoImportReportDialog(QWidget* parent, const QString& caption, const QString& outcome,
                          const ImportReport& report);
    ~TZoImportReportDialog() override;

    QLabel* lblOutcome;
    TZoDBGrid* grdReport;
    QPushButton* btnExport;
    QPushButton* btnClose;
    TZoClientDataSet cdsReport;  // ROW_NO, COLUMN_LABEL, CELL_VALUE, MESSAGE

private:
    TZoDataSource dtsReport_;
};

}  // namespace zo
