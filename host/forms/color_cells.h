// Display colors in a grid: the value a color field stores, the color dialog that picks one, and
// the swatch a column without a field paints from it.
#pragma once

#include <cstdint>
#include <string>

class QColor;
class QWidget;

namespace zo {

class TZoDBGrid;

// A display color is stored as the classic Windows color value: red in the lowest byte, then
// green, then blue (0x00BBGGRR). Only the low three bytes make a color.
QColor ColorFromValue(std::int64_t value);
std::int64_t ValueFromColor(const QColor& color);

// The system color chooser of a window, asked through the UI seam so tests can answer it.
class TColorDialog {
public:
    std::int64_t Color = 0;  // starting color in, dialog's color out
    // True when the person confirmed; Color then holds the chosen color, otherwise the
    // starting one as the dialog ended with it.
    bool Execute(QWidget* parent);
};

// The grid's columns without a field paint the color `field` holds in the row (a row being
// typed in included) as an inset swatch with a thin border, so that white reads as a color and
// not as an empty cell. The swatch and the field's own cells say which color it is in their
// tooltip: "#RRGGBB" and R G B, or 没有颜色.
void ShowColorSwatches(TZoDBGrid& grid, const std::string& field);

}  // namespace zo
