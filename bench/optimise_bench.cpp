// optimise_bench: merging segments. In each index mode, indexes one generated text (one record
// per paragraph, words lower-cased) through the exported functions in 100 indexing sessions,
// each taking the next hundredth of the records, so that the index holds 100 segments; then
// optimises it into one segment with ixOptomizeIndex. Prints one table line per mode: the time
// the sessions took, the time the optimisation took, and the file size before and after.
//
//   optimise_bench [--mb N] [--dir DIR]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench_workspace.h"
#include "export_indexing.h"
#include "tessel32.h"

namespace tessel {
namespace {

constexpr uint32_t kSegments = 100;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double MiB(const std::string& path) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<double>(bytes) / (1 << 20);
}

// Opens the index and merges all its segments: the status, and in *seconds the time the
// merge took.
int32_t Optimise(const std::string& indexPath, double* seconds) {
  int32_t status;
  void* manager = ixCreateIndexManager(&status);
  if (status == IX_OK) ixOpenIndex(manager, indexPath.c_str(), &status);
  const Clock::time_point start = Clock::now();
  if (status == IX_OK) ixOptomizeIndex(manager, kSegments, &status);
  *seconds = SecondsSince(start);
  int32_t ignored;
  ixCloseIndex(manager, &ignored);
  ixDestroyIndexManager(manager, &ignored);
  return status;
}

// The index is built apart from the workspace's own 100-segment index, which other
// benchmarks reuse: this one is merged in place.
int MeasureMode(const BenchWorkspace& workspace, int32_t mode) {
  const std::string indexPath = workspace.IndexPath(mode, kSegments) + ".merged";
  const Clock::time_point indexing = Clock::now();
  int32_t status =
      IndexThroughExports(workspace.TextPath(), indexPath, mode, kReaderBuffers, kSegments);
  const double indexSeconds = SecondsSince(indexing);
  const double before = MiB(indexPath);
  double optimiseSeconds = 0;
  if (status == IX_OK) status = Optimise(indexPath, &optimiseSeconds);
  const double after = MiB(indexPath);
  std::filesystem::remove(indexPath);
  if (status != IX_OK) {
    char message[IX_STATUS_MESSAGE_SIZE];
    ixGetStatusMessage(&status, message);
    std::printf("%-7s failed with status %d: %s\n", ModeName(mode), status, message);
    return 1;
  }
  std::printf("%-7s %9u %12.2f %14.2f %11.2f %10.2f %7.1f%%\n", ModeName(mode), kSegments,
              indexSeconds, optimiseSeconds, before, after, 100.0 * after / before);
  return 0;
}

int Main(int argc, char** argv) {
  BenchWorkspace workspace;
  if (!workspace.ParseArguments(argc, argv) || !workspace.Prepare()) return 2;
  std::printf("text: %.1f MiB\n", MiB(workspace.TextPath()));
  std::printf("%-7s %9s %12s %14s %11s %10s %8s\n", "mode", "segments", "index s", "optimise s",
              "MiB before", "MiB after", "after");
  int failures = 0;
  for (const int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    failures += MeasureMode(workspace, mode);
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) { return tessel::Main(argc, argv); }
