// zo-admin's commands on users beyond `user add`: listing them, disabling and enabling,
// passwords, rights taken away, their sessions and the delays of failed logins.
#pragma once

#include "server/storage.h"

#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zo::admin {

// A command line that names no command zo-admin has: the usage follows the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the positional arguments name one of these commands ("revoke ...", "user ..." other
// than "user add").
// text as a whole number (as std::stoll reads one, and nothing after it); nullopt otherwise.
std::optional<long long> WholeNumber(const std::string& text);

bool IsUserCommand(const std::vector<std::string>& pos);
// Runs it on the database; what it did goes to out. Raises UsageError, or std::runtime_error
// with a message for a person.
int RunUserCommand(server::Database& db, const std::vector<std::string>& pos,
                   const std::map<std::string, std::string>& opt, bool all, std::ostream& out);

}  // namespace zo::admin
