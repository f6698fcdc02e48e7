#include "attributes/prod_color_browse_form.h"

#include "host/contracts/constants.h"
#include "host/forms/ui_seam.h"
#include "host/forms/window_kit.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"

#include <QColor>
#include <QPainter>

namespace prodbase {

namespace {

constexpr double kMaxColorValue = 2147483647.0;  // largest 32-bit signed integer

}  // namespace

QColor ColorFromValue(std::int64_t value) {
    auto v = static_cast<std::uint32_t>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

std::int64_t ValueFromColor(const QColor& color) {
    return std::int64_t(color.red()) | (std::int64_t(color.green()) << 8) |
           (std::int64_t(color.blue()) << 16);
}

bool TColorDialog::Execute(QWidget* parent) {
    QColor c = ColorFromValue(Color);
    bool confirmed = zo::UiSeam().PickColor(parent, c);
    // Cancelled, the value stays exactly as it was (the dialog knows only 24 bits of it).
    if (confirmed) Color = ValueFromColor(c);
    return confirmed;
}

TProdColorBrowseForm::TProdColorBrowseForm(QObject* owner)
    : TListWindow(owner, {resources::WindowDefinition("prod_color_browse"),
                          zo::Constants::Priv_ViewProdColor, zo::Constants::Priv_ModifyProdColor,
                          zo::RowEditing::InPlace, &zo::Fields::ProdColor}) {
    zo::DeclareFields(cdsMain, zo::Fields::ProdColor, {"COLOR_ID"});
    cdsMain.KeyFields = "COLOR_NUM";
    cdsMain.BeforePost = [this](zo::TZoClientDataSet& ds) { cdsMainBeforePost(ds); };

    LoadDeclaredDefinition();

    // Colors have no detail window: a double-click does nothing here.
    grdMain->OnDblClick = nullptr;
    grdMain->OnEditButtonClick = [this] { grdMainEditButtonClick(); };
    grdMain->OnDrawColumnCell = [this](QPainter& p, const QRect& r, int row,
                                       const zo::TZoGridColumn& c) {
        grdMainDrawColumnCell(p, r, row, c);
    };
    grdMain->OnCellHint = [this](int row, const zo::TZoGridColumn& c) { return ColorHint(row, c); };
}

QString TProdColorBrowseForm::ColorHint(int row, const zo::TZoGridColumn& column) const {
    // The value and the swatch say which color they are: #RRGGBB and its three parts.
    if (!column.Def.Field.empty() && column.Def.Field != "RGB_VAL") return {};
    const zo::Value v = grdMain->CellValue(row, "RGB_VAL");
    if (v.IsNull()) return QStringLiteral("没有颜色");
    const QColor c = ColorFromValue(v.AsInteger());
    return QStringLiteral("%1\nR %2  G %3  B %4")
        .arg(c.name(QColor::HexRgb).toUpper())
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue());
}

void TProdColorBrowseForm::grdMainEditButtonClick() {
    zo::TZoField* field = grdMain->SelectedField();
    if (!field || field->FieldName() != "RGB_VAL") return;
    std::int64_t current = field->IsNull() ? 0 : field->AsInteger();
    dlgColor.Color = current;
    bool confirmed = dlgColor.Execute(this);
    // Black is written however the dialog ended, so a row without a color gets one.
    if (!((confirmed && dlgColor.Color != current) || dlgColor.Color == 0)) return;
    if (field->DataSet().State() == zo::DataSetState::Browse) cdsMain.Edit();
    field->SetAsInteger(dlgColor.Color);
}

void TProdColorBrowseForm::grdMainDrawColumnCell(QPainter& painter, const QRect& rect, int row,
                                                 const zo::TZoGridColumn& column) {
    // Only the swatch column (the one without a field) is painted, from what the row shows
    // (a row being typed in included).
    if (!column.Def.Field.empty() || row < 0) return;
    zo::Value v = grdMain->CellValue(row, "RGB_VAL");
    if (v.IsNull()) return;
    // Inset with a thin border, so that white reads as a color and not as an empty cell.
    const QRect swatch = rect.adjusted(3, 2, -4, -3);
    painter.fillRect(swatch, ColorFromValue(v.AsInteger()));
    painter.setPen(QPen(grdMain->palette().color(QPalette::Mid), 1));
    painter.drawRect(swatch);
}

void TProdColorBrowseForm::cdsMainBeforePost(zo::TZoClientDataSet& ds) {
    using namespace zo::Glibres;
    zo::CheckRequired(
        *this, ds,
        {{"COLOR_NUM", _FD_PROD_COLOR__COLOR_NUM}, {"COLOR_NAME", _FD_PROD_COLOR__COLOR_NAME}});
    zo::TZoField& rgb = ds.FieldByName("RGB_VAL");
    if (rgb.IsNull()) rgb.SetAsInteger(0);
    // No lower bound: negative values are kept as they are.
    if (rgb.AsFloat() > kMaxColorValue) rgb.SetAsInteger(2147483647);
}

}  // namespace prodbase
