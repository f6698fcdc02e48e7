// What every store shares: value binding, the generic row loop, choosing the store by the
// scheme of --db, write transactions.
#include "server/storage.h"

#include "host/data/packet.h"

#include <cctype>
#include <map>
#include <mutex>

namespace zo::server {

void StmtImpl::WriteRows(PacketWriter& w, const std::vector<CellKind>& kinds,
                         const std::function<void(int)>& other) {
    const int n = int(kinds.size());
    while (Step()) {
        w.BeginRow();
        for (int i = 0; i < n; ++i) {
            if (kinds[size_t(i)] == CellKind::Other) other(i);
            else if (IsNull(i)) w.Null();
            else if (kinds[size_t(i)] == CellKind::Text) w.Text(TextView(i));
            else w.Int(Int(i));
        }
        w.EndRow();
    }
}

Stmt& Stmt::BindValue(int i, const Value& v) {
    switch (v.Kind()) {
    case ValueKind::Null: return BindNull(i);
    case ValueKind::Boolean: return Bind(i, std::int64_t(v.AsBoolean() ? 1 : 0));
    case ValueKind::Integer: return Bind(i, v.AsInteger());
    case ValueKind::Float: return Bind(i, v.AsFloat());
    case ValueKind::Decimal: {
        Decimal d = v.AsDecimal();
        if (d.Scale() == 0) return Bind(i, d.Mantissa());
        return Bind(i, d.ToString());
    }
    case ValueKind::String: return Bind(i, std::string_view(v.AsStringRef()));
    }
    return *this;
}

bool IsPostgresUri(const std::string& path) {
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

std::string RedactedUri(const std::string& uri) {
    if (!IsPostgresUri(uri)) return uri;
    std::string r = uri;
    // scheme://user:password@host...: the password is between the first ':' after the scheme
    // and the last '@' of the authority.
    size_t start = r.find("://") + 3;
    size_t end = r.find_first_of("/?", start);
    std::string authority =
        r.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        size_t colon = authority.find(':');
        if (colon != std::string::npos && colon < at)
            r.replace(start + colon + 1, at - colon - 1, "***");
    }
    // A password given as a query parameter.
    size_t q = r.find('?');
    while (q != std::string::npos) {
        size_t key = q + 1;
        size_t amp = r.find('&', key);
        if (r.compare(key, 9, "password=") == 0) {
            r.replace(key + 9, (amp == std::string::npos ? r.size() : amp) - key - 9, "***");
            amp = r.find('&', key);
        }
        q = amp;
    }
    return r;
}

namespace {

struct Stores {
    std::mutex lock;
    std::map<std::string, StoreOpener> byScheme;
};

Stores& Registry() {
    static Stores* s = [] {
        auto* r = new Stores;
        // Registered here rather than by each store file, so that a static link keeps them.
        auto pg = [](const std::string& uri, bool) { return OpenPostgres(uri); };
        r->byScheme["postgresql"] = pg;
        r->byScheme["postgres"] = pg;
        return r;
    }();
    return *s;
}

}  // namespace

void RegisterStore(const std::string& scheme, StoreOpener open) {
    Stores& r = Registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.byScheme[scheme] = std::move(open);
}

std::shared_ptr<Database> Database::Open(const std::string& path, bool create) {
    const size_t colon = path.find("://");
    if (colon != std::string::npos && colon > 0) {
        const std::string scheme = path.substr(0, colon);
        // A scheme is letters, digits, '+', '-' and '.'; a file name with "://" in it is a file.
        bool isScheme = std::isalpha((unsigned char)scheme[0]);
        for (char c : scheme)
            isScheme =
                isScheme && (std::isalnum((unsigned char)c) || c == '+' || c == '-' || c == '.');
        if (isScheme) {
            StoreOpener open;
            {
                Stores& r = Registry();
                std::lock_guard<std::mutex> g(r.lock);
                auto it = r.byScheme.find(scheme);
                if (it != r.byScheme.end()) open = it->second;
            }
            if (open) return open(path, create);
            throw SqlError("no store for scheme " + scheme, StoreError::CannotOpen, {}, {}, {},
                           "不支持“" + scheme +
                               "”类型的数据库地址。请使用数据库文件的路径或 postgresql:// 地址。");
        }
    }
    return OpenSqlite(path, create);
}

WriteTxn::WriteTxn(Database& db) : db_(db) { db_.Begin(); }

WriteTxn::~WriteTxn() {
    if (!done_) {
        try {
            db_.Rollback();
        } catch (...) {}
    }
}

void WriteTxn::Commit() {
    db_.Commit();
    done_ = true;
}

}  // namespace zo::server
