// The bean interfaces: class names, interface ids and methods in interface order.
// Legend: S session id; C packed condition XML (packed "" = no condition); D out packed dataset
// XML; Dm/Dd packed change deltas; R/Rm/Rd out packed result deltas ("" = nothing to apply);
// E error text written on failure (Simplified Chinese). Every method returns true on success.
// Unused slots keep their place in the order so the layout matches the host's.
#pragma once

#include "host/contracts/interfaces.h"

#include <cstdint>
#include <string>

namespace zo {

using BStr = std::string;

// Colors, sorts and units of measure share one shape.
class ISimpleListBean : public IZoUnknown {
public:
    virtual bool Unused0() { return false; }
    virtual bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) = 0;
    virtual bool Save(const BStr& S, const BStr& Delta, BStr& R, BStr& E) = 0;
};

class IProdColorBean : public ISimpleListBean {
public:
    static constexpr std::string_view IID = "{DC170AE2-028C-42FE-8D5D-6164FBB012A7}";
    static constexpr const char* ClassName = "TProdColorBean";
};

class IProdSortBean : public ISimpleListBean {
public:
    static constexpr std::string_view IID = "{7BBDF4CC-D567-403A-AF0A-0B088652C19D}";
    static constexpr const char* ClassName = "TProdSortBean";
};

class IUomCtBean : public ISimpleListBean {
public:
    static constexpr std::string_view IID = "{EC286CEE-49F1-4791-AD95-2CD023676C1B}";
    static constexpr const char* ClassName = "TUomCtBean";
};

// Master-detail shape shared by spec types, size assortment tables and spec scopes.
class IMasterDetailBean : public IZoUnknown {
public:
    virtual bool Unused0() { return false; }
    virtual bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) = 0;
    virtual bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) = 0;
    virtual bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd,
                      BStr& E) = 0;
};

class IProdSpecBean : public IMasterDetailBean {
public:
    static constexpr std::string_view IID = "{93626097-FA5C-4CB8-A0AC-0221D761D2E4}";
    static constexpr const char* ClassName = "TProdSpecBean";
    virtual bool Unused4() { return false; }
    // All specs of all types, each with SPEC_TYPE_NUM.
    virtual bool GetSpecList(const BStr& S, const BStr& C, BStr& D, BStr& E) = 0;
};

class ISatBean : public IMasterDetailBean {
public:
    static constexpr std::string_view IID = "{87F12906-A647-443E-BE2D-BD5CB794C2E2}";
    static constexpr const char* ClassName = "TSatBean";
    // The size assortment table assigned to an organization (0 when none).
    virtual bool GetUnitSat(const BStr& S, std::int32_t unitId, std::int32_t& satId, BStr& E) = 0;
};

class ISpecScopeBean : public IMasterDetailBean {
public:
    static constexpr std::string_view IID = "{639C9C7E-E0E3-4E60-8EA5-464DDFB24582}";
    static constexpr const char* ClassName = "TSpecScopeBean";
};

class IProdMttBean : public IZoUnknown {
public:
    static constexpr std::string_view IID = "{4189756A-A073-408A-B877-85448BFE5864}";
    static constexpr const char* ClassName = "TProdMttBean";
    virtual bool GetByID(const BStr& S, std::int32_t id, std::int32_t reserved, BStr& D,
                         BStr& E) = 0;
    virtual bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) = 0;
    virtual bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) = 0;
    virtual bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd,
                      BStr& E) = 0;
};

// Organization-brand and personnel-brand control: no unused first slot.
class ICtrlListBean : public IZoUnknown {
public:
    virtual bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) = 0;
    virtual bool Save(const BStr& S, const BStr& Delta, BStr& R, BStr& E) = 0;
};

class IUbCtrlBean : public ICtrlListBean {
public:
    static constexpr std::string_view IID = "{0E894604-0ACE-49FB-A2BA-AAF38E6794AA}";
    static constexpr const char* ClassName = "TUbCtrlBean";
};

class IPbCtrlBean : public ICtrlListBean {
public:
    static constexpr std::string_view IID = "{0ACA68A0-1933-4A43-9541-4853DB3E4096}";
    static constexpr const char* ClassName = "TPbCtrlBean";
};

// System services the host's session and shared client functions stand on (not called by the
// module directly). Login needs no session; every other method checks S.
class ISysBean : public IZoUnknown {
public:
    static constexpr std::string_view IID = "{5B1E2C7A-9D4F-4E21-8A63-1F0C2D9E7B40}";
    static constexpr const char* ClassName = "TSysBean";
    // A new session for a login and password: its random id and the user's organization id.
    virtual bool Login(const BStr& login, const BStr& password, BStr& sessionId,
                       std::int32_t& unitId, BStr& E) = 0;
    virtual bool Logout(const BStr& S, BStr& E) = 0;
    virtual bool Authorized(const BStr& S, const BStr& privilege, bool& granted, BStr& E) = 0;
    // Codes of a code class: packed dataset with CODE and DESCRIPTION.
    virtual bool GetCodeList(const BStr& S, const BStr& codeClass, BStr& D, BStr& E) = 0;
    virtual bool GetParameter(const BStr& S, const BStr& name, BStr& value, BStr& E) = 0;
    // Organizations under orgId of the given unit types (comma-separated; "" = all), optionally
    // narrowed to one id (0 = any) or one number ("" = any).
    virtual bool GetUnitList(const BStr& S, std::int32_t orgId, std::int32_t unitId,
                             const BStr& unitNum, const BStr& unitTypes, BStr& D, BStr& E) = 0;
    virtual bool GetPersonnelList(const BStr& S, std::int32_t orgId, std::int32_t personnelId,
                                  const BStr& personnelNum, const BStr& personnelType, BStr& D,
                                  BStr& E) = 0;
    // The server-kept, per-user settings store.
    virtual bool ReadSetting(const BStr& S, const BStr& section, const BStr& key, BStr& value,
                             bool& found, BStr& E) = 0;
    virtual bool WriteSetting(const BStr& S, const BStr& section, const BStr& key,
                              const BStr& value, BStr& E) = 0;
    // The history the server keeps of the entity a bean class serves (beanClass, e.g.
    // "TProdColorBean"). A record's history, its lines included, newest first: one row per
    // changed field (HISTORY_ID, CHANGED_AT, LOGIN, CLIENT_ADDR, TABLE_NAME, RECORD_ID,
    // RECORD_NUM, ACTION, FIELD_NAME, FIELD_LABEL, OLD_VALUE, NEW_VALUE). The entity's view
    // right.
    virtual bool GetRecordHistory(const BStr& S, const BStr& beanClass, std::int32_t id, BStr& D,
                                  BStr& E) = 0;
    // The deleted records of the entity, newest first: HISTORY_ID of the delete, CHANGED_AT,
    // LOGIN, RECORD_ID, RECORD_NUM and every stored field as it was. The entity's view right.
    virtual bool GetDeletedRecords(const BStr& S, const BStr& beanClass, BStr& D, BStr& E) = 0;
    // Brings a deleted record (its delete's HISTORY_ID, its old RECORD_ID) back with its lines
    // as a new save; newId is the record's new id. The right the entity's save needs.
    virtual bool RestoreDeleted(const BStr& S, const BStr& beanClass, std::int32_t historyId,
                                std::int32_t recordId, std::int32_t& newId, BStr& E) = 0;
};

}  // namespace zo
