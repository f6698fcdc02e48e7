// What every store shares: value binding, choosing the store by the form of --db, write
// transactions.
#include "server/storage.h"

namespace zo::server {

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

std::shared_ptr<Database> Database::Open(const std::string& path, bool create) {
    if (IsPostgresUri(path)) return OpenPostgres(path);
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
