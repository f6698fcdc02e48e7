// The three contracts of every window (tests/common/window_contracts.h) for the spec scope and
// size assortment windows, on the real bean server: refusing means the server no longer grants
// the windows' rights.
#include "host/contracts/constants.h"
#include "host/forms/window_kit.h"
#include "sizes/sat_browse_form.h"
#include "sizes/sat_detail_form.h"
#include "sizes/spec_scope_browse_form.h"
#include "sizes/spec_scope_detail_form.h"
#include "tests/common/window_contracts.h"
#include "tests/sizes/size_server.h"

#include <QCoreApplication>

namespace sizes_test {
namespace {

using namespace zo;

// The using declaration makes Prepare callable from outside the form, so the detail cases below
// can set a form up without opening it from a list.
template <class Form>
class Prepared : public Form {
public:
    using TDetailForm::Prepare;
};

// Base of the four window cases: a subclass names the bean whose creations are counted. The server
// sits in the base, so it is logged in before the subclass's window is built and outlives that
// window.
class OnServer : public test::TWindowUnderContract {
public:
    int BeanCalls() override { return server.Calls(beanClass_); }
    // Rights are deleted from the database while the session stays logged in, so the refusal comes
    // from the server at the next call. The spec view right is left in place.
    void Refuse() override {
        for (const char* p : {Constants::Priv_ViewSpecScp, Constants::Priv_ModifySpecScp,
                              Constants::Priv_ViewSat, Constants::Priv_ModifySat})
            server.Revoke(p);
    }

protected:
    explicit OnServer(const char* beanClass) : beanClass_(beanClass) {}
    SizeServer server;

private:
    // Only the pointer is kept, so the name must outlive the object; the subclasses pass string
    // literals.
    const char* beanClass_;
};

class ScopeList : public OnServer {
public:
    ScopeList() : OnServer("TSpecScopeBean") { list.Open(); }
    void Read() override { list.LoadData(); }
    TZoClientDataSet& Rows() override { return list.cdsMain; }
    void Change() override { list.cdsMain.Delete(); }
    bool SaveData(std::string& e) override { return list.SaveData(e); }
    std::vector<TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "规格范围管理"; }
    prodbase::TSpecScopeBrowseForm list;
};

class ScopeDetail : public OnServer {
public:
    // Stands in for the list that normally opens this window: it reads the header rows itself,
    // moves to one scope and sets status 2, the value the window has on an existing row.
    ScopeDetail() : OnServer("TSpecScopeBean") {
        form.Prepare();
        ReadList<ISpecScopeBean>("", form.cdsMain, form.CaptionText());
        form.cdsMain.Locate("SPEC_SCP_NAME", {Value("男装上衣")});
        form.FormStatus = 2;
    }
    void Read() override { form.LoadDetail(); }
    TZoClientDataSet& Rows() override { return form.cdsDetail; }
    // Touches both the header and a line, so each of the two change logs has something pending.
    // The deleted line is spec 6 while the scope's default is spec 8, so the default is still
    // among the lines when the window saves.
    void Change() override {
        form.cdsMain.Edit();
        form.cdsMain.FieldByName("SPEC_SCP_NAME").SetAsString("男装上衣（新）");
        form.cdsMain.Post();
        form.cdsDetail.Locate("SPEC_ID", {Value(6)});  // not the default
        form.cdsDetail.Delete();
    }
    bool SaveData(std::string& e) override { return form.SaveData(e); }
    std::vector<TZoClientDataSet*> ChangeLogs() override {
        return {&form.cdsMain, &form.cdsDetail};
    }
    std::string Caption() override { return "规格范围明细信息"; }
    Prepared<prodbase::TSpecScopeDetailForm> form;
};

class SatList : public OnServer {
public:
    SatList() : OnServer("TSatBean") { list.Open(); }
    void Read() override { list.LoadData(); }
    TZoClientDataSet& Rows() override { return list.cdsMain; }
    void Change() override {
        list.cdsMain.Locate("SAT_NUM", {Value("C01")});
        list.cdsMain.Delete();
    }
    bool SaveData(std::string& e) override { return list.SaveData(e); }
    std::vector<TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "配码管理"; }
    prodbase::TSatBrowseForm list;
};

class SatDetail : public OnServer {
public:
    SatDetail() : OnServer("TSatBean") {
        form.Prepare();
        ReadList<ISatBean>("", form.cdsMain, form.CaptionText());
        form.cdsMain.Locate("SAT_NUM", {Value("S01")});
        // The type has to be current before the lines are read or edited, since Change works on
        // whatever line is current.
        form.cdsSpecType.Locate("SPEC_TYPE_ID", {Value(2)});  // where its first lines are
        form.FormStatus = 2;
    }
    void Read() override { form.LoadDetail(); }
    TZoClientDataSet& Rows() override { return form.cdsDetail; }
    // Only a line is edited here; the header's log is reported as well but gets no change from
    // this.
    void Change() override {
        form.cdsDetail.Edit();
        form.cdsDetail.FieldByName("QTY").SetAsInteger(9);
        form.cdsDetail.Post();
    }
    bool SaveData(std::string& e) override { return form.SaveData(e); }
    std::vector<TZoClientDataSet*> ChangeLogs() override {
        return {&form.cdsMain, &form.cdsDetail};
    }
    std::string Caption() override { return "配码明细信息"; }
    Prepared<prodbase::TSatDetailForm> form;
};

}  // namespace
}  // namespace sizes_test

namespace zo::test {
// Each factory call builds a new window with its own server and database, so a right revoked in
// one contract cannot affect another.
ZO_WINDOW_CONTRACTS(SpecScopeList, [] { return std::make_unique<sizes_test::ScopeList>(); });
ZO_WINDOW_CONTRACTS(SpecScopeDetail, [] { return std::make_unique<sizes_test::ScopeDetail>(); });
ZO_WINDOW_CONTRACTS(SatList, [] { return std::make_unique<sizes_test::SatList>(); });
ZO_WINDOW_CONTRACTS(SatDetail, [] { return std::make_unique<sizes_test::SatDetail>(); });
}  // namespace zo::test
