// The two settings stores of a session: an INI file on the user's machine (SettingsStore1) and
// the per-user store kept by the server (SettingsStore2).
#pragma once

#include "host/session/sysinfo.h"

#include <string>
#include <vector>

namespace zo {

// UTF-8 INI file: "[section]" lines, "key=value" lines, ";" or "#" comment lines. Section and
// key names compare ignoring ASCII letter case; blanks around names and values are dropped.
// The file is read when the store is made; every write reads it again and rewrites it whole
// (through a temporary file and a rename), keeping comments, the order of what it already held
// and what other writers put there meanwhile. A missing
// file reads as empty; a file that is not UTF-8 text raises std::runtime_error (when the store is
// made, and on a write, which then leaves it as it was); a name or value that would break the line
// structure (a line break, or a
// "]" / "=" where it ends a name) is refused with std::invalid_argument.
class TZoIniSettingsStore : public TZoSettingsStore {
public:
    explicit TZoIniSettingsStore(std::string path);
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    const std::string& Path() const { return path_; }

private:
    struct Line {
        std::string Text;  // as read, for comments and blank lines
        std::string Key;   // empty for a section header, comment or blank line
        std::string Value;
        bool Section = false;  // Key holds the section name then
    };
    void Load();
    void Save() const;
    std::string path_;
    std::vector<Line> lines_;
};

// The server-kept store, read and written through TSysBean with the session's id. A read that
// fails or finds nothing gives the default; a failed write raises TUserException with the
// server's message.
class TZoServerSettingsStore : public TZoSettingsStore {
public:
    explicit TZoServerSettingsStore(TSysInfo& session) : session_(session) {}
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;

private:
    TSysInfo& session_;
};

}  // namespace zo
