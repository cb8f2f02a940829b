// StopSignals: turns SIGINT, SIGTERM and SIGHUP (a closed terminal) into a request to stop,
// for a run that must clean up before the process ends (an indexing run's temporary files
// beside the text and the engine's under TMPDIR). While the object lives, the first of these
// signals sets cancel() instead of ending the process, and the default action is put back, so
// that a second signal ends the process at once. Made by index and update around their run;
// one object at a time.
#pragma once

#include <atomic>

namespace tessel {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set by the first SIGINT or SIGTERM; given to the indexing driver as its cancel flag.
  const std::atomic<bool>* cancel() const;

  // When a signal came, ends the process by it, as if it had not been caught, so that a shell
  // sees the interrupted run (and a loop over files stops); otherwise returns. Called once
  // everything the run made has been cleaned up.
  void ResendIfSignalled();
};

}  // namespace tessel
