// SQLite's SQL as PostgreSQL's (see pg_store.cpp). Internal to the server; declared apart for
// tests.
#pragma once

#include "server/storage.h"

#include <string>
#include <string_view>

namespace zo::server {

// Placeholders ? and ?N become $N (params: how many the statement takes), IS [NOT] ? becomes
// IS [NOT] DISTINCT FROM, LIKE becomes ILIKE; quoted literals, names and comments stay as they are.
std::string PgSql(std::string_view sql, int& params);
// The schema's DDL: INTEGER as BIGINT (INTEGER PRIMARY KEY as an identity), TEXT with COLLATE "C".
std::string PgDdl(std::string_view ddl);
// The kind of failure a SQLSTATE tells.
StoreError PgErrorKind(std::string_view sqlstate);

}  // namespace zo::server
