// Test fixture for the bean server: a fresh copy of a demo database per test, users with all
// privileges ("admin") and with view privileges only ("viewer"), and client-side helpers that
// call beans the way the module does (packed texts, client datasets, back-filled results).
// ZO_TEST_STORE chooses the store the suite runs on: "sqlite" (default, a file per test),
// "postgresql" (a database per test in the program's own throwaway cluster) or "remote" (such a
// database behind a zo-server of its own, the beans created through the remote bean factory;
// the test still reads the database directly to check what was stored).
#pragma once

#include "app/common/remote_factory.h"
#include "host/contracts/beans.h"
#include "host/contracts/fields.h"
#include "host/contracts/privileges.h"
#include "host/data/condition.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "resources/window_definitions.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/zo_server_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace zo::server::test {

// What a zo-admin run printed (stdout and stderr together) and its exit status.
struct AdminOutcome {
    int Status;
    std::string Out;
};

// Runs zo-admin with a shell-quoted argument string, after the shell commands in prelude.
inline AdminOutcome RunZoAdmin(const std::string& args, const std::string& prelude = "") {
    const std::string cmd = prelude + std::string(ZO_BINARY_DIR) + "/bin/zo-admin " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// The titles of a list as export writes it: the field table's label of each field the window's
// main grid shows, in the grid's order. Read from the table and the definition, so that a field
// added to both needs no test changed, while a column export drops or moves still shows.
inline std::vector<std::string> ListLabels(const Fields::Table& table, std::string_view window) {
    const std::string def(prodbase::resources::WindowDefinition(window));
    const size_t grid = def.find("\"grdMain\"");
    const std::string columns =
        def.substr(grid, def.find(']', def.find("\"columns\"", grid)) - grid);
    static const std::regex field(R"re("field"\s*:\s*"([A-Z_0-9]+)")re");
    std::vector<std::string> out;
    for (std::sregex_iterator i(columns.begin(), columns.end(), field), end; i != end; ++i) {
        const Fields::Field* f = table.Find((*i)[1].str());
        out.emplace_back(f ? std::string(f->Label)
                           : "(" + (*i)[1].str() + " not in " + std::string(table.Name) + ")");
    }
    return out;
}

inline constexpr PackOptions kPack = poCompress | poEncode;
inline const char* kAdminPassword = "admin-password-1";
inline const char* kViewerPassword = "viewer-password-1";

inline std::string Pack(const std::string& s) { return ZoPack(s, kPack); }

inline bool OnRemote() {
    const char* s = std::getenv("ZO_TEST_STORE");
    return s && std::string(s) == "remote";
}
inline bool OnPostgres() {
    const char* s = std::getenv("ZO_TEST_STORE");
    return OnRemote() || (s && std::string(s) == "postgresql");
}

// The zo-server of the running test ("" when beans run in process).
inline std::string& RemoteUrl() {
    static std::string url;
    return url;
}

struct Leaf {
    std::string Field, Type, Op, Value;
    bool Null = false;  // the leaf's value is NULL instead of Value
};

inline std::string Cond(const std::vector<Leaf>& leaves, std::vector<TZoSortItem> sort = {}) {
    TZoConditionTree t;
    for (const auto& l : leaves) {
        auto n = std::make_unique<TZoConditionLeafNode>(l.Field, l.Type, l.Op);
        if (l.Null) n->SetValue(1, zo::Value());
        else n->SetAsString(1, l.Value);
        t.AddChild(t.GetRoot(), std::move(n));
    }
    t.Sort = std::move(sort);
    return Pack(t.IsEmpty() && t.Sort.empty() ? std::string() : t.GetXML());
}

// Values of one field over every row of a dataset, as text.
inline std::vector<std::string> Column(TZoClientDataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    int f = ds.FieldByName(field).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.ValueAt(r, f).AsString());
    return out;
}

// One logged-in session on its own server object (its own SQLite connection, as another host
// process would have).
class Client {
public:
    Client(const std::string& path, const std::string& login, const std::string& password)
        : server_(BeanServer::Open(path)) {
        if (!RemoteUrl().empty())
            remote_ = std::make_unique<remote::RemoteBeanFactory>(
                RemoteUrl(), zo::test::ZoServerProcess::CertFile());
        auto sys = Sys();
        std::int32_t unit = 0;
        std::string e;
        ok_ = sys->Login(login, password, S, unit, e);
        error_ = e;
    }
    bool LoggedIn() const { return ok_; }
    const std::string& LoginError() const { return error_; }
    // Direct access to the database, also when the beans run on zo-server.
    BeanServer& Server() { return *server_; }
    IBeanFactory& Factory() { return remote_ ? static_cast<IBeanFactory&>(*remote_) : *server_; }

    template <class I>
    ZoIntf<I> Bean() {
        return ZoCast<I>(Factory().CreateObject(I::ClassName));
    }
    ZoIntf<ISysBean> Sys() { return Bean<ISysBean>(); }

