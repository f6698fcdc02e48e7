#include "sizes/sat_detail_form.h"

#include "host/contracts/constants.h"
#include "host/forms/print_report.h"
#include "host/forms/window_kit.h"
#include "host/session/cshare.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"
#include "sizes/size_fields.h"

namespace prodbase {

using namespace zo;

TSatDetailForm::TSatDetailForm(QObject* owner)
    : TDetailWindow(owner, {resources::WindowDefinition("sat_detail"), Constants::Priv_ViewSat,
                            Constants::Priv_ModifySat, RowEditing::InPlace, &Fields::Sat}) {
    DeclareSatFields(cdsMain, cdsSatType, SatTypeOrder::DescriptionFirst);
    cdsMain.SetFilter(kSatUserTablesFilter);
    cdsMain.BeforePost = [this](TZoClientDataSet& ds) { cdsMainBeforePost(ds); };

    DeclareSpecLines(cdsDetail, Fields::SatDtl, {"SAT_DTL_ID", "SAT_ID", "SPEC_ID", "SPEC_TYPE_ID"},
                     cdsSpec, "SPEC_NAME", 20, "规格名称");
    FieldDef count;
    count.Name = "_RC_CNT_";
    count.Type = FieldType::Integer;
    count.Kind = FieldKind::Aggregate;
    count.Expression = "SUM(1)";
    cdsDetail.AddField(count).Visible = false;
    cdsDetail.AddIntegerField("ROW_VERSION").Visible = false;
    cdsDetail.AggregatesActive = true;
    cdsDetail.BeforePost = [this](TZoClientDataSet& ds) { cdsDetailBeforePost(ds); };
    MasterIdField = "SAT_ID";
    // Lines saved under an unchanged header change the stored total without sending the
    // header: it is read back.
    StoredAfterLines = {"TTL_QTY"};

    auto& typeId = cdsSpecType.AddDecimalField("SPEC_TYPE_ID", 4, 0);
    typeId.DisplayLabel = "规格类别ID";
    typeId.Visible = false;
    cdsSpecType.AddStringField("SPEC_TYPE_NAME", 20).DisplayLabel = "规格类别";
    cdsSpecType.ReadOnly = true;
    cdsSpecType.BeforeScroll = [this](TZoClientDataSet& ds) { cdsSpecTypeBeforeScroll(ds); };
    cdsSpecType.AfterScroll = [this](TZoClientDataSet& ds) { cdsSpecTypeAfterScroll(ds); };
    cdsSpec.SetIndexFieldNames("SPEC_TYPE_ID;SPEC_NUM");
    cdsSpec.SetMasterSource(&dtsSpecType, "SPEC_TYPE_ID", "SPEC_TYPE_ID");

    LoadDeclaredDefinition();
    grdSpecType = FindControl<TZoDBGrid>("grdSpecType");
}

void TSatDetailForm::PrepareData() {
    std::string error;
    if (StandAlone && !Cshare::GetCodeList(Constants::Class_SatType, cdsSatType, error))
        throw TUserException(error, CaptionText());
    LoadSpecLists(*this, cdsSpecType, cdsSpec, nullptr);
    TDetailWindow::PrepareData();
    cdsSpecType.First();
    cdsSpecTypeAfterScroll(cdsSpecType);
}

void TSatDetailForm::cdsSpecTypeBeforeScroll(TZoClientDataSet&) {
    // A line being entered belongs to the spec type it was entered under: it is posted (or, if
    // nothing was written into it, dropped) before the specs and the lines shown follow another
    // type. A line that cannot be posted keeps the current type.
    if (!cdsDetail.Active() || !IsEditing(cdsDetail)) return;
    if (cdsDetail.State() == DataSetState::Insert && cdsDetail.FieldByName("SPEC_ID").IsNull() &&
        cdsDetail.FieldByName("QTY").IsNull())
        cdsDetail.Cancel();
    else cdsDetail.Post();
}

void TSatDetailForm::cdsSpecTypeAfterScroll(TZoClientDataSet& ds) {
    TZoField* type = ds.Active() ? ds.FindField("SPEC_TYPE_ID") : nullptr;
    // No spec type at all: no line can be shown under one.
    const std::string filter = type && !type->IsNull()
                                   ? "SPEC_TYPE_ID = " + type->AsString()
                                   : "SPEC_TYPE_ID IS NULL AND SPEC_TYPE_ID IS NOT NULL";
    cdsDetail.SetFilter(filter);
    cdsDetail.SetFiltered(true);
}

void TSatDetailForm::PreparePrint(TZoReport& report) {
    if (!cdsSpecType.Active() || !cdsDetail.Active()) return;
    // The two grids print as the person sees them: the spec types, and the lines of one type.
    // The table that matters holds every type's lines, so those tables take their place.
    std::erase_if(report.Tables, [&](const TZoReportTable& t) {
        return grdSpecType && grdDetail &&
               (t.Titles == GridTable(*grdSpecType).Titles ||
                t.Titles == GridTable(*grdDetail).Titles);
    });
    const TZoReportTable shape = grdDetail ? GridTable(*grdDetail) : TZoReportTable{};
    const int current = cdsSpecType.RecNo();
    // Walking the types moves the lines' filter and the specs their lookups read; the type the
    // person was on comes back at the end.
    for (int i = 1; i <= cdsSpecType.RecordCount(); ++i) {
        cdsSpecType.SetRecNo(i);
        if (cdsDetail.IsEmpty()) continue;
        TZoReportTable t;
        t.Caption = QString::fromStdString(cdsSpecType.FieldByName("SPEC_TYPE_NAME").AsString());
        t.Titles = {QStringLiteral("规格编号"), QStringLiteral("规格名称"), QStringLiteral("数量")};
        t.Widths = shape.Widths.size() == 3 ? shape.Widths : std::vector<int>{55, 100, 55};
        t.RightAligned = {false, false, true};
        std::int64_t sum = 0;
        for (cdsDetail.First(); !cdsDetail.Eof(); cdsDetail.Next()) {
            const TZoField& qty = cdsDetail.FieldByName("QTY");
            if (!qty.IsNull()) sum += qty.AsInteger();
            t.Rows.push_back({QString::fromStdString(cdsDetail.FieldByName("SPEC_NUM").AsString()),
                              QString::fromStdString(cdsDetail.FieldByName("SPEC_NAME").AsString()),
                              QString::fromStdString(qty.AsString())});
        }
        t.Rows.push_back({QStringLiteral("合计"), QString(), QString::number(sum)});
        report.Tables.push_back(std::move(t));
    }
    if (current > 0) cdsSpecType.SetRecNo(current);
}

void TSatDetailForm::LoadDetail() {
    // A back-fill of the master row during a save must not reload the lines from the server.
    if (InternalUpdate) return;
    TDetailWindow::LoadDetail();
}

void TSatDetailForm::cdsMainBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    CheckRequired(*this, ds,
                  {{"SAT_NUM", _FD_SAT__SAT_NUM, "edtSatNum"},
                   {"SAT_NAME", _FD_SAT__SAT_NAME, "edtSatName"},
                   {"SAT_TYPE", _FD_SAT__SAT_TYPE, "cmbSatType", RequiredField::Null}});
}

void TSatDetailForm::cdsDetailBeforePost(TZoClientDataSet& ds) {
    using namespace Glibres;
    CheckRequired(*this, ds,
                  {{"SPEC_NUM", _FD_PROD_SPEC__SPEC_NUM},
                   {"QTY", _FD_SAT_DTL__QTY, nullptr, RequiredField::Null}});
    TZoField& type = ds.FieldByName("SPEC_TYPE_ID");
    if (type.IsNull()) {
        TZoField* current = cdsSpecType.Active() && !cdsSpecType.IsEmpty()
                                ? cdsSpecType.FindField("SPEC_TYPE_ID")
                                : nullptr;
        type.SetValue(current ? current->GetValue() : Value());
    }
}

}  // namespace prodbase
