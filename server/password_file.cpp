// Reading a password file.
#include "server/password_file.h"

#include "host/data/utf8.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zo::server {

// Takes the first line of a file as the password and turns each unusable case into an error worded
// for a person.
std::string ReadPasswordFile(const std::string& path) {
    struct stat st {};
    // Tested first, since opening a folder can succeed on Linux and fail only when read.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw std::runtime_error("密码文件“" + path + "”是一个文件夹，不是文件。");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("无法读取密码文件“" + path + "”。");
    std::string password;
    std::getline(in, password);
    if (in.bad()) throw std::runtime_error("无法读取密码文件“" + path + "”。");
    // getline has dropped the \n already; this removes the \r of a CRLF file.
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
        password.pop_back();
    // The offset counts from 0, the message from 1.
    if (size_t bad = Utf8ErrorOffset(password); bad != std::string::npos)
        throw std::runtime_error("密码文件“" + path + "”不是 UTF-8 文本（第 " +
                                 std::to_string(bad + 1) + " 个字节）。");
    if (password.empty()) throw std::runtime_error("密码文件“" + path + "”的第一行是空的。");
    return password;
}

}  // namespace zo::server
