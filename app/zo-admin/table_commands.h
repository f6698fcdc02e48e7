// zo-admin export and import of the tables a company starts with: organizations, personnel,
// brands, units of measure and every code list. They have no bean: zo-admin writes them on the
// database file as `user add` does, through the same import core and its checks, each import in
// one transaction.
#pragma once

#include "host/export/import_rows.h"

#include <string>

namespace zo::admin {

bool IsTable(const std::string& name);
int ExportTable(const std::string& db, const std::string& table, const std::string& path,
                bool xlsx);
ImportReport ImportTable(const std::string& db, const std::string& table, const std::string& path,
                         bool xlsx, const ImportOptions& options);

}  // namespace zo::admin
