// The answers of saves sent with a request id, in SYS_SAVE_OUTCOME.
#include "server/save_outcomes.h"

#include "server/engine.h"

#include <sodium.h>
#include <zstd.h>

#include <cstdio>
#include <memory>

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

// How an answer is stored: "" for none, else kPackedForm and the answer as a zstd frame in
// base64 (text, which both stores keep whole; a binary answer holds NUL bytes). An answer of a
// save of 10k rows is about half a megabyte of all but identical rows: written as it is, it
// cost a tenth of the save. Rows written before hold the answer as it was sent, which never
// begins with the marker (answers begin with the pack header "ZP1" when not empty).
constexpr std::string_view kPackedForm = "zstd:";
// An answer never goes beyond what a packet may unpack to; a stored frame claiming more is damaged.
constexpr unsigned long long kMaxAnswer = 256ull << 20;

std::string Stored(const std::string& answer) {
    if (answer.empty()) return answer;
    struct Free {
        void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
    };
    // One context a thread: a save's worker reuses its tables instead of allocating them again.
    thread_local std::unique_ptr<ZSTD_CCtx, Free> ctx(ZSTD_createCCtx());
    if (!ctx) throw std::bad_alloc();
    std::string frame(ZSTD_compressBound(answer.size()), '\0');
    // Level 1: the fastest that still takes the rows' sameness; higher ones gain little here.
    const size_t n =
        ZSTD_compressCCtx(ctx.get(), frame.data(), frame.size(), answer.data(), answer.size(), 1);
    if (ZSTD_isError(n)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(n));
    const size_t encoded = sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL);
    std::string out(kPackedForm.size() + encoded, '\0');
    out.replace(0, kPackedForm.size(), kPackedForm);
    sodium_bin2base64(out.data() + kPackedForm.size(), encoded,
                      reinterpret_cast<const unsigned char*>(frame.data()), n,
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL sodium writes
    return out;
}

std::string Answer(std::string_view stored) {
    if (stored.substr(0, kPackedForm.size()) != kPackedForm) return std::string(stored);
    stored.remove_prefix(kPackedForm.size());
    const UserError damaged("保存的结果已无法读取，未能确认是否已保存，请刷新后查看。");
    std::string frame(stored.size() / 4 * 3 + 3, '\0');
    size_t n = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(frame.data()), frame.size(),
                          stored.data(), stored.size(), nullptr, &n, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        throw damaged;
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), n);
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxAnswer)
        throw damaged;
    std::string out(size_t(size), '\0');
    const size_t got = ZSTD_decompress(out.data(), out.size(), frame.data(), n);
    if (ZSTD_isError(got) || got != out.size()) throw damaged;
    return out;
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
    r1 = Answer(st.TextView(2));
    r2 = Answer(st.TextView(3));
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
        .Bind(6, Stored(r1))
        .Bind(7, Stored(r2));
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
