// Names and codes shared by the host, the module and the bean server: privileges, code classes,
// system parameters, organization and personnel types, the Boolean text and the unknown id.
// Privilege, class and parameter names are texts equal to their constant names, so that a
// privilege granted on the server reads the same as the constant that asks for it.
#pragma once

#include <cstdint>

namespace zo::Constants {

// Privileges: view and modify per entity.
inline constexpr const char* Priv_ViewProdColor = "Priv_ViewProdColor";
inline constexpr const char* Priv_ModifyProdColor = "Priv_ModifyProdColor";
inline constexpr const char* Priv_ViewProdSort = "Priv_ViewProdSort";
inline constexpr const char* Priv_ModifyProdSort = "Priv_ModifyProdSort";
inline constexpr const char* Priv_ViewProdSpec = "Priv_ViewProdSpec";
inline constexpr const char* Priv_ModifyProdSpec = "Priv_ModifyProdSpec";
inline constexpr const char* Priv_ViewProdMtt = "Priv_ViewProdMtt";
inline constexpr const char* Priv_ModifyProdMtt = "Priv_ModifyProdMtt";
inline constexpr const char* Priv_ViewSat = "Priv_ViewSat";
inline constexpr const char* Priv_ModifySat = "Priv_ModifySat";
inline constexpr const char* Priv_ViewSpecScp = "Priv_ViewSpecScp";
inline constexpr const char* Priv_ModifySpecScp = "Priv_ModifySpecScp";
inline constexpr const char* Priv_ViewUbCtrl = "Priv_ViewUbCtrl";
inline constexpr const char* Priv_ModifyUbCtrl = "Priv_ModifyUbCtrl";
inline constexpr const char* Priv_ViewPbCtrl = "Priv_ViewPbCtrl";
inline constexpr const char* Priv_ModifyPbCtrl = "Priv_ModifyPbCtrl";
inline constexpr const char* Priv_ViewUomCt = "Priv_ViewUomCt";
inline constexpr const char* Priv_ModifyUomCt = "Priv_ModifyUomCt";

// Code classes (Cshare::GetCodeList / GetCodeListSet).
inline constexpr const char* Class_ProdProp = "Class_ProdProp";
inline constexpr const char* Class_SatType = "Class_SatType";
inline constexpr const char* Class_Brand = "Class_Brand";
inline constexpr const char* Class_UOM = "Class_UOM";

// System parameters (Cshare::GetParameter).
inline constexpr const char* SysParam_DefaultSpecNumber = "SysParam_DefaultSpecNumber";
inline constexpr const char* SysParam_CustomBxiEnabled = "SysParam_CustomBxiEnabled";

// Organization types, as stored in the organization's type column; lists of them are joined
// with ";" (Cshare::GetUnit, Cshare::SelectUnit; the server also takes ",").
inline constexpr const char* UnitType_Company = "COMPANY";  // head office, the tree's root
inline constexpr const char* UnitType_Agent = "AGENT";
inline constexpr const char* UnitType_Vender = "VENDER";
inline constexpr const char* UnitType_Shop = "SHOP";
inline constexpr const char* UnitType_Warehouse = "WAREHOUSE";
inline constexpr const char* UnitType_Manufacturer = "MANUFACTURER";

// Personnel types.
inline constexpr const char* PersonnelType_User = "USER";    // staff who use the system
inline constexpr const char* PersonnelType_Staff = "STAFF";  // other staff

// The text that ZoStrToBool reads as true, written where a setting or parameter holds a Boolean.
inline constexpr const char* Boolean_True = "1";
inline constexpr const char* Boolean_False = "0";

// "No particular id": asks Cshare::GetUnit / GetPersonnel to match by number alone.
inline constexpr std::int32_t Sys_UnknownID = -1;

}  // namespace zo::Constants
