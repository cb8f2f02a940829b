// compare_bench: the engine side by side with Xapian and SQLite FTS5 on the same corpora and
// the same words. For each corpus (records separated by "<REC>" lines, made by
// scripts/bench-corpora.sh) and each level it indexes the text with every engine, the runs
// interleaved (floor, ours, ours, Xapian, FTS5, then again) and each in a child process of its
// own (this program started again with --build) so that its time and peak resident memory are
// its own; the floor reads and tokenises the text and does nothing else. Then it times the
// query classes on the indexes of one segment and of ten, at record level (the classes that
// need no word positions) and at word level, every engine counting all matching records: cold,
// the first query after the index was opened, and warm, the median of the runs after that.
// It checks that the engines agree on the hit counts where their semantics coincide, and times
// the decoding of every posting list through the exports. Prints medians and the ratio of
// each peer's figure to ours as Markdown tables; answers 1 when a run failed or the hit counts
// disagree.
//
// With --indexes reuse it queries and decodes the indexes an earlier run left in DIR, so that
// two builds of the engine can be timed on the same indexes.
//
//   compare_bench --corpora DIR --mb N --work DIR [--reps R] [--indexes reuse]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corpus_reader.h"
#include "fts5_driver.h"
#include "index_driver.h"
#include "tessel_driver.h"
#include "xapian_driver.h"

