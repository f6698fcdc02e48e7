// A real session over the fake bean server, with in-memory settings stores that count reads,
// bound as the module's session reference for the duration of a test.
#pragma once

#include "host/data/dataset.h"
#include "host/session/sysinfo.h"
#include "tests/session/fake_beans.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace prodbase::testing {

// Settings live in a map keyed by section and key together, so equal keys in different sections
// stay apart. A later write to the same pair replaces the value.
class CountingStore : public zo::TZoSettingsStore {
public:
    std::map<std::pair<std::string, std::string>, std::string> Values;
    int Reads = 0;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) override {
        // Counted before the lookup, so a read that falls back to the default counts too.
        ++Reads;
        auto it = Values.find({section, key});
        return it == Values.end() ? defaultValue : it->second;
    }
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override {
        Values[{section, key}] = value;
    }
};

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.SetBeanFactory(&factory);
        std::string error;
        ASSERT_TRUE(session.Login("admin", "secret", error)) << error;
        auto l = std::make_unique<CountingStore>();
        auto s = std::make_unique<CountingStore>();
        // The raw pointers are taken before the stores are moved into the session, which owns them
        // from then on; tests must not delete them.
        local = l.get();
        server = s.get();
        session.SetSettingsStores(std::move(l), std::move(s));
        zo::SysInfoObj = &session;
        // Cleared last, so calls made during login do not appear in a test's counts.
        factory.State.calls.ByMethod.clear();
    }
    void TearDown() override {
        // Unbound here because the session is destroyed with the fixture and the global would
        // otherwise dangle.
        zo::SysInfoObj = nullptr;
        // No bean reference outlives the call that made it.
        EXPECT_EQ(factory.State.LiveBeans, 0);
    }
    int BeanCalls() const { return factory.State.calls.Total(); }
    bool Cached(const char* key) const { return session.Cache.IndexOf(key) >= 0; }

    // Values are compared as text, so an integer 3 reads as "3". The walk leaves the dataset's
    // cursor at the end.
    static std::vector<std::string> Column(zo::TZoClientDataSet& ds, const char* field) {
        std::vector<std::string> out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
        return out;
    }

    // Declared before the session, so it is destroyed after the session that holds a pointer to
    // it.
    zo::testing::FakeFactory factory;
    zo::TSysInfo session;
    CountingStore* local = nullptr;   // SettingsStore1
    CountingStore* server = nullptr;  // SettingsStore2
};

}  // namespace prodbase::testing
