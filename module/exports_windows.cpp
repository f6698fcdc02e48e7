// The window exports and their four launch patterns: maintenance window (modeless, returns at
// once), conditioned list, selection and record by key (modal, the form freed on the way out,
// also when the run raises). Exceptions pass to the host, except from ShowProdMtt, which a
// sibling module calls with an id of its own and which reports a failure itself.
#include "module/exports.h"

#include "attributes/prod_color_browse_form.h"
#include "attributes/prod_mtt_browse_form.h"
#include "attributes/prod_mtt_detail_form.h"
#include "attributes/prod_sort_browse_form.h"
#include "controls/pb_ctrl_browse_form.h"
#include "controls/ub_ctrl_browse_form.h"
#include "controls/uom_ct_browse_form.h"
#include "host/forms/module_app.h"
#include "host/forms/ui_seam.h"
#include "host/forms/window_def.h"
#include "host/session/sysinfo.h"
#include "resources/strings.h"
#include "resources/window_catalogue.h"
#include "resources/window_definitions.h"
#include "sizes/prod_spec_browse_form.h"
#include "sizes/sat_browse_form.h"
#include "sizes/spec_scope_browse_form.h"

#include <QPointer>

#include <vector>

namespace {

// The caption of a window definition: what a refusal raised before the window exists is titled.
std::string CaptionOf(const char* definition) {
    return zo::ParseWindowDef(prodbase::resources::WindowDefinition(definition)).Caption;
}

// Without a bound session every window would read a null session reference: refuse clearly.
void RequireSession(const char* definition) {
    if (!zo::SysInfoObj)
        throw zo::TUserException(prodbase::resources::kNotInitializedText, CaptionOf(definition));
}

// A new form owned by the module application object.
template <class Form>
Form* CreateForm() {
    return new Form(&zo::TZoModuleApplication::Instance());
}

// Frees a modal form when the export leaves, however it leaves. The form may already be gone
// (its owner closed it), so it is held through a guarded pointer.
class FormGuard {
public:
    explicit FormGuard(QObject* form) : form_(form) {}
    ~FormGuard() { delete form_.data(); }
    FormGuard(const FormGuard&) = delete;
    FormGuard& operator=(const FormGuard&) = delete;

private:
    QPointer<QObject> form_;
};

template <class Form>
void OpenMaintenance(const char* definition) {
    RequireSession(definition);
    // The window belongs to the application object from here on; a shown window stays if Show
    // raises. One that never showed (no right, failed first read) would only wait hidden for
    // the application to end, once per call: it goes.
    QPointer<Form> form = CreateForm<Form>();
    try {
        form->Show();
    } catch (...) {
        if (form && !form->isVisible()) delete form.data();
        throw;
    }
}

template <class Form>
void ShowConditioned(const char* definition, zo::TZoConditionTree* conditions, bool flag) {
    RequireSession(definition);
    Form* form = CreateForm<Form>();
    FormGuard guard(form);
    form->Show(conditions, flag);
}

template <class Form>
bool SelectWith(const char* definition, bool flag, zo::TZoClientDataSet* dataSet) {
    RequireSession(definition);
    Form* form = CreateForm<Form>();
    FormGuard guard(form);
    return form->Select(nullptr, flag, dataSet);
}

// Record by key: a one-element key array holding the id, also for id 0.
template <class Form>
void ShowByKey(const char* definition, std::int32_t id) {
    RequireSession(definition);
    Form* form = CreateForm<Form>();
    FormGuard guard(form);
    form->ShowByKeys(std::vector<zo::Value>{zo::Value(id)});
}

// Runs `open` and shows what it raised as a message instead of letting it leave the export: the
// caller is another module holding only an id, with nothing to catch our exceptions. The form
// is gone by the time the message shows, so no empty window stays behind it.
template <class Fn>
void ReportingFailure(const char* definition, Fn&& open) {
    QString title, text;
    try {
        open();
        return;
    } catch (const zo::TUserException& e) {
        title = QString::fromStdString(e.Caption());
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QString::fromUtf8(prodbase::resources::kOpenFailedText);
    }
    try {
        if (title.isEmpty()) title = QString::fromStdString(CaptionOf(definition));
        zo::UiSeam().ShowError(nullptr, title, text);
    } catch (...) {
        // Nothing more can be said without a message box.
    }
}

// Whether the catalogue marks a maintenance window as built; the exports below check it at
// compile time, so the flag and what an export does cannot disagree.
// (A loop over the table rather than a null check on a found pointer: the sanitizer build does
// not take pointer comparisons as constant.)
constexpr bool Built(std::string_view maintenanceExport) {
    for (const auto& w : prodbase::resources::kWindowCatalogue)
        if (maintenanceExport == w.ExportName) return w.Built;
    return false;
}

// A window still to come refuses with a clear message, titled with its caption. definition:
// the window the export would open ("" -> the maintenance window's list). Every window of the
// catalogue is built now; this stays for the next export whose window is still to come.
[[noreturn, maybe_unused]] void NotAvailable(std::string_view maintenanceExport,
                                             const char* definition = "") {
    if (!*definition)
        definition = prodbase::resources::FindCatalogueWindow(maintenanceExport)->Definition;
    RequireSession(definition);
    throw zo::TUserException(prodbase::resources::kNotAvailableText, CaptionOf(definition));
}

}  // namespace

