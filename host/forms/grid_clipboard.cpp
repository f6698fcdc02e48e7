// Grid copy and paste.
#include "host/forms/grid_clipboard.h"

#include "host/data/number.h"

#include "host/forms/db_grid.h"
#include "host/session/sysinfo.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>
#include <set>

namespace zo {

// One pass over the characters with two flags: quoted while inside a quoted cell, atStart while
// the current cell has taken nothing yet. For example a, tab, "b""c", line end gives one row of
// two cells, a and b"c.
std::vector<std::vector<QString>> ParseTabText(const QString& text) {
    std::vector<std::vector<QString>> rows;
    std::vector<QString> row;
    QString cell;
    bool quoted = false, atStart = true;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Inside quotes a tab or line end is cell text. A doubled quote yields one quote and the
        // second is skipped; a single one closes the cell. Whatever follows up to the next tab is
        // still added to it, so "a"b reads as ab.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        // A quote opens a quoted cell only as the cell's first character; a size such as 5" keeps
        // its quote as plain text.
        if (c == QLatin1Char('"') && atStart) {
            quoted = true;
            atStart = false;
            continue;
        }
        if (c == QLatin1Char('\t')) {
            row.push_back(cell);
            cell.clear();
            atStart = true;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one line end, so the LF is skipped here; otherwise each such line
            // would add an empty row. A lone CR or a lone LF ends a row too.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            row.push_back(cell);
            rows.push_back(std::move(row));
            // A moved-from vector has no promised content, so it is cleared before the next row
            // uses it.
            row.clear();
            cell.clear();
            atStart = true;
            continue;
        }
        cell += c;
        atStart = false;
    }
    // What is left when the text ends without a line end. After a final line end all three tests
    // are false and no row is added; a text ending in a tab still gets its last empty cell,
    // because row is not empty.
    if (!cell.isEmpty() || !row.empty() || quoted) {
        row.push_back(cell);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes what ParseTabText reads back. Each row ends in CR LF, the last one included.
QString TabText(const std::vector<std::vector<QString>>& rows) {
    QString out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) out += QLatin1Char('\t');
            const QString& v = row[c];
            // Only a leading quote forces quoting, since the parser takes a quote further in as
            // plain text: 5" goes out bare, while "x goes out as """x".
            if (v.contains(QLatin1Char('\t')) || v.contains(QLatin1Char('\n')) ||
                v.contains(QLatin1Char('\r')) || v.startsWith(QLatin1Char('"'))) {
                QString q = v;
                q.replace(QLatin1String("\""), QLatin1String("\"\""));
                out += QLatin1Char('"') + q + QLatin1Char('"');
            } else {
                out += v;
            }
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

namespace {

// Columns in the header's order, hidden ones left out.
std::vector<int> VisualColumns(const TZoDBGrid& grid) {
    // Walks the positions on screen and maps each to its logical section, which is the model's
    // column number. A column dragged to the front therefore comes first here but keeps its
    // number.
    std::vector<int> cols;
    const QHeaderView* h = grid.horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (l >= 0 && !h->isSectionHidden(l)) cols.push_back(l);
    }
    return cols;
}

}  // namespace

// The result is a rectangle of every row and every visible column that holds a selected cell; the
// holes become empty text. Cells (0,1) and (2,3) give two rows of two, with (0,3) and (2,1) empty,
// so the columns stay aligned when pasted.
std::vector<std::vector<QString>> SelectedCells(const TZoDBGrid& grid, bool withTitles) {
    const TZoDataSetModel* m = grid.Model();
    std::set<std::pair<int, int>> cells;
    if (grid.selectionModel())
        for (const QModelIndex& i : grid.selectionModel()->selectedIndexes())
            cells.insert({i.row(), i.column()});
    if (cells.empty() && grid.currentIndex().isValid())
        cells.insert({grid.currentIndex().row(), grid.currentIndex().column()});
    // Sets drop duplicates and sort: rows come out from top to bottom whatever order they were
    // selected in.
    std::set<int> rowSet, colSet;
    for (const auto& [r, c] : cells) {
        rowSet.insert(r);
        colSet.insert(c);
    }
    std::vector<int> cols;
    // Taken from the header's order, which also drops selected cells of hidden columns.
    for (int c : VisualColumns(grid))
        if (colSet.count(c)) cols.push_back(c);
    std::vector<std::vector<QString>> out;
    // Left before the titles are added, so a grid with nothing to copy gives an empty result and
    // not a lone title row.
    if (cols.empty()) return out;
    if (withTitles) {
        std::vector<QString> titles;
        for (int c : cols)
            titles.push_back(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        out.push_back(std::move(titles));
    }
    for (int r : rowSet) {
        std::vector<QString> row;
        for (int c : cols)
            row.push_back(cells.count({r, c}) ? m->data(m->index(r, c), Qt::DisplayRole).toString()
                                              : QString());
        out.push_back(std::move(row));
    }
    return out;
}

// The same rows in two formats; the receiving program picks one. The caller owns the result until
// it hands it on.
QMimeData* CopyMime(const std::vector<std::vector<QString>>& rows) {
    auto* mime = new QMimeData;
    mime->setText(TabText(rows));
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>");
    for (const auto& row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString& v : row) {
            // Escaping comes before the line breaks are replaced; the other way round the <br>
            // would itself be escaped and show as text.
            QString cell = v.toHtmlEscaped();
            cell.replace(QLatin1String("\n"), QLatin1String("<br>"));
            // Text in a text cell: codes keep their leading zeros in a spreadsheet.
            html += QStringLiteral("<td style=\"mso-number-format:'\\@'\">") + cell +
                    QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    mime->setHtml(html);
    return mime;
}

void CopySelection(TZoDBGrid& grid, bool withTitles) {
    const auto rows = SelectedCells(grid, withTitles);
    // With nothing to copy the clipboard keeps what it had.
    if (rows.empty()) return;
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(CopyMime(rows));
}

namespace {

// Read-only columns are stepped over, not counted: with columns shown as 2, 0, 1 and 0 read-only,
// a start at 2 gives 2 and 1, and the second pasted cell lands in 1. A start column that is hidden
// gives an empty list.
std::vector<int> EditableColumnsFrom(const TZoDBGrid& grid, int startColumn) {
    std::vector<int> out;
    bool started = false;
    for (int c : VisualColumns(grid)) {
        if (c == startColumn) started = true;
        if (started && grid.Model()->ColumnEditable(c)) out.push_back(c);
    }
    return out;
}

std::string LabelOf(const TZoGridColumn& c) { return S(c.Title); }

// The message of a value the field refused, in the person's words.
std::string RefusalText(const std::exception& e, const TZoField& f, const TZoGridColumn& col,
                        const QString& text) {
    // A TUserException already carries a message meant for the person and passes unchanged; other
    // exceptions get a text naming the column and the value.
    if (dynamic_cast<const TUserException*>(&e)) return e.what();
    if (control_detail::IsNumber(f.DataType()))
        return NotANumberMessage(LabelOf(col), S(text));
    return "“" + LabelOf(col) + "”的值“" + S(text) + "”无效。";
}

// Holds the grid's sort or find for the length of a paste: it is made once at the end, not
// over every loaded row at each pasted one.
class TOrderHold {
public:
    explicit TOrderHold(TZoDataSetModel* m) : m_(m) { m_->HoldOrder(); }
    ~TOrderHold() { Release(); }
    TOrderHold(const TOrderHold&) = delete;
    TOrderHold& operator=(const TOrderHold&) = delete;
    // Works once: the pointer is cleared, so the destructor does nothing after an explicit
    // release. PasteRows releases early because it needs the final row order before it places the
    // cursor.
    void Release() {
        if (m_) m_->ReleaseOrder();
        m_ = nullptr;
    }

private:
    TZoDataSetModel* m_;
};

}  // namespace

bool CanPaste(const TZoDBGrid& grid) {
    TZoClientDataSet* ds = grid.DataSet();
    if (!ds || !ds->Active() || ds->ReadOnly || grid.IsReadOnly()) return false;
    for (int c = 0; c < grid.Model()->columnCount(); ++c)
        if (grid.Model()->ColumnEditable(c)) return true;
    return false;
}

int PasteRows(TZoDBGrid& grid, const std::vector<std::vector<QString>>& rows) {
    if (rows.empty() || !CanPaste(grid)) return 0;
    TZoClientDataSet& ds = *grid.DataSet();
    TZoDataSetModel* m = grid.Model();
    // Text in an open editor goes to its row first, so that the paste starts from what the person
    // sees.
    grid.CommitEditor();
    const QModelIndex start = grid.currentIndex();
    const int startColumn = start.isValid()
                                ? start.column()
                                : (VisualColumns(grid).empty() ? 0 : VisualColumns(grid).front());
    const std::vector<int> cols = EditableColumnsFrom(grid, startColumn);
    if (cols.empty()) return 0;
    // The row being typed is finished first, as moving off it would.
    if (!grid.FinishRow()) return 0;
    // Rows are addressed by dataset row: a sort or find of the grid must not move them while
    // the paste appends.
    std::vector<int> targets;
    // With no current cell, or with the cursor on the insert row, the start lies past the last row
    // and every pasted row is appended.
    const int firstView =
        start.isValid() && !m->IsInsertRow(start.row()) ? start.row() : m->rowCount();
    // -1 marks a row to append. With 10 data rows and the cursor on view row 8, four pasted rows
    // target the rows behind 8 and 9, then -1 and -1.
    for (size_t i = 0; i < rows.size(); ++i) {
        const int view = firstView + int(i);
        targets.push_back(view < m->rowCount() && !m->IsInsertRow(view) ? m->DataRow(view) : -1);
    }
    int written = 0;
    TOrderHold hold(m);
    for (size_t i = 0; i < rows.size(); ++i) {
        int failedColumn = -1;
        try {
            if (targets[i] >= 0) {
                // DataRow counts from 0, the record number from 1.
                ds.SetRecNo(targets[i] + 1);
                ds.Edit();
            } else {
                // Overwriting existing rows needs no AllowInsert; only growing the list does. The
                // count includes this row: 5 rows stopped at i = 3 report 2 not pasted.
                if (!grid.AllowInsert) {
                    throw TUserException("表格不能添加行：还有 " + std::to_string(rows.size() - i) +
                                         " 行没有粘贴。");
                }
                ds.Append();
            }
            // Cells beyond the last editable column are dropped, and a short row leaves its
            // remaining columns as they are.
            for (size_t j = 0; j < rows[i].size() && j < cols.size(); ++j) {
                failedColumn = cols[j];
                TZoField* f = m->FieldOf(cols[j]);
                if (!f) continue;
                const QString& text = rows[i][j];
                const TZoGridColumn& col = m->Columns()[size_t(cols[j])];
                try {
                    // false means the text matches no entry. The exception thrown for it passes
                    // through the catch below, where RefusalText keeps its message.
                    if (!TZoDataSetModel::WriteText(ds, *f, S(text)))
                        throw TUserException("“" + LabelOf(col) + "”没有“" + S(text) + "”这一项。");
                } catch (const std::exception& e) {
                    throw TUserException(RefusalText(e, *f, col, text));
                }
            }
            // From here a failure belongs to the whole row, so a refused Post does not move the
            // cursor to the column written last.
            failedColumn = -1;
            ds.Post();
            ++written;
        } catch (const std::exception& e) {
            // The failing row stays open on its cell, as if the person had typed it.
            hold.Release();
            // Asked for after the release, since the order made then decides where the row is
            // shown.
            const int view = m->CurrentRow();
            if (view >= 0 && failedColumn >= 0) grid.setCurrentIndex(m->index(view, failedColumn));
            grid.ReportError(e);
            grid.setFocus();
            return written;
        }
    }
    hold.Release();
    const int view = m->CurrentRow();
    if (view >= 0) grid.setCurrentIndex(m->index(view, startColumn));
    return written;
}

void PasteClipboard(TZoDBGrid& grid) {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // A clipboard without text, such as a picture, is ignored without a message.
    if (!mime || !mime->hasText()) return;
    PasteRows(grid, ParseTabText(mime->text()));
}

}  // namespace zo
