/*
 * Builds the version text from the macros ZO_VERSION and ZO_COMMIT. An empty commit drops the
 * commit part of the line, and only an argument equal to --version counts.
 */
#include "app/common/version.h"

#include "zo_version_info.h"

#include <cstring>

namespace zo {

const char* ProjectVersion() { return ZO_VERSION; }
const char* BuildCommit() { return ZO_COMMIT; }

std::string VersionLine(const std::string& program) {
    std::string line = program + "（prodbase）" + ZO_VERSION;
    if (*ZO_COMMIT) line += std::string("，提交 ") + ZO_COMMIT;
    return line;
}

bool WantsVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

}  // namespace zo
