/*
 * Builds the command lines for tessel and Python and runs each to its end through a
 * RunningProgram.
 */
#include "cli/tessel_runner.h"

#include "cli/running_program.h"

namespace tessel_test {

std::vector<std::string> TesselCommand(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TESSEL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TesselOutput RunTessel(const std::vector<std::string>& args, const RunOptions& options) {
  // The temporary lives until Wait has returned its copy of the result, so its scratch files are
  // still there to read.
  return RunningProgram(TesselCommand(args), options).Wait();
}

TesselOutput RunPython(const std::string& program, const std::string& stdin_bytes) {
  RunOptions options;
  options.stdin_bytes = stdin_bytes;
  return RunningProgram({TESSEL_PYTHON, "-c", program}, options).Wait();
}

}  // namespace tessel_test
