// Internal to the server: the state the beans share and the helpers every bean method uses
// to turn failures into false plus a Chinese message.
#pragma once

#include "host/contracts/beans.h"
#include "host/data/condition.h"
#include "host/data/pack.h"
#include "host/data/packet.h"
#include "server/auth.h"
#include "server/engine.h"
#include "server/history.h"

#include <cstdio>
#include <memory>
#include <string>

namespace zo::server {

struct ServerCore {
    explicit ServerCore(std::shared_ptr<Database> d) : db(std::move(d)), sessions(*db) {}
    std::shared_ptr<Database> db;
    Sessions sessions;
    PackOptions pack = 0;

    // The history's author of a save by this session's user, now.
    HistoryAuthor Author(const SessionInfo& s) const {
        return {s.UserId, s.Login, sessions.Context().ClientAddress, sessions.Now()};
    }
    std::string Pack(const std::string& text) const {
        return text.empty() ? text : ZoPack(text, pack);
    }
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

template <class F>
bool Guard(BStr& E, F&& f) {
    try {
        f();
        return true;
    } catch (const UserError& e) {
        E = e.what();
    } catch (const SqlError& e) {
        // The storage's own text goes to the log, for whoever looks after the file.
        std::fprintf(stderr, "zoserver: %s\n", e.what());
        E = StorageMessage(e);
    } catch (const EZoDataError& e) {
        E = std::string("数据格式错误：") + e.what() + "。";
    } catch (const std::bad_alloc&) {
        E = "服务器内存不足，本次操作未完成。";
    } catch (const std::exception& e) {
        // An internal text is no message for a person: it goes to the log.
        std::fprintf(stderr, "zoserver: %s\n", e.what());
        E = "服务器内部错误，本次操作未完成。";
    }
    return false;
}

// A bean call unpacks and reads at most kBeanPacketLimits (lower than a file tool's).
inline std::string Unpacked(const std::string& packed) {
    return packed.empty() ? packed : ZoUnpack(packed, kBeanPacketLimits.MaxBytes);
}

inline TZoConditionTree ConditionOf(const std::string& packed) {
    std::string xml = Unpacked(packed);
    if (xml.find_first_not_of(" \t\r\n") == std::string::npos) return TZoConditionTree();
    try {
        return TZoConditionTree::FromXML(xml);
    } catch (const EZoDataError& e) {
        // The reader names what it refused; a control character in it would garble the text.
        std::string m = e.what();
        std::string shown;
        for (unsigned char ch : m) {
            if (ch < 0x20 || ch == 0x7f) shown += "\xEF\xBF\xBD";  // U+FFFD
            else shown += char(ch);
        }
        throw UserError(shown + "。");
    }
}

// A delta for entity e; a value that does not fit its field is refused naming the field by its
// label.
inline Delta DeltaOf(const std::string& packed, const EntityDef& e) {
    std::string xml = Unpacked(packed);
    try {
        Delta d = Delta::Parse(xml, kBeanPacketLimits);
        // A name no column has is never written, yet it would reach logs and messages.
        for (const PacketField& f : d.Fields)
            for (unsigned char ch : f.Name)
                if (ch < 0x20 || ch == 0x7f)
                    throw UserError("保存的" + e.RecordName +
                                    "数据中有一个字段名含有控制字符，无法读取，本次未保存。");
        return d;
    } catch (const EZoDataError& x) {
        if (x.Field().empty()) throw;
        const ColumnDef* c = e.Find(x.Field());
        throw UserError("保存的" + e.RecordName + "数据第 " + std::to_string(x.Row()) + " 行“" +
                        (c ? c->Label : x.Field()) + "”的值无效：" + x.Reason() + "。");
    }
}

// The entity a bean class serves, for the history calls of TSysBean: its master table, its
// lines (nullptr: none) and its rights. Unknown class: UserError.
struct HistoryTarget {
    const EntityDef* Master;
    const EntityDef* Lines;
    const char* ViewRight;
    const char* SaveRight;
};
HistoryTarget HistoryTargetOf(const std::string& beanClass);

ZoIntf<IZoUnknown> MakeSysBean(CorePtr core);

}  // namespace zo::server
