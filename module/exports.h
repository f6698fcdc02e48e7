// The 25 functions libprodbase.so exports: the whole contract with the host.
//
// Ownership: the session, the datasets, the condition tree and the string list passed in belong
// to the caller; the module never frees them. Every export other than Initialize needs a prior
// Initialize: before it, a window export raises TUserException ("模块尚未初始化") and a data
// service returns false with that text in ErrorText.
// Window exports let exceptions (TUserException for bean failures) pass to the caller; the
// conditioned-list, selection and record-by-key exports free their form on the way out.
// Data services return false and leave the message in ErrorText; a null dataset or list is
// refused that way too.
#pragma once

#include <cstdint>
#include <string>

namespace zo {
class TSysInfo;
class TZoClientDataSet;
class TZoConditionTree;
class TZoStringList;
}  // namespace zo

#define PB_EXPORT __attribute__((visibility("default")))

extern "C" {

// Binds the host session (kept in SysInfoObj) and couples the module's application object to
// the host's. A further call rebinds to the new session.
PB_EXPORT void Initialize(zo::TSysInfo* Session);

// Maintenance windows: create the list window, show it modeless, return at once.
PB_EXPORT void ProdColorMan();
PB_EXPORT void ProdSortMan();
PB_EXPORT void ProdSpecMan();
PB_EXPORT void ProdMttMan();
PB_EXPORT void SatMan();
PB_EXPORT void UbCtrlMan();
PB_EXPORT void PbCtrlMan();
PB_EXPORT void UomCtMan();
PB_EXPORT void SpecScopeMan();

// The color list under the caller's conditions (may be null), modal.
PB_EXPORT void ShowProdColorList(zo::TZoConditionTree* Conditions, bool Flag);
// One material and process type in its detail window, modal.
PB_EXPORT void ShowProdMtt(std::int32_t ID);

// Selection dialogs, modal: true when the person confirmed a choice; the chosen rows are
// copied into DataSet.
PB_EXPORT bool SelectProdColor(bool Flag, zo::TZoClientDataSet* DataSet);
PB_EXPORT bool SelectProdSort(bool Flag, zo::TZoClientDataSet* DataSet);
PB_EXPORT bool SelectProdSpecType(bool Flag, zo::TZoClientDataSet* DataSet);

// Data services for sibling modules, cached in the session.
PB_EXPORT bool GetProductSortList(zo::TZoClientDataSet* DataSet, std::string& ErrorText);
PB_EXPORT bool GetColorList(zo::TZoClientDataSet* DataSet, std::string& ErrorText);
PB_EXPORT bool RefreshColorList(zo::TZoClientDataSet* DataSet, std::string& ErrorText);
PB_EXPORT bool GetProductSpecList(zo::TZoClientDataSet* DataSet, std::string& ErrorText);
PB_EXPORT bool GetProductSpecTypeList(zo::TZoClientDataSet* DataSet, std::string& ErrorText);
PB_EXPORT bool GetProductSpecLayout(zo::TZoStringList* Layout, std::string& ErrorText);
PB_EXPORT std::string GetProductSpecDefault();
PB_EXPORT bool GetUnitSatID(std::int32_t UnitID, std::int32_t& SatID, std::string& ErrorText);
PB_EXPORT bool GetSatList(zo::TZoClientDataSet* DataSet, std::string& ErrorText);
PB_EXPORT bool GetSatDetail(std::int32_t SatID, zo::TZoClientDataSet* DataSet,
                            std::string& ErrorText);

}  // extern "C"

// Function-pointer types the host resolves with dlsym.
namespace prodbase {
// Every export above, as a host resolves them by name.
inline constexpr const char* kExportNames[] = {
    "Initialize",
    "ProdColorMan",
    "ShowProdColorList",
    "ProdSortMan",
    "ProdSpecMan",
    "ProdMttMan",
    "ShowProdMtt",
    "SatMan",
    "GetProductSortList",
    "GetColorList",
    "RefreshColorList",
    "GetProductSpecList",
    "GetProductSpecTypeList",
    "GetProductSpecLayout",
    "GetProductSpecDefault",
    "SelectProdColor",
    "SelectProdSort",
    "SelectProdSpecType",
    "GetUnitSatID",
    "GetSatList",
    "GetSatDetail",
    "UbCtrlMan",
    "PbCtrlMan",
    "UomCtMan",
    "SpecScopeMan",
};
using InitializeFn = void (*)(zo::TSysInfo*);
using WindowFn = void (*)();
using ShowListFn = void (*)(zo::TZoConditionTree*, bool);
using ShowByIdFn = void (*)(std::int32_t);
using SelectFn = bool (*)(bool, zo::TZoClientDataSet*);
using ListServiceFn = bool (*)(zo::TZoClientDataSet*, std::string&);
using LayoutFn = bool (*)(zo::TZoStringList*, std::string&);
using DefaultSpecFn = std::string (*)();
using UnitSatFn = bool (*)(std::int32_t, std::int32_t&, std::string&);
using SatDetailFn = bool (*)(std::int32_t, zo::TZoClientDataSet*, std::string&);
}  // namespace prodbase
