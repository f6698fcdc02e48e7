// The real bean server of the window tests: a fresh temporary database (empty, or with the demo
// data), one clerk holding the privileges a test gives, logged in and bound as the module's
// session for the life of the object. Bean creations are counted by class name; rights can be
// taken away on the server, and the database read and written directly.
#pragma once

#include "host/contracts/privileges.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/auth.h"
#include "server/bean_server.h"
#include "tests/common/recording_beans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zo::test {

// Every privilege the module asks for.
inline std::vector<std::string> AllPrivileges() {
    return {Privileges::All.begin(), Privileges::All.end()};
}

class TRealServer : public IBeanFactory {
public:
    enum Data { Empty, Demo };

    // privileges: those granted ("" entries are skipped). unitId: the clerk's organization
    // (in the demo data 1 is the head office, 3 the south agent); 0: the root organization if
    // the database has one.
    explicit TRealServer(std::vector<std::string> privileges = AllPrivileges(), Data data = Empty,
                         std::int64_t unitId = 0) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "prodbase-window-test-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        dir_ = pattern;
        db_ = server::InitDatabase(dir_ + "/test.db", data == Demo);
        if (unitId == 0) {
            server::Stmt root = db_->Prepare(
                "SELECT UNIT_ID FROM SYS_UNIT WHERE PARENT_UNIT_ID IS NULL ORDER BY UNIT_ID LIMIT "
                "1");
            if (root.Step()) unitId = root.Int(0);
        }
        server::Stmt add =
            db_->Prepare("INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH, UNIT_ID) VALUES (?, ?, ?)");
        add.Bind(1, kLogin).Bind(2, PasswordHash());
        if (unitId != 0) add.Bind(3, unitId);
        add.Step();
        std::erase(privileges, std::string());
        if (!privileges.empty()) server::Grant(*db_, kLogin, privileges);
        server_ = std::make_unique<server::BeanServer>(db_);
        session.SetBeanFactory(this);
        std::string error;
        EXPECT_TRUE(session.Login(kLogin, kPassword, error)) << error;
        previous_ = SysInfoObj;
        SysInfoObj = &session;
    }
    ~TRealServer() override {
        if (SysInfoObj == &session) SysInfoObj = previous_;
        session.Logout();
        server_.reset();
        db_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TRealServer(const TRealServer&) = delete;
    TRealServer& operator=(const TRealServer&) = delete;

    ZoIntf<IZoUnknown> CreateObject(const std::string& className) override {
        ++calls_[className];
        ZoIntf<IZoUnknown> bean = server_->CreateObject(className);
        auto it = recorders_.find(className);
        return it == recorders_.end() || !bean ? bean : it->second(bean);
    }
    // From now on every bean of class Bean::Interface::ClassName is a Bean (a
    // TPassThroughMasterDetailBean or a subclass) made over the server's bean, the returned
    // script and `extra`: what the window sent is recorded on its way.
    template <class Bean, class... Extra>
    TBeanScript& Record(Extra&... extra) {
        using I = typename Bean::Interface;
        TBeanScript& script = scripts_[I::ClassName];
        recorders_[I::ClassName] = [&script, &extra...](ZoIntf<IZoUnknown> bean) {
            return ZoIntf<IZoUnknown>::Adopt(
                static_cast<I*>(new Bean(ZoCast<I>(bean), script, extra...)));
        };
        return script;
    }
    int Calls(const std::string& className) const {
        auto it = calls_.find(className);
        return it == calls_.end() ? 0 : it->second;
    }
    // The factory that counts, in front of the server: a test may put one of its own before it.
    IBeanFactory& Factory() { return *this; }

    void Grant(const std::string& privilege) { server::Grant(*db_, kLogin, {privilege}); }
    // Takes a privilege away on the server: the server refuses at once, whatever the client
    // remembers.
    void Revoke(const std::string& privilege) {
        db_->Prepare("DELETE FROM SYS_USER_PRIV WHERE PRIV_NAME = ?").Bind(1, privilege).Step();
    }

    void AddColor(const std::string& num, const std::string& name, std::int64_t rgb) {
        db_->Prepare("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES (?, ?, ?)")
            .Bind(1, num)
            .Bind(2, name)
            .Bind(3, rgb)
            .Step();
    }
    server::Database& Db() { return *db_; }
    // Runs SQL statements on the test database (rows the windows start from).
    void Exec(const std::string& sql) { db_->Exec(sql); }
    // The first column of the first row of `sql`, as text ("" when there is no row).
    std::string Scalar(const std::string& sql) {
        server::Stmt st = db_->Prepare(sql);
        return st.Step() ? st.Text(0) : std::string();
    }
    // The first column of the first row of `sql` as a number (-1 when there is no row).
    std::int64_t Count(const std::string& sql) {
        server::Stmt st = db_->Prepare(sql);
        return st.Step() ? st.Int(0) : -1;
    }
    // The first column of every row of `sql`, as text.
    std::vector<std::string> Texts(const std::string& sql) {
        server::Stmt st = db_->Prepare(sql);
        std::vector<std::string> out;
        while (st.Step()) out.push_back(st.Text(0));
        return out;
    }

    TSysInfo session;

private:
    static constexpr const char* kLogin = "clerk";
    static constexpr const char* kPassword = "window-test-password";
    // Hashing is slow on purpose; one hash serves every server of the run.
    static const std::string& PasswordHash() {
        static const std::string hash = server::HashPassword(kPassword);
        return hash;
    }

    std::string dir_;
    std::shared_ptr<server::Database> db_;
    std::unique_ptr<server::BeanServer> server_;
    std::map<std::string, int> calls_;
    std::map<std::string, TBeanScript> scripts_;
    std::map<std::string, std::function<ZoIntf<IZoUnknown>(ZoIntf<IZoUnknown>)>> recorders_;
    TSysInfo* previous_ = nullptr;
};

}  // namespace zo::test
