// The project's version as every program reports it on --version: the release number from the
// build files and, when built from a git checkout, the commit.
#pragma once

#include <string>

namespace zo {

// "0.1.0", the project's release number.
const char* ProjectVersion();
// The short commit id the program was built from, or "" when built outside git.
const char* BuildCommit();
// One line for --version: "zo-host（prodbase）0.1.0，提交 1a2b3c4d5e6f".
std::string VersionLine(const std::string& program);
// Whether the arguments ask for the version (--version anywhere on the command line).
bool WantsVersion(int argc, char** argv);

}  // namespace zo
