// query_bench: query latency by class of query. Takes the index of one generated text (one
// record per paragraph, words lower-cased) in WORD_MODE, the same text indexed in three
// sessions (so three segments) and in RECORD_MODE, each reused from --dir when an earlier run
// left it there and built through the exported functions otherwise. Draws a fixed set of user
// queries per class (QuerySampler) and runs each as the reader application runs a search:
// the text lower-cased and converted with ixConvertQuery, ixProcessQuery with the operator
// string "|&!", then, as a user stepping through every hit would, ixNumHits and
// ixVectorCurrentHit and ixVectorNextHit over every hit, and ixDeleteResultVector. The time of
// a search covers all of that.
//
// Every query runs kTimedRounds times after one untimed round that warms the caches; each round
// runs all queries of all classes in a new shuffled order. A query's latency is the median of
// its timed rounds. Prints per index and class the number of queries, the median and the 90th
// percentile of their latencies in microseconds, the median number of hits, and for a split
// index its median latency over that of the index in one segment. Phrases and proximity mean
// word positions and are not run on the RECORD_MODE index. A search that fails, a walk that
// does not meet the count of ixNumHits, or hits that differ between rounds or between an index
// and its split twin make the program fail.
//
//   query_bench [--mb N] [--dir DIR]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_workspace.h"
#include "export_indexing.h"
#include "query_sampler.h"
#include "split_mix.h"
#include "tessel32.h"
#include "text_generator.h"

namespace tessel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kQueriesPerClass = 20;
constexpr uint32_t kTimedRounds = 5;
constexpr uint32_t kSplitSegments = 3;
constexpr uint64_t kOrderSeed = 0x0DDBA11CAFE5EEDull;
constexpr const char* kOperators = "|&!";
// The reader application's query buffer: 1023 characters and the terminating zero; its
// converted query needs at most four bytes per character and the zero.
constexpr size_t kLongestQuery = 1023;
constexpr size_t kConvertedBytes = 4 * kLongestQuery + 1;

struct Target {
  int32_t mode;
  uint32_t segments;
};

constexpr Target kTargets[] = {
    {WORD_MODE, 1}, {WORD_MODE, kSplitSegments}, {RECORD_MODE, 1}, {RECORD_MODE, kSplitSegments}};

std::string TargetName(const Target& target) {
  return std::string(ModeName(target.mode)) + " x" + std::to_string(target.segments);
}

std::string StatusText(int32_t status) {
  char message[IX_STATUS_MESSAGE_SIZE];
  ixGetStatusMessage(&status, message);
  return "status " + std::to_string(status) + ": " + message;
}

// What one search reports beside its time.
struct SearchOutcome {
  int32_t status = IX_OK;
  uint32_t counted = 0;  // hits by ixNumHits
  uint32_t walked = 0;   // hits stepped through
};

// Steps through every hit from the first.
int32_t WalkHits(void* vector, uint32_t* walked) {
  uint32_t record;
  uint32_t word;
  uint32_t weight;
  int32_t status;
  ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  if (status == IX_ERR_NO_CURRENT_HIT) return IX_OK;
  while (status == IX_OK) {
    ++*walked;
    ixVectorNextHit(vector, &record, &word, &weight, &status);
  }
  return status == IX_END_OF_VECTOR ? IX_OK : status;
}

// A retrieval session on one index file, with the file closed and the manager destroyed on
// every way out.
class SearchSession {
 public:
  SearchSession() : manager_(ixCreateIndexManager(&status_)) {}
  ~SearchSession() {
    int32_t ignored;
    if (manager_ == nullptr) return;
    ixEndRetrievalSession(manager_, &ignored);
    ixCloseIndex(manager_, &ignored);
    ixDestroyIndexManager(manager_, &ignored);
  }
  SearchSession(const SearchSession&) = delete;
  SearchSession& operator=(const SearchSession&) = delete;

  // 0, or the failure's status.
  int32_t Open(const std::string& indexPath) {
    if (status_ != IX_OK) return status_;
    ixOpenIndex(manager_, indexPath.c_str(), &status_);
    if (status_ == IX_OK) ixStartRetrievalSession(manager_, &status_);
    return status_;
  }
  SearchOutcome Search(const std::string& user);

 private:
  int32_t status_ = IX_OK;
  void* manager_;
  std::array<char, kLongestQuery + 1> query_;
  std::array<char, kConvertedBytes> converted_;
};

