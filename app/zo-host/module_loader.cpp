#include "app/zo-host/module_loader.h"

#include "app/common/program_paths.h"

#include "host/forms/window_def.h"
#include "resources/window_catalogue.h"
#include "resources/window_definitions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace zo::host {

ModuleLoader::~ModuleLoader() {
    // The module keeps only the session reference; the host owns the session and outlives
    // every window, so the library stays loaded until the process ends (unloading it under
    // Qt's still-registered metaobjects would be a trap).
}

std::string ModuleLoader::DefaultPath() { return zo::DefaultModulePath(); }

bool ModuleLoader::Load(const std::string& path, std::string& error) {
    std::error_code missing;
    // A bare name is looked up by the loader in the library paths.
    if (path.find('/') != std::string::npos && !std::filesystem::exists(path, missing)) {
        error = "找不到模块 " + path;
        return false;
    }
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // The loader's own words name the missing library or symbol: kept as a detail.
        const char* e = dlerror();
        error = "无法加载模块 " + path + "（" + (e ? e : "") + "）";
        return false;
    }
    for (const char* name : prodbase::kExportNames) {
        if (!dlsym(handle_, name)) {
            error = std::string("模块缺少导出函数 ") + name;
            return false;
        }
    }
    initialize_ = reinterpret_cast<prodbase::InitializeFn>(dlsym(handle_, "Initialize"));
    // The module's catalogue says which windows exist and which are built; their captions are
    // those of the window definitions.
    windows_.clear();
    for (const auto& w : prodbase::resources::kWindowCatalogue) {
        const auto def = prodbase::resources::WindowDefinition(w.Definition);
        windows_.push_back({w.ExportName, zo::ParseWindowDef(def).Caption,
                            reinterpret_cast<prodbase::WindowFn>(dlsym(handle_, w.ExportName)),
                            w.Built});
    }
    return true;
}

void ModuleLoader::Initialize(zo::TSysInfo* session) { initialize_(session); }

WindowEntry* ModuleLoader::FindWindow(const std::string& exportName) {
    for (auto& w : windows_)
        if (exportName == w.exportName) return &w;
    return nullptr;
}

void* ModuleLoader::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace zo::host
