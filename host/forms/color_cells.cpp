/*
 * Maps the integer held in a color field to a QColor and back, and uses that mapping in a color
 * dialog and in a grid. ShowColorSwatches installs two handlers on the grid, one painting and one
 * giving tooltips; both read the same field of the row, so picture and text agree.
 */
#include "host/forms/color_cells.h"

#include "host/forms/db_grid.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"

#include <QColor>
#include <QPainter>

namespace zo {

QColor ColorFromValue(std::int64_t value) {
    // The cast and the masks drop everything above bit 23. For example 0xFF8000 gives red 0, green
    // 128, blue 255.
    auto v = static_cast<std::uint32_t>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

std::int64_t ValueFromColor(const QColor& color) {
    return std::int64_t(color.red()) | (std::int64_t(color.green()) << 8) |
           (std::int64_t(color.blue()) << 16);
}

bool TColorDialog::Execute(QWidget* parent) {
    QColor c = ColorFromValue(Color);
    bool confirmed = UiSeam().PickColor(parent, c);
    // Cancelled, the value stays exactly as it was (the dialog knows only 24 bits of it).
    if (confirmed) Color = ValueFromColor(c);
    return confirmed;
}

void ShowColorSwatches(TZoDBGrid& grid, const std::string& field) {
    // The handler outlives this call, so it keeps its own copy of the field name; the grid
    // reference is the very grid that holds the handler.
    grid.OnDrawColumnCell = [&grid, field](QPainter& painter, const QRect& rect, int row,
                                           const TZoGridColumn& column) {
        if (!column.Def.Field.empty() || row < 0) return;
        const Value v = grid.CellValue(row, field);
        if (v.IsNull()) return;
        // Right and bottom lose one pixel more because drawRect's outline extends one pixel past
        // the rectangle there, which leaves even margins.
        const QRect swatch = rect.adjusted(3, 2, -4, -3);
        painter.fillRect(swatch, ColorFromValue(v.AsInteger()));
        painter.setPen(QPen(grid.palette().color(QPalette::Mid), 1));
        painter.drawRect(swatch);
    };
    grid.OnCellHint = [&grid, field](int row, const TZoGridColumn& column) -> QString {
        if (!column.Def.Field.empty() && column.Def.Field != field) return {};
        const Value v = grid.CellValue(row, field);
        if (v.IsNull()) return QStringLiteral("没有颜色");
        const QColor c = ColorFromValue(v.AsInteger());
        return QStringLiteral("%1\nR %2  G %3  B %4")
            .arg(c.name(QColor::HexRgb).toUpper())
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue());
    };
}

}  // namespace zo
