// Host resource strings: the display names of fields (_FD_<table>__<field>) and the message
// for a missing required value. The names keep the host's spelling; identifiers that start with
// an underscore and a capital are formally reserved, so they live only inside this namespace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zo::Glibres {
inline constexpr const char* _FD_PROD_CLS__BRAND = "品牌";
inline constexpr const char* _FD_PROD_COLOR__COLOR_NUM = "颜色编号";
inline constexpr const char* _FD_PROD_COLOR__COLOR_NAME = "颜色名称";
inline constexpr const char* _FD_PROD_COLOR__RGB_VAL = "颜色值";
inline constexpr const char* _FD_PROD_SORT__PROD_SORT_NUM = "类别编号";
inline constexpr const char* _FD_PROD_SORT__DESCRIPTION = "类别描述";
inline constexpr const char* _FD_PROD_SORT__PROD_PROP = "商品属性";
inline constexpr const char* _FD_PROD_MTT__MTT_TYPE_NUM = "物料工艺类别编号";
inline constexpr const char* _FD_PROD_MTT__MTT_TYPE_NAME = "物料工艺类别名称";
inline constexpr const char* _FD_PROD_MTT_DTL__MTT_NUM = "物料工艺编号";
inline constexpr const char* _FD_PROD_MTT_DTL__MTT_NAME = "物料工艺名称";
inline constexpr const char* _FD_PROD_SPEC_TYPE__SPEC_TYPE_NUM = "规格类别编号";
inline constexpr const char* _FD_PROD_SPEC_TYPE__SPEC_TYPE_NAME = "规格类别名称";
inline constexpr const char* _FD_PROD_SPEC__SPEC_NUM = "规格编号";
inline constexpr const char* _FD_PROD_SPEC__SPEC_NAME = "规格名称";
inline constexpr const char* _FD_SPEC_SCP__SPEC_SCP_NAME = "规格范围名称";
inline constexpr const char* _FD_SAT__SAT_NUM = "配码表编号";
inline constexpr const char* _FD_SAT__SAT_NAME = "配码表名称";
inline constexpr const char* _FD_SAT__SAT_TYPE = "配码表类型";
inline constexpr const char* _FD_SAT__TTL_QTY = "总数量";
inline constexpr const char* _FD_SAT_DTL__QTY = "数量";
inline constexpr const char* _FD_SYS_UNIT__UNIT_NUM = "组织编号";
inline constexpr const char* _FD_SYS_UNIT__UNIT_NAME = "组织名称";
inline constexpr const char* _FD_SYS_PRSNL__PRSNL_NUM = "人员编号";
inline constexpr const char* _FD_SYS_PRSNL__FULL_NAME = "人员姓名";
inline constexpr const char* _FD_UOM_CT__FROM_UOM = "原始单位";
inline constexpr const char* _FD_UOM_CT__TO_UOM = "目的单位";
inline constexpr const char* _FD_UOM_CT__CV_RATE = "换算比例";

// A format taking one string: the field's display name.
inline constexpr const char* _MSG_FIELD_VALUE_IS_REQUIRED = "%s不能为空。";

// The text of a resource string by its name ("_FD_SAT__SAT_NUM"); "" for an unknown name.
const char* Get(std::string_view name);
// Every resource name this unit defines, field names first, the message last.
std::vector<std::string_view> Names();
// _MSG_FIELD_VALUE_IS_REQUIRED with the display name put in place of its %s.
std::string FieldValueIsRequired(const std::string& displayName);

}  // namespace zo::Glibres
