// Versioned schema: migrations run in order inside one write transaction each; the applied
// version is kept in PRAGMA user_version.
#pragma once

#include "server/storage.h"

namespace zo::server {

int SchemaVersion(Database& db);
int LatestSchemaVersion();
// Applies every migration newer than the file's version.
void MigrateSchema(Database& db);

}  // namespace zo::server
