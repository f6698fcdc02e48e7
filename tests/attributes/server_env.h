// A real bean server on a fresh temporary database with one logged-in user, bound as the
// module's session for the life of the object. Bean creations are counted by class name.
#pragma once

#include "host/contracts/constants.h"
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

// Every privilege the module asks for.
inline std::vector<std::string> AllPrivileges() {
    return {zo::Privileges::All.begin(), zo::Privileges::All.end()};
}

class CountingFactory : public zo::IBeanFactory {
public:
    explicit CountingFactory(zo::IBeanFactory& inner) : inner_(inner) {}
    zo::ZoIntf<zo::IZoUnknown> CreateObject(const std::string& className) override {
        ++calls[className];
        return inner_.CreateObject(className);
    }
    std::map<std::string, int> calls;

private:
    zo::IBeanFactory& inner_;
};

class ServerEnv {
public:
    // privileges: those granted to the user ("" entries are skipped).
    explicit ServerEnv(const std::vector<std::string>& privileges = AllPrivileges()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "prodbase-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        EXPECT_NE(made, nullptr);
        dir_ = made ? made : pattern;
        db_ = zo::server::InitDatabase(dir_ + "/test.db", false);
        db_->Prepare("INSERT INTO SYS_USER(LOGIN, PASSWORD_HASH) VALUES (?, ?)")
            .Bind(1, "tester")
            .Bind(2, PasswordHash())
            .Step();
        userId_ = db_->LastInsertId();
        for (const auto& p : privileges)
            if (!p.empty()) Grant(p);
        server_ = std::make_unique<zo::server::BeanServer>(db_);
        counting_ = std::make_unique<CountingFactory>(*server_);
        session.SetBeanFactory(counting_.get());
        std::string error;
        EXPECT_TRUE(session.Login("tester", kPassword, error)) << error;
        previous_ = zo::SysInfoObj;
        zo::SysInfoObj = &session;
    }
    ~ServerEnv() {
        if (zo::SysInfoObj == &session) zo::SysInfoObj = previous_;
        session.Logout();
        counting_.reset();
        server_.reset();
        db_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ServerEnv(const ServerEnv&) = delete;
    ServerEnv& operator=(const ServerEnv&) = delete;

    void Grant(const std::string& privilege) { zo::server::Grant(*db_, "tester", {privilege}); }
    // Takes a privilege away on the server: the server refuses at once, whatever the client
    // remembers.
    void Revoke(const std::string& privilege) {
        db_->Prepare("DELETE FROM SYS_USER_PRIV WHERE USER_ID = ? AND PRIV_NAME = ?")
            .Bind(1, userId_)
            .Bind(2, privilege)
            .Step();
    }
    void AddColor(const std::string& num, const std::string& name, std::int64_t rgb) {
        db_->Prepare("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES (?, ?, ?)")
            .Bind(1, num)
            .Bind(2, name)
            .Bind(3, rgb)
            .Step();
    }
    int Calls(const std::string& className) const {
        auto it = counting_->calls.find(className);
        return it == counting_->calls.end() ? 0 : it->second;
    }
    zo::server::Database& Db() { return *db_; }
    // Runs SQL statements on the test database (fixtures the windows start from).
    void Exec(const std::string& sql) { db_->Exec(sql); }
    // The counting factory in front of the server: a test may put a factory of its own before it.
    zo::IBeanFactory& Factory() { return *counting_; }

    zo::TSysInfo session;

private:
    static constexpr const char* kPassword = "test-only-password";
    // Hashing is slow on purpose; one hash serves every environment of the run.
    static const std::string& PasswordHash() {
        static const std::string hash = zo::server::HashPassword(kPassword);
        return hash;
    }

    std::string dir_;
    std::shared_ptr<zo::server::Database> db_;
    std::unique_ptr<zo::server::BeanServer> server_;
    std::unique_ptr<CountingFactory> counting_;
    std::int64_t userId_ = 0;
    zo::TSysInfo* previous_ = nullptr;
};

}  // namespace prodbase::testing