extern "C" {

PB_EXPORT void ProdColorMan() {
    static_assert(Built("ProdColorMan"));
    OpenMaintenance<prodbase::TProdColorBrowseForm>("prod_color_browse");
}

PB_EXPORT void ShowProdColorList(zo::TZoConditionTree* Conditions, bool Flag) {
    ShowConditioned<prodbase::TProdColorBrowseForm>("prod_color_browse", Conditions, Flag);
}

PB_EXPORT bool SelectProdColor(bool Flag, zo::TZoClientDataSet* DataSet) {
    return SelectWith<prodbase::TProdColorBrowseForm>("prod_color_browse", Flag, DataSet);
}

PB_EXPORT void ProdSpecMan() {
    static_assert(Built("ProdSpecMan"));
    OpenMaintenance<prodbase::TProdSpecBrowseForm>("prod_spec_browse");
}

PB_EXPORT bool SelectProdSpecType(bool Flag, zo::TZoClientDataSet* DataSet) {
    return SelectWith<prodbase::TProdSpecBrowseForm>("prod_spec_browse", Flag, DataSet);
}

PB_EXPORT void UbCtrlMan() {
    static_assert(Built("UbCtrlMan"));
    OpenMaintenance<prodbase::TUbCtrlBrowseForm>("ub_ctrl_browse");
}

PB_EXPORT void PbCtrlMan() {
    static_assert(Built("PbCtrlMan"));
    OpenMaintenance<prodbase::TPbCtrlBrowseForm>("pb_ctrl_browse");
}

PB_EXPORT void UomCtMan() {
    static_assert(Built("UomCtMan"));
    OpenMaintenance<prodbase::TUomCtBrowseForm>("uom_ct_browse");
}

PB_EXPORT void SpecScopeMan() {
    static_assert(Built("SpecScopeMan"));
    OpenMaintenance<prodbase::TSpecScopeBrowseForm>("spec_scope_browse");
}

PB_EXPORT void SatMan() {
    static_assert(Built("SatMan"));
    OpenMaintenance<prodbase::TSatBrowseForm>("sat_browse");
}

PB_EXPORT void ProdSortMan() {
    static_assert(Built("ProdSortMan"));
    OpenMaintenance<prodbase::TProdSortBrowseForm>("prod_sort_browse");
}

PB_EXPORT bool SelectProdSort(bool Flag, zo::TZoClientDataSet* DataSet) {
    return SelectWith<prodbase::TProdSortBrowseForm>("prod_sort_browse", Flag, DataSet);
}

PB_EXPORT void ProdMttMan() {
    static_assert(Built("ProdMttMan"));
    OpenMaintenance<prodbase::TProdMttBrowseForm>("prod_mtt_browse");
}

PB_EXPORT void ShowProdMtt(std::int32_t ID) {
    ReportingFailure("prod_mtt_detail",
                     [&] { ShowByKey<prodbase::TProdMttDetailForm>("prod_mtt_detail", ID); });
}

}  // extern "C"
