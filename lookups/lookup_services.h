// Data services for sibling modules, kept in the session cache of zo::SysInfoObj:
// cached lists ("PROD_SORT", "COLOR", "SPEC_TYPE", "SPEC", "SPEC_DFLT"), the spec layout
// ("SPEC_LAYOUT") and the size assortment lookups ("UNIT_SAT", "SAT", "SAT_DTL").
//
// Common rules: before a session is bound each returns false with resources::kNotInitializedText
// (the default spec number: ""). A failed fetch returns false with the bean's text left in
// errorText and caches nothing, so the next call asks again. Every caller gets its own copy of
// the data.
// Which exceptions pass is said per function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zo {
class DataPacket;
class TZoClientDataSet;
class TZoStringList;
}  // namespace zo

namespace prodbase {

// Session cache keys, shared with sibling modules through the session. The lists and the default
// spec number are zo::TZoDataObject texts (dataset XML, the parameter's text); "SPEC_LAYOUT" a
// zo::TZoDataObject text holding the entries in EncodeLayout's form; "SAT" a
// zo::TZoDataSetObject; "UNIT_SAT" and "SAT_DTL" zo::TZoStringList lines (the id as decimal
// text) owning zo::TZoDataObject values (the table id; the detail's dataset XML).
inline constexpr const char* kCacheProdSort = "PROD_SORT";
inline constexpr const char* kCacheColor = "COLOR";
inline constexpr const char* kCacheSpecType = "SPEC_TYPE";
inline constexpr const char* kCacheSpec = "SPEC";
inline constexpr const char* kCacheSpecDefault = "SPEC_DFLT";
inline constexpr const char* kCacheSpecLayout = "SPEC_LAYOUT";
inline constexpr const char* kCacheUnitSat = "UNIT_SAT";
inline constexpr const char* kCacheSat = "SAT";
inline constexpr const char* kCacheSatDetail = "SAT_DTL";

// Settings the spec layout reads.
inline constexpr const char* kUiStyleSection = "UI Style";
inline constexpr const char* kHiddenSpecTypesKey = "Hidden Spec Types";
inline constexpr const char* kSpecTitleMultiLineKey = "Spec Title Multi-Line";

// --- cached lists ---------------------------------------------------------------------------
// Each fetches its whole list once per session (bean GetList / GetSpecList with no condition)
// and afterwards loads the kept dataset XML into dataSet, replacing its content. On false
// dataSet is untouched. Exceptions of the session, the cast, the unpacking or the dataset pass
// to the caller, and nothing is cached for them.
bool GetProductSortList(zo::TZoClientDataSet& dataSet, std::string& errorText);
bool GetColorList(zo::TZoClientDataSet& dataSet, std::string& errorText);
// Drops the kept color list, then answers as GetColorList (so always from the bean).
bool RefreshColorList(zo::TZoClientDataSet& dataSet, std::string& errorText);
bool GetProductSpecTypeList(zo::TZoClientDataSet& dataSet, std::string& errorText);
bool GetProductSpecList(zo::TZoClientDataSet& dataSet, std::string& errorText);
// The system parameter SysParam_DefaultSpecNumber, read once per session; "" when it cannot be
// read (tried again next time).
std::string GetProductSpecDefault();

// --- spec layout ----------------------------------------------------------------------------
// One entry "number=title" per visible spec number (see ComposeSpecLayout), composed once per
// session and kept. A fresh composition appends its entries to what layout already held; a
// kept one replaces layout's content with exactly the composed entries. False (layout
// untouched) when the spec list cannot be had. A spec type id that is not an integer raises
// zo::EZoDataError; nothing is cached then.
bool GetProductSpecLayout(zo::TZoStringList& layout, std::string& errorText);

// The composition itself, over the rows of the spec list (SPEC_TYPE_ID, SPEC_TYPE_NUM,
// SPEC_NUM, SPEC_NAME). Rows of the spec types named in hiddenSpecTypes (elements as
// TZoStringList::LoadElementsFromStr reads them) are left out. Spec numbers and spec type ids
// are made distinct and sorted ignoring letter case, as texts (ids 1, 10, 2). Multi-line: the
// title has one line per visible spec type, in that order, holding the name this number has in
// that type (exact number match; empty when none), lines joined by "\n". Otherwise the title
// is the number itself. Time grows with rows + entries x visible types: rows are looked up
// through an index built once.
std::vector<std::string> ComposeSpecLayout(const zo::DataPacket& specs,
                                           const std::string& hiddenSpecTypes, bool multiLine);

// How the kept layout is held in its cache entry: each entry whole, line feeds included.
std::string EncodeLayout(const std::vector<std::string>& entries);
std::vector<std::string> DecodeLayout(const std::string& kept);  // raises zo::EZoDataError

// --- size assortment lookups ------------------------------------------------------------------
// The table of an organization unit, once per unit and session. Any exception of the bean call
// becomes false, errorText then holding what it held before.
bool GetUnitSatID(std::int32_t unitId, std::int32_t& satId, std::string& errorText);
// A copy of all tables, loaded once. The reserved row SAT_ID 0 is kept only when the system
// parameter SysParam_CustomBxiEnabled reads true. The caller's dataset always receives the
// list as far as it was loaded (empty after a failed bean call, unfiltered after a failed
// parameter read); any exception while loading becomes false and nothing is cached.
bool GetSatList(zo::TZoClientDataSet& dataSet, std::string& errorText);
// The quantities of one table (SPEC_ID, SPEC_TYPE_ID, QTY), once per table and session.
// Exceptions of the bean call become false (dataSet untouched); later ones pass.
bool GetSatDetail(std::int32_t satId, zo::TZoClientDataSet& dataSet, std::string& errorText);

}  // namespace prodbase