SearchOutcome SearchSession::Search(const std::string& user) {
  SearchOutcome outcome;
  const size_t length = std::min(user.size(), kLongestQuery);
  for (size_t i = 0; i < length; ++i) {
    const char c = user[i];
    query_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  query_[length] = '\0';
  ixConvertQuery(query_.data(), converted_.data());
  void* vector = ixProcessQuery(manager_, kOperators, converted_.data(), &outcome.status);
  if (vector == nullptr) return outcome;
  uint32_t records;
  uint32_t positions;
  ixNumHits(vector, &outcome.counted, &records, &positions, &outcome.status);
  if (outcome.status == IX_OK) outcome.status = WalkHits(vector, &outcome.walked);
  int32_t deleted;
  ixDeleteResultVector(vector, &deleted);
  if (outcome.status == IX_OK) outcome.status = deleted;
  return outcome;
}

// One query's figures on one index.
struct QueryTiming {
  std::vector<double> micros;  // one per timed round
  uint32_t hits = 0;
  bool run = false;
};

using Timings = std::vector<std::vector<QueryTiming>>;  // by class, then by query

struct QueryRef {
  size_t kind;
  size_t query;
};

// Fisher-Yates.
void Shuffle(std::vector<QueryRef>* order, SplitMix* random) {
  for (size_t i = order->size(); i > 1; --i) {
    std::swap((*order)[i - 1], (*order)[random->Below(static_cast<uint32_t>(i))]);
  }
}

// Runs one search and files its figures; 1, or 0 after saying what went wrong.
int RunOne(SearchSession* session, const std::string& user, bool timed, QueryTiming* timing) {
  const Clock::time_point start = Clock::now();
  const SearchOutcome outcome = session->Search(user);
  const std::chrono::duration<double, std::micro> took = Clock::now() - start;
  if (outcome.status != IX_OK) {
    std::printf("query %s failed with %s\n", user.c_str(), StatusText(outcome.status).c_str());
    return 0;
  }
  if (outcome.walked != outcome.counted) {
    std::printf("query %s: stepped through %u hits where ixNumHits counts %u\n", user.c_str(),
                outcome.walked, outcome.counted);
    return 0;
  }
  if (timing->run && timing->hits != outcome.counted) {
    std::printf("query %s: %u hits, then %u\n", user.c_str(), timing->hits, outcome.counted);
    return 0;
  }
  timing->run = true;
  timing->hits = outcome.counted;
  if (timed) timing->micros.push_back(took.count());
  return 1;
}

// Runs every query that the index's mode allows, round after round, each round in a new order
// that is the same for every index. 1, or 0 when a search fails.
int MeasureAll(SearchSession* session, const std::vector<QueryClass>& classes, int32_t mode,
               Timings* timings) {
  std::vector<QueryRef> order;
  timings->assign(classes.size(), {});
  for (size_t c = 0; c < classes.size(); ++c) {
    if (classes[c].needsPositions && mode != WORD_MODE) continue;
    (*timings)[c].resize(classes[c].queries.size());
    for (size_t q = 0; q < classes[c].queries.size(); ++q) order.push_back({c, q});
  }
  SplitMix random(kOrderSeed);
  for (uint32_t round = 0; round <= kTimedRounds; ++round) {
    Shuffle(&order, &random);
    for (const QueryRef& ref : order) {
      if (!RunOne(session, classes[ref.kind].queries[ref.query], round > 0,
                  &(*timings)[ref.kind][ref.query])) {
        return 0;
      }
    }
  }
  return 1;
}

// The median of values, which it sorts. REQUIRES: values is not empty.
double Median(std::vector<double>* values) {
  std::sort(values->begin(), values->end());
  const size_t n = values->size();
  return n % 2 == 1 ? (*values)[n / 2] : ((*values)[n / 2 - 1] + (*values)[n / 2]) / 2;
}

// The nearest-rank percentile of sorted values. REQUIRES: values is not empty.
double Percentile(const std::vector<double>& values, double share) {
  const size_t rank = static_cast<size_t>(share * values.size() + 0.999999);
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

struct ClassFigures {
  size_t queries = 0;
  double median = 0;
  double p90 = 0;
  double medianHits = 0;
};

ClassFigures Summarise(const std::vector<QueryTiming>& queries) {
  ClassFigures figures;
  figures.queries = queries.size();
  if (queries.empty()) return figures;
  std::vector<double> latencies;
  std::vector<double> hits;
  for (const QueryTiming& timing : queries) {
    std::vector<double> rounds = timing.micros;
    latencies.push_back(Median(&rounds));
    hits.push_back(timing.hits);
  }
  figures.median = Median(&latencies);
  figures.p90 = Percentile(latencies, 0.9);
  figures.medianHits = Median(&hits);
  return figures;
}

// The queries whose hits differ between an index and its one-segment twin; 0 when none.
int CountDisagreements(const std::vector<QueryClass>& classes, const Timings& split,
                       const Timings& whole) {
  int disagreements = 0;
  for (size_t c = 0; c < classes.size(); ++c) {
    for (size_t q = 0; q < split[c].size(); ++q) {
      if (split[c][q].hits == whole[c][q].hits) continue;
      std::printf("query %s: %u hits in %u segments, %u in one\n",
                  classes[c].queries[q].c_str(), split[c][q].hits, kSplitSegments,
                  whole[c][q].hits);
      ++disagreements;
    }
  }
  return disagreements;
}

void PrintHeader() {
  std::printf("%-9s %-21s %7s %10s %10s %11s %9s\n", "index", "class", "queries", "median us",
              "p90 us", "median hits", "vs 1 seg");
}

// whole is null for an index of one segment.
void PrintTarget(const Target& target, const std::vector<QueryClass>& classes,
                 const Timings& timings, const Timings* whole) {
  for (size_t c = 0; c < classes.size(); ++c) {
    if (timings[c].empty()) continue;
    const ClassFigures figures = Summarise(timings[c]);
    std::printf("%-9s %-21s %7zu %10.0f %10.0f %11.0f ", TargetName(target).c_str(),
                classes[c].name.c_str(), figures.queries, figures.median, figures.p90,
                figures.medianHits);
    if (whole == nullptr) {
      std::printf("%9s\n", "-");
    } else {
      std::printf("%8.2fx\n", figures.median / Summarise((*whole)[c]).median);
    }
  }
}

// Opens the target's index and measures every query on it; 1, or 0 after a message.
int MeasureTarget(const BenchWorkspace& workspace, const Target& target,
                  const std::vector<QueryClass>& classes, Timings* timings) {
  SearchSession session;
  const int32_t status = session.Open(workspace.IndexPath(target.mode, target.segments));
  if (status != IX_OK) {
    std::printf("%s: cannot search the index: %s\n", TargetName(target).c_str(),
                StatusText(status).c_str());
    return 0;
  }
  return MeasureAll(&session, classes, target.mode, timings);
}

int PrepareIndexes(const BenchWorkspace& workspace) {
  for (const Target& target : kTargets) {
    const int32_t status = EnsureIndex(workspace, target.mode, target.segments);
    if (status == IX_OK) continue;
    std::printf("%s: cannot build the index: %s\n", TargetName(target).c_str(),
                StatusText(status).c_str());
    return 0;
  }
  return 1;
}

int Main(int argc, char** argv) {
  BenchWorkspace workspace;
  if (!workspace.ParseArguments(argc, argv) || !workspace.Prepare()) return 2;
  if (!PrepareIndexes(workspace)) return 1;
  const TextGenerator generator;
  QuerySampler sampler(generator.Vocabulary());
  std::vector<QueryClass> classes;
  if (!sampler.Draw(workspace.TextPath(), kQueriesPerClass, &classes)) {
    std::printf("cannot read %s\n", workspace.TextPath().c_str());
    return 1;
  }
  std::printf("# %u timed rounds after a warm-up round; latency of a query: median of its rounds\n",
              kTimedRounds);
  PrintHeader();
  std::map<int32_t, Timings> wholeByMode;
  int failures = 0;
  for (const Target& target : kTargets) {
    Timings timings;
    if (!MeasureTarget(workspace, target, classes, &timings)) return 1;
    const Timings* whole = nullptr;
    if (target.segments > 1) {
      whole = &wholeByMode[target.mode];
      failures += CountDisagreements(classes, timings, *whole);
    }
    PrintTarget(target, classes, timings, whole);
    std::fflush(stdout);
    if (target.segments == 1) wholeByMode[target.mode] = std::move(timings);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) { return tessel::Main(argc, argv); }
