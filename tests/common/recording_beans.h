// Recording fake beans for window tests: each bean answers from a script and records what it
// was sent (unpacked, and the detail delta exactly as sent), so a test can prove what reached
// the server, how often, and what came back into the rows. TRecordingSession binds a session
// whose beans these are (the system bean answers privileges from a map) as the module's.
//
//     TRecordingSession s;
//     auto& color = s.Register<TRecordingListBean<IProdColorBean>>();   // by I::ClassName
//     color.ListXml = ...;  window.LoadData();  EXPECT_EQ(color.Calls, 1);
//
// Interfaces with methods of their own (GetSpecList, GetUnitSat, GetByID) get them from a small
// subclass of TRecordingMasterDetailBean that the test writes. TPassThroughMasterDetailBean
// records the same way in front of a real bean (TRealServer::Record, real_server.h).
#pragma once

#include "host/contracts/beans.h"
#include "host/data/pack.h"
#include "host/session/bean_util.h"
#include "host/session/sysinfo.h"
#include "tests/session/fake_beans.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zo::test {

// What a bean answers and what it was sent; one per bean class, shared by every instance.
struct TBeanScript {
    bool Succeed = true;
    std::string Error = "服务器拒绝了请求。";
    std::string ListXml, DetailXml;  // dataset XML, packed when answered
    std::string RawList;             // answered as it stands when set (damaged packets)
    // Result deltas (XML, packed when answered), or made from the unpacked delta sent.
    std::string Result, MasterResult, DetailResult;
    std::function<std::string(const std::string&)> MakeResult, MakeMasterResult, MakeDetailResult;

    int Calls = 0;  // every method
    int ListCalls = 0, DetailCalls = 0, SaveCalls = 0;
    std::string SessionSeen, Conditions;  // unpacked condition XML of the last GetList
    std::vector<std::int32_t> DetailIds;
    std::string SentDelta, SentMaster, SentDetail;  // unpacked deltas of the last Save
    std::string SentDetailRaw;                      // the detail delta of the last Save, as sent
    struct Sent {
        std::string Master, Detail;
    };
    std::vector<Sent> Saves;  // both deltas of every two-delta Save, as sent
};

inline std::string PackedAsSession(const std::string& text) {
    return ZoPack(text, SysInfoObj ? SysInfoObj->GetPackOptions() : poCompress | poEncode);
}

namespace recording {
inline bool Answer(TBeanScript& s, const std::string& xml, BStr& D, BStr& E) {
    if (!s.Succeed) {
        E = s.Error;
        return false;
    }
    D = s.RawList.empty() ? PackedAsSession(xml) : s.RawList;
    return true;
}
inline std::string Made(const std::function<std::string(const std::string&)>& make,
                        const std::string& fixed, const std::string& sent) {
    return PackedAsSession(make ? make(sent) : fixed);
}
}  // namespace recording

// A bean of a list saved with one delta: GetList (S, C, D, E), Save (S, Δ, R, E).
template <class I>
class TRecordingListBean : public ZoObjectImpl<I> {
public:
    using Interface = I;
    explicit TRecordingListBean(TBeanScript& s) : s_(s) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        ++s_.Calls, ++s_.ListCalls;
        s_.SessionSeen = S;
        s_.Conditions = ZoUnpack(C);
        return recording::Answer(s_, s_.ListXml, D, E);
    }
    bool Save(const BStr& S, const BStr& delta, BStr& R, BStr& E) override {
        ++s_.Calls, ++s_.SaveCalls;
        s_.SessionSeen = S;
        s_.SentDelta = ZoUnpack(delta);
        if (!s_.Succeed) return E = s_.Error, false;
        R = recording::Made(s_.MakeResult, s_.Result, s_.SentDelta);
        return true;
    }

protected:
    TBeanScript& s_;
};

