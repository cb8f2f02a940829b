// RunningProgram: a child process started with its standard input, output and error in files
// of a scratch directory (or where the options say), for a test that acts while it runs (sends
// it a signal, starts a second run beside it) and then collects what it wrote. Waited for when
// the object goes. Used by TesselRunner and the CLI tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "cli/tessel_runner.h"
#include "support/scratch_dir.h"

namespace tessel_test {

class RunningProgram {
 public:
  // Starts argv[0] with the arguments after it; started() says whether that worked.
  RunningProgram(const std::vector<std::string>& argv, const RunOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return child_ > 0; }
  // Whether the program has ended (it is then reaped, and Wait returns at once).
  bool Ended();
  void Signal(int signal_number) const;
  // Waits for the end of the program; its status and output. Once only.
  TesselOutput Wait();

 private:
  void Reaped(int wait_status);

  ScratchDir dir_;
  RunOptions options_;
  std::string out_, err_;
  pid_t child_ = 0;
  bool ended_ = false;
  TesselOutput result_;
};

}  // namespace tessel_test
