// One field table per entity: each field's name, kind, size, decimals, label and flags, declared
// here once and read by the server's schema checks and limits, the resource strings the messages
// use, the windows, export and import. Order is the packet order the windows declare.
#pragma once

#include <span>
#include <stdexcept>
#include <string_view>

namespace zo::Fields {

enum class Kind { String, FixedString, Integer, Decimal };

enum Flag : unsigned {
    Required = 1,   // must not be empty
    UpperCase = 2,  // a code: typed and stored in capitals
    Queryable = 4,  // the list's query dialog filters on it (TDeclaredQueryForm checks)
    Lookup = 8,     // not a column of the entity's table: joined or looked up for display
    Sortable = 16,  // the list's advanced query offers it as a condition and as a sort
};

struct Field {
    std::string_view Name;
    Kind Type = Kind::String;
    int Size = 0;      // characters for texts, digits for decimals (0: not declared)
    int Decimals = 0;  // digits after the point (decimals only)
    std::string_view Label;
    unsigned Flags = 0;
    // The host resource string's display name (_FD_<table>__<field>) where the host spells it
    // differently from the dataset label; empty means the label.
    std::string_view ResourceLabel = {};

    constexpr bool Is(Flag f) const { return (Flags & f) != 0; }
    constexpr std::string_view MessageLabel() const {
        return ResourceLabel.empty() ? Label : ResourceLabel;
    }
};

struct Table {
    std::string_view Name;  // the stored table
    std::span<const Field> Fields;

