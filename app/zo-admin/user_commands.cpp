// The user commands of zo-admin. Each change that takes something from a user (disable, revoke,
// a new password) ends that user's sessions in the same transaction, so no window goes on with
// what was taken away.
#include "app/zo-admin/user_commands.h"

#include "host/contracts/privileges.h"
#include "server/admin.h"
#include "server/history.h"
#include "server/login_throttle.h"
#include "server/password_file.h"

#include <ctime>

namespace zo::admin {

namespace {

namespace zs = zo::server;

// Finishes a message with the count of sessions a change ended. It brings its own comma, full stop
// and line end, so callers append nothing after it.
std::string Ended(int n) { return "，结束了 " + std::to_string(n) + " 个会话。\n"; }

// Insists on exactly at + 1 words, so a missing login and a surplus word both fail: with at = 2,
// "user passwd li" passes and "user passwd li x" raises UsageError. The result refers into pos and
// lives no longer than pos does.
const std::string& Login(const std::vector<std::string>& pos, size_t at, const char* form) {
    if (pos.size() != at + 1) throw UsageError(std::string("命令应为 ") + form);
    return pos[at];
}

}  // namespace

std::optional<long long> WholeNumber(const std::string& text) {
    size_t used = 0;
    long long v = 0;
    try {
        // std::stoll throws when there is no number to read or it does not fit a long long; both
        // cases become nullopt.
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // std::stoll stops quietly at the first character it cannot use: "12x" leaves used = 2 against
    // a size of 3 and is refused.
    if (used == 0 || used != text.size()) return std::nullopt;
    return v;
}

// "user" alone or with an unknown second word is accepted too, so that RunUserCommand can answer
// it with the usage.
bool IsUserCommand(const std::vector<std::string>& pos) {
    if (pos.empty()) return false;
    if (pos[0] == "revoke") return true;
    return pos[0] == "user" && !(pos.size() > 1 && pos[1] == "add");
}

// Reads pos[0] unchecked, so pos must have passed IsUserCommand. A command that finishes returns
// 0; failures leave as exceptions.
int RunUserCommand(zs::Database& db, const std::vector<std::string>& pos,
                   const std::map<std::string, std::string>& opt, bool all, std::ostream& out) {
    if (pos[0] == "revoke") {
        if (pos.size() < 2) throw UsageError("命令应为 revoke LOGIN (PRIV... | --all)");
        // The size test above keeps begin() + 2 inside the vector; for "revoke li" the range is
        // simply empty.
        std::vector<std::string> privs(pos.begin() + 2, pos.end());
        if (all) privs.insert(privs.end(), Privileges::All.begin(), Privileges::All.end());
        // Neither a named privilege nor --all: refused before the database is touched.
        if (privs.empty()) throw UsageError("revoke 需要权限 PRIV 或 --all");
        const int n = zs::Revoke(db, pos[1], privs);
        out << "已收回用户“" << pos[1] << "”的权限" << Ended(n);
        return 0;
    }
    const std::string sub = pos.size() > 1 ? pos[1] : "";
    // Taken once, so that all rows of a listing are measured against the same moment.
    const std::int64_t now = std::int64_t(std::time(nullptr));
    if (sub == "list") {
        if (pos.size() != 2) throw UsageError("命令应为 user list");
        out << "登录名\t状态\t组织\t权限数\t在线会话\t登录限制\n";
        for (const auto& u : zs::ListUsers(db, now))
            out << u.Login << "\t" << (u.Enabled ? "启用" : "停用") << "\t"
                << (u.UnitNum.empty() ? "-" : u.UnitNum) << "\t" << u.Privileges << "\t"
                << u.Sessions << "\t"
                << (u.WaitSeconds ? "等待 " + zs::WaitText(u.WaitSeconds) : std::string("无"))
                << "\n";
        return 0;
    }
    if (sub == "disable" || sub == "enable") {
        const std::string& login = Login(pos, 2, "user (disable | enable) LOGIN");
        const bool enable = sub == "enable";
        // The count matters only when disabling; the message for enabling leaves it out.
        const int n = zs::SetUserEnabled(db, login, enable);
        if (enable) out << "已启用用户“" << login << "”。\n";
        else out << "已停用用户“" << login << "”" << Ended(n);
        return 0;
    }
    if (sub == "passwd") {
        const std::string& login = Login(pos, 2, "user passwd LOGIN --password-file FILE");
        auto f = opt.find("--password-file");
        if (f == opt.end()) throw UsageError("缺少选项 --password-file");
        // The file is read before SetPassword is entered, so an exception from reading it leaves
        // the old password in force.
        const int n = zs::SetPassword(db, login, zs::ReadPasswordFile(f->second));
        out << "已更改用户“" << login << "”的密码" << Ended(n);
        return 0;
    }
    if (sub == "sessions") {
        const std::string& login = Login(pos, 2, "user sessions LOGIN");
        // One line per live session, so that a script can count them.
        for (const auto& s : zs::UserSessions(db, login, now))
            out << (s.ClientAddress.empty() ? "本机" : s.ClientAddress) << "\t开始 "
                << zs::FormatTime(s.CreatedAt) << "\t最近使用 " << zs::FormatTime(s.LastSeen)
                << "\t结束于 " << zs::FormatTime(s.EndsAt) << "\n";
        return 0;
    }
    if (sub == "end-sessions") {
        const std::string& login = Login(pos, 2, "user end-sessions LOGIN");
        const int n = zs::EndUserSessions(db, login);
        out << "已结束用户“" << login << "”的 " << n << " 个会话。\n";
        return 0;
    }
    // Must stand before the plain unlock, which would otherwise take this form and demand a login.
    // An address and a login together are refused, as pos may hold only two words here.
    if (sub == "unlock" && opt.count("--address")) {
        if (pos.size() != 2) throw UsageError("命令应为 user unlock --address ADDR");
        const std::string& address = opt.at("--address");
        // An address without recorded failures is reported but still counts as success.
        if (zs::UnlockAddress(db, address)) out << "已解除地址“" << address << "”的登录等待。\n";
        else out << "地址“" << address << "”没有登录失败的记录。\n";
        return 0;
    }
    if (sub == "unlock") {
        const std::string& login = Login(pos, 2, "user unlock LOGIN");
        zs::UnlockUser(db, login);
        out << "已解除用户“" << login << "”的登录等待。\n";
        return 0;
    }
    // Reached by a bare "user" and by unknown words.
    throw UsageError(
        "命令应为 user (add | list | disable | enable | passwd | sessions | end-sessions | "
        "unlock)");
}

}  // namespace zo::admin
