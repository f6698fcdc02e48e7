// Passwords of the host programs come from files only, never from the command line, so that
// they never show in a process list. Shared by zo-admin, zo-host and zo-lookup.
#pragma once

#include <string>

namespace zo::server {

// The first line of the file, without its line end. Raises std::runtime_error with a message
// for a person: the file is missing, unreadable, a folder, not UTF-8 text, or its first line is
// empty.
std::string ReadPasswordFile(const std::string& path);

}  // namespace zo::server
