// A fake bean server for session and lookup tests: every bean answers from plain members and
// counts its calls, so tests can prove what reached the server and how often.
#pragma once

#include "host/contracts/beans.h"
#include "host/data/pack.h"
#include "host/data/packet.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zo::testing {

// A dataset XML document from columns and rows; "NAME:i4" makes an integer column.
inline std::string PacketXml(const std::vector<std::string>& columns,
                             const std::vector<std::vector<Value>>& rows) {
    DataPacket p;
    for (const auto& c : columns) {
        PacketField f;
        // With no colon, find returns npos and substr keeps the whole text: "Name" becomes a
        // string column of size 40. "ID:i4" splits into the name "ID" and an integer type. Any
        // other suffix is cut from the name too, but the column stays a string.
        auto colon = c.find(':');
        f.Name = c.substr(0, colon);
        if (colon != std::string::npos && c.substr(colon + 1) == "i4") {
            f.Type = FieldType::Integer;
        } else {
            f.Type = FieldType::String;
            f.Size = 40;
        }
        p.Fields.push_back(f);
    }
    for (const auto& r : rows) {
        DataPacket::Row row;
        // The row is taken as it comes, without comparing its length to the columns, so the caller
        // must list values in column order.
        row.Values = r;
        p.Rows.push_back(row);
    }
    return p.ToXML();
}

// One configurable answer of a list-like method.
struct Answer {
    // Answered tests Throw first, then Ok, and only then the data fields, so Throw wins even when
    // Ok is true.
    bool Ok = true;
    std::string Xml;  // packed before it is returned
    std::string Error = "服务器拒绝了请求。";
    std::string RawData;  // returned as is when set (damaged packets)
    bool Throw = false;
    static Answer Rows(std::string xml) {
        Answer a;
        a.Xml = std::move(xml);
        return a;
    }
    static Answer Failing(std::string error) {
        Answer a;
        a.Ok = false;
        a.Error = std::move(error);
        return a;
    }
    static Answer Raising() {
        Answer a;
        a.Throw = true;
        return a;
    }
};

// Call counts keyed by "Bean.Method", such as "Sys.Login" or "Color.GetList".
struct Calls {
    std::map<std::string, int> ByMethod;
    int Total() const {
        int n = 0;
        for (const auto& [m, c] : ByMethod) n += c;
        return n;
    }
    // Looks up with find instead of the map's own operator[], so asking about a method that was
    // never called gives 0 without adding an entry.
    int operator[](const std::string& m) const {
        auto it = ByMethod.find(m);
        return it == ByMethod.end() ? 0 : it->second;
    }
};

// Shared state of all fake beans of one server.
struct FakeServerState {
    // Applied by Answered when it packs Xml; RawData bypasses it.
    PackOptions Pack = poCompress | poEncode;
    Calls calls;
    // Raised by the FakeBean constructor and lowered by its destructor, so it is 0 again once
    // every bean has been destroyed.
    int LiveBeans = 0;
    std::vector<std::string> LastConditions;  // unpacked condition of each list call
    std::string LastSessionId;

    // TSysBean
    std::map<std::string, std::string> Passwords{{"admin", "secret"}};
    std::string SessionId = "S-1";
    std::int32_t UnitId = 7;
    std::map<std::string, bool> Privileges;
    // Makes the Authorized call itself fail, which differs from a successful call that answers
    // "not granted".
    bool AuthorizedFails = false;
    std::map<std::string, Answer> CodeLists;
    std::map<std::string, std::optional<std::string>> Parameters;  // nullopt: the read fails
    std::map<std::pair<std::string, std::string>, std::string> Settings;
    bool SettingsFail = false;
    Answer Units, Personnel;
    struct ListArgs {
        std::int32_t OrgId = 0, Id = 0;
        std::string Num, Types;
    } LastUnitArgs, LastPersonnelArgs;

    // Entity beans, by "Class.Method".
    std::map<std::string, Answer> Lists;
    // Keyed by the id passed to GetDetail. Every master-detail bean reads this one map, so the
    // spec bean and the sat bean give the same answer for the same id.
    std::map<std::int32_t, Answer> SatDetails;
    // Unit id to sat id; a unit without an entry makes GetUnitSat fail with an error.
    std::map<std::int32_t, std::int32_t> UnitSats;
    bool UnitSatThrows = false;

    // Common ending of the list-like methods. The call is counted before anything else, so failing
    // and throwing calls show up in the counts as well. A failure fills only E and a success fills
    // only D; the other output keeps what the caller had in it.
    bool Answered(const std::string& method, const Answer& a, BStr& D, BStr& E) {
        ++calls.ByMethod[method];
        if (a.Throw) throw std::runtime_error("连接中断");
        if (!a.Ok) {
            E = a.Error;
            return false;
        }
        D = a.RawData.empty() ? ZoPack(a.Xml, Pack) : a.RawData;
        return true;
    }
    // A list that no test configured succeeds with zero rows and a single ID column instead of
    // failing. The result is a reference, either into Lists or to the static kEmpty, which is why
    // the fallback cannot be a local.
    const Answer& ListAnswer(const std::string& method) {
        static const Answer kEmpty = Answer::Rows(PacketXml({"ID:i4"}, {}));
        auto it = Lists.find(method);
        return it == Lists.end() ? kEmpty : it->second;
    }
};

