// Runs one long query made of a word repeated as single-word phrases ("the" "the" ...), all of
// which every hit must satisfy, for measuring its time and, with /usr/bin/time -v, its peak
// memory against the per-query budget:
//   long_query_bench INDEX WORD COUNT
// Prints the query's length, the status, the hits and records found and the seconds taken.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessel32.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: long_query_bench INDEX WORD COUNT\n");
    return 2;
  }
  const long count = std::atol(argv[3]);
  std::string query;
  for (long i = 0; i < count; ++i) query += std::string(i == 0 ? "" : " ") + "\"" + argv[2] + "\"";
  std::vector<char> converted(query.size() * 4 + 1);
  ixConvertQuery(query.c_str(), converted.data());

  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixOpenIndex(manager, argv[1], &status);
  if (status == IX_OK) ixStartRetrievalSession(manager, &status);
  if (status != IX_OK) {
    std::fprintf(stderr, "cannot search %s: status %d\n", argv[1], status);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  void* result = ixProcessQuery(manager, "|&!", converted.data(), &status);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint32_t hits = 0, records = 0, positions = 0;
  int32_t counted = 0;
  if (result != nullptr) ixNumHits(result, &hits, &records, &positions, &counted);
  std::printf("query of %zu characters (%zu converted): status %d, %u hits in %u records, %.2f s\n",
              query.size(), std::string(converted.data()).size(), status, hits, records,
              seconds);
  ixDeleteResultVector(result, &counted);
  ixDestroyIndexManager(manager, &counted);
  return 0;
}
