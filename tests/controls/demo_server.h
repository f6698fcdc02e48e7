// The real bean server on a fresh copy of the demo database, with one user (of the head office
// unless told otherwise) logged in and bound as the module's session for the life of the object.
// Bean creations are counted by class name; rights can be taken away on the server.
#pragma once

#include "host/contracts/privileges.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/auth.h"
#include "server/bean_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace prodbase::testing {

class DemoServer : public zo::IBeanFactory {
public:
    // privileges: those granted ("" entries skipped); by default every one.
    // unitId: the organization the user belongs to (1 the head office, 3 the south agent).
    explicit DemoServer(std::vector<std::string> privileges = {zo::Privileges::All.begin(),
                                                               zo::Privileges::All.end()},
                        int unitId = 1) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "prodbase-controls-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        db_ = zo::server::InitDatabase(dir_ + "/demo.db", true);
        db_->Prepare("INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH, UNIT_ID) VALUES ('clerk', ?, ?)")
            .Bind(1, PasswordHash())
            .Bind(2, std::int64_t(unitId))
            .Step();
        privileges.erase(std::remove(privileges.begin(), privileges.end(), ""), privileges.end());
        if (!privileges.empty()) zo::server::Grant(*db_, "clerk", privileges);
        server_ = std::make_unique<zo::server::BeanServer>(db_);
        session.SetBeanFactory(this);
        std::string error;
        EXPECT_TRUE(session.Login("clerk", kPassword, error)) << error;
        previous_ = zo::SysInfoObj;
        zo::SysInfoObj = &session;
    }
    ~DemoServer() override {
        if (zo::SysInfoObj == &session) zo::SysInfoObj = previous_;
        session.Logout();
        server_.reset();
        db_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    zo::ZoIntf<zo::IZoUnknown> CreateObject(const std::string& className) override {
        ++calls_[className];
        return server_->CreateObject(className);
    }
    int Calls(const std::string& className) const {
        auto it = calls_.find(className);
        return it == calls_.end() ? 0 : int(it->second);
    }
    void Revoke(const std::string& privilege) {
        db_->Prepare("DELETE FROM SYS_USER_PRIV WHERE PRIV_NAME = ?").Bind(1, privilege).Step();
    }
    // The first column of the first row of `sql`, as text ("" when there is no row).
    std::string Scalar(const std::string& sql) {
        zo::server::Stmt st = db_->Prepare(sql);
        return st.Step() ? st.Text(0) : std::string();
    }

    zo::TSysInfo session;

private:
    static constexpr const char* kPassword = "controls-test-password";
    // Hashing is slow on purpose; one hash serves every server of the run.
    static const std::string& PasswordHash() {
        static const std::string hash = zo::server::HashPassword(kPassword);
        return hash;
    }

    std::string dir_;
    std::shared_ptr<zo::server::Database> db_;
    std::unique_ptr<zo::server::BeanServer> server_;
    std::map<std::string, long> calls_;
    zo::TSysInfo* previous_ = nullptr;
};

}  // namespace prodbase::testing
