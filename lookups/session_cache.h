// Small helpers over the session cache of zo::SysInfoObj, shared by the lookup services.
#pragma once

#include "host/data/string_list.h"
#include "host/session/bean_util.h"
#include "host/session/sysinfo.h"
#include "resources/strings.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace prodbase::cache {

// The bound session; false with resources::kNotInitializedText when there is none.
inline bool Bound(std::string& errorText) {
    if (zo::SysInfoObj) return true;
    errorText = resources::kNotInitializedText;
    return false;
}

inline zo::TSysInfo& Session() { return *zo::SysInfoObj; }

// The object kept under key as T, nullptr when the key is absent. An entry of another type
// (something else owns the key) raises rather than being misread.
template <class T>
T* Find(const char* key) {
    zo::TZoStringList& c = Session().Cache;
    int i = c.IndexOf(key);
    if (i < 0) return nullptr;
    if (auto* obj = dynamic_cast<T*>(c.GetObject(i))) return obj;
    throw std::runtime_error(std::string("会话缓存项 ") + key + " 的类型不符。");
}

// Hands obj to the cache under key and returns it.
template <class T>
T* Add(const char* key, std::unique_ptr<T> obj) {
    T* raw = obj.get();
    Session().Cache.AddObject(key, obj.release());
    return raw;
}

// The string list kept under key, made empty and added first when absent.
inline zo::TZoStringList& ListUnder(const char* key) {
    if (auto* list = Find<zo::TZoStringList>(key)) return *list;
    auto list = std::make_unique<zo::TZoStringList>();
    list->OwnsObjects = true;
    return *Add(key, std::move(list));
}

}  // namespace prodbase::cache
