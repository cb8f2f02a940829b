// tessel optimize: merges the segments of an index (one per indexing or update run) into one.
#include <cstdio>

#include "command.h"
#include "engine_index.h"
#include "index_file_layout.h"
#include "index_text_file.h"

namespace tessel {

const CommandHelp kOptimizeHelp{
    "optimize", "TEXT",
    "Merge all segments of the index of TEXT into one.",
    "Searches give the same results before and after; they get faster when many updates\n"
    "have added segments.\n"};

namespace {

// Gives 0 for an unreadable layout as well as for an index without segments. The reason is
// dropped, so callers cannot tell the two apart.
uint32_t SegmentCount(const std::string& index_file_name) {
  IndexFileLayout layout;
  std::string ignored;
  return ReadIndexFileLayout(index_file_name, &layout, &ignored) ? layout.header.segment_count
                                                                 : 0;
}

}  // namespace

int RunOptimize(const std::vector<std::string>& words) {
  const CommandLine line(words, {});
  if (auto stop = StopBeforeRunning(line, kOptimizeHelp, 1, 1)) return *stop;
  const DocumentFileSet files = DocumentFilesFor(line.positional()[0]);
  const uint32_t before = SegmentCount(files.index);
  // Exactly one segment returns without opening the engine. A count of 0 goes on, so that an
  // unreadable index is left to the engine to report.
  if (before == 1) {
    std::printf("%s: one segment, nothing to merge\n", files.index.c_str());
    return kSuccess;
  }
  EngineIndex engine;
  // The steps run in this order and stop at the first that fails. Close belongs to the condition
  // so that a failure while closing is not announced as a merge.
  if (!engine.Open(files) || !engine.Optimize(static_cast<int32_t>(before)) ||
      !engine.Close()) {
    return Failed(kOptimizeHelp, engine.Failure());
  }
  // The count is read afresh from the file, which is why the engine is closed first.
  std::printf("%s: %u segments merged into %u\n", files.index.c_str(), before,
              SegmentCount(files.index));
  return kSuccess;
}

}  // namespace tessel
