// check_bench: the index checker of `tessel check` on the index of one generated text (one
// record per paragraph) in each index mode, built through the exported functions with the
// reader's buffers or reused from an earlier benchmark of the same workspace. Prints one line
// per mode: the index size, the seconds a whole check takes (reading the file, every page,
// list and record table) and what it found.
//
//   check_bench [--mb N] [--dir DIR]      (bench/run.sh passes 100)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bench_workspace.h"
#include "export_indexing.h"
#include "index_check.h"
#include "tessel32.h"

namespace tessel {
namespace {

double MiB(const std::string& path) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<double>(bytes) / (1 << 20);
}

int MeasureMode(const BenchWorkspace& workspace, int32_t mode) {
  const std::string path = workspace.IndexPath(mode);
  IndexCheck check;
  const auto start = std::chrono::steady_clock::now();
  const CheckStatus status = check.Run(path);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const char* outcome = status == CheckStatus::kClean        ? "clean"
                        : status == CheckStatus::kViolations ? "violations"
                                                             : "unreadable";
  std::printf("%-7s %10.1f %8u %10u %9.2f  %s (%llu)\n", ModeName(mode), MiB(path), check.terms(),
              check.records(), took.count(), outcome,
              static_cast<unsigned long long>(check.report().violation_count()));
  return status == CheckStatus::kClean ? 0 : 1;
}

int Main(int argc, char** argv) {
  BenchWorkspace workspace;
  if (!workspace.ParseArguments(argc, argv) || !workspace.Prepare()) return 2;
  for (const int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    const int32_t status = EnsureIndex(workspace, mode);
    if (status == IX_OK) continue;
    std::printf("%-7s cannot build the index: status %d\n", ModeName(mode), status);
    return 1;
  }
  std::printf("text: %.1f MiB\n", MiB(workspace.TextPath()));
  std::printf("%-7s %10s %8s %10s %9s  %s\n", "mode", "index MiB", "keys", "records", "check s",
              "found");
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
