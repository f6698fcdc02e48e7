#include "app/common/program_paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace zo {

std::string ProgramDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path().string();
}

std::string DefaultModulePath() {
    const std::filesystem::path lib = std::filesystem::path(ProgramDir()).parent_path() / "lib";
    std::error_code ec;
    // The installed place first: a build tree has no lib/prodbase.
    if (std::filesystem::exists(lib / "prodbase" / "libprodbase.so", ec))
        return (lib / "prodbase" / "libprodbase.so").string();
    return (lib / "libprodbase.so").string();
}

std::string ProgramShareDir() {
    return (std::filesystem::path(ProgramDir()).parent_path() / "share").string();
}

}  // namespace zo
