// The name table behind Glibres::Get, built from the constants so that the two cannot differ.
#include "host/session/glibres.h"

#include <utility>

namespace zo::Glibres {
namespace {

// The # operator turns the identifier into its own spelling, so ZO_RES(_FD_SAT_DTL__QTY) yields
// the pair "_FD_SAT_DTL__QTY" and "数量". Renaming a constant without changing its entry fails to
// compile, but a new constant without an entry goes unnoticed and Get answers "" for it.
#define ZO_RES(name) \
    std::pair<std::string_view, const char*> { #name, name }
// Names returns this order, so new fields belong above the message, which must stay last.
constexpr std::pair<std::string_view, const char*> kTable[] = {
    ZO_RES(_FD_PROD_CLS__BRAND),
    ZO_RES(_FD_PROD_COLOR__COLOR_NUM),
    ZO_RES(_FD_PROD_COLOR__COLOR_NAME),
    ZO_RES(_FD_PROD_COLOR__RGB_VAL),
    ZO_RES(_FD_PROD_SORT__PROD_SORT_NUM),
    ZO_RES(_FD_PROD_SORT__DESCRIPTION),
    ZO_RES(_FD_PROD_SORT__PROD_PROP),
    ZO_RES(_FD_PROD_MTT__MTT_TYPE_NUM),
    ZO_RES(_FD_PROD_MTT__MTT_TYPE_NAME),
    ZO_RES(_FD_PROD_MTT_DTL__MTT_NUM),
    ZO_RES(_FD_PROD_MTT_DTL__MTT_NAME),
    ZO_RES(_FD_PROD_SPEC_TYPE__SPEC_TYPE_NUM),
    ZO_RES(_FD_PROD_SPEC_TYPE__SPEC_TYPE_NAME),
    ZO_RES(_FD_PROD_SPEC__SPEC_NUM),
    ZO_RES(_FD_PROD_SPEC__SPEC_NAME),
    ZO_RES(_FD_SPEC_SCP__SPEC_SCP_NAME),
    ZO_RES(_FD_SAT__SAT_NUM),
    ZO_RES(_FD_SAT__SAT_NAME),
    ZO_RES(_FD_SAT__SAT_TYPE),
    ZO_RES(_FD_SAT__TTL_QTY),
    ZO_RES(_FD_SAT_DTL__QTY),
    ZO_RES(_FD_SYS_UNIT__UNIT_NUM),
    ZO_RES(_FD_SYS_UNIT__UNIT_NAME),
    ZO_RES(_FD_SYS_PRSNL__PRSNL_NUM),
    ZO_RES(_FD_SYS_PRSNL__FULL_NAME),
    ZO_RES(_FD_UOM_CT__FROM_UOM),
    ZO_RES(_FD_UOM_CT__TO_UOM),
    ZO_RES(_FD_UOM_CT__CV_RATE),
    ZO_RES(_MSG_FIELD_VALUE_IS_REQUIRED),
};
#undef ZO_RES

}  // namespace

const char* Get(std::string_view name) {
    // The match is exact, letter case included. The returned pointer refers to a string literal
    // and stays valid for the whole run.
    for (const auto& [n, text] : kTable)
        if (n == name) return text;
    return "";
}

std::vector<std::string_view> Names() {
    std::vector<std::string_view> out;
    for (const auto& entry : kTable) out.push_back(entry.first);
    return out;
}

std::string FieldValueIsRequired(const std::string& displayName) {
    std::string format = _MSG_FIELD_VALUE_IS_REQUIRED;
    // Plain text replacement, not printf, so a percent sign in the display name does no harm. A
    // format without %s is returned unchanged.
    auto at = format.find("%s");
    if (at == std::string::npos) return format;
    return format.replace(at, 2, displayName);
}

}  // namespace zo::Glibres