// A master-detail bean: GetList, GetDetail (S, n, D, E), Save (S, Δm, Δd, Rm, Rd, E).
template <class I>
class TRecordingMasterDetailBean : public ZoObjectImpl<I> {
public:
    using Interface = I;
    explicit TRecordingMasterDetailBean(TBeanScript& s) : s_(s) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        ++s_.Calls, ++s_.ListCalls;
        s_.SessionSeen = S;
        s_.Conditions = ZoUnpack(C);
        return recording::Answer(s_, s_.ListXml, D, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        ++s_.Calls, ++s_.DetailCalls;
        s_.SessionSeen = S;
        s_.DetailIds.push_back(id);
        return recording::Answer(s_, s_.DetailXml, D, E);
    }
    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd, BStr& E) override {
        ++s_.Calls, ++s_.SaveCalls;
        s_.SessionSeen = S;
        s_.SentMaster = ZoUnpack(Dm);
        s_.SentDetailRaw = Dd;
        s_.SentDetail = Dd.empty() ? Dd : ZoUnpack(Dd);
        s_.Saves.push_back({Dm, Dd});
        if (!s_.Succeed) return E = s_.Error, false;
        Rm = recording::Made(s_.MakeMasterResult, s_.MasterResult, s_.SentMaster);
        Rd = recording::Made(s_.MakeDetailResult, s_.DetailResult, s_.SentDetail);
        return true;
    }

protected:
    TBeanScript& s_;
};

// A master-detail bean in front of a real one: every call recorded as TRecordingMasterDetailBean
// records it, then passed on; the answers are the real bean's.
template <class I>
class TPassThroughMasterDetailBean : public ZoObjectImpl<I> {
public:
    using Interface = I;
    TPassThroughMasterDetailBean(ZoIntf<I> inner, TBeanScript& s)
        : inner_(std::move(inner)), s_(s) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        ++s_.Calls, ++s_.ListCalls;
        s_.SessionSeen = S;
        s_.Conditions = ZoUnpack(C);
        return inner_->GetList(S, C, D, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        ++s_.Calls, ++s_.DetailCalls;
        s_.SessionSeen = S;
        s_.DetailIds.push_back(id);
        return inner_->GetDetail(S, id, D, E);
    }
    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd, BStr& E) override {
        ++s_.Calls, ++s_.SaveCalls;
        s_.SessionSeen = S;
        s_.SentMaster = Dm.empty() ? Dm : ZoUnpack(Dm);
        s_.SentDetailRaw = Dd;
        s_.SentDetail = Dd.empty() ? Dd : ZoUnpack(Dd);
        s_.Saves.push_back({Dm, Dd});
        return inner_->Save(S, Dm, Dd, Rm, Rd, E);
    }

protected:
    ZoIntf<I> inner_;
    TBeanScript& s_;
};

// The spec bean (its own GetSpecList answers ListXml as well).
class TRecordingSpecBean : public TRecordingMasterDetailBean<IProdSpecBean> {
public:
    using TRecordingMasterDetailBean::TRecordingMasterDetailBean;
    bool GetSpecList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        return GetList(S, C, D, E);
    }
};

// A session whose beans are the registered recording beans; the system bean (privileges,
// code lists, parameters) is the fake of tests/session/fake_beans.h, reached as Sys.State.
// Bound as SysInfoObj for its life.
class TRecordingSession : private IBeanFactory {
public:
    TRecordingSession() {
        session_.SetBeanFactory(this);
        session_.CodeTable.SetValue(kSessionIdName, "S-1");
        previous_ = SysInfoObj;
        SysInfoObj = &session_;
    }
    ~TRecordingSession() override { SysInfoObj = previous_; }
    TRecordingSession(const TRecordingSession&) = delete;
    TRecordingSession& operator=(const TRecordingSession&) = delete;

    // Beans of class Bean::Interface::ClassName are created as Bean over the returned script.
    template <class Bean>
    TBeanScript& Register() {
        using I = typename Bean::Interface;
        TBeanScript& script = scripts_[I::ClassName];
        makers_[I::ClassName] = [&script] {
            return ZoIntf<IZoUnknown>::Adopt(static_cast<I*>(new Bean(script)));
        };
        return script;
    }
    TBeanScript& Script(const std::string& className) { return scripts_[className]; }
    // Grants or refuses a privilege (asked through Authorized; remembered by the session).
    void Grant(const std::string& privilege, bool granted = true) {
        Sys.State.Privileges[privilege] = granted;
    }
    TSysInfo& Session() { return session_; }

    testing::FakeFactory Sys;

private:
    ZoIntf<IZoUnknown> CreateObject(const std::string& className) override {
        auto it = makers_.find(className);
        return it == makers_.end() ? Sys.CreateObject(className) : it->second();
    }
    std::map<std::string, TBeanScript> scripts_;
    std::map<std::string, std::function<ZoIntf<IZoUnknown>()>> makers_;
    TSysInfo session_;
    TSysInfo* previous_ = nullptr;
};

}  // namespace zo::test
