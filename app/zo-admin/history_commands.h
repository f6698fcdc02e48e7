// zo-admin history: a record's changes to a spreadsheet, the check of the history's hash chain,
// and the purge of old entries (server/history.h does the work).
#pragma once

namespace zo::admin {

// The lines these commands add to zo-admin --help.
extern const char* const kHistoryUsage;

// Whether the command line is `zo-admin history ...`.
bool IsHistoryCommand(int argc, char** argv);
// Runs it. Raises UsageError, or std::runtime_error with a message for a person. verify
// answers 1 when it found the chain broken.
int RunHistoryCommand(int argc, char** argv);

}  // namespace zo::admin
