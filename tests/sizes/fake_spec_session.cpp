/*
 * Runs window code against beans that live in the test process. The constructor installs a
 * factory, sets a session id without any login and makes the session the global one; the
 * destructor puts the earlier global back, so nested fakes have to end in reverse order. The
 * factory makes a new bean for each request, but the beans keep their state in the FakeSession. A
 * test can therefore script answers beforehand and read the recorded calls after a bean is gone.
 */
#include "tests/sizes/fake_spec_session.h"

#include "host/contracts/interfaces.h"

namespace sizes_test {

using namespace zo;

namespace {

// Answers privilege checks and settings calls. The other requests, apart from logout, fail with
// "not used", so a window that begins to depend on one of them shows it in the test.
class FakeSysBean : public ZoObjectImpl<ISysBean> {
public:
    explicit FakeSysBean(FakeSession& s) : s_(s) {}
    bool Login(const BStr&, const BStr&, BStr&, std::int32_t&, BStr& E) override {
        E = "not used";
        return false;
    }
    bool Logout(const BStr&, BStr&) override { return true; }
    bool Authorized(const BStr&, const BStr& privilege, bool& granted, BStr&) override {
        // Looked up at the time of the call, so a grant made later counts for the next question
        // that reaches the bean.
        granted = s_.Granted.count(privilege) > 0;
        return true;
    }
    bool GetCodeList(const BStr&, const BStr&, BStr&, BStr& E) override { return Fail(E); }
    bool GetParameter(const BStr&, const BStr&, BStr&, BStr& E) override { return Fail(E); }
    bool GetUnitList(const BStr&, std::int32_t, std::int32_t, const BStr&, const BStr&, BStr&,
                     BStr& E) override {
        return Fail(E);
    }
    bool GetPersonnelList(const BStr&, std::int32_t, std::int32_t, const BStr&, const BStr&,
                          BStr&, BStr& E) override {
        return Fail(E);
    }
    bool ReadSetting(const BStr&, const BStr&, const BStr&, BStr&, bool& found, BStr&) override {
        // Success with nothing found, which is different from a failure: the reader is told that
        // no setting exists.
        found = false;
        return true;
    }
    bool WriteSetting(const BStr&, const BStr&, const BStr&, const BStr&, BStr&) override {
        // The value is accepted and dropped; a later read still reports that nothing is stored.
        return true;
    }

private:
    static bool Fail(BStr& E) {
        E = "not used";
        return false;
    }
    FakeSession& s_;
};

class FakeSpecBean : public ZoObjectImpl<IProdSpecBean> {
public:
    explicit FakeSpecBean(SpecBeanScript& s) : s_(s) {}
    bool GetList(const BStr& S, const BStr& C, BStr& D, BStr& E) override {
        ++s_.GetListCalls;
        s_.SessionSeen = S;
        // Conditions arrive packed and are kept unpacked, so tests can compare plain text.
        s_.Conditions = ZoUnpack(C);
        return Answer(s_.ListXml, D, E);
    }
    bool GetDetail(const BStr& S, std::int32_t id, BStr& D, BStr& E) override {
        ++s_.GetDetailCalls;
        s_.SessionSeen = S;
        s_.DetailIds.push_back(id);
        return Answer(s_.DetailXml, D, E);
    }
    bool Save(const BStr& S, const BStr& Dm, const BStr& Dd, BStr& Rm, BStr& Rd,
              BStr& E) override {
        // Call count, session and both deltas are recorded before the outcome is decided, so a
        // test can also look at what a refused save was sent.
        ++s_.SaveCalls;
        s_.SessionSeen = S;
        s_.SentMaster = ZoUnpack(Dm);
        s_.SentDetail = ZoUnpack(Dd);
        if (!s_.Succeed) {
            E = s_.ErrorText;
            return false;
        }
        // A function, if set, takes precedence over the fixed text. It receives the delta just
        // sent and can build a reply that fits it, such as new ids for the inserted rows.
        const std::string m = s_.MakeMasterResult ? s_.MakeMasterResult(s_.SentMaster) : s_.MasterResult;
        const std::string d = s_.MakeDetailResult ? s_.MakeDetailResult(s_.SentDetail) : s_.DetailResult;
        Rm = Packed(m);
        Rd = Packed(d);
        return true;
    }
    bool GetSpecList(const BStr&, const BStr&, BStr&, BStr& E) override {
        E = "not used";
        return false;
    }

private:
    // Shared end of both reading calls: a refusal sets the error text and leaves the data argument
    // untouched.
    bool Answer(const std::string& xml, BStr& D, BStr& E) {
        if (!s_.Succeed) {
            E = s_.ErrorText;
            return false;
        }
        D = Packed(xml);
        return true;
    }
    SpecBeanScript& s_;
};

}  // namespace

class FakeSession::Factory : public IBeanFactory {
public:
    explicit Factory(FakeSession& s) : s_(s) {}
    ZoIntf<IZoUnknown> CreateObject(const std::string& className) override {
        // Stays null for a class name other than the two below.
        IZoUnknown* bean = nullptr;
        if (className == ISysBean::ClassName)
            bean = static_cast<ISysBean*>(new FakeSysBean(s_));
        else if (className == IProdSpecBean::ClassName)
            bean = static_cast<IProdSpecBean*>(new FakeSpecBean(s_.Spec));
        return ZoIntf<IZoUnknown>::Adopt(bean);
    }

private:
    FakeSession& s_;
};

// The factory receives a reference to an object still under construction, which works because it
// just stores it.
FakeSession::FakeSession() : factory_(std::make_unique<Factory>(*this)) {
    session_.SetBeanFactory(factory_.get());
    session_.CodeTable.SetValue("SESSION_ID", "fake-session");
    Previous = SysInfoObj;
    SysInfoObj = &session_;
}

FakeSession::~FakeSession() { SysInfoObj = Previous; }

std::string Packed(const std::string& text) { return ZoPack(text, poCompress | poEncode); }

}  // namespace sizes_test
