// Codes the server stores and the session side passes back: privilege names, code classes,
// parameters, organization and personnel types. The host's constants (host/session/constants.h)
// must carry the same texts; a privilege or type is matched by its text alone.
#pragma once

#include <array>

namespace zo::server::codes {

// Organization unit types (SYS_UNIT.UNIT_TYPE). Lists of them arrive joined with ";" or ",".
inline constexpr const char* UnitType_Company = "COMPANY";          // head office, the tree's root
inline constexpr const char* UnitType_Agent = "AGENT";
inline constexpr const char* UnitType_Vender = "VENDER";
inline constexpr const char* UnitType_Shop = "SHOP";
inline constexpr const char* UnitType_Warehouse = "WAREHOUSE";
inline constexpr const char* UnitType_Manufacturer = "MANUFACTURER";

// Personnel types (SYS_PRSNL.PRSNL_TYPE).
inline constexpr const char* PersonnelType_User = "USER";          // staff who use the system
inline constexpr const char* PersonnelType_Staff = "STAFF";        // other staff

// Code classes (SYS_CODE.CODE_CLASS).
inline constexpr const char* Class_ProdProp = "Class_ProdProp";
inline constexpr const char* Class_SatType = "Class_SatType";
inline constexpr const char* Class_Brand = "Class_Brand";
inline constexpr const char* Class_UOM = "Class_UOM";

// System parameters (SYS_PARAM.PARAM_NAME).
inline constexpr const char* SysParam_DefaultSpecNumber = "SysParam_DefaultSpecNumber";
inline constexpr const char* SysParam_CustomBxiEnabled = "SysParam_CustomBxiEnabled";

// "No particular id" in unit and personnel look-ups: match by number alone.
inline constexpr int Sys_UnknownID = -1;

// Every privilege the beans check; "grant --all" grants these.
inline constexpr std::array<const char*, 18> AllPrivileges = {
    "Priv_ViewProdColor", "Priv_ModifyProdColor", "Priv_ViewProdSort", "Priv_ModifyProdSort",
    "Priv_ViewProdSpec",  "Priv_ModifyProdSpec",  "Priv_ViewProdMtt",  "Priv_ModifyProdMtt",
    "Priv_ViewSat",       "Priv_ModifySat",       "Priv_ViewSpecScp",  "Priv_ModifySpecScp",
    "Priv_ViewUbCtrl",    "Priv_ModifyUbCtrl",    "Priv_ViewPbCtrl",   "Priv_ModifyPbCtrl",
    "Priv_ViewUomCt",     "Priv_ModifyUomCt",
};

}  // namespace zo::server::codes
