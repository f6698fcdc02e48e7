// Internal to the server: the state the beans share and the helpers every bean method uses
// to turn failures into false plus a Chinese message.
#pragma once

#include "host/data/condition.h"
#include "host/data/pack.h"
#include "host/data/packet.h"
#include "host/contracts/beans.h"
#include "server/auth.h"
#include "server/engine.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace zo::server {

struct ServerCore {
    explicit ServerCore(std::shared_ptr<Database> d) : db(std::move(d)), sessions(*db) {}
    std::shared_ptr<Database> db;
    Sessions sessions;
    PackOptions pack = 0;

    std::string Pack(const std::string& text) const { return text.empty() ? text : ZoPack(text, pack); }
    // A list answer to a packed request: in the packet form the request asked for.
    std::string PackList(const std::string& request, const EntityDef& e, const SqlPart& q) const {
        return ListPacket(*db, e, q, FormOf(request), pack);
    }
    // The packet form a packed request asks for (its pack header); unreadable: XML, and the
    // unpacking of the request reports the damage.
    static PacketForm FormOf(const std::string& request) {
        try {
            return ZoPackOptionsOf(request) & poBinary ? PacketForm::Binary : PacketForm::Xml;
        } catch (const EZoDataError&) {
            return PacketForm::Xml;
        }
    }
};

using CorePtr = std::shared_ptr<ServerCore>;

inline std::string SqlMessage(const SqlError& e) {
    int code = e.Code();
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "数据库正忙，请稍后重试。";
    case SQLITE_READONLY: return "数据库是只读的，无法保存。";
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_FOREIGNKEY) return "引用的记录不存在，或记录仍被其他数据使用。";
        if (code == SQLITE_CONSTRAINT_NOTNULL) return std::string("必填的值为空（") + e.what() + "）。";
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
            return std::string("记录重复（") + e.what() + "）。";
        return std::string("数据不符合约束（") + e.what() + "）。";
    default: return std::string("数据库错误：") + e.what();
    }
}

template <class F>
bool Guard(BStr& E, F&& f) {
    try {
        f();
        return true;
    } catch (const UserError& e) {
        E = e.what();
    } catch (const SqlError& e) {
        E = SqlMessage(e);
    } catch (const EZoDataError& e) {
        E = std::string("数据格式错误：") + e.what();
    } catch (const std::exception& e) {
        E = std::string("服务器错误：") + e.what();
    }
    return false;
}

inline std::string Unpacked(const std::string& packed) { return packed.empty() ? packed : ZoUnpack(packed); }

inline TZoConditionTree ConditionOf(const std::string& packed) {
    std::string xml = Unpacked(packed);
    if (xml.find_first_not_of(" \t\r\n") == std::string::npos) return TZoConditionTree();
    try {
        return TZoConditionTree::FromXML(xml);
    } catch (const EZoDataError& e) {
        throw UserError(std::string("查询条件无效：") + e.what());
    }
}

inline Delta DeltaOf(const std::string& packed) { return Delta::Parse(Unpacked(packed)); }


ZoIntf<IZoUnknown> MakeSysBean(CorePtr core);

}  // namespace zo::server
