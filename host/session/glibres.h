// Host resource strings: the display names of fields (_FD_<table>__<field>), taken from the
// field tables so that every message names a field as its table does, and the message for a
// missing required value. The names keep the host's spelling; identifiers that start with
// an underscore and a capital are formally reserved, so they live only inside this namespace.
#pragma once

#include "host/contracts/fields.h"

#include <string>
#include <string_view>
#include <vector>

namespace zo::Glibres {
namespace detail {
// The field's name in messages; a field missing from its table fails to compile.
consteval const char* Label(const Fields::Table& table, std::string_view field) {
    return table[field].MessageLabel().data();
}
}  // namespace detail
using detail::Label;

inline constexpr const char* _FD_PROD_CLS__BRAND = Label(Fields::ProdCls, "BRAND");
inline constexpr const char* _FD_PROD_COLOR__COLOR_NUM = Label(Fields::ProdColor, "COLOR_NUM");
inline constexpr const char* _FD_PROD_COLOR__COLOR_NAME = Label(Fields::ProdColor, "COLOR_NAME");
inline constexpr const char* _FD_PROD_COLOR__RGB_VAL = Label(Fields::ProdColor, "RGB_VAL");
inline constexpr const char* _FD_PROD_SORT__PROD_SORT_NUM =
    Label(Fields::ProdSort, "PROD_SORT_NUM");
inline constexpr const char* _FD_PROD_SORT__DESCRIPTION = Label(Fields::ProdSort, "DESCRIPTION");
inline constexpr const char* _FD_PROD_SORT__PROD_PROP = Label(Fields::ProdSort, "PROD_PROP");
inline constexpr const char* _FD_PROD_MTT__MTT_TYPE_NUM = Label(Fields::ProdMtt, "MTT_TYPE_NUM");
inline constexpr const char* _FD_PROD_MTT__MTT_TYPE_NAME = Label(Fields::ProdMtt, "MTT_TYPE_NAME");
inline constexpr const char* _FD_PROD_MTT_DTL__MTT_NUM = Label(Fields::ProdMttDtl, "MTT_NUM");
inline constexpr const char* _FD_PROD_MTT_DTL__MTT_NAME = Label(Fields::ProdMttDtl, "MTT_NAME");
inline constexpr const char* _FD_PROD_SPEC_TYPE__SPEC_TYPE_NUM =
    Label(Fields::ProdSpecType, "SPEC_TYPE_NUM");
inline constexpr const char* _FD_PROD_SPEC_TYPE__SPEC_TYPE_NAME =
    Label(Fields::ProdSpecType, "SPEC_TYPE_NAME");
inline constexpr const char* _FD_PROD_SPEC__SPEC_NUM = Label(Fields::ProdSpec, "SPEC_NUM");
inline constexpr const char* _FD_PROD_SPEC__SPEC_NAME = Label(Fields::ProdSpec, "SPEC_NAME");
inline constexpr const char* _FD_SPEC_SCP__SPEC_SCP_NAME = Label(Fields::SpecScp, "SPEC_SCP_NAME");
inline constexpr const char* _FD_SAT__SAT_NUM = Label(Fields::Sat, "SAT_NUM");
inline constexpr const char* _FD_SAT__SAT_NAME = Label(Fields::Sat, "SAT_NAME");
inline constexpr const char* _FD_SAT__SAT_TYPE = Label(Fields::Sat, "SAT_TYPE");
inline constexpr const char* _FD_SAT__TTL_QTY = Label(Fields::Sat, "TTL_QTY");
inline constexpr const char* _FD_SAT_DTL__QTY = Label(Fields::SatDtl, "QTY");
inline constexpr const char* _FD_SYS_UNIT__UNIT_NUM = Label(Fields::SysUnit, "UNIT_NUM");
inline constexpr const char* _FD_SYS_UNIT__UNIT_NAME = Label(Fields::SysUnit, "UNIT_NAME");
inline constexpr const char* _FD_SYS_PRSNL__PRSNL_NUM = Label(Fields::SysPrsnl, "PRSNL_NUM");
inline constexpr const char* _FD_SYS_PRSNL__FULL_NAME = Label(Fields::SysPrsnl, "FULL_NAME");
inline constexpr const char* _FD_UOM_CT__FROM_UOM = Label(Fields::UomCt, "FROM_UOM");
inline constexpr const char* _FD_UOM_CT__TO_UOM = Label(Fields::UomCt, "TO_UOM");
inline constexpr const char* _FD_UOM_CT__CV_RATE = Label(Fields::UomCt, "CV_RATE");

// A format taking one string: the field's display name.
inline constexpr const char* _MSG_FIELD_VALUE_IS_REQUIRED = "%s不能为空。";

// The text of a resource string by its name ("_FD_SAT__SAT_NUM"); "" for an unknown name.
const char* Get(std::string_view name);
// Every resource name this unit defines, field names first, the message last.
std::vector<std::string_view> Names();
// _MSG_FIELD_VALUE_IS_REQUIRED with the display name put in place of its %s.
std::string FieldValueIsRequired(const std::string& displayName);

}  // namespace zo::Glibres
