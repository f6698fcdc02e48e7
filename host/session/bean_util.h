// The one way every read and write reaches the server: create the bean by class name, cast it
// to its interface (a failed cast raises EZoCastError), call one method, let it go.
#pragma once

#include "host/contracts/beans.h"
#include "host/session/sysinfo.h"

#include <string>

namespace zo {

inline constexpr const char* kSessionIdName = "SESSION_ID";
inline constexpr const char* kUnitIdName = "UNIT_ID";
inline constexpr const char* kUserLoginName = "USER_LOGIN";  // who logged in (printed lists)

template <class I>
ZoIntf<I> CreateBean(TSysInfo& session) {
    return ZoCast<I>(session.CreateObject(I::ClassName));
}

inline std::string SessionId(const TSysInfo& session) {
    return session.CodeTable.GetValue(kSessionIdName);
}

}  // namespace zo
