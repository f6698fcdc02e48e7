// The ten data-service exports: argument checks, then the lookup services of lookups/.
#include "module/exports.h"

#include "lookups/lookup_services.h"

namespace {

// Puts the lookup services behind C-named functions. A call with a target goes through WithTarget,
// which turns the caller's pointer into a reference and hands it to the prodbase function of the
// same name. The service's bool goes back unchanged, and ErrorText is one string shared by check
// and service. Nothing is caught here, so an exception from a service reaches the caller.
constexpr const char* kNoDataSetText = "未提供数据集。";
constexpr const char* kNoLayoutText = "未提供接收规格布局的字符串列表。";

// On a null target the service is not run: errorText gets missingText and the result is false.
// Otherwise errorText is left to the service, whose lambda holds the same string by reference.
template <class T, class Service>
bool WithTarget(T* target, const char* missingText, std::string& errorText, Service service) {
    if (!target) {
        errorText = missingText;
        return false;
    }
    return service(*target);
}

}  // namespace

extern "C" {

// The prodbase:: qualifier matters: without it the name would find this export, which takes a
// pointer.
PB_EXPORT bool GetProductSortList(zo::TZoClientDataSet* DataSet, std::string& ErrorText) {
    return WithTarget(DataSet, kNoDataSetText, ErrorText,
                      [&](auto& ds) { return prodbase::GetProductSortList(ds, ErrorText); });
}

PB_EXPORT bool GetColorList(zo::TZoClientDataSet* DataSet, std::string& ErrorText) {
    return WithTarget(DataSet, kNoDataSetText, ErrorText,
                      [&](auto& ds) { return prodbase::GetColorList(ds, ErrorText); });
}

PB_EXPORT bool RefreshColorList(zo::TZoClientDataSet* DataSet, std::string& ErrorText) {
    return WithTarget(DataSet, kNoDataSetText, ErrorText,
                      [&](auto& ds) { return prodbase::RefreshColorList(ds, ErrorText); });
}

PB_EXPORT bool GetProductSpecList(zo::TZoClientDataSet* DataSet, std::string& ErrorText) {
    return WithTarget(DataSet, kNoDataSetText, ErrorText,
                      [&](auto& ds) { return prodbase::GetProductSpecList(ds, ErrorText); });
}

PB_EXPORT bool GetProductSpecTypeList(zo::TZoClientDataSet* DataSet, std::string& ErrorText) {
    return WithTarget(DataSet, kNoDataSetText, ErrorText,
                      [&](auto& ds) { return prodbase::GetProductSpecTypeList(ds, ErrorText); });
}

PB_EXPORT bool GetProductSpecLayout(zo::TZoStringList* Layout, std::string& ErrorText) {
    return WithTarget(Layout, kNoLayoutText, ErrorText,
                      [&](auto& l) { return prodbase::GetProductSpecLayout(l, ErrorText); });
}

// Returns a std::string by value; extern "C" fixes only the symbol name, so the caller needs a
// matching C++ runtime.
PB_EXPORT std::string GetProductSpecDefault() { return prodbase::GetProductSpecDefault(); }

PB_EXPORT bool GetUnitSatID(std::int32_t UnitID, std::int32_t& SatID, std::string& ErrorText) {
    return prodbase::GetUnitSatID(UnitID, SatID, ErrorText);
}

PB_EXPORT bool GetSatList(zo::TZoClientDataSet* DataSet, std::string& ErrorText) {
    return WithTarget(DataSet, kNoDataSetText, ErrorText,
                      [&](auto& ds) { return prodbase::GetSatList(ds, ErrorText); });
}

// SatID is passed on unchecked, and not looked at when DataSet is null.
PB_EXPORT bool GetSatDetail(std::int32_t SatID, zo::TZoClientDataSet* DataSet,
                            std::string& ErrorText) {
    return WithTarget(DataSet, kNoDataSetText, ErrorText,
                      [&](auto& ds) { return prodbase::GetSatDetail(SatID, ds, ErrorText); });
}

}  // extern "C"
