/*
 * Reads the program's own path from /proc/self/exe and derives the module and share paths from the
 * parent of its folder.
 */
#include "app/common/program_paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace zo {

std::string ProgramDir() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path().string();
}

std::string DefaultModulePath() {
    const std::filesystem::path root = std::filesystem::path(ProgramDir()).parent_path();
    // With ec, exists does not throw; a failed check falls through to the lib path.
    std::error_code ec;
#ifdef ZO_MODULE_LIBDIR
    // The installed place first: a build tree has no such folder.
    const std::filesystem::path installed = root / ZO_MODULE_LIBDIR / "libprodbase.so";
    if (std::filesystem::exists(installed, ec)) return installed.string();
#endif
    return (root / "lib" / "libprodbase.so").string();
}

std::string ProgramShareDir() {
    return (std::filesystem::path(ProgramDir()).parent_path() / "share").string();
}

}  // namespace zo
