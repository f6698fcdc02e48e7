// The window exports and their four launch patterns: maintenance window (modeless, returns at
// once), conditioned list, selection and record by key (modal, the form freed on the way out,
// also when the run raises). Exceptions pass to the host.
#include "module/exports.h"

#include "attributes/prod_color_browse_form.h"
#include "controls/pb_ctrl_browse_form.h"
#include "controls/ub_ctrl_browse_form.h"
#include "controls/uom_ct_browse_form.h"
#include "host/forms/module_app.h"
#include "host/session/sysinfo.h"
#include "sizes/prod_spec_browse_form.h"

#include <QPointer>

#include <vector>

namespace {

constexpr const char* kNotAvailableText = "该功能尚未提供。";

// Without a bound session every window would read a null session reference: refuse clearly.
void RequireSession(const char* caption) {
    if (!zo::SysInfoObj) throw zo::TUserException(prodbase::kNotInitializedText, caption);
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
void OpenMaintenance(const char* caption) {
    RequireSession(caption);
    // The window belongs to the application object from here on; it stays if Show raises.
    CreateForm<Form>()->Show();
}

template <class Form>
void ShowConditioned(const char* caption, zo::TZoConditionTree* conditions, bool flag) {
    RequireSession(caption);
    Form* form = CreateForm<Form>();
    FormGuard guard(form);
    form->Show(conditions, flag);
}

template <class Form>
bool SelectWith(const char* caption, bool flag, zo::TZoClientDataSet* dataSet) {
    RequireSession(caption);
    Form* form = CreateForm<Form>();
    FormGuard guard(form);
    return form->Select(nullptr, flag, dataSet);
}

// Record by key: a one-element key array holding the id, also for id 0.
template <class Form>
[[maybe_unused]] void ShowByKey(const char* caption, std::int32_t id) {
    RequireSession(caption);
    Form* form = CreateForm<Form>();
    FormGuard guard(form);
    form->ShowByKeys(std::vector<zo::Value>{zo::Value(id)});
}

[[noreturn]] void NotAvailable(const char* caption) {
    RequireSession(caption);
    throw zo::TUserException(kNotAvailableText, caption);
}

}  // namespace

extern "C" {

PB_EXPORT void ProdColorMan() { OpenMaintenance<prodbase::TProdColorBrowseForm>("商品颜色管理"); }

PB_EXPORT void ShowProdColorList(zo::TZoConditionTree* Conditions, bool Flag) {
    ShowConditioned<prodbase::TProdColorBrowseForm>("商品颜色管理", Conditions, Flag);
}

PB_EXPORT bool SelectProdColor(bool Flag, zo::TZoClientDataSet* DataSet) {
    return SelectWith<prodbase::TProdColorBrowseForm>("商品颜色管理", Flag, DataSet);
}

PB_EXPORT void ProdSpecMan() { OpenMaintenance<prodbase::TProdSpecBrowseForm>("商品规格管理"); }

PB_EXPORT bool SelectProdSpecType(bool Flag, zo::TZoClientDataSet* DataSet) {
    return SelectWith<prodbase::TProdSpecBrowseForm>("商品规格管理", Flag, DataSet);
}

PB_EXPORT void UbCtrlMan() { OpenMaintenance<prodbase::TUbCtrlBrowseForm>("组织品牌控制表管理"); }

PB_EXPORT void PbCtrlMan() { OpenMaintenance<prodbase::TPbCtrlBrowseForm>("人员品牌控制表管理"); }

PB_EXPORT void UomCtMan() { OpenMaintenance<prodbase::TUomCtBrowseForm>("计量单位换算表"); }

// Windows still to come: present, refusing with a clear message.
PB_EXPORT void ProdSortMan() { NotAvailable("商品类别管理"); }
PB_EXPORT bool SelectProdSort(bool Flag, zo::TZoClientDataSet* DataSet) {
    NotAvailable("商品类别管理");
}
PB_EXPORT void ProdMttMan() { NotAvailable("商品物料工艺管理"); }
PB_EXPORT void ShowProdMtt(std::int32_t ID) { NotAvailable("商品物料工艺明细信息"); }
PB_EXPORT void SatMan() { NotAvailable("配码管理"); }
PB_EXPORT void SpecScopeMan() { NotAvailable("规格范围管理"); }

}  // extern "C"
