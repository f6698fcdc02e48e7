// Saves sent with a request id answer once. A client whose answer was lost (its server killed
// between commit and answer, a connection cut) sends the same save again under the same id; the
// first save stored its answer in its own transaction, so the repeat gets that answer and writes
// nothing, on any server of the database and after any restart.
#pragma once

#include "server/bean_server.h"
#include "server/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zo::server {

// How long an answer is kept for a repeat: far beyond any client's retries.
inline constexpr std::int64_t kOutcomeKeepSeconds = 24 * 3600;

struct SaveRequest {
    std::int64_t UserId = 0;
    std::string RequestId;
    std::string Bean;  // what was saved (a table name): an id is not reused across beans
    std::string Hash;  // of the deltas sent: an id is not reused for another save
};

// The request of a save by userId, or nullopt when the call carries no request id. Raises
// UserError for an id that is no printable ASCII of 1 to 128 characters.
std::optional<SaveRequest> RequestOf(const CallContext& call, std::int64_t userId,
                                     const std::string& bean, std::string_view delta1,
                                     std::string_view delta2 = {});

// The stored answer of the request, if any; UserError when its id was used for another save.
bool FindOutcome(Database& db, const SaveRequest& req, std::string& r1, std::string& r2);
// Inside the save's transaction; fails (unique key) when the request's answer is already there.
void StoreOutcome(Database& db, const SaveRequest& req, std::int64_t now, const std::string& r1,
                  const std::string& r2);
// Drops answers older than kOutcomeKeepSeconds (after a commit, outside its transaction).
void PurgeOutcomes(Database& db, std::int64_t now);

// Runs a save once per request. apply(x1, x2) writes in a write transaction and gives the
// result texts, pack turns them into the answers r1, r2. Without a request this is
// InWriteTxn(apply) and packing after the commit. With one: a stored answer is returned as it
// is; else the answer is stored in the save's own transaction, and a save that fails because a
// repeat running alongside stored first (its rows, or the answer's key) returns that answer.
template <class Apply, class Pack>
void SaveOnce(Database& db, const std::optional<SaveRequest>& req, std::int64_t now, Apply&& apply,
              Pack&& pack, std::string& r1, std::string& r2) {
    std::string x1, x2;
    if (!req) {
        InWriteTxn(db, [&] { apply(x1, x2); });
        r1 = pack(x1);
        r2 = pack(x2);
        return;
    }
    // Read outside the transaction: a read inside a serializable one would make saves of other
    // requests at the same moment conflict with it.
    if (FindOutcome(db, *req, r1, r2)) return;
    try {
        InWriteTxn(db, [&] {
            apply(x1, x2);
            r1 = pack(x1);
            r2 = pack(x2);
            StoreOutcome(db, *req, now, r1, r2);
        });
    } catch (const std::exception&) {
        if (FindOutcome(db, *req, r1, r2)) return;
        throw;
    }
    PurgeOutcomes(db, now);
}

}  // namespace zo::server
