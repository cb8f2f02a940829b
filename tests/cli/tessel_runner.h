// TesselRunner: runs the built tessel program as a child process with the given arguments and
// collects its exit status and everything it wrote. Its standard output is a file, not a
// terminal, so the program prints one-line summaries and no marks. Used by the CLI tests.
#pragma once

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace tessel_test {

struct TesselOutput {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended the program, 0 when it exited
  std::string out;
  std::string err;
};

// What a run can change about tessel's surroundings.
struct RunOptions {
  std::string stdin_bytes;
  std::vector<std::string> environment;  // "NAME=value" entries added to (or replacing) ours
  std::string stdout_path;               // written there instead of a file of the runner's,
                                         // and not read back
  std::string stderr_path;               // the same for standard error
};

// The command line that runs tessel with args.
std::vector<std::string> TesselCommand(const std::vector<std::string>& args);

// Runs tessel with args, in no particular working directory.
TesselOutput RunTessel(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs a command of the Python interpreter with stdin_bytes as its standard input: used to
// parse tessel's JSON output with a real JSON parser.
TesselOutput RunPython(const std::string& program, const std::string& stdin_bytes);

}  // namespace tessel_test