// Base of all fake beans. It keeps a reference to the state, not a copy, so the state must outlive
// every bean: even the destructor writes to it.
template <class... I>
class FakeBean : public ZoObjectImpl<I...> {
public:
    explicit FakeBean(FakeServerState& s) : s_(s) { ++s_.LiveBeans; }
    ~FakeBean() override { --s_.LiveBeans; }

protected:
    FakeServerState& s_;
};

class FakeSysBean : public FakeBean<ISysBean> {
public:
    using FakeBean::FakeBean;
    // An unknown login and a wrong password give the same error, and both leave sessionId and
    // unitId untouched.
    bool Login(const BStr& login, const BStr& password, BStr& sessionId, std::int32_t& unitId,
               BStr& E) override {
        ++s_.calls.ByMethod["Sys.Login"];
        auto it = s_.Passwords.find(login);
        if (it == s_.Passwords.end() || it->second != password) {
            E = "用户名或密码错误。";
            return false;
        }
        sessionId = s_.SessionId;
        unitId = s_.UnitId;
        return true;
    }
    bool Logout(const BStr& S, BStr& E) override {
        ++s_.calls.ByMethod["Sys.Logout"];
        return true;
    }
    bool Authorized(const BStr& S, const BStr& privilege, bool& granted, BStr& E) override {
        ++s_.calls.ByMethod["Sys.Authorized"];
        s_.LastSessionId = S;
        if (s_.AuthorizedFails) {
            E = "会话已过期。";
            return false;
        }
        // The count check comes first because operator[] would insert a missing privilege. A
        // privilege that is absent or mapped to false is denied, yet the call still returns true.
        granted = s_.Privileges.count(privilege) && s_.Privileges[privilege];
        return true;
    }
    bool GetCodeList(const BStr& S, const BStr& codeClass, BStr& D, BStr& E) override {
        s_.LastSessionId = S;
        auto it = s_.CodeLists.find(codeClass);
        // An unknown code class is turned into a failing Answer rather than returned early, so it
        // still passes through Answered and is counted.
        Answer a =
            it == s_.CodeLists.end() ? Answer::Failing("没有代码类 " + codeClass) : it->second;
        return s_.Answered("Sys.GetCodeList", a, D, E);
    }
    bool GetParameter(const BStr& S, const BStr& name, BStr& value, BStr& E) override {
        ++s_.calls.ByMethod["Sys.GetParameter"];
        s_.LastSessionId = S;
        auto it = s_.Parameters.find(name);
        // A missing name and a nullopt entry both fail; an empty string is a valid value and
        // succeeds.
        if (it == s_.Parameters.end() || !it->second) {
            E = "无法读取参数 " + name + "。";
            return false;
        }
        value = *it->second;
        return true;
    }
    bool GetUnitList(const BStr& S, std::int32_t orgId, std::int32_t unitId, const BStr& unitNum,
                     const BStr& unitTypes, BStr& D, BStr& E) override {
        // Stored before Answered runs, so the arguments can be checked even when the answer fails
        // or throws.
        s_.LastUnitArgs = {orgId, unitId, unitNum, unitTypes};
        return s_.Answered("Sys.GetUnitList", s_.Units, D, E);
    }
    bool GetPersonnelList(const BStr& S, std::int32_t orgId, std::int32_t personnelId,
                          const BStr& personnelNum, const BStr& personnelType, BStr& D,
                          BStr& E) override {
        s_.LastPersonnelArgs = {orgId, personnelId, personnelNum, personnelType};
        return s_.Answered("Sys.GetPersonnelList", s_.Personnel, D, E);
    }
    bool ReadSetting(const BStr& S, const BStr& section, const BStr& key, BStr& value, bool& found,
                     BStr& E) override {
        ++s_.calls.ByMethod["Sys.ReadSetting"];
        if (s_.SettingsFail) {
            E = "设置服务不可用。";
            return false;
        }
        auto it = s_.Settings.find({section, key});
        // A setting that does not exist is not an error: the call returns true with found set to
        // false and value left alone.
        found = it != s_.Settings.end();
        if (found) value = it->second;
        return true;
    }
    bool WriteSetting(const BStr& S, const BStr& section, const BStr& key, const BStr& value,
                      BStr& E) override {
        ++s_.calls.ByMethod["Sys.WriteSetting"];
        if (s_.SettingsFail) {
            E = "设置服务不可用。";
            return false;
        }
        // The session is not part of the key, so a value written under one session is read back
        // under any other, and a second write replaces the first.
        s_.Settings[{section, key}] = value;
        return true;
    }
    // This method and the next two always fail with a fixed error and leave the shared state
    // alone, so they do not appear in the call counts.
    bool GetRecordHistory(const BStr&, const BStr&, std::int32_t, BStr&, BStr& E) override {
        E = "没有历史记录服务。";
        return false;
    }
    bool GetDeletedRecords(const BStr&, const BStr&, BStr&, BStr& E) override {
        E = "没有历史记录服务。";
        return false;
    }
    bool RestoreDeleted(const BStr&, const BStr&, std::int32_t, std::int32_t, std::int32_t&,
                        BStr& E) override {
        E = "没有历史记录服务。";
        return false;
    }
};