    constexpr const Field* Find(std::string_view name) const {
        for (const Field& f : Fields)
            if (f.Name == name) return &f;
        return nullptr;
    }
    // A field the caller knows is there; in a constant expression a wrong name fails to compile.
    // (No pointer is tested against null here: the sanitizers' null checks make that comparison
    // no constant expression.)
    constexpr const Field& operator[](std::string_view name) const {
        for (const Field& f : Fields)
            if (f.Name == name) return f;
        throw std::out_of_range("field not in its table");
    }
};

namespace detail {
inline constexpr Field kProdColor[] = {
    {"COLOR_ID", Kind::Decimal, 6, 0, "颜色ID"},
    {"COLOR_NUM", Kind::String, 6, 0, "颜色编号", Required | UpperCase | Queryable | Sortable},
    {"COLOR_NAME", Kind::String, 20, 0, "颜色名称", Required | Queryable | Sortable},
    {"RGB_VAL", Kind::Decimal, 10, 0, "颜色值", Sortable},
};
inline constexpr Field kProdSort[] = {
    {"PROD_SORT_ID", Kind::Decimal, 6, 0, "类别ID"},
    {"PROD_SORT_NUM", Kind::String, 8, 0, "类别编号", Required | UpperCase | Queryable | Sortable},
    {"DESCRIPTION", Kind::String, 50, 0, "类别描述", Required | Queryable | Sortable},
    {"PROD_PROP", Kind::String, 6, 0, "商品属性", Sortable},
};
inline constexpr Field kProdMtt[] = {
    {"MTT_TYPE_ID", Kind::Decimal, 4, 0, "类别ID"},
    {"MTT_TYPE_NUM", Kind::String, 3, 0, "类别编号", Required | UpperCase | Sortable,
     "物料工艺类别编号"},
    {"MTT_TYPE_NAME", Kind::String, 50, 0, "类别名称", Required | Sortable, "物料工艺类别名称"},
    {"STATUS", Kind::FixedString, 1, 0, "状态"},
    {"REMARKS", Kind::String, 250, 0, "备注"},
};
inline constexpr Field kProdMttDtl[] = {
    {"MTT_ID", Kind::Decimal, 6, 0, "物料工艺ID"},
    {"MTT_TYPE_ID", Kind::Decimal, 4, 0, "类别ID"},
    {"MTT_NUM", Kind::String, 5, 0, "物料工艺编号", Required | UpperCase},
    {"MTT_NAME", Kind::String, 50, 0, "物料工艺名称", Required},
    {"STATUS", Kind::FixedString, 1, 0, "状态"},
    {"REMARKS", Kind::String, 50, 0, "备注"},
};
inline constexpr Field kProdSpecType[] = {
    {"SPEC_TYPE_ID", Kind::Decimal, 4, 0, "类别ID"},
    {"SPEC_TYPE_NUM", Kind::String, 3, 0, "类别编号", Required | UpperCase | Queryable,
     "规格类别编号"},
    {"SPEC_TYPE_NAME", Kind::String, 20, 0, "类别名称", Required | Queryable, "规格类别名称"},
};
// A spec's own fields first, in the order its lines show them; the spec type it belongs to after.
inline constexpr Field kProdSpec[] = {
    {"SPEC_ID", Kind::Decimal, 6, 0, "规格ID"},
    {"SPEC_NUM", Kind::String, 6, 0, "规格编号", Required | UpperCase},
    {"SPEC_NAME", Kind::String, 20, 0, "规格名称", Required},
    {"DESCRIPTION", Kind::String, 50, 0, "规格描述"},
    {"SPEC_TYPE_ID", Kind::Decimal, 4, 0, "规格类别ID"},
    {"SPEC_TYPE_NUM", Kind::String, 3, 0, "规格类别编号", UpperCase | Lookup},
    {"SPEC_TYPE_NAME", Kind::String, 20, 0, "规格类别名称", Lookup},
};
inline constexpr Field kSpecScp[] = {
    {"SPEC_SCP_ID", Kind::Decimal, 6, 0, "规格范围ID"},
    {"SPEC_SCP_NAME", Kind::String, 20, 0, "规格范围名称", Required | Queryable},
    {"SPEC_TYPE_ID", Kind::Decimal, 4, 0, "规格类别ID", Required | Queryable},
    {"DFLT_SPEC_ID", Kind::Decimal, 6, 0, "缺省规格ID"},
    // The default spec once more, as the detail window edits it; read from DFLT_SPEC_ID.
    {"GHOST_SPEC_ID", Kind::Decimal, 6, 0, "缺省规格", Lookup},
};
inline constexpr Field kSpecScpDtl[] = {
    {"SPEC_SCP_DTL_ID", Kind::Integer, 0, 0, "规格范围明细ID"},
    {"SPEC_SCP_ID", Kind::Decimal, 6, 0, "规格范围ID"},
    {"SPEC_ID", Kind::Decimal, 6, 0, "规格"},
};
inline constexpr Field kSat[] = {
    {"SAT_ID", Kind::Decimal, 4, 0, "配码表ID"},
    {"SAT_NUM", Kind::String, 50, 0, "配码编号", Required | UpperCase | Sortable, "配码表编号"},
    {"SAT_NAME", Kind::String, 50, 0, "配码表名称", Required | Queryable | Sortable},
    {"SAT_TYPE", Kind::String, 2, 0, "配码表类别", Required | Queryable | Sortable, "配码表类型"},
    {"TTL_QTY", Kind::Decimal, 8, 0, "总数量", Sortable},
    {"REMARKS", Kind::String, 250, 0, "备注"},
};
inline constexpr Field kSatDtl[] = {
    {"SAT_DTL_ID", Kind::Integer, 0, 0, "配码明细ID"},
    {"SAT_ID", Kind::Decimal, 4, 0, "配码表ID"},
    {"SPEC_ID", Kind::Decimal, 6, 0, "规格ID"},
    {"SPEC_TYPE_ID", Kind::Decimal, 4, 0, "规格类别ID"},
    {"QTY", Kind::Decimal, 8, 0, "数量"},
};
// Organization and person ids are declared with 8 places after the point and no precision.
inline constexpr Field kUbCtrl[] = {
    {"UB_CTRL_ID", Kind::Integer, 0, 0, "组织品牌ID"},
    {"UNIT_ID", Kind::Decimal, 0, 8, "组织ID"},
    {"UNIT_NUM", Kind::String, 25, 0, "组织编号", UpperCase | Queryable | Sortable | Lookup},
    {"UNIT_NAME", Kind::String, 50, 0, "组织名称", Queryable | Sortable | Lookup},
    {"BRAND", Kind::String, 3, 0, "品牌", Required | Queryable | Sortable},
};
inline constexpr Field kPbCtrl[] = {
    {"PB_CTRL_ID", Kind::Integer, 0, 0, "人员品牌ID"},
    {"PRSNL_ID", Kind::Decimal, 0, 8, "人员ID"},
    {"PRSNL_NUM", Kind::String, 25, 0, "人员编号", UpperCase | Queryable | Sortable | Lookup},
    {"PRSNL_NAME", Kind::String, 50, 0, "人员姓名", Queryable | Sortable | Lookup},
    {"BRAND", Kind::String, 3, 0, "品牌", Required | Queryable | Sortable},
};
inline constexpr Field kUomCt[] = {
    {"UOM_CT_ID", Kind::Integer, 0, 0, "换算ID"},
    {"FROM_UOM", Kind::String, 5, 0, "原始单位", Required | Queryable | Sortable},
    {"TO_UOM", Kind::String, 5, 0, "目的单位", Required | Queryable | Sortable},
    {"CV_RATE", Kind::Decimal, 12, 6, "换算比例", Queryable | Sortable},
};
// Host tables the module's messages name (organizations, personnel, product classes).
inline constexpr Field kSysUnit[] = {
    {"UNIT_NUM", Kind::String, 25, 0, "组织编号", Required | UpperCase},
    {"UNIT_NAME", Kind::String, 50, 0, "组织名称", Required},
};
inline constexpr Field kSysPrsnl[] = {
    {"PRSNL_NUM", Kind::String, 25, 0, "人员编号", Required | UpperCase},
    {"FULL_NAME", Kind::String, 50, 0, "人员姓名", Required},
};
inline constexpr Field kProdCls[] = {
    {"BRAND", Kind::String, 3, 0, "品牌"},
};
}  // namespace detail

inline constexpr Table ProdColor{"PROD_COLOR", detail::kProdColor};
inline constexpr Table ProdSort{"PROD_SORT", detail::kProdSort};
inline constexpr Table ProdMtt{"PROD_MTT", detail::kProdMtt};
inline constexpr Table ProdMttDtl{"PROD_MTT_DTL", detail::kProdMttDtl};
inline constexpr Table ProdSpecType{"PROD_SPEC_TYPE", detail::kProdSpecType};
inline constexpr Table ProdSpec{"PROD_SPEC", detail::kProdSpec};
inline constexpr Table SpecScp{"SPEC_SCP", detail::kSpecScp};
inline constexpr Table SpecScpDtl{"SPEC_SCP_DTL", detail::kSpecScpDtl};
inline constexpr Table Sat{"SAT", detail::kSat};
inline constexpr Table SatDtl{"SAT_DTL", detail::kSatDtl};
inline constexpr Table UbCtrl{"UB_CTRL", detail::kUbCtrl};
inline constexpr Table PbCtrl{"PB_CTRL", detail::kPbCtrl};
inline constexpr Table UomCt{"UOM_CT", detail::kUomCt};
inline constexpr Table SysUnit{"SYS_UNIT", detail::kSysUnit};
inline constexpr Table SysPrsnl{"SYS_PRSNL", detail::kSysPrsnl};
inline constexpr Table ProdCls{"PROD_CLS", detail::kProdCls};

// The entities' tables, for checks over all of them (the host tables last).
inline constexpr Table kAll[] = {
    ProdColor, ProdSort, ProdMtt, ProdMttDtl, ProdSpecType, ProdSpec, SpecScp,  SpecScpDtl,
    Sat,       SatDtl,   UbCtrl,  PbCtrl,     UomCt,        SysUnit,  SysPrsnl, ProdCls};

}  // namespace zo::Fields