namespace tessel {
namespace {

using Clock = std::chrono::steady_clock;

// The reader application passes three buffers of 60000 bytes. The largest buffers that still
// help (see index_bench): a posting area of 65537 entries (8 bytes at word level, 4 at record
// level, raised to the word area's size), a word area for 16384 nodes of 21 header bytes and
// up to 18 characters plus one 276-byte reserve, and the 16384-entry hash table with the
// 4096-byte scratch area and one byte more.
constexpr TesselDriver::Buffers kReaderBuffers = {60000, 60000, 60000};
constexpr int32_t kWordArea = 16384 * (21 + 18) + 276;
constexpr int32_t kHashArea = 16384 * 4 + 4096 + 1;
constexpr TesselDriver::Buffers kBestWordBuffers = {std::max(65537 * 8, kWordArea), kWordArea,
                                                    kHashArea};
constexpr TesselDriver::Buffers kBestRecordBuffers = {kWordArea, kWordArea, kHashArea};
constexpr uint32_t kTenSegments = 10;
constexpr double kQuerySeconds = 0.05;  // per engine and query, at least one run
constexpr uint32_t kMostQueryRuns = 200;

struct Corpus {
  std::string name;
  std::string path;
  uint64_t bytes = 0;
  uint32_t records = 0;
};

struct Options {
  std::string corpora;
  std::string work;
  uint32_t megabytes = 0;
  uint32_t reps = 3;
  // Query and decode the indexes an earlier run left in the work folder, without indexing.
  bool reuseIndexes = false;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const char* LevelName(Level level) { return level == Level::kWord ? "word" : "record"; }

// Reads and tokenises the corpus; the word count keeps the work from being optimised away.
int Floor(const std::string& corpus) {
  CorpusReader reader;
  if (!reader.Open(corpus)) return 0;
  std::string text;
  std::string lowered;
  std::vector<std::string_view> words;
  uint64_t count = 0;
  while (reader.Next(&text)) {
    Tokenise(text, &lowered, &words);
    count += words.size();
  }
  return count > 0;
}

struct Measured {
  int ok = 0;
  double seconds = 0;
  double peakMiB = 0;
};

// The driver an indexing run is made with, by the tag that also names its index files; the
// floor has none.
std::unique_ptr<IndexDriver> MakeDriver(const std::string& tag) {
  if (tag == "ours60k") {
    return std::make_unique<TesselDriver>("ours 3x60000", kReaderBuffers, kReaderBuffers);
  }
  if (tag == "oursbest") {
    return std::make_unique<TesselDriver>("ours best", kBestWordBuffers, kBestRecordBuffers);
  }
  if (tag == "xapian") return std::make_unique<XapianDriver>();
  if (tag == "fts5") return std::make_unique<Fts5Driver>();
  return nullptr;
}

// The child's side of one indexing run ("--build TAG LEVEL CORPUS RECORDS PATH FD"): it times
// itself and writes the seconds to the pipe end FD.
int BuildInChild(char** argv) {
  const std::string tag = argv[2];
  const Level level = std::strcmp(argv[3], "word") == 0 ? Level::kWord : Level::kRecord;
  const std::string corpus = argv[4];
  const uint32_t records = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
  const int fd = std::atoi(argv[7]);
  const std::unique_ptr<IndexDriver> driver = MakeDriver(tag);
  const Clock::time_point start = Clock::now();
  const int ok = driver == nullptr ? Floor(corpus) : driver->Build(corpus, records, level, 1,
                                                                   argv[6]);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ok && write(fd, &seconds, sizeof seconds) == sizeof seconds ? 0 : 1;
}

// One indexing run in a fresh process image, so that its peak resident set (from wait4)
// holds nothing of this process's.
Measured MeasureInChild(const std::string& tag, const Corpus& corpus, Level level,
                        const std::string& path) {
  Measured measured;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return measured;
  std::fflush(stdout);
  std::fflush(stderr);
  const std::string records = std::to_string(corpus.records);
  const std::string fd = std::to_string(pipeEnds[1]);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const char* args[] = {"compare_bench", "--build", tag.c_str(), LevelName(level),
                          corpus.path.c_str(), records.c_str(), path.c_str(), fd.c_str(),
                          nullptr};
    execv("/proc/self/exe", const_cast<char**>(args));
    _exit(127);
  }
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    return measured;
  }
  const ssize_t got = read(pipeEnds[0], &measured.seconds, sizeof measured.seconds);
  close(pipeEnds[0]);
  int status = 0;
  struct rusage usage = {};
  if (wait4(child, &status, 0, &usage) != child) return measured;
  measured.ok = got == sizeof measured.seconds && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  measured.peakMiB = usage.ru_maxrss / 1024.0;
  return measured;
}

// An engine of the indexing comparison; the parent's driver compacts what the child built.
struct Contender {
  std::string label;
  std::string tag;
  IndexDriver* driver;
};

struct IndexFigures {
  std::vector<double> seconds;
  std::vector<double> peakMiB;
  uint64_t indexBytes = 0;
};

struct QueryCase {
  std::string label;
  BenchQuery query;
  bool compared;  // the engines' semantics coincide, so their hit counts must agree
  // Phrases and proximity need word positions.
  bool wordLevelOnly() const {
    return query.kind == BenchQuery::Kind::kPhrase || query.kind == BenchQuery::Kind::kNear;
  }
};

std::vector<QueryCase> QueryCases() {
  using K = BenchQuery::Kind;
  return {
      {"term (frequent): shall", {K::kTerm, {"shall"}}, true},
      {"AND: lord god", {K::kAnd, {"lord", "god"}}, true},
      {"OR: lord god", {K::kOr, {"lord", "god"}}, true},
      {"NOT: lord -god", {K::kNot, {"lord", "god"}}, true},
      {"phrase 2: the lord", {K::kPhrase, {"the", "lord"}}, true},
      {"phrase 3: of the lord", {K::kPhrase, {"of", "the", "lord"}}, true},
      {"near 5: lord god", {K::kNear, {"lord", "god"}, 5}, false},
      {"prefix: bless*", {K::kPrefix, {"bless"}}, true},
      {"term (rare): zaphnathpaaneah", {K::kTerm, {"zaphnathpaaneah"}}, true},
  };
}

// An open index that answers queries.
struct Searcher {
  std::string label;
  IndexDriver* driver;
  std::string path;
};

class Comparison {
 public:
  explicit Comparison(const Options& options) : options_(options) {}

  int Run();

 private:
  std::string IndexPath(const Corpus& c, Level level, const std::string& label,
                        uint32_t segments) const {
    return options_.work + "/" + c.name + "-" + LevelName(level) + "-" + label +
           (segments > 1 ? "-" + std::to_string(segments) : "") + ".idx";
  }
  int Index(const Corpus& corpus);
  int Query(const Corpus& corpus, Level level);
  // The first query after opening, then the median of the runs after it, in milliseconds.
  int TimeColdAndWarm(const Searcher& searcher, const BenchQuery& query, uint64_t* records,
                      double* coldMs, double* warmMs);
  // One table of query times, cold or warm, with the peers' ratios.
  void PrintQueries(const Corpus& corpus, Level level, const char* temperature,
                    const std::vector<QueryCase>& cases,
                    const std::vector<std::vector<std::vector<double>>>& ms,
                    const std::vector<std::vector<uint64_t>>& hits, std::string* t);
  int Decode(const Corpus& corpus);
  double TimeQuery(IndexDriver* driver, const BenchQuery& query, uint64_t* records);
  void PrintIndexing(const Corpus& corpus);

