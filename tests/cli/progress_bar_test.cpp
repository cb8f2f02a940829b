// The progress bar on a terminal: once the run is cancelled, a phase whose progress is not
// known says that the run stops when it ends.
#include "progress_bar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "support/scratch_dir.h"

namespace {

using namespace tessel_test;

// What the bar draws on standard error, which is a file meanwhile.
std::string Drawn(const std::atomic<bool>& cancel) {
  ScratchDir dir;
  const std::string file = dir.File("stderr");
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int drawn = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(drawn, STDERR_FILENO);
  close(drawn);
  {
    tessel::ProgressBar bar(true, 2);
    bar.WatchCancel(&cancel);
    bar.StartPhase("reading", 100);
    bar.Show(100);
    bar.StartWaitingPhase("merging");
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return ReadWholeFile(file);
}

TEST(CliProgressBar, AWaitingPhaseSaysWhenTheRunIsCancelled) {
  const std::string note = "(cancelled: stopping once this step ends)";
  EXPECT_EQ(Drawn(std::atomic<bool>(false)).find(note), std::string::npos);
  const std::string cancelled = Drawn(std::atomic<bool>(true));
  EXPECT_NE(cancelled.find("2/2 merging  0:00 so far  " + note), std::string::npos) << cancelled;
}

}  // namespace