    // Loads a list; fails the test on a false answer.
    template <class I>
    void List(TZoClientDataSet& ds, const std::string& cond = Pack("")) {
        std::string d, e;
        ASSERT_TRUE(Bean<I>()->GetList(S, cond, d, e)) << e;
        ds.SetXMLData(ZoUnpack(d));
    }
    template <class I>
    void Detail(TZoClientDataSet& ds, std::int32_t id) {
        std::string d, e;
        ASSERT_TRUE(Bean<I>()->GetDetail(S, id, d, e)) << e;
        ds.SetXMLData(ZoUnpack(d));
    }

    // Save of a single-list bean; on success the result delta is back-filled and merged.
    template <class I>
    bool Save(TZoClientDataSet& ds, std::string& e) {
        std::string r;
        if (!Bean<I>()->Save(S, Pack(ds.GetXMLDelta()), r, e)) return false;
        Backfill(ds, r);
        return true;
    }
    template <class I>
    bool SaveMD(TZoClientDataSet& m, TZoClientDataSet& d, std::string& e) {
        std::string rm, rd;
        if (!Bean<I>()->Save(S, Pack(m.GetXMLDelta()), Pack(d.GetXMLDelta()), rm, rd, e))
            return false;
        Backfill(m, rm);
        Backfill(d, rd);
        return true;
    }

    // A master-detail save with no detail changes (the detail delta is the packed empty text).
    template <class I>
    bool SaveMaster(TZoClientDataSet& m, std::string& e) {
        std::string rm, rd;
        if (!Bean<I>()->Save(S, Pack(m.GetXMLDelta()), Pack(""), rm, rd, e)) return false;
        Backfill(m, rm);
        return true;
    }

    static void Backfill(TZoClientDataSet& ds, const std::string& packed) {
        std::string xml = packed.empty() ? std::string() : ZoUnpack(packed);
        if (!xml.empty()) {
            TZoUpdateDataSet u;
            u.SetXMLDelta(xml);
            u.BackfillDataSet(ds);
        }
        ds.MergeChangeLog();
    }

    std::string S;

private:
    std::unique_ptr<BeanServer> server_;
    std::unique_ptr<remote::RemoteBeanFactory> remote_;
    bool ok_ = false;
    std::string error_;
};

class ServerTest : public ::testing::Test {
public:
    // This process's folder of test databases (removed when the program ends).
    static std::filesystem::path Dir() {
        static const std::filesystem::path d = [] {
            auto p = std::filesystem::temp_directory_path() /
                     ("zo_server_test_" + std::to_string(::getpid()));
            std::filesystem::create_directories(p);
            return p;
        }();
        return d;
    }

protected:
    // Built once: hashing passwords is deliberately slow.
    static const std::string& Template() {
        static const std::string path = [] {
            std::string p = (Dir() / "template.db").string();
            if (OnPostgres()) {
                zo::test::PgCluster::Get().CreateDatabase("zo_template");
                p = zo::test::PgCluster::Get().Uri("zo_template");
            }
            std::filesystem::remove(p);
            {
                auto db = InitDatabase(p, true);
                AddUser(*db, "admin", kAdminPassword);
                AddUser(*db, "viewer", kViewerPassword, "SH001");
                AddUser(*db, "nobody", "nobody-password-1");
                std::vector<std::string> all(Privileges::All.begin(), Privileges::All.end()), view;
                for (const auto& e : Privileges::Entities) view.push_back(e.View);
                Grant(*db, "admin", all);
                Grant(*db, "viewer", view);
            }
            return p;
        }();
        return path;
    }

    void SetUp() override {
        if (OnPostgres()) {
            static std::atomic<int> n{0};
            (void)Template();
            pgName_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++n);
            zo::test::PgCluster::Get().CreateDatabase(pgName_, "zo_template");
            path_ = zo::test::PgCluster::Get().Uri(pgName_);
            if (OnRemote()) {
                zoServer_ = std::make_unique<zo::test::ZoServerProcess>(path_);
                RemoteUrl() = zoServer_->Url();
            }
            return;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name() + ".db";
        std::replace(name.begin(), name.end(), '/', '_');
        path_ = (Dir() / name).string();
        std::filesystem::remove(path_);
        std::filesystem::copy_file(Template(), path_);
    }
    void TearDown() override {
        if (!pgName_.empty()) {
            RemoteUrl().clear();
            zoServer_.reset();
            zo::test::PgCluster::Get().DropDatabase(pgName_);
            return;
        }
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
    }

    Client Admin() { return Client(path_, "admin", kAdminPassword); }
    Client Viewer() { return Client(path_, "viewer", kViewerPassword); }

    std::string path_;
    std::string pgName_;
    std::unique_ptr<zo::test::ZoServerProcess> zoServer_;
};

}  // namespace zo::server::test
