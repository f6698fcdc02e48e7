// zo-host's configuration: the system's /etc/prodbase/client.conf, then the user's
// $XDG_CONFIG_HOME/prodbase/client.conf, each "name = value" a line ("#" starts a comment):
//
//   server = 总部 https://erp.example.com:8443   (a name, then the address; may repeat)
//   ca-file = /etc/prodbase/ca.pem                (the certificate that signed the servers')
//   database = /home/li/prodbase.db               (a local database file)
//   login = li                                    (the last login name)
//   last = https://erp.example.com:8443           (the server or file chosen last)
//
// Servers of both files are offered; for the other settings the user's file wins. Only the
// user's file is ever written, and only its remembered settings change.
#pragma once

#include <string>
#include <vector>

namespace zo::host {

struct ServerEntry {
    std::string Name, Url;  // Name is the address itself when the line gives none
};

struct ClientConfig {
    std::vector<ServerEntry> Servers;
    std::string CaFile, Database, Login, Last;
    // Lines that could not be read, for stderr ("client.conf 第 3 行：...").
    std::vector<std::string> Problems;
};

inline constexpr const char* kSystemClientConfig = "/etc/prodbase/client.conf";
// $XDG_CONFIG_HOME/prodbase/client.conf, ~/.config/... when unset.
std::string UserClientConfigPath();

// Reads the files in order (missing ones are skipped), later ones winning.
ClientConfig LoadClientConfig(const std::vector<std::string>& paths);

// Writes what was chosen into the user's file: database (when a file was chosen), login and
// last; every other line stays as it was. False with the reason in error.
bool RememberChoice(const std::string& userPath, const std::string& last, bool isDatabase,
                    const std::string& login, std::string& error);

}  // namespace zo::host
