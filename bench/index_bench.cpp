// index_bench: indexing throughput. Indexes one generated text (one record per paragraph,
// words lower-cased) in each index mode, through the session class itself with the reader
// application's three 60000-byte buffers and with the largest buffers that still help, and
// through the exported functions (which add the append of the segment to the index file).
// Each run happens in a forked child so that its peak resident memory is its own. Prints one
// table line per run; a first line shows what reading and scanning the text alone costs. The
// session runs give a digest of the segment they built: where runs are cut changes no byte of
// it, so both buffer sets of a mode show the same digest.
//
//   index_bench [--mb N] [--dir DIR]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "bench_workspace.h"
#include "export_indexing.h"
#include "indexing/indexer.h"
#include "storage/file_class.h"
#include "tessel32.h"
#include "text_generator.h"
#include "text_scanner.h"

namespace tessel {
namespace {

// The word table: a posting is one entry of 4, 8 or 6 bytes by mode, addressed by a 16-bit
// index (0 ends a list), so a run holds at most 65535 of them and the posting area takes
// (65535 + 2) entries at most. The hash table has 16384 entries of 4 bytes and shares the
// smallest buffer with the 4096-byte scratch area only when that buffer is larger than the
// two together, hence the one byte more.
constexpr int32_t kPostingIndexLimit = 65535;
constexpr int32_t kEntryBytes[] = {0, 4, 8, 6};
constexpr int32_t kHashEntries = 16384;
constexpr int32_t kHashAndScratchBytes = kHashEntries * 4 + 4096 + 1;
// A run can never hold more words than the hash table has entries, and each word takes a
// 21-byte node header and its bytes, with a reserve of one longest node (276 bytes) that is
// never filled. So 16384 nodes of the longest word the generator makes is the most a word
// area can ever use. (On the generated text the number of runs stops falling at a word area
// of about 450 KB, where the hash table fills first in every mode.)
constexpr int32_t kNodeHeaderBytes = 21;
constexpr int32_t kNodeReserveBytes = 276;
constexpr int32_t kUsefulWordArea =
    kHashEntries * (kNodeHeaderBytes + TextGenerator::kLongestWord) + kNodeReserveBytes;

// The posting area goes first: the session takes the largest buffer for the postings and,
// on equal sizes, the one passed first. Where the useful word area is larger than the
// postings can use (RECORD_MODE, IDF_MODE), the posting buffer is raised to the word area's
// size. Those extra bytes are not wasted: the merge cuts all three buffers into reader
// slices, so they raise its fan-in.
BufferSizes LargestBuffers(int32_t mode) {
  const int32_t postings = (kPostingIndexLimit + 2) * kEntryBytes[mode];
  return {std::max(postings, kUsefulWordArea), kUsefulWordArea, kHashAndScratchBytes};
}

std::string Describe(const BufferSizes& sizes) {
  if (sizes[0] == sizes[1] && sizes[1] == sizes[2]) {
    return "3 x " + std::to_string(sizes[0]);
  }
  return std::to_string(sizes[0]) + " + " + std::to_string(sizes[1]) + " + " +
         std::to_string(sizes[2]);
}

// Peak resident set of this process, in KiB: VmHWM of /proc/self/status.
uint64_t PeakResidentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// FNV-1a over the file's bytes; 0 when it cannot be read.
uint64_t FileDigest(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  uint64_t h = 14695981039346656037u;
  unsigned char block[1 << 16];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
    for (size_t i = 0; i < n; ++i) h = (h ^ block[i]) * 1099511628211u;
  }
  std::fclose(file);
  return h;
}

uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : bytes;
}

enum class Road { kScanOnly, kIndexer, kExports };

struct Configuration {
  Road road;
  int32_t mode;
  BufferSizes sizes;
};

// What a run reports beside its time.
struct Outcome {
  int32_t status = 0;
  uint64_t indexBytes = 0;
  bool countsRuns = false;
  uint32_t runs = 0;
  uint32_t passes = 0;
  uint64_t segmentDigest = 0;
};

Outcome ScanOnly(const std::string& textPath) {
  Outcome outcome;
  TextScanner scanner;
  if (!scanner.Open(textPath.c_str())) {
    outcome.status = IX_ERR_READ;
    return outcome;
  }
  const auto ignore = [](WordKey*) { return 0; };
  outcome.status = FeedText(&scanner, ignore, ignore);
  return outcome;
}

