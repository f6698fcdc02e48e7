/*
 * Reads zo-host's settings from a list of files into one ClientConfig and writes the last choice
 * back into the user's file. Loading and saving share one line parser, so both agree on what a
 * setting is. Loading goes on past bad lines and collects a message for each with its file and
 * line number. Saving filters the old lines, appends the new values and replaces the file in one
 * rename.
 */
#include "app/zo-host/client_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zo::host {

namespace {

// Carriage returns count as blanks, so files with CRLF line ends read the same. Text of blanks
// alone returns early, because substr would throw on a start of npos.
std::string Trim(const std::string& s) {
    const char* ws = " \t\r";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// name and value of a setting line; false for blanks and comments.
bool Setting(const std::string& raw, std::string& name, std::string& value) {
    std::string line = Trim(raw);
    // "#" starts a comment only at the head of a line; later in the line it belongs to the value.
    if (line.empty() || line[0] == '#') return false;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        // An empty name with a true result marks a malformed line: LoadClientConfig reports it,
        // RememberChoice keeps it.
        name.clear();
        return true;
    }
    // Only the first "=" separates, so "database = /a=b.db" yields the value "/a=b.db".
    name = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

}  // namespace

// A relative XDG_CONFIG_HOME is ignored like an unset one. Without HOME the path starts at the
// current directory.
std::string UserClientConfigPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg && xdg[0] == '/'
                                     ? std::filesystem::path(xdg)
                                     : std::filesystem::path(home ? home : ".") / ".config";
    return (base / "prodbase" / "client.conf").string();
}

ClientConfig LoadClientConfig(const std::vector<std::string>& paths) {
    ClientConfig c;
    for (const auto& path : paths) {
        std::ifstream in(path);
        if (!in) continue;
        std::string line, name, value;
        // The count advances in the loop header, so skipped lines are counted too and the reported
        // number matches the file.
        for (int n = 1; std::getline(in, line); ++n) {
            if (!Setting(line, name, value)) continue;
            const std::string where = path + " 第 " + std::to_string(n) + " 行：";
            if (name.empty()) {
                c.Problems.push_back(where + "应为“名称 = 值”");
            } else if (name == "server") {
                // The address is the last word; what comes before it names the server.
                size_t sp = value.find_last_of(" \t");
                ServerEntry e;
                e.Url = sp == std::string::npos ? value : value.substr(sp + 1);
                // For "A B URL" the last blank splits off "URL" and leaves the name "A B". A value
                // of one word serves as both.
                e.Name = sp == std::string::npos ? value : Trim(value.substr(0, sp));
                if (e.Url.rfind("https://", 0) != 0) {
                    c.Problems.push_back(where + "服务器的地址应以 https:// 开头");
                    continue;
                }
                // An address already listed, from this file or an earlier one, keeps its place and
                // takes the newer name, so no address is offered twice.
                bool known = false;
                for (auto& s : c.Servers)
                    if (s.Url == e.Url) known = true, s.Name = e.Name;
                if (!known) c.Servers.push_back(e);
            } else if (name == "ca-file") {
                c.CaFile = value;
            } else if (name == "database") {
                c.Database = value;
            } else if (name == "login") {
                c.Login = value;
            } else if (name == "last") {
                c.Last = value;
            } else {
                c.Problems.push_back(where + "未知的设置“" + name + "”");
            }
        }
    }
    return c;
}

bool RememberChoice(const std::string& userPath, const std::string& last, bool isDatabase,
                    const std::string& login, std::string& error) {
    std::vector<std::string> kept;
    {
        // A file that does not exist yet gives no lines, and the first choice creates it.
        std::ifstream in(userPath);
        std::string line, name, value;
        while (std::getline(in, line)) {
            // Old copies of what is appended below are dropped. After choosing a server the stored
            // database line stays, so the file is still offered next time.
            if (Setting(line, name, value) &&
                (name == "login" || name == "last" || (isDatabase && name == "database")))
                continue;
            kept.push_back(line);
        }
    }
    if (isDatabase) kept.push_back("database = " + last);
    kept.push_back("login = " + login);
    kept.push_back("last = " + last);
    std::error_code ec;
    // The error is not examined here: a directory that could not be made shows when the file
    // beside it cannot be written.
    std::filesystem::create_directories(std::filesystem::path(userPath).parent_path(), ec);
    // Written beside and renamed, so that a full disk never leaves half a file.
    const std::string tmp = userPath + ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& l : kept) out << l << "\n";
        // Flushing before the test brings out write errors still hidden in the buffer; the user's
        // file is untouched at that point.
        if (!out.flush()) {
            error = "无法写入 " + userPath;
            return false;
        }
    }
    std::filesystem::rename(tmp, userPath, ec);
    if (ec) {
        error = "无法写入 " + userPath;
        return false;
    }
    return true;
}

}  // namespace zo::host
