// Command: what every subcommand shares: its help text, the exit statuses and the way usage
// errors, failures and help are printed. Each subcommand's source defines its CommandHelp and
// its Run function; main.cpp lists them in the command table.
//
// Exit status: 0 success, 1 a failed operation (a missing file, an engine failure, a rejected
// query), 2 bad usage (unknown subcommand or option, wrong number of arguments). check has
// its own: 0 clean, 1 violations, 2 unreadable. An index or update stopped by SIGINT,
// SIGTERM or SIGHUP ends by that signal once it has cleaned up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace tessel {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kBadUsage = 2 };

struct CommandHelp {
  const char* name;
  const char* synopsis;     // the arguments after "tessel NAME"
  const char* summary;      // one line for the command list
  const char* description;  // the options and what the command prints
};

using CommandRun = int (*)(const std::vector<std::string>& words);

struct Command {
  const CommandHelp* help;
  CommandRun run;
};

// Prints the help to standard output; kSuccess.
int PrintHelp(const CommandHelp& help);
// "tessel NAME: why" and the synopsis to standard error; kBadUsage.
int BadUsage(const CommandHelp& help, const std::string& why);
// "tessel NAME: why" to standard error; kFailure.
int Failed(const CommandHelp& help, const std::string& why);

// Handles what every subcommand does first: a parse error, --help and the number of
// positional words. Gives the exit status to stop with, or nothing to go on.
std::optional<int> StopBeforeRunning(const CommandLine& line, const CommandHelp& help,
                                     size_t least_words, size_t most_words);

// Standard output is a terminal: hits are marked unless colour is turned off.
bool OutputIsTerminal();
// Standard error is a terminal: progress bars are shown there.
bool ErrorIsTerminal();

int RunIndex(const std::vector<std::string>& words);
int RunUpdate(const std::vector<std::string>& words);
int RunSearch(const std::vector<std::string>& words);
int RunKeys(const std::vector<std::string>& words);
int RunInfo(const std::vector<std::string>& words);
int RunOptimize(const std::vector<std::string>& words);
int RunStem(const std::vector<std::string>& words);
int RunCheck(const std::vector<std::string>& words);

extern const CommandHelp kIndexHelp, kUpdateHelp, kSearchHelp, kKeysHelp, kInfoHelp,
    kOptimizeHelp, kStemHelp, kCheckHelp;

}  // namespace tessel
