// Where a program finds what was installed with it, relative to its own file, so that a tree
// unpacked anywhere works as well as /usr: the module beside the host libraries, the shared data
// (icons) in ../share.
#pragma once

#include <string>

namespace zo {

// The folder of the running program (from /proc/self/exe), or "." when it cannot be read.
std::string ProgramDir();
// libprodbase.so as installed (../lib/<multiarch>/prodbase/) or as built (../lib/).
std::string DefaultModulePath();
// ../share beside the program: icons, the desktop entry, help.
std::string ProgramShareDir();

}  // namespace zo
