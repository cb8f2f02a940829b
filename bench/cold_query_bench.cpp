// cold_query_bench: what the first query after opening an index costs against the ones after
// it. For each given query it opens the index (a new manager, ixOpenIndex and a retrieval
// session), times the first ixProcessQuery, then the same query again several times, and
// closes everything; this is repeated --reps times (30 unless told) and the medians are printed,
// with the opening itself. --warm gives the runs after the first (20 unless told).
// Usage: cold_query_bench INDEX [--reps N] [--warm N] QUERY...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessel32.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kOperators = "|&!";
constexpr size_t kQueryBytes = 4096;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count() * 1e3;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the query once; the matching records, or -1 after printing why.
long long CountOnce(void* manager, const char* converted) {
  int32_t status;
  void* vector = ixProcessQuery(manager, kOperators, converted, &status);
  if (status != IX_OK) {
    std::fprintf(stderr, "cold_query_bench: ixProcessQuery failed with status %d\n", status);
    return -1;
  }
  uint32_t hits = 0, matching = 0, positions = 0;
  ixNumHits(vector, &hits, &matching, &positions, &status);
  int32_t deleted;
  ixDeleteResultVector(vector, &deleted);
  return status == IX_OK ? matching : -1;
}

struct Times {
  std::vector<double> open, cold, warm;
};

// One opening, one cold query and the warm ones after it; 0 on failure.
int TimeOnce(const char* path, const char* converted, int warmRuns, Times* times,
             long long* records) {
  int32_t status;
  const Clock::time_point opening = Clock::now();
  void* manager = ixCreateIndexManager(&status);
  if (status != IX_OK) return 0;
  ixOpenIndex(manager, path, &status);
  if (status == IX_OK) ixStartRetrievalSession(manager, &status);
  int ok = status == IX_OK;
  if (ok) {
    times->open.push_back(Since(opening));
    const Clock::time_point cold = Clock::now();
    *records = CountOnce(manager, converted);
    times->cold.push_back(Since(cold));
    const Clock::time_point warm = Clock::now();
    for (int i = 0; ok && i < warmRuns; ++i) ok = CountOnce(manager, converted) == *records;
    times->warm.push_back(Since(warm) / std::max(warmRuns, 1));
    ok = ok && *records >= 0;
  }
  int32_t ignored;
  ixEndRetrievalSession(manager, &ignored);
  ixCloseIndex(manager, &ignored);
  ixDestroyIndexManager(manager, &ignored);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cold_query_bench INDEX [--reps N] [--warm N] QUERY...\n");
    return 2;
  }
  const char* path = argv[1];
  int reps = 30;
  int warmRuns = 20;
  int first = 2;
  for (; first + 1 < argc; first += 2) {
    if (std::strcmp(argv[first], "--reps") == 0) {
      reps = std::max(1, std::atoi(argv[first + 1]));
    } else if (std::strcmp(argv[first], "--warm") == 0) {
      warmRuns = std::max(0, std::atoi(argv[first + 1]));
    } else {
      break;
    }
  }
  std::printf("| query | records | open ms | cold ms | warm ms |\n|---|---|---|---|---|\n");
  for (int q = first; q < argc; ++q) {
    char converted[kQueryBytes];
    ixConvertQuery(argv[q], converted);
    Times times;
    long long records = 0;
    for (int r = 0; r < reps; ++r) {
      if (!TimeOnce(path, converted, warmRuns, &times, &records)) return 1;
    }
    std::printf("| %s | %lld | %.3f | %.3f | %.3f |\n", argv[q], records, Median(times.open),
                Median(times.cold), Median(times.warm));
  }
  return 0;
}
