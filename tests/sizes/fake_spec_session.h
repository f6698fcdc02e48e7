// The session of the spec window tests: the recording spec bean of tests/common and the
// privileges the user holds, bound as the module's session for the fake's life.
#pragma once

#include "tests/common/recording_beans.h"

#include <set>
#include <string>

namespace sizes_test {

struct FakeSession {
    // Grants exactly these privileges (asked when a window takes its flags).
    void Grant(const std::set<std::string>& privileges) {
        for (const auto& p : privileges) Recording.Grant(p);
    }
    zo::test::TRecordingSession Recording;
    zo::test::TBeanScript& Spec = Recording.Register<zo::test::TRecordingSpecBean>();
};

}  // namespace sizes_test
