// Colors and the benchmark's user written straight into a bench database, so that a list of any
// size is there before the timed part starts.
#pragma once

#include "host/contracts/privileges.h"
#include "server/admin.h"
#include "server/storage.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace zo::bench {

// rows colors numbered by numFormat (a printf format of one int), names 颜色0, 颜色1, ...
inline void InsertColors(zo::server::Database& db, int rows, const char* numFormat) {
    zo::server::WriteTxn txn(db);
    auto st = db.Prepare("INSERT INTO PROD_COLOR(COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES (?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        char num[16];
        std::snprintf(num, sizeof num, numFormat, i);
        st.Bind(1, std::string(num))
            .Bind(2, "颜色" + std::to_string(i))
            .Bind(3, std::int64_t((i * 2654435761u) & 0xFFFFFF));
        st.Step();
        st.Reset();
    }
    txn.Commit();
}

// The user "bench" with every right.
inline void AddBenchUser(zo::server::Database& db) {
    zo::server::AddUser(db, "bench", "bench-password");
    zo::server::Grant(db, "bench", {zo::Privileges::All.begin(), zo::Privileges::All.end()});
}

}  // namespace zo::bench
