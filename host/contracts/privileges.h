// The privileges the beans check, as one table: each entity's view and modify privilege and the
// name the server's refusal message gives it. The names themselves are the Constants::Priv_*.
#pragma once

#include "host/contracts/constants.h"

#include <array>
#include <cstddef>

namespace zo::Privileges {

struct EntityPrivileges {
    const char* View;
    const char* Modify;
    const char* Label;  // what the privilege covers, as a refusal names it ("查看商品颜色")
};

inline constexpr EntityPrivileges ProdColor{Constants::Priv_ViewProdColor,
                                            Constants::Priv_ModifyProdColor, "商品颜色"};
inline constexpr EntityPrivileges ProdSort{Constants::Priv_ViewProdSort,
                                           Constants::Priv_ModifyProdSort, "商品类别"};
inline constexpr EntityPrivileges ProdSpec{Constants::Priv_ViewProdSpec,
                                           Constants::Priv_ModifyProdSpec, "商品规格"};
inline constexpr EntityPrivileges ProdMtt{Constants::Priv_ViewProdMtt,
                                          Constants::Priv_ModifyProdMtt, "商品物料工艺"};
inline constexpr EntityPrivileges Sat{Constants::Priv_ViewSat, Constants::Priv_ModifySat, "配码表"};
inline constexpr EntityPrivileges SpecScp{Constants::Priv_ViewSpecScp,
                                          Constants::Priv_ModifySpecScp, "规格范围"};
inline constexpr EntityPrivileges UbCtrl{Constants::Priv_ViewUbCtrl, Constants::Priv_ModifyUbCtrl,
                                         "组织品牌控制表"};
inline constexpr EntityPrivileges PbCtrl{Constants::Priv_ViewPbCtrl, Constants::Priv_ModifyPbCtrl,
                                         "人员品牌控制表"};
inline constexpr EntityPrivileges UomCt{Constants::Priv_ViewUomCt, Constants::Priv_ModifyUomCt,
                                        "计量单位换算表"};

inline constexpr EntityPrivileges Entities[] = {ProdColor, ProdSort, ProdSpec, ProdMtt, Sat,
                                                SpecScp,   UbCtrl,   PbCtrl,   UomCt};

// Every privilege name, view and modify of each entity in table order ("grant --all").
inline constexpr std::array<const char*, 2 * std::size(Entities)> All = [] {
    std::array<const char*, 2 * std::size(Entities)> all{};
    for (std::size_t i = 0; i < std::size(Entities); ++i) {
        all[2 * i] = Entities[i].View;
        all[2 * i + 1] = Entities[i].Modify;
    }
    return all;
}();

}  // namespace zo::Privileges
