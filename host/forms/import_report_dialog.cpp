// TZoImportReportDialog: the problems of an import as a grid of their own.
#include "host/forms/import_report_dialog.h"

#include "host/forms/db_grid.h"
#include "host/forms/grid_actions.h"
#include "host/forms/grid_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

namespace zo {

// Copies the problems of an import report into an in-memory dataset, one row each, and shows them
// in a read-only grid below the outcome text. The data goes from the report through cdsReport and
// dtsReport_ to grdReport, so the report itself is not needed once the constructor returns. The
// dataset is filled before it is locked and attached, and the grid has to go before the data
// source it listens on.
TZoImportReportDialog::TZoImportReportDialog(QWidget* parent, const QString& caption,
                                             const QString& outcome, const ImportReport& report)
    : QDialog(parent) {
    setWindowTitle(caption + QStringLiteral(" - 导入报告"));
    cdsReport.AddDecimalField("ROW_NO", 9, 0).DisplayLabel = "行号";
    cdsReport.AddStringField("COLUMN_LABEL", 0).DisplayLabel = "列";
    cdsReport.AddStringField("CELL_VALUE", 0).DisplayLabel = "值";
    cdsReport.AddStringField("MESSAGE", 0).DisplayLabel = "错误信息";
    cdsReport.CreateDataSet();
    for (const ImportProblem& p : report.Problems) {
        cdsReport.Append();
        // A problem without a row leaves ROW_NO null rather than 0; the drawing handler below
        // tests for that null to decide on the mark.
        if (p.Row > 0) cdsReport.FieldByName("ROW_NO").SetAsInteger(p.Row);
        cdsReport.FieldByName("COLUMN_LABEL").SetAsString(p.Column);
        cdsReport.FieldByName("CELL_VALUE").SetAsString(p.Value);
        cdsReport.FieldByName("MESSAGE").SetAsString(p.Message);
        cdsReport.Post();
    }
    // Folds the appended rows into the base data, so they do not count as pending changes.
    cdsReport.MergeChangeLog();
    cdsReport.First();
    // Set only after the loop, since the rows are added through the same dataset's Append and
    // Post.
    cdsReport.ReadOnly = true;
    dtsReport_.SetDataSet(&cdsReport);

    lblOutcome = new QLabel(outcome, this);
    lblOutcome->setObjectName(QStringLiteral("lblOutcome"));
    lblOutcome->setWordWrap(true);
    grdReport = new TZoDBGrid(this);
    grdReport->setObjectName(QStringLiteral("grdReport"));
    grdReport->SetDataSource(&dtsReport_);
    WindowColumn row{"ROW_NO", "", 60, true}, col{"COLUMN_LABEL", "", 110, true},
        value{"CELL_VALUE", "", 120, true}, message{"MESSAGE", "", 380, true};
    grdReport->SetColumns({row, col, value, message});
    grdReport->SetReadOnly(true);
    grdReport->AllowInsert = false;
    grdReport->EmptyText = QStringLiteral("没有出错的行。");
    // The refused rows of the file marked at their number; a problem of the file as a whole
    // (no row) is not.
    grdReport->OnDrawColumnCell = [this](QPainter& p, const QRect& r, int rowShown,
                                         const TZoGridColumn& c) {
        if (c.Def.Field != "ROW_NO" || grdReport->CellValue(rowShown, "ROW_NO").IsNull()) return;
        // A bar 4 pixels wide, inset 2 pixels at top and bottom: in a cell 20 pixels high it is 16
        // high.
        p.fillRect(QRect(r.left() + 1, r.top() + 2, 4, r.height() - 4), QColor(0xD0, 0x30, 0x30));
    };
    // The layout helper returns both buttons together; the order in std::tie decides which member
    // gets which.
    std::tie(btnExport, btnClose) = LayOutGridDialog(*this, lblOutcome, grdReport);
    resize(760, 360);
}

TZoImportReportDialog::~TZoImportReportDialog() {
    delete grdReport;  // it listens on dtsReport_, which goes before QObject deletes children
}

}  // namespace zo