// The whole session through IndexerT: every word and record end, then Finish, which writes
// the last run, merges the runs and encodes the segment. The segment file is measured and
// dropped.
Outcome IndexWithIndexer(const std::string& textPath, int32_t mode, const BufferSizes& sizes) {
  Outcome outcome;
  outcome.countsRuns = true;
  TextScanner scanner;
  if (!scanner.Open(textPath.c_str())) {
    outcome.status = IX_ERR_READ;
    return outcome;
  }
  const SessionBuffers buffers(sizes);
  auto indexer = std::make_unique<IndexerT>();
  outcome.status =
      indexer->Initialise(mode, buffers.data[0].get(), sizes[0], buffers.data[1].get(),
                          sizes[1], buffers.data[2].get(), sizes[2]);
  if (outcome.status == IX_OK) {
    outcome.status = FeedText(
        &scanner, [&indexer](WordKey* word) { return indexer->IndexWord(*word, 0); },
        [&indexer](WordKey* word) { return indexer->IncrementRecord(*word); });
  }
  const WordKey last = {};
  if (outcome.status == IX_OK) outcome.status = indexer->Finish(last);
  if (outcome.status != IX_OK) return outcome;
  outcome.runs = indexer->RunsWritten();
  outcome.passes = indexer->MergePasses();
  const TemporaryFile segment = indexer->TakeSegmentFile();
  if (segment != nullptr) {
    outcome.indexBytes = FileBytes(segment->Name());
    outcome.segmentDigest = FileDigest(segment->Name());
  }
  return outcome;
}

Outcome IndexWithExports(const BenchWorkspace& workspace, int32_t mode,
                         const BufferSizes& sizes) {
  Outcome outcome;
  const std::string indexPath = workspace.IndexPath(mode);
  outcome.status = IndexThroughExports(workspace.TextPath(), indexPath, mode, sizes);
  outcome.indexBytes = FileBytes(indexPath);
  return outcome;
}

Outcome Run(const BenchWorkspace& workspace, const Configuration& c) {
  switch (c.road) {
    case Road::kScanOnly:
      return ScanOnly(workspace.TextPath());
    case Road::kIndexer:
      return IndexWithIndexer(workspace.TextPath(), c.mode, c.sizes);
    case Road::kExports:
      return IndexWithExports(workspace, c.mode, c.sizes);
  }
  return Outcome{};
}

void PrintHeader() {
  std::printf("%-7s %-9s %-26s %7s %8s %8s %9s %6s %6s %7s %16s\n", "mode", "road", "buffers",
              "MiB", "seconds", "MiB/s", "peak MiB", "runs", "passes", "index%",
              "segment digest");
}

void PrintLine(const BenchWorkspace& workspace, const Configuration& c, const Outcome& outcome,
               double seconds) {
  const uint64_t textBytes = FileBytes(workspace.TextPath());
  const double mib = static_cast<double>(textBytes) / (1 << 20);
  const char* roads[] = {"scan only", "indexer", "exports"};
  const bool engine = c.road != Road::kScanOnly;
  std::printf("%-7s %-9s %-26s %7.1f %8.2f %8.2f %9.1f ", engine ? ModeName(c.mode) : "-",
              roads[static_cast<int>(c.road)], engine ? Describe(c.sizes).c_str() : "-", mib,
              seconds, mib / seconds, PeakResidentKiB() / 1024.0);
  if (outcome.countsRuns) {
    std::printf("%6u %6u ", outcome.runs, outcome.passes);
  } else {
    std::printf("%6s %6s ", "-", "-");
  }
  if (engine) {
    std::printf("%6.1f%% ", 100.0 * outcome.indexBytes / textBytes);
  } else {
    std::printf("%7s ", "-");
  }
  if (outcome.countsRuns) {
    std::printf("%016llx\n", static_cast<unsigned long long>(outcome.segmentDigest));
  } else {
    std::printf("%16s\n", "-");
  }
}

// The child's whole life: one timed run and its table line.
int MeasureOne(const BenchWorkspace& workspace, const Configuration& c) {
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Run(workspace, c);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (outcome.status != IX_OK) {
    char message[IX_STATUS_MESSAGE_SIZE];
    ixGetStatusMessage(&outcome.status, message);
    std::printf("%-7s failed with status %d: %s\n", ModeName(c.mode), outcome.status, message);
    return 1;
  }
  PrintLine(workspace, c, outcome, took.count());
  return 0;
}

// Output is flushed before the fork so that the child does not print the parent's lines
// again; the child leaves through std::exit, which flushes its own.
int MeasureInChild(const BenchWorkspace& workspace, const Configuration& c) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) std::exit(MeasureOne(workspace, c));
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int Main(int argc, char** argv) {
  BenchWorkspace workspace;
  if (!workspace.ParseArguments(argc, argv) || !workspace.Prepare()) return 2;
  PrintHeader();
  int failures = MeasureInChild(workspace, {Road::kScanOnly, 0, {}});
  for (const int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    failures += MeasureInChild(workspace, {Road::kIndexer, mode, kReaderBuffers});
    failures += MeasureInChild(workspace, {Road::kIndexer, mode, LargestBuffers(mode)});
    failures += MeasureInChild(workspace, {Road::kExports, mode, kReaderBuffers});
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) { return tessel::Main(argc, argv); }
