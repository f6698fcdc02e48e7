// zo-admin export and import: a bean class's list as its window's grid exports it, and back;
// the organizations, personnel, brands, units and code lists a company starts with.
#pragma once

#include <optional>

namespace zo::admin {

extern const char* const kImportExportUsage;

// Runs `export` or `import` when argv names one of them; nullopt for every other command.
// A usage error prints the usage and gives 2; other failures raise.
std::optional<int> RunImportExport(int argc, char** argv);

}  // namespace zo::admin
