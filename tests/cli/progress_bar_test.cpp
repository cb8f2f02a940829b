// The progress bar on a terminal: once the run is cancelled, a phase whose progress is not
// known says that the run stops when it ends; the share of the whole run is drawn rounded
// down, so that only a run that is done shows 100%.
#include "progress_bar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "support/scratch_dir.h"

namespace {

using namespace tessel_test;

// What the bar draws on standard error, which is a file meanwhile, while `draw` feeds it.
std::string Drawn(const std::atomic<bool>& cancel,
                  const std::function<void(tessel::ProgressBar&)>& draw) {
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
    draw(bar);
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return ReadWholeFile(file);
}

void ReadThenWait(tessel::ProgressBar& bar) {
  bar.StartPhase("reading", 100);
  bar.Show(100);
  bar.StartWaitingPhase("merging");
}

TEST(CliProgressBar, AWaitingPhaseSaysWhenTheRunIsCancelled) {
  const std::string note = "(cancelled: stopping once this step ends)";
  EXPECT_EQ(Drawn(std::atomic<bool>(false), ReadThenWait).find(note), std::string::npos);
  const std::string cancelled = Drawn(std::atomic<bool>(true), ReadThenWait);
  EXPECT_NE(cancelled.find("2/2 merging  0:00 so far  " + note), std::string::npos) << cancelled;
}

// The reports of an indexing run, as FollowIndexing shows them.
void FollowARun(tessel::ProgressBar& bar) {
  using Step = tessel::IndexingEstimate::Step;
  const tessel::IndexingReportCallback follow = bar.FollowIndexing("reading", "merging", nullptr);
  follow({Step::READING, 0.25, 50, 100});
  follow({Step::READING, 0.6, 100, 100});
  follow({Step::FINISHING, 0.9999, 100, 100});
  follow({Step::DONE, 1.0, 100, 100});
}

TEST(CliProgressBar, AnEstimatedPhaseShowsTheShareOfTheRunRoundedDown) {
  const std::string drawn = Drawn(std::atomic<bool>(false), FollowARun);
  EXPECT_NE(drawn.find("1/2 reading [######                  ]  25.0%  0.0 of 0.0 MiB"),
            std::string::npos)
      << drawn;
  EXPECT_NE(drawn.find("2/2 merging [####################### ]  99.9%  0:00 so far"),
            std::string::npos)
      << drawn;
  EXPECT_EQ(drawn.find("100.0%"), std::string::npos) << drawn;
  const std::string cancelled = Drawn(std::atomic<bool>(true), FollowARun);
  EXPECT_NE(cancelled.find("99.9%  0:00 so far  0:00 left  (cancelled: stopping once this step "
                           "ends)"),
            std::string::npos)
      << cancelled;
}

}  // namespace
