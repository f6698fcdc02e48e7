// The spec scope and size assortment windows against the real bean server: a temporary demo
// database, one clerk with the privileges a case gives, bean creations counted by class name,
// and the fake seam for every dialog and message box.
#pragma once

#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "host/session/sysinfo.h"
#include "server/admin.h"
#include "server/bean_server.h"
#include "tests/common/fake_seam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace sizes_test {

// Every privilege of the two windows (the spec lists come through the spec bean's rights too).
inline std::vector<std::string> SizePrivileges() {
    using namespace zo::Constants;
    return {Priv_ViewSpecScp, Priv_ModifySpecScp, Priv_ViewSat, Priv_ModifySat, Priv_ViewProdSpec};
}

class CountingBeans : public zo::IBeanFactory {
public:
    explicit CountingBeans(zo::IBeanFactory& inner) : inner_(inner) {}
    zo::ZoIntf<zo::IZoUnknown> CreateObject(const std::string& className) override {
        ++Calls[className];
        return inner_.CreateObject(className);
    }
    std::map<std::string, int> Calls;

private:
    zo::IBeanFactory& inner_;
};

class SizeServer {
public:
    explicit SizeServer(const std::vector<std::string>& privileges = SizePrivileges()) {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("zo_size_windows_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = zo::server::InitDatabase((dir_ / "prodbase.db").string(), true);
        zo::server::AddUser(*db_, "clerk", "clerk-pass-1");
        zo::server::Grant(*db_, "clerk", privileges);
        server_ = std::make_unique<zo::server::BeanServer>(db_);
        counting_ = std::make_unique<CountingBeans>(*server_);
        session.SetBeanFactory(counting_.get());
        std::string error;
        EXPECT_TRUE(session.Login("clerk", "clerk-pass-1", error)) << error;
        previous_ = zo::SysInfoObj;
        zo::SysInfoObj = &session;
    }
    ~SizeServer() {
        if (zo::SysInfoObj == &session) zo::SysInfoObj = previous_;
        counting_.reset();
        server_.reset();
        db_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SizeServer(const SizeServer&) = delete;
    SizeServer& operator=(const SizeServer&) = delete;

    int Calls(const std::string& className) const {
        auto it = counting_->Calls.find(className);
        return it == counting_->Calls.end() ? 0 : it->second;
    }
    // The server refuses from now on what needs this privilege.
    void Revoke(const std::string& privilege) {
        db_->Prepare("DELETE FROM SYS_USER_PRIV WHERE PRIV_NAME = ?").Bind(1, privilege).Step();
    }
    std::int64_t Count(const std::string& sql) {
        auto st = db_->Prepare(sql);
        return st.Step() ? st.Int(0) : -1;
    }
    std::vector<std::string> Texts(const std::string& sql) {
        auto st = db_->Prepare(sql);
        std::vector<std::string> out;
        while (st.Step()) out.push_back(st.Text(0));
        return out;
    }

    zo::TSysInfo session;
    zo::test::TFakeSeamScope seam;

private:
    std::filesystem::path dir_;
    std::shared_ptr<zo::server::Database> db_;
    std::unique_ptr<zo::server::BeanServer> server_;
    std::unique_ptr<CountingBeans> counting_;
    zo::TSysInfo* previous_ = nullptr;
};

// Values of one field over the visible rows, as text.
inline std::vector<std::string> Column(zo::TZoClientDataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    const int f = ds.FieldByName(field).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.ValueAt(r, f).AsString());
    return out;
}

}  // namespace sizes_test

#include "host/forms/controls.h"

namespace sizes_test {

// Types (or picks, in a lookup column) a value into the current row's cell of `grid` through
// the grid's model, as the cell editor ends; the row being appended is the model's last row.
inline bool TypeCell(zo::TZoDBGrid& grid, zo::TZoClientDataSet& ds, const std::string& field,
                     const char* text) {
    auto* model = grid.Model();
    const int col = grid.ColumnOfField(field);
    const int row = ds.State() == zo::DataSetState::Insert ? model->rowCount() - 1 : ds.RecNo() - 1;
    return model->setData(model->index(row, col), QString::fromUtf8(text), Qt::EditRole);
}

}  // namespace sizes_test
