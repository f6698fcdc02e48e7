// The answers of saves sent with a request id, in SYS_SAVE_OUTCOME.
#include "server/save_outcomes.h"

#include "server/engine.h"

#include <sodium.h>

#include <cstdio>

namespace zo::server {

namespace {

std::string DeltaHash(std::string_view a, std::string_view b) {
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, 32);
    for (std::string_view part : {a, b}) {
        // Each part with its length, so that no two pairs of deltas hash alike by moving bytes
        // from one to the other.
        const std::uint64_t n = part.size();
        unsigned char len[8];
        for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(n >> (8 * i));
        crypto_generichash_update(&st, len, sizeof len);
        crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(part.data()),
                                  part.size());
    }
    unsigned char h[32];
    crypto_generichash_final(&st, h, sizeof h);
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : h) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

}  // namespace

std::optional<SaveRequest> RequestOf(const CallContext& call, std::int64_t userId,
                                     const std::string& bean, std::string_view delta1,
                                     std::string_view delta2) {
    const std::string& id = call.RequestId;
    if (id.empty()) return std::nullopt;
    bool plain = id.size() <= 128;
    for (unsigned char c : id) plain = plain && c > 0x20 && c < 0x7f;
    if (!plain) throw UserError("保存请求的编号无效，未保存。");
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    return SaveRequest{userId, id, bean, DeltaHash(delta1, delta2)};
}

bool FindOutcome(Database& db, const SaveRequest& req, std::string& r1, std::string& r2) {
    Stmt st = db.Prepare(
        "SELECT BEAN, REQUEST_HASH, RESULT1, RESULT2 FROM SYS_SAVE_OUTCOME WHERE USER_ID = ? AND "
        "REQUEST_ID = ?");
    st.Bind(1, req.UserId).Bind(2, req.RequestId);
    if (!st.Step()) return false;
    // The same id for another save is a client's fault: answering the first save's outcome
    // would drop this one's changes without a word.
    if (st.TextView(0) != req.Bean || st.TextView(1) != req.Hash)
        throw UserError("保存请求的编号已用于另一次保存，未保存。请重新保存。");
    r1 = st.Text(2);
    r2 = st.Text(3);
    return true;
}

void StoreOutcome(Database& db, const SaveRequest& req, std::int64_t now, const std::string& r1,
                  const std::string& r2) {
    Stmt st = db.Prepare(
        "INSERT INTO SYS_SAVE_OUTCOME(USER_ID, REQUEST_ID, BEAN, REQUEST_HASH, CREATED_AT, "
        "RESULT1, RESULT2) VALUES(?, ?, ?, ?, ?, ?, ?)");
    st.Bind(1, req.UserId)
        .Bind(2, req.RequestId)
        .Bind(3, req.Bean)
        .Bind(4, req.Hash)
        .Bind(5, now)
        .Bind(6, r1)
        .Bind(7, r2);
    st.Step();
}

void PurgeOutcomes(Database& db, std::int64_t now) {
    // The save has committed: a failure here must not make it look failed.
    try {
        Stmt st = db.Prepare("DELETE FROM SYS_SAVE_OUTCOME WHERE CREATED_AT < ?");
        st.Bind(1, now - kOutcomeKeepSeconds);
        st.Step();
    } catch (const SqlError& e) {
        std::fprintf(stderr, "zoserver: %s\n", e.what());
    }
}

}  // namespace zo::server
