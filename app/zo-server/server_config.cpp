/*
 * Merges a configuration file into the command line: each setting in the file becomes a "--name
 * value" pair between the program name and the typed arguments. ApplyConfigFile chooses the file,
 * and ReadConfig returns the pairs or the reason the file is refused. argc and argv are replaced
 * only after both have succeeded. KeyFileProblem stands apart from this and judges a key file by
 * its permission bits.
 */
#include "app/zo-server/server_config.h"

#include "app/common/version.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <vector>

namespace zo::serverapp {

namespace {

// Names as the file spells them, without dashes. "config" is not among them, so a file cannot name
// another file.
const std::set<std::string> kSettings = {"db",      "listen",  "tls-cert",
                                         "tls-key", "threads", "connections"};

std::string Trim(const std::string& s) {
    // "\r" is included because getline removes only the "\n" of a CRLF line ending.
    const char* ws = " \t\r";
    size_t b = s.find_first_not_of(ws);
    // Without this return, substr would throw on a blank line, since b is then npos.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// "--name value" pairs, in the file's order; false with the reason in error.
bool ReadConfig(const std::string& path, std::vector<std::string>& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "无法读取配置文件 " + path;
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        line = Trim(line);
        // An indented "#" starts a comment too, but one after a value stays part of that value.
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "配置文件 " + path + " 第 " + std::to_string(n) + " 行：";
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = where + "应为“名称 = 值”";
            return false;
        }
        std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (!kSettings.count(name)) {
            error = where + "未知的设置“" + name + "”";
            return false;
        }
        if (value.empty()) {
            error = where + "设置 " + name + " 缺少值";
            return false;
        }
        out.push_back("--" + name);
        out.push_back(value);
    }
    // A database password in a file that anyone may read is no password.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IROTH)) {
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            const std::string& v = out[i + 1];
            size_t scheme = v.find("://"), at = v.find('@');
            const bool inUserInfo =
                scheme != std::string::npos && at != std::string::npos &&
                v.substr(scheme + 3, at - scheme - 3).find(':') != std::string::npos;
            if (out[i] == "--db" && (inUserInfo || v.find("password=") != std::string::npos)) {
                error = "配置文件 " + path +
                        " 其他用户可以读取，却含有数据库密码：请把密码放进只有服务账户能读的 "
                        "PGPASSFILE，或执行 chmod 640 " +
                        path;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<int> ApplyConfigFile(int& argc, char**& argv) {
    if (WantsVersion(argc, argv)) {
        std::cout << VersionLine("zo-server") << "\n";
        return 0;
    }
    std::string path;
    bool given = false;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0) {
            if (i + 1 >= argc) {
                std::cerr << "zo-server: 选项 --config 需要一个值\n";
                return 2;
            }
            // When --config is repeated, the last one counts.
            path = argv[++i];
            given = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    struct stat st {};
    // The default file may be missing; a non-empty path given with --config must open, or the
    // start ends with code 2.
    if (!given && stat(kDefaultConfigFile, &st) == 0) path = kDefaultConfigFile;
    std::vector<std::string> settings;
    std::string error;
    if (!path.empty() && !ReadConfig(path, settings, error)) {
        std::cerr << "zo-server: " << error << "\n";
        return 2;
    }
    // Kept for the life of the process: argv points into it.
    static std::vector<std::string> args;
    static std::vector<char*> ptrs;
    args.clear();
    args.push_back(argv[0]);
    // With "threads = 2" in the file and "--threads 4" typed, the result is "zo-server --threads 2
    // --threads 4" and argc is 5.
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), rest.begin(), rest.end());
    ptrs.clear();
    // Pointers are taken only once args is complete, because growing the vector could move its
    // strings. The closing null is not counted in argc.
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    argc = int(args.size());
    argv = ptrs.data();
    return std::nullopt;
}

std::string KeyFileProblem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};  // the TLS set-up names a missing file
    // Group access is not looked at: mode 0640 passes, 0644 is refused.
    if (!(st.st_mode & (S_IROTH | S_IWOTH))) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return "私钥文件 " + path + " 其他用户可以访问（权限 " + mode +
           "），拒绝使用：请执行 chmod 600 " + path;
}

}  // namespace zo::serverapp
