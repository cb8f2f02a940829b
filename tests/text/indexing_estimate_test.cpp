// The estimate of an indexing run's share on figures fed to it: it only grows, stays below 1
// until the run is done, follows the work the finishing step does, and keeps moving when
// that work outgrows what was expected.
#include "indexing_estimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel32.h"

namespace {

using tessel::IndexingEstimate;
using Io = IndexingEstimate::Io;
using Sample = IndexingEstimate::Sample;
using Step = IndexingEstimate::Step;

constexpr uint64_t kText = 100 << 20;

// A run as the figures of a process show it: reading a text of kText bytes writes
// runs_per_byte bytes of runs per byte read, and merges merged_per_byte of them meanwhile
// (reading them back and writing them again); finishing then moves `moved` bytes in all, in
// 100 even steps. Reading takes a millisecond a step, finishing finishing_milliseconds;
// without io, only the milliseconds move.
struct SimulatedRun {
  double runs_per_byte;
  uint64_t moved;
  bool io;
  double merged_per_byte = 0;
  uint64_t finishing_milliseconds = 1;
};

Sample At(const SimulatedRun& run, uint64_t read, uint64_t written, uint64_t milliseconds) {
  Sample sample;
  if (run.io) sample.io = Io{read, written};
  sample.milliseconds = milliseconds;
  return sample;
}

// The shares shown along the run, the last one after Done.
std::vector<double> SharesOf(const SimulatedRun& run, std::optional<int32_t> mode) {
  IndexingEstimate estimate(mode, At(run, 0, 0, 0));
  std::vector<double> shares;
  uint64_t ms = 0;
  for (int step = 1; step <= 100; ++step) {
    const uint64_t read = kText / 100 * step;
    const auto merged = static_cast<uint64_t>(run.merged_per_byte * read);
    const auto written = static_cast<uint64_t>(run.runs_per_byte * read) + merged;
    estimate.Read(read, kText, At(run, read + merged, written, ++ms));
    EXPECT_EQ(estimate.step(), Step::READING);
    shares.push_back(estimate.Share());
  }
  const auto merged = static_cast<uint64_t>(run.merged_per_byte * kText);
  const auto written = static_cast<uint64_t>(run.runs_per_byte * kText) + merged;
  estimate.StartFinishing(At(run, kText + merged, written, ms));
  shares.push_back(estimate.Share());
  for (int step = 1; step <= 100; ++step) {
    const uint64_t moved = run.moved / 100 * step;
    ms += run.finishing_milliseconds;
    estimate.Finish(At(run, kText + merged + moved / 2, written + moved / 2, ms));
    EXPECT_EQ(estimate.step(), Step::FINISHING);
    shares.push_back(estimate.Share());
  }
  estimate.Done();
  shares.push_back(estimate.Share());
  return shares;
}

TEST(IndexingEstimate, GrowsAndReachesTheEndOnlyWhenDone) {
  struct Case {
    const char* what;
    SimulatedRun run;
    std::optional<int32_t> mode;
  };
  const uint64_t runs = 2 * kText;
  const Case cases[] = {
      {"finishing moves what was expected", {2, 7 * runs, true}, IDF_MODE},
      {"finishing moves far less", {2, runs / 10, true}, WORD_MODE},
      {"finishing moves ten times as much", {2, 70 * runs, true}, RECORD_MODE},
      {"no runs written", {0, 1 << 20, true}, std::nullopt},
      {"no I/O figures: the time", {2, 0, false}, WORD_MODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> shares = SharesOf(c.run, c.mode);
    for (size_t i = 0; i + 1 < shares.size(); ++i) {
      ASSERT_GE(shares[i], 0.0) << i;
      ASSERT_LE(shares[i], IndexingEstimate::kMostBeforeDone) << i;
      if (i > 0) {
        ASSERT_GE(shares[i], shares[i - 1]) << i;
      }
    }
    EXPECT_GT(shares[99], shares[0]);
    EXPECT_EQ(shares.back(), 1.0);
  }
}

// The share when the text is read leaves room for finishing in proportion to the runs the
// engine wrote, whether or not it merged some of them meanwhile, and finishing a few times
// their bytes ends close to the end.
TEST(IndexingEstimate, WeighsReadingAgainstFinishing) {
  const uint64_t runs = 2 * kText;
  const double few = SharesOf({0.5, 7 * runs / 4, true}, IDF_MODE)[100];
  const std::vector<double> many = SharesOf({2, 7 * runs, true, 0, 2}, IDF_MODE);
  EXPECT_GT(few, many[100]);
  EXPECT_GT(many[100], 0.3);
  EXPECT_LT(few, 0.95);
  EXPECT_NEAR(SharesOf({2, 7 * runs, true, 4.0}, IDF_MODE)[100], many[100], 1e-9);
  EXPECT_GT(many[150], many[100]);
  EXPECT_LT(many[150], many[200]);
  EXPECT_GT(many[200], 0.95);
}

// Work beyond what was expected still moves the share, ever more slowly, short of the end.
TEST(IndexingEstimate, KeepsMovingWhenFinishingOutrunsTheEstimate) {
  const std::vector<double> shares = SharesOf({2, 30 * 2 * kText, true, 0, 30}, RECORD_MODE);
  const double step_early = shares[120] - shares[119];
  const double step_late = shares[140] - shares[139];
  EXPECT_GT(step_late, 0.0);
  EXPECT_LT(step_late, step_early);
  EXPECT_LE(shares[200], IndexingEstimate::kMostBeforeDone);
}

// What the run reads besides once the engine is done gets its room in the share from the
// start, and finishing it with the engine's work ends close to the end.
TEST(IndexingEstimate, LeavesRoomForWhatIsReadAfterTheEngine) {
  const Sample start{Io{0, 0}, 0};
  const Sample read{Io{kText, kText}, 1000};
  IndexingEstimate alone(std::nullopt, start);
  IndexingEstimate checked(std::nullopt, start, 4 * kText);
  for (IndexingEstimate* estimate : {&alone, &checked}) {
    estimate->Read(kText / 2, kText, Sample{Io{kText / 2, kText / 2}, 500});
  }
  EXPECT_LT(checked.Share(), alone.Share());
  checked.StartFinishing(read);
  const double from = checked.Share();
  EXPECT_LT(from, 0.8);
  const uint64_t moved = 4 * kText + 3 * kText;
  checked.Finish(Sample{Io{moved, 2 * kText}, 3000});
  EXPECT_GT(checked.Share(), from + 0.85 * (1 - from));
}

// Bytes moved in a rush as finishing begins do not run the share ahead of the time: the step
// takes at least a share of the reading time, and follows its bytes once that has passed.
TEST(IndexingEstimate, FinishingKeepsToItsLeastTime) {
  IndexingEstimate estimate(WORD_MODE, Sample{Io{0, 0}, 0});
  estimate.Read(kText, kText, Sample{Io{kText, kText}, 1000});
  estimate.StartFinishing(Sample{Io{kText, kText}, 1000});
  const double read = estimate.Share();
  const Io rushed{11 * kText, 11 * kText};
  estimate.Finish(Sample{rushed, 1010});
  EXPECT_GT(estimate.Share(), read);
  EXPECT_LT(estimate.Share(), read + 0.05 * (1 - read));
  estimate.Finish(Sample{rushed, 4000});
  EXPECT_GT(estimate.Share(), read + 0.9 * (1 - read));
  EXPECT_LE(estimate.Share(), IndexingEstimate::kMostBeforeDone);
}

// Figures that go missing or run backwards never move the share back.
TEST(IndexingEstimate, OddFiguresDoNotMoveItBack) {
  IndexingEstimate estimate(WORD_MODE, Sample{Io{1000, 1000}, 0});
  estimate.Read(kText / 2, kText, Sample{Io{kText / 2, kText}, 10});
  const double half = estimate.Share();
  EXPECT_GT(half, 0.0);
  estimate.Read(kText / 4, kText, Sample{Io{kText / 4, kText / 2}, 11});
  estimate.Read(kText, kText, Sample{std::nullopt, 12});
  EXPECT_GE(estimate.Share(), half);
  estimate.StartFinishing(Sample{Io{kText, 2 * kText}, 13});
  const double read = estimate.Share();
  estimate.Finish(Sample{std::nullopt, 14});
  estimate.Finish(Sample{Io{0, 0}, 15});
  EXPECT_EQ(estimate.Share(), read);
  EXPECT_EQ(estimate.step(), Step::FINISHING);
  estimate.Read(kText, kText, Sample{Io{kText, 2 * kText}, 16});
  EXPECT_EQ(estimate.step(), Step::FINISHING);
}

}  // namespace
