// A session whose beans are in-process fakes: a system bean answering privilege checks from a
// set, and a spec bean that records what it was sent and answers what the test scripted.
// Used where the exact call (arguments, whether it happened at all) is what a test checks.
#pragma once

#include "host/data/pack.h"
#include "host/contracts/beans.h"
#include "host/session/sysinfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sizes_test {

struct SpecBeanScript {
    // What the bean answers.
    bool Succeed = true;
    std::string ErrorText = "服务器拒绝了请求。";
    std::string ListXml;             // dataset XML for GetList
    std::string DetailXml;           // dataset XML for GetDetail
    // Result deltas (XML, "" = none), or built from the deltas sent when set.
    std::string MasterResult, DetailResult;
    std::function<std::string(const std::string& sentDelta)> MakeMasterResult, MakeDetailResult;

    // What the bean was sent (unpacked).
    int GetListCalls = 0, GetDetailCalls = 0, SaveCalls = 0;
    std::string SessionSeen;
    std::string Conditions;
    std::vector<std::int32_t> DetailIds;
    std::string SentMaster, SentDetail;
};

class FakeSession {
public:
    FakeSession();
    ~FakeSession();
    zo::TSysInfo& Session() { return session_; }
    SpecBeanScript Spec;
    std::set<std::string> Granted;   // privileges the user holds
    // Replaces SysInfoObj for the fake's life.
    zo::TSysInfo* Previous = nullptr;

private:
    class Factory;
    zo::TSysInfo session_;
    std::unique_ptr<Factory> factory_;
};

// Packs as the session would.
std::string Packed(const std::string& text);

}  // namespace sizes_test