// Colors, sorts: GetList only matters.
template <class I>
class FakeSimpleBean : public FakeBean<I> {
public:
    // The name is the prefix of the key: "Color" gives "Color.GetList", used both to find the
    // answer in Lists and to count the call.
    FakeSimpleBean(FakeServerState& s, std::string name) : FakeBean<I>(s), name_(std::move(name)) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        // The condition arrives packed and is stored unpacked, before the answer is chosen, so
        // failing calls are recorded too. Entries from all beans share one vector in call order.
        this->s_.LastConditions.push_back(ZoUnpack(C));
        this->s_.LastSessionId = S;
        return this->s_.Answered(name_ + ".GetList", this->s_.ListAnswer(name_ + ".GetList"), D, E);
    }
    bool Save(const BStr&, const BStr&, BStr&, BStr& E) override { return false; }

private:
    std::string name_;
};

// Like FakeSimpleBean, with an added GetDetail that answers by id from SatDetails.
template <class I>
class FakeMasterDetailBean : public FakeBean<I> {
public:
    FakeMasterDetailBean(FakeServerState& s, std::string name)
        : FakeBean<I>(s), name_(std::move(name)) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        this->s_.LastConditions.push_back(ZoUnpack(C));
        this->s_.LastSessionId = S;
        return this->s_.Answered(name_ + ".GetList", this->s_.ListAnswer(name_ + ".GetList"), D, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        auto it = this->s_.SatDetails.find(id);
        Answer a = it == this->s_.SatDetails.end() ? Answer::Failing("没有该配码表。") : it->second;
        return this->s_.Answered(name_ + ".GetDetail", a, D, E);
    }
    bool Save(const BStr&, const BStr&, const BStr&, BStr&, BStr&, BStr& E) override {
        return false;
    }

protected:
    std::string name_;
};

class FakeSpecBean : public FakeMasterDetailBean<IProdSpecBean> {
public:
    explicit FakeSpecBean(FakeServerState& s) : FakeMasterDetailBean(s, "Spec") {}
    // Has its own key, "Spec.GetSpecList", so its answer and count are separate from
    // "Spec.GetList", though both append to LastConditions.
    bool GetSpecList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        s_.LastConditions.push_back(ZoUnpack(C));
        s_.LastSessionId = S;
        return s_.Answered("Spec.GetSpecList", s_.ListAnswer("Spec.GetSpecList"), D, E);
    }
};

class FakeSatBean : public FakeMasterDetailBean<ISatBean> {
public:
    explicit FakeSatBean(FakeServerState& s) : FakeMasterDetailBean(s, "Sat") {}
    bool GetUnitSat(const BStr& S, std::int32_t unitId, std::int32_t& satId, BStr& E) override {
        ++s_.calls.ByMethod["Sat.GetUnitSat"];
        // Thrown after the count and before the lookup, so the attempt is counted and satId stays
        // unchanged.
        if (s_.UnitSatThrows) throw std::runtime_error("连接中断");
        auto it = s_.UnitSats.find(unitId);
        if (it == s_.UnitSats.end()) {
            E = "该组织没有配码表。";
            return false;
        }
        satId = it->second;
        return true;
    }
};

class FakeFactory : public IBeanFactory {
public:
    // Every bean created here refers to this member, so the factory must live longer than the
    // beans it hands out.
    FakeServerState State;
    std::map<std::string, int> Created;
    // Class names this factory refuses (CreateObject answers nullptr).
    std::vector<std::string> Unknown;
    ZoIntf<IZoUnknown> CreateObject(const std::string& className) override {
        // Checked before the count, so a name listed in Unknown leaves no trace in Created, even
        // if it is a class the chain below could build.
        for (const auto& u : Unknown)
            if (u == className) return nullptr;
        ++Created[className];
        IZoUnknown* bean = nullptr;
        if (className == ISysBean::ClassName) bean = new FakeSysBean(State);
        else if (className == IProdColorBean::ClassName)
            bean = new FakeSimpleBean<IProdColorBean>(State, "Color");
        else if (className == IProdSortBean::ClassName)
            bean = new FakeSimpleBean<IProdSortBean>(State, "Sort");
        else if (className == IProdSpecBean::ClassName) bean = new FakeSpecBean(State);
        else if (className == ISatBean::ClassName) bean = new FakeSatBean(State);
        else return nullptr;
        return ZoIntf<IZoUnknown>::Adopt(bean);
    }
};

}  // namespace zo::testing
