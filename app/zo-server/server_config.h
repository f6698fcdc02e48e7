// zo-server's configuration file and its start-up checks. The file holds the same settings as
// the command-line options, one "name = value" a line ("#" starts a comment):
//
//   db = postgresql:///prodbase?host=/run/postgresql
//   listen = 0.0.0.0:8443
//
// /etc/prodbase/zo-server.conf is read when it exists, another file with --config FILE; an
// option given on the command line wins over the file.
#pragma once

#include <optional>
#include <string>

namespace zo::serverapp {

inline constexpr const char* kDefaultConfigFile = "/etc/prodbase/zo-server.conf";

// Answers --version, takes --config FILE out of the command line and puts the file's settings
// in front of what remains, as options, so that the command line's come later and win. Returns
// the exit code when the program is done (--version, or an unreadable or wrong file, told on
// stderr); argc and argv then stay as they were.
std::optional<int> ApplyConfigFile(int& argc, char**& argv);

// Why the private key file must not be used ("" when it may): a key that users other than its
// owner and group can read is no longer private.
std::string KeyFileProblem(const std::string& path);

}  // namespace zo::serverapp
