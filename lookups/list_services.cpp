// Cached lists: each list is fetched from its bean once per session and kept as dataset XML;
// every caller loads its own copy from the kept text.
#include "lookups/lookup_services.h"

#include "host/data/binary_packet.h"
#include "host/data/packet.h"

#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "host/session/cshare.h"
#include "lookups/session_cache.h"

namespace prodbase {
namespace {

using ListMethod = bool (*)(zo::TSysInfo&, const std::string& condition, std::string& data,
                            std::string& errorText);

template <class Bean, auto Method>
bool Call(zo::TSysInfo& s, const std::string& condition, std::string& data,
          std::string& errorText) {
    auto bean = zo::CreateBean<Bean>(s);
    return ((*bean.get()).*Method)(zo::SessionId(s), condition, data, errorText);
}

bool ListService(const char* key, ListMethod method, zo::TZoClientDataSet& dataSet,
                 std::string& errorText) {
    if (!cache::Bound(errorText)) return false;
    auto* entry = cache::Find<zo::TZoDataObject>(key);
    if (!entry) {
        zo::TSysInfo& s = cache::Session();
        std::string condition = zo::ZoPack("", s.GetPackOptions());
        std::string data;
        if (!method(s, condition, data, errorText)) return false;
        // Unpack before adding, so a damaged answer raises with nothing kept.
        std::string text = zo::ZoUnpack(data);
        // Sibling modules read the cached text as dataset XML, whichever form the bean answered in.
        if (zo::packet_io::IsBinaryPacket(text)) text = zo::DataPacket::Parse(text).ToXML();
        auto fetched = std::make_unique<zo::TZoDataObject>(zo::Value(std::move(text)));
        // Loading first keeps unreadable XML out of the cache as well.
        dataSet.SetXMLData(fetched->Value_.AsString());
        cache::Add(key, std::move(fetched));
        return true;
    }
    dataSet.SetXMLData(entry->Value_.AsString());
    return true;
}

}  // namespace

bool GetProductSortList(zo::TZoClientDataSet& dataSet, std::string& errorText) {
    return ListService(kCacheProdSort, &Call<zo::IProdSortBean, &zo::IProdSortBean::GetList>,
                       dataSet, errorText);
}

bool GetColorList(zo::TZoClientDataSet& dataSet, std::string& errorText) {
    return ListService(kCacheColor, &Call<zo::IProdColorBean, &zo::IProdColorBean::GetList>,
                       dataSet, errorText);
}

bool RefreshColorList(zo::TZoClientDataSet& dataSet, std::string& errorText) {
    if (!cache::Bound(errorText)) return false;
    zo::TZoStringList& c = cache::Session().Cache;
    if (int i = c.IndexOf(kCacheColor); i >= 0) c.Delete(i);
    return GetColorList(dataSet, errorText);
}

bool GetProductSpecTypeList(zo::TZoClientDataSet& dataSet, std::string& errorText) {
    return ListService(kCacheSpecType, &Call<zo::IProdSpecBean, &zo::IProdSpecBean::GetList>,
                       dataSet, errorText);
}

bool GetProductSpecList(zo::TZoClientDataSet& dataSet, std::string& errorText) {
    return ListService(kCacheSpec, &Call<zo::IProdSpecBean, &zo::IProdSpecBean::GetSpecList>,
                       dataSet, errorText);
}

std::string GetProductSpecDefault() {
    if (!zo::SysInfoObj) return "";
    if (auto* entry = cache::Find<zo::TZoDataObject>(kCacheSpecDefault))
        return entry->Value_.AsString();
    std::string value, error;
    if (!zo::Cshare::GetParameter(zo::Constants::SysParam_DefaultSpecNumber, value, error))
        return "";
    cache::Add(kCacheSpecDefault, std::make_unique<zo::TZoDataObject>(zo::Value(value)));
    return value;
}

}  // namespace prodbase
