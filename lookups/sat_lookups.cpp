// Size assortment lookups: the table of an organization unit, the list of tables and the
// quantities of one table, each fetched once from the SAT bean and then served from the cache.
#include "lookups/lookup_services.h"

#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/session/cshare.h"
#include "host/session/session_objects.h"
#include "lookups/session_cache.h"

namespace prodbase {

bool GetUnitSatID(std::int32_t unitId, std::int32_t& satId, std::string& errorText) {
    if (!cache::Bound(errorText)) return false;
    zo::TZoStringList& units = cache::ListUnder(kCacheUnitSat);
    const std::string key = std::to_string(unitId);
    if (int i = units.IndexOf(key); i >= 0) {
        satId =
            std::int32_t(static_cast<zo::TZoDataObject*>(units.GetObject(i))->Value_.AsInteger());
        return true;
    }
    bool result = false;
    try {
        zo::TSysInfo& s = cache::Session();
        auto bean = zo::CreateBean<zo::ISatBean>(s);
        result = bean->GetUnitSat(zo::SessionId(s), unitId, satId, errorText);
    } catch (const std::exception&) {
        result = false;
    }
    if (result) units.AddObject(key, new zo::TZoDataObject(zo::Value(int(satId))));
    return result;
}

bool GetSatList(zo::TZoClientDataSet& dataSet, std::string& errorText) {
    if (!cache::Bound(errorText)) return false;
    if (auto* kept = cache::Find<zo::TZoDataSetObject>(kCacheSat)) {
        dataSet.SetData(kept->DataSet.Data());
        return true;
    }

    bool result = false;
    auto loaded = std::make_unique<zo::TZoDataSetObject>();
    zo::TZoClientDataSet& list = loaded->DataSet;
    try {
        zo::TSysInfo& s = cache::Session();
        std::string data;
        {
            auto bean = zo::CreateBean<zo::ISatBean>(s);
            result = bean->GetList(zo::SessionId(s), zo::ZoPack("", s.GetPackOptions()), data,
                                   errorText);
        }
        if (result) {
            list.SetXMLData(zo::ZoUnpack(data));
            std::string enabled;
            if (!zo::Cshare::GetParameter(zo::Constants::SysParam_CustomBxiEnabled, enabled,
                                          errorText)) {
                result = false;
            } else {
                if (!zo::ZoStrToBool(enabled) && list.Locate("SAT_ID", {zo::Value(0)})) {
                    list.Delete();
                    // Part of the list's data, not a pending change of the callers' copies.
                    list.MergeChangeLog();
                }
            }
        }
    } catch (const std::exception&) {
        result = false;
    }

    // Every caller gets the list as far as it was loaded: empty after a failed bean call, the
    // whole list (reserved row included) after a failed parameter read.
    if (list.Active()) {
        dataSet.SetData(list.Data());
    } else {
        dataSet.SetData(zo::DataPacket{});
    }
    if (result) cache::Add(kCacheSat, std::move(loaded));
    return result;
}

bool GetSatDetail(std::int32_t satId, zo::TZoClientDataSet& dataSet, std::string& errorText) {
    if (!cache::Bound(errorText)) return false;
    zo::TZoStringList& tables = cache::ListUnder(kCacheSatDetail);
    const std::string key = std::to_string(satId);
    if (int i = tables.IndexOf(key); i >= 0) {
        dataSet.SetXMLData(static_cast<zo::TZoDataObject*>(tables.GetObject(i))->Value_.AsString());
        return true;
    }
    bool result = false;
    std::string data;
    try {
        zo::TSysInfo& s = cache::Session();
        auto bean = zo::CreateBean<zo::ISatBean>(s);
        result = bean->GetDetail(zo::SessionId(s), satId, data, errorText);
    } catch (const std::exception&) {
        result = false;
    }
    if (!result) return false;
    dataSet.SetXMLData(zo::ZoUnpack(data));
    tables.AddObject(key, new zo::TZoDataObject(zo::Value(dataSet.GetXMLData())));
    return true;
}

}  // namespace prodbase