  Options options_;
  TesselDriver ours60k_{"ours 3x60000", kReaderBuffers, kReaderBuffers};
  TesselDriver oursBest_{"ours best", kBestWordBuffers, kBestRecordBuffers};
  TesselDriver ours10_{"ours", kReaderBuffers, kReaderBuffers};
  XapianDriver xapian_;
  Fts5Driver fts5_;
  Fts5Driver fts5Ten_;
  std::map<std::string, IndexFigures> indexing_;
  std::vector<std::string> tables_;
  std::vector<std::string> mismatches_;
};

std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* pattern, ...) {
  char line[1024];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(line, sizeof line, pattern, args);
  va_end(args);
  return line;
}

int Comparison::Index(const Corpus& corpus) {
  const std::vector<Contender> contenders = {
      {"floor (read+tokenise)", "floor", nullptr},
      {"ours 3x60000", "ours60k", &ours60k_},
      {"ours best buffers", "oursbest", &oursBest_},
      {"xapian", "xapian", &xapian_},
      {"fts5", "fts5", &fts5_}};
  for (const Level level : {Level::kRecord, Level::kWord}) {
    for (uint32_t rep = 0; rep < options_.reps; ++rep) {
      for (const Contender& c : contenders) {
        const std::string path = IndexPath(corpus, level, c.tag, 1);
        const Measured m = MeasureInChild(c.tag, corpus, level, path);
        if (!m.ok) {
          std::fprintf(stderr, "indexing failed: %s %s %s\n", corpus.name.c_str(),
                       LevelName(level), c.label.c_str());
          return 0;
        }
        IndexFigures& f = indexing_[corpus.name + LevelName(level) + c.label];
        f.seconds.push_back(m.seconds);
        f.peakMiB.push_back(m.peakMiB);
        if (rep + 1 == options_.reps && c.driver != nullptr) f.indexBytes = c.driver->Compact(path);
      }
    }
  }
  PrintIndexing(corpus);
  return 1;
}

void Comparison::PrintIndexing(const Corpus& corpus) {
  std::string& t = tables_.emplace_back();
  t += Format("\n### Indexing: %s (%.1f MB, %u records), median of %u\n\n", corpus.name.c_str(),
              corpus.bytes / 1e6, corpus.records, options_.reps);
  t += "| level | engine | MB/s | peak MiB | index % of text | MB/s peer/ours 60000 | "
       "MB/s peer/ours best | size peer/ours |\n|---|---|---:|---:|---:|---:|---:|---:|\n";
  for (const Level level : {Level::kRecord, Level::kWord}) {
    const std::string key = corpus.name + LevelName(level);
    const auto rate = [&](const std::string& label) {
      return corpus.bytes / 1e6 / Median(indexing_[key + label].seconds);
    };
    const double ours60k = rate("ours 3x60000");
    const double oursBest = rate("ours best buffers");
    const double oursBytes = static_cast<double>(indexing_[key + "ours 3x60000"].indexBytes);
    for (const char* label :
         {"floor (read+tokenise)", "ours 3x60000", "ours best buffers", "xapian", "fts5"}) {
      const IndexFigures& f = indexing_[key + label];
      const bool floor = std::strncmp(label, "floor", 5) == 0;
      const bool peer = !floor && std::strncmp(label, "ours", 4) != 0;
      t += Format("| %s | %s | %.2f | %.1f | ", LevelName(level), label, rate(label),
                  Median(f.peakMiB));
      t += floor ? std::string("- | ") : Format("%.1f%% | ", 100.0 * f.indexBytes / corpus.bytes);
      t += peer || floor ? Format("%.3f | %.3f | ", rate(label) / ours60k, rate(label) / oursBest)
                         : std::string("- | - | ");
      t += peer ? Format("%.2f |\n", f.indexBytes / oursBytes) : std::string("- |\n");
    }
  }
  std::fputs(t.c_str(), stdout);
}

