// phrase_bench: the word-level phrase and proximity queries of compare_bench on indexes an
// earlier compare_bench run left, the engine alone, cold (the first query after opening) and
// warm (the median of the runs after it), with the records each query matched; ONLY picks one
// query by its number from 1:
//   phrase_bench INDEX [REPETITIONS] [WARM_RUNS] [ONLY]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessel_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  tessel::BenchQuery query;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count() * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INDEX [REPETITIONS] [WARM_RUNS] [ONLY]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  const int warmRuns = argc > 3 ? std::atoi(argv[3]) : 20;
  const size_t only = argc > 4 ? static_cast<size_t>(std::atoi(argv[4])) : 0;
  using K = tessel::BenchQuery::Kind;
  const std::vector<Case> cases = {
      {"phrase 2: the lord", {K::kPhrase, {"the", "lord"}}},
      {"phrase 3: of the lord", {K::kPhrase, {"of", "the", "lord"}}},
      {"near 5: lord god", {K::kNear, {"lord", "god"}, 5}},
  };
  tessel::TesselDriver driver("ours", {60000, 60000, 60000}, {60000, 60000, 60000});
  std::printf("| query | records | cold ms | warm ms |\n|---|---:|---:|---:|\n");
  for (size_t n = 0; n < cases.size(); ++n) {
    if (only != 0 && only != n + 1) continue;
    const Case& c = cases[n];
    std::vector<double> cold, warm;
    uint64_t records = 0;
    for (int r = 0; r < repetitions; ++r) {
      if (!driver.Open(path)) return 1;
      Clock::time_point start = Clock::now();
      if (!driver.Count(c.query, &records)) return 1;
      cold.push_back(Milliseconds(start));
      for (int w = 0; w < warmRuns; ++w) {
        uint64_t again = 0;
        start = Clock::now();
        if (!driver.Count(c.query, &again) || again != records) return 1;
        warm.push_back(Milliseconds(start));
      }
      driver.Close();
    }
    std::printf("| %s | %llu | %.3f | %.3f |\n", c.name, static_cast<unsigned long long>(records),
                Median(cold), Median(warm));
  }
  return 0;
}
