/*
 * Turns the outcomes a subcommand can end with early into text and an exit status, so that a
 * caller can simply return the call. Help goes to standard output, complaints to standard error.
 */
#include "command.h"

#include <unistd.h>

#include <cstdio>

namespace tessel {

int PrintHelp(const CommandHelp& help) {
  std::printf("usage: tessel %s %s\n\n%s\n\n%s", help.name, help.synopsis, help.summary,
              help.description);
  return kSuccess;
}

int BadUsage(const CommandHelp& help, const std::string& why) {
  std::fprintf(stderr, "tessel %s: %s\nusage: tessel %s %s\n(see tessel %s --help)\n",
               help.name, why.c_str(), help.name, help.synopsis, help.name);
  return kBadUsage;
}

int Failed(const CommandHelp& help, const std::string& why) {
  // Flushes first so that results still buffered appear before the message when both streams go to
  // one place.
  std::fflush(stdout);
  std::fprintf(stderr, "tessel %s: %s\n", help.name, why.c_str());
  return kFailure;
}

std::optional<int> StopBeforeRunning(const CommandLine& line, const CommandHelp& help,
                                     size_t least_words, size_t most_words) {
  // The order matters: a parse error wins over --help, and --help wins over a wrong number of
  // words.
  if (!line.error().empty()) return BadUsage(help, line.error());
  if (line.wants_help()) return PrintHelp(help);
  const size_t count = line.positional().size();
  if (count < least_words) return BadUsage(help, "missing arguments");
  if (count > most_words) return BadUsage(help, "too many arguments");
  return std::nullopt;
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace tessel
