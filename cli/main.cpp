// tessel: the command-line client of the tessel32 engine. Indexes text files into the same
// documents readwell opens, keeps them up to date as they grow, and searches and inspects
// them. Dispatches to one subcommand per source file through the table below.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"

namespace {

using tessel::Command;

const Command kCommands[] = {
    {&tessel::kIndexHelp, &tessel::RunIndex},   {&tessel::kUpdateHelp, &tessel::RunUpdate},
    {&tessel::kSearchHelp, &tessel::RunSearch}, {&tessel::kKeysHelp, &tessel::RunKeys},
    {&tessel::kInfoHelp, &tessel::RunInfo},     {&tessel::kOptimizeHelp, &tessel::RunOptimize},
    {&tessel::kStemHelp, &tessel::RunStem},     {&tessel::kCheckHelp, &tessel::RunCheck},
};

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: tessel COMMAND [ARGUMENTS]\n\n"
               "Index and search text files with the tessel32 engine. An indexed TEXT has the\n"
               "files TEXT.ix, TEXT.ptr and TEXT.set beside it (the file name lower-cased),\n"
               "the same ones the Lumenor reader (readwell) writes and opens.\n\ncommands:\n");
  for (const Command& command : kCommands) {
    std::fprintf(out, "  %-9s %s\n", command.help->name, command.help->summary);
  }
  std::fprintf(out,
               "\ntessel COMMAND --help describes a command; \"--\" ends the options, for a\n"
               "query that begins with \"-\". tessel --version prints the version.\n\n"
               "exit status: 0 success, 1 a failed operation (missing file, engine failure,\n"
               "rejected query), 2 bad usage; check: 0 clean, 1 violations, 2 unreadable.\n"
               "An index or update stopped by SIGINT, SIGTERM or SIGHUP leaves the old index\n"
               "and ends by that signal.\n");
}

int Run(const std::string& name, const std::vector<std::string>& words) {
  if (name == "--help" || name == "-h" || name == "help") {
    PrintOverview(stdout);
    return tessel::kSuccess;
  }
  if (name == "--version") {
    std::printf("tessel %s\n", TESSEL_VERSION);
    return tessel::kSuccess;
  }
  for (const Command& command : kCommands) {
    if (name == command.help->name) return command.run(words);
  }
  std::fprintf(stderr, "tessel: unknown command \"%s\" (see tessel --help)\n", name.c_str());
  return tessel::kBadUsage;
}

// Output that never reached its file (a full disk, a closed pipe) is a failure, whatever the
// command thought of its work.
int CheckOutputWritten(int status) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  std::fprintf(stderr, "tessel: writing the output failed: %s\n", std::strerror(errno));
  return tessel::kFailure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintOverview(stderr);
    return tessel::kBadUsage;
  }
  return CheckOutputWritten(Run(argv[1], std::vector<std::string>(argv + 2, argv + argc)));
}
