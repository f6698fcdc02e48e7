// Loads libprodbase.so the way any host does: dlopen, resolve the exports by name, bind the
// session with Initialize before anything else is called.
#pragma once

#include "module/exports.h"

#include <string>
#include <vector>

namespace zo::host {

// One maintenance window as the host's menu offers it, from the module's window catalogue.
struct WindowEntry {
    const char* exportName;           // "ProdColorMan"
    std::string caption;              // menu text: the window's caption
    prodbase::WindowFn fn = nullptr;  // resolved export
    bool available = false;           // built; otherwise the export refuses
};

class ModuleLoader {
public:
    ModuleLoader() = default;
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Opens the library and resolves every export; false with a message when the file cannot be
    // loaded or an export is missing.
    bool Load(const std::string& path, std::string& error);
    void Initialize(zo::TSysInfo* session);

    // The nine maintenance windows, in menu order.
    std::vector<WindowEntry>& Windows() { return windows_; }
    WindowEntry* FindWindow(const std::string& exportName);

    void* Symbol(const char* name) const;

    // Where the host finds the module by default: ../lib next to the running program.
    static std::string DefaultPath();

private:
    void* handle_ = nullptr;
    prodbase::InitializeFn initialize_ = nullptr;
    std::vector<WindowEntry> windows_;
};

}  // namespace zo::host