double Comparison::TimeQuery(IndexDriver* driver, const BenchQuery& query, uint64_t* records) {
  Clock::time_point start = Clock::now();
  if (!driver->Count(query, records)) return -1;
  const double once = std::chrono::duration<double>(Clock::now() - start).count();
  const uint32_t runs =
      std::clamp<uint32_t>(static_cast<uint32_t>(kQuerySeconds / std::max(once, 1e-7)), 1,
                           kMostQueryRuns);
  start = Clock::now();
  uint64_t again = 0;
  for (uint32_t i = 0; i < runs; ++i) {
    if (!driver->Count(query, &again) || again != *records) return -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

int Comparison::TimeColdAndWarm(const Searcher& searcher, const BenchQuery& query,
                                uint64_t* records, double* coldMs, double* warmMs) {
  searcher.driver->Close();
  if (!searcher.driver->Open(searcher.path)) return 0;
  const Clock::time_point start = Clock::now();
  if (!searcher.driver->Count(query, records)) return 0;
  *coldMs = std::chrono::duration<double>(Clock::now() - start).count() * 1e3;
  uint64_t again = 0;
  const double seconds = TimeQuery(searcher.driver, query, &again);
  *warmMs = seconds * 1e3;
  return seconds >= 0 && again == *records;
}

int Comparison::Query(const Corpus& corpus, Level level) {
  const std::string ours1 = IndexPath(corpus, level, "ours60k", 1);
  const std::string ours10 = IndexPath(corpus, level, "ours60k", kTenSegments);
  const std::string xapian = IndexPath(corpus, level, "xapian", 1);
  const std::string fts1 = IndexPath(corpus, level, "fts5", 1);
  const std::string fts10 = IndexPath(corpus, level, "fts5", kTenSegments);
  if (!ours10_.Build(corpus.path, corpus.records, level, kTenSegments, ours10) ||
      !fts5Ten_.Build(corpus.path, corpus.records, level, kTenSegments, fts10)) {
    return 0;
  }
  const std::vector<Searcher> searchers = {{"ours 1 seg", &ours60k_, ours1},
                                           {"ours 10 seg", &ours10_, ours10},
                                           {"xapian", &xapian_, xapian},
                                           {"fts5 1 seg", &fts5_, fts1},
                                           {"fts5 10 seg", &fts5Ten_, fts10}};
  for (const Searcher& s : searchers) {
    if (!s.driver->Open(s.path)) return 0;
  }
  std::vector<QueryCase> cases;
  for (const QueryCase& c : QueryCases()) {
    if (level == Level::kWord || !c.wordLevelOnly()) cases.push_back(c);
  }
  using Times = std::vector<std::vector<std::vector<double>>>;
  Times cold(cases.size(), std::vector<std::vector<double>>(searchers.size()));
  Times warm = cold;
  std::vector<std::vector<uint64_t>> hits(cases.size(), std::vector<uint64_t>(searchers.size()));
  for (uint32_t rep = 0; rep < options_.reps; ++rep) {
    for (size_t q = 0; q < cases.size(); ++q) {
      for (size_t s = 0; s < searchers.size(); ++s) {
        double coldMs = 0, warmMs = 0;
        if (!TimeColdAndWarm(searchers[s], cases[q].query, &hits[q][s], &coldMs, &warmMs)) {
          return 0;
        }
        cold[q][s].push_back(coldMs);
        warm[q][s].push_back(warmMs);
      }
    }
  }
  std::string& t = tables_.emplace_back();
  PrintQueries(corpus, level, "warm", cases, warm, hits, &t);
  PrintQueries(corpus, level, "cold (first query after opening)", cases, cold, hits, &t);
  for (size_t q = 0; q < cases.size(); ++q) {
    for (size_t s = 1; cases[q].compared && s < searchers.size(); ++s) {
      if (hits[q][s] == hits[q][0]) continue;
      mismatches_.push_back(Format("%s, %s, %s: %s matched %llu records, %s %llu",
                                   corpus.name.c_str(), LevelName(level),
                                   cases[q].label.c_str(), searchers[0].label.c_str(),
                                   static_cast<unsigned long long>(hits[q][0]),
                                   searchers[s].label.c_str(),
                                   static_cast<unsigned long long>(hits[q][s])));
    }
  }
  if (level == Level::kWord) {
    t += "\nNear: hit counts ours 1 seg/ours 10 seg/xapian/fts5 1 seg/fts5 10 seg; the three "
         "proximity operators count distance differently, so they are not compared.\n";
  }
  for (const Searcher& s : searchers) s.driver->Close();
  std::fputs(t.c_str(), stdout);
  return 1;
}

void Comparison::PrintQueries(const Corpus& corpus, Level level, const char* temperature,
                              const std::vector<QueryCase>& cases,
                              const std::vector<std::vector<std::vector<double>>>& ms,
                              const std::vector<std::vector<uint64_t>>& hits, std::string* t) {
  *t += Format("\n### Queries: %s, %s-level indexes, all matching records, %s, median ms of %u"
               "\n\n",
               corpus.name.c_str(), LevelName(level), temperature, options_.reps);
  *t += "| query | records | ours 1 seg | ours 10 seg | xapian | fts5 1 seg | fts5 10 seg | "
        "xapian/ours | fts5/ours | fts5/ours 10 seg |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (size_t q = 0; q < cases.size(); ++q) {
    std::vector<double> m;
    for (const std::vector<double>& times : ms[q]) m.push_back(Median(times));
    std::string counts = std::to_string(hits[q][0]);
    if (!cases[q].compared) {
      counts.clear();
      for (size_t s = 0; s < hits[q].size(); ++s) {
        if (s > 0) counts += '/';
        counts += std::to_string(hits[q][s]);
      }
    }
    *t += Format("| %s | %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f |\n",
                 cases[q].label.c_str(), counts.c_str(), m[0], m[1], m[2], m[3], m[4],
                 m[2] / m[0], m[3] / m[0], m[4] / m[1]);
  }
}

int Comparison::Decode(const Corpus& corpus) {
  std::string& t = tables_.emplace_back();
  t += Format("\n### Decoding every posting list through the exports: %s, median of %u\n\n",
              corpus.name.c_str(), options_.reps);
  t += "| level | postings | million postings/s |\n|---|---:|---:|\n";
  for (const Level level : {Level::kRecord, Level::kWord}) {
    std::vector<double> rates;
    uint64_t postings = 0;
    if (!ours60k_.Open(IndexPath(corpus, level, "ours60k", 1))) return 0;
    for (uint32_t rep = 0; rep < options_.reps; ++rep) {
      const Clock::time_point start = Clock::now();
      if (!ours60k_.DecodeAll(&postings)) return 0;
      rates.push_back(postings / std::chrono::duration<double>(Clock::now() - start).count());
    }
    ours60k_.Close();
    t += Format("| %s | %llu | %.1f |\n", LevelName(level),
                static_cast<unsigned long long>(postings), Median(rates) / 1e6);
  }
  std::fputs(t.c_str(), stdout);
  return 1;
}

int Comparison::Run() {
  std::vector<Corpus> corpora = {
      {"kjv", options_.corpora + "/kjv.txt"},
      {"mixed-" + std::to_string(options_.megabytes) + "mb",
       options_.corpora + "/mixed-" + std::to_string(options_.megabytes) + "mb.txt"}};
  for (Corpus& c : corpora) {
    std::error_code error;
    c.bytes = std::filesystem::file_size(c.path, error);
    c.records = error ? 0 : CountRecords(c.path);
    if (c.records == 0) {
      std::fprintf(stderr, "cannot read the corpus %s\n", c.path.c_str());
      return 1;
    }
  }
  std::filesystem::create_directories(options_.work);
  for (const Corpus& c : corpora) {
    if ((!options_.reuseIndexes && !Index(c)) || !Query(c, Level::kRecord) ||
        !Query(c, Level::kWord) || !Decode(c)) {
      return 1;
    }
  }
  for (const std::string& m : mismatches_) std::printf("\nHIT COUNT MISMATCH: %s\n", m.c_str());
  return mismatches_.empty() ? 0 : 1;
}

int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--corpora") {
      options->corpora = argv[i + 1];
    } else if (flag == "--work") {
      options->work = argv[i + 1];
    } else if (flag == "--mb") {
      options->megabytes = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    } else if (flag == "--reps") {
      options->reps = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    } else if (flag == "--indexes" && std::strcmp(argv[i + 1], "reuse") == 0) {
      options->reuseIndexes = true;
    } else {
      return 0;
    }
  }
  return !options->corpora.empty() && !options->work.empty() && options->megabytes > 0 &&
         options->reps > 0 && argc % 2 == 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--build") == 0) return tessel::BuildInChild(argv);
  tessel::Options options;
  if (!tessel::ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s --corpora DIR --mb N --work DIR [--reps R] [--indexes reuse]\n",
                 argv[0]);
    return 2;
  }
  return tessel::Comparison(options).Run();
}
