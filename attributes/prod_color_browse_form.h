// Product colors: the list window. A grid of colors edited in place; the display color is
// picked with the color dialog from the RGB_VAL cell and shown as a swatch in its own column.
#pragma once

#include "attributes/prod_color_query_form.h"
#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

#include <cstdint>
#include <string>

class QColor;
class QPainter;
class QRect;

namespace prodbase {

// Display colors are stored as the classic Windows color value: red in the lowest byte, then
// green, then blue (0x00BBGGRR). Only the low three bytes make a color.
QColor ColorFromValue(std::int64_t value);
std::int64_t ValueFromColor(const QColor& color);

// The system color chooser of the window, asked through the UI seam so tests can answer it.
class TColorDialog {
public:
    std::int64_t Color = 0;  // starting color in, dialog's color out
    // True when the person confirmed; Color then holds the chosen color, otherwise the
    // starting one as the dialog ended with it.
    bool Execute(QWidget* parent);
};

class TProdColorBrowseForm : public zo::TListWindow<zo::IProdColorBean, TProdColorQueryForm> {
    Q_OBJECT
public:
    explicit TProdColorBrowseForm(QObject* owner);

    // Event handlers.
    void grdMainEditButtonClick();
    void grdMainDrawColumnCell(QPainter& painter, const QRect& rect, int row,
                               const zo::TZoGridColumn& column);
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);
    // Tooltip of the value and swatch cells: "#RRGGBB" and R G B.
    QString ColorHint(int row, const zo::TZoGridColumn& column) const;

    TColorDialog dlgColor;
};

}  // namespace prodbase
