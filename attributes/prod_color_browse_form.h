// Product colors: the list window. A grid of colors edited in place; the display color is
// picked with the color dialog from the RGB_VAL cell and shown as a swatch in its own column.
#pragma once

#include "attributes/prod_color_query_form.h"
#include "host/contracts/beans.h"
#include "host/forms/color_cells.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"

namespace prodbase {

using zo::ColorFromValue;
using zo::ValueFromColor;

class TProdColorBrowseForm : public zo::TListWindow<zo::IProdColorBean, TProdColorQueryForm> {
    Q_OBJECT
public:
    explicit TProdColorBrowseForm(QObject* owner);

    // Event handlers.
    void grdMainEditButtonClick();
    void cdsMainBeforePost(zo::TZoClientDataSet& dataSet);

    zo::TColorDialog dlgColor;
};

}  // namespace prodbase
