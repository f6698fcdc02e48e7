// Grid export: columns and rows of the view, the file question and the progress.
#include "host/forms/grid_export.h"

#include "host/forms/db_grid.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zo {

// The returned source keeps using the grid's dataset and model, so it must not outlive the grid.
// The columns, widths and row count are fixed at this moment.
std::unique_ptr<TDataSetExportSource> GridExportSource(const TZoDBGrid& grid) {
    TZoClientDataSet* ds = grid.DataSet();
    // Static, so that the dataset behind an empty source still exists after this function returns.
    static TZoClientDataSet none;
    if (!ds || !ds->Active())
        return std::make_unique<TDataSetExportSource>(
            none, std::vector<TDataSetExportSource::Column>{}, 0);
    const QHeaderView* h = grid.horizontalHeader();
    // At least 1, because the section widths are divided by it.
    const double charWidth = std::max(1, grid.fontMetrics().horizontalAdvance(QLatin1Char('0')));
    std::vector<TDataSetExportSource::Column> cols;
    const auto& gridCols = grid.Columns();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical < 0 || logical >= int(gridCols.size()) || h->isSectionHidden(logical)) continue;
        const TZoGridColumn& c = gridCols[size_t(logical)];
        if (c.FieldIndex < 0 || c.FieldIndex >= ds->FieldCount()) continue;
        // Pixels become characters: with a digit 7 pixels wide, a section of 140 gives 20, one of
        // 14 is raised from 2 to 4, and one of 700 is cut from 100 to 80.
        cols.push_back(
            {c.FieldIndex, S(c.Title), std::clamp(h->sectionSize(logical) / charWidth, 4.0, 80.0)});
    }
    const TZoDataSetModel* m = grid.Model();
    int rows = m->rowCount();
    if (rows > 0 && m->IsInsertRow(rows - 1)) --rows;  // a row being typed is not a row yet
    return std::make_unique<TDataSetExportSource>(*ds, std::move(cols), rows,
                                                  [m](int row) { return m->DataRow(row); });
}

bool WriteGridFile(const TZoDBGrid& grid, const QString& path) {
    auto source = GridExportSource(grid);
    QProgressDialog progress(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0,
                             source->RowCount(), const_cast<TZoDBGrid&>(grid).window());
    progress.setWindowTitle(grid.window()->windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // Reaching the maximum must neither hide nor reset the dialog; it goes away when this function
    // returns.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto step = [&](int done, int total) {
        progress.setMaximum(total);
        // On a modal dialog setValue also processes events, which is how a click on 取消 gets
        // through; wasCanceled is therefore asked after it. Returning false tells the writer to
        // stop.
        progress.setValue(done);
        return !progress.wasCanceled();
    };
    const std::string file = path.toStdString();
    // Excel allows at most 31 characters in a sheet name.
    const QString sheet = grid.window()->windowTitle().left(31);
    const ExportResult r = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                               ? WriteCsv(file, *source, step)
                               : WriteXlsx(file, *source, step, S(sheet));
    return r == ExportResult::Written;
}

void ExportGrid(TZoDBGrid& grid) {
    QWidget* w = grid.window();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = w->windowTitle();
    // A title may hold characters that Windows forbids in file names: "A/B: C" becomes "A_B_ C".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString suggested = QDir(dir).filePath(
        name + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx"));
    QString path = UiSeam().SaveFileName(w, QStringLiteral("导出"), suggested,
                                         QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"));
    // An empty path means the question was cancelled.
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
    try {
        // A cancelled export returns false and ends without a message.
        if (WriteGridFile(grid, path))
            UiSeam().ShowInfo(w, w->windowTitle(),
                              QStringLiteral("已导出 %1 条记录到 %2。")
                                  .arg(GridExportSource(grid)->RowCount())
                                  .arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        UiSeam().ShowError(w, w->windowTitle(), QString::fromUtf8(e.what()));
    }
}

}  // namespace zo
