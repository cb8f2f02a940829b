// tessel update: indexes only what was appended to a text since it was indexed, as one new
// segment whose first record begins at the old end, and extends the pointer file to match
// (the text library's IndexAppendedText, which readwell uses too). A growing mailbox or log
// stays searchable without indexing it again.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "document_lock.h"
#include "engine_index.h"
#include "failure_message.h"
#include "index_file_layout.h"
#include "index_text_file.h"
#include "indexed_text.h"
#include "progress_bar.h"
#include "stop_signals.h"

namespace tessel {

const CommandHelp kUpdateHelp{
    "update", "TEXT",
    "Index the bytes appended to TEXT since it was last indexed or updated.",
    "The new bytes become a new segment of TEXT.ix whose first record begins where the text\n"
    "used to end; TEXT.ptr gains their records. The record break mode is the one TEXT was\n"
    "indexed with. Refuses (status 1) when the text shrank or its indexed bytes changed, and\n"
    "when TEXT.set holds no record of the indexed text (an index made before it was kept).\n"
    "An interrupt (SIGINT, SIGTERM, SIGHUP) or a failure before the new segment is written\n"
    "leaves the index as it was.\n"};

namespace {

// Empty when stat fails; RunUpdate then takes the reason from errno.
std::optional<uint64_t> SizeOf(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

// Why the pointer file cannot be extended, or empty when it can: a pointer file that lost
// entries would put the new records at wrong places.
std::string CheckPointersMatchIndex(const DocumentFileSet& files) {
  IndexFileLayout layout;
  std::string fault;
  if (!ReadIndexFileLayout(files.index, &layout, &fault)) return fault;
  const uint64_t indexed_records = RecordsOf(layout);
  // A pointer file whose size cannot be read counts as one of 0 bytes, so its absence shows up as
  // a difference in the record counts.
  const uint32_t pointer_records = RecordCountOfPointerFile(SizeOf(files.pointers).value_or(0));
  if (pointer_records == indexed_records) return "";
  return "the pointer file " + files.pointers + " holds " + std::to_string(pointer_records) +
         " records but the index " + std::to_string(indexed_records);
}

// Starts with a colon because it is appended to a finished message.
std::string IndexAgain(const DocumentFileSet& files) {
  return ": index the text again: tessel index " + files.text;
}

// Indexes what was appended to the text; a cancelled or failed run leaves the document as it
// was.
int UpdateDocument(const DocumentFileSet& files, const std::atomic<bool>* cancel) {
  const std::optional<uint64_t> size = SizeOf(files.text);
  if (!size) return Failed(kUpdateHelp, "cannot open the text file " + files.text + ": " +
                                            std::strerror(errno));
  DocumentLock lock;
  std::string locked;
  if (!lock.Take(files, &locked)) return Failed(kUpdateHelp, locked);
  const std::optional<IndexedText> indexed = LoadIndexedText(files.settings);
  if (!indexed) {
    return Failed(kUpdateHelp, files.settings + " records no indexed length of the text; " +
                                   "index it with tessel index first");
  }
  ProgressBar bar(ErrorIsTerminal(), 3);
  bar.WatchCancel(cancel);
  bar.StartWaitingPhase("checking the indexed part of the text");
  const TextChange change = CompareWithIndexedText(files.text, files.settings);
  bar.Abandon();
  if (change == TextChange::UNCHANGED) {
    std::printf("%s: nothing new since the last indexing\n", files.text.c_str());
    return kSuccess;
  }

  EngineIndex engine;
  if (!engine.Open(files)) return Failed(kUpdateHelp, engine.Failure());
  const std::string mismatch = CheckPointersMatchIndex(files);
  if (!mismatch.empty()) return Failed(kUpdateHelp, mismatch + IndexAgain(files));
  if (!engine.Close()) return Failed(kUpdateHelp, engine.Failure());

  IndexingControl control;
  control.report =
      bar.FollowIndexing("reading the new bytes", "merging and writing the segment", nullptr);
  control.cancel = cancel;
  int32_t status = IX_OK;
  std::string message;
  uint32_t new_records = 0;
  IndexAppendedText(engine.manager(), files.text, &status, &message, &new_records, control);
  if (status < 0 && cancel->load()) {
    bar.Abandon();
    return Failed(kUpdateHelp, "indexing was cancelled; the index of " + files.text +
                                   " is left as it was");
  }
  if (status == IX_ERR_GENERAL) {
    bar.Abandon();
    return Failed(kUpdateHelp, message + IndexAgain(files));
  }
  if (status < 0) {
    bar.Abandon();
    return Failed(kUpdateHelp, Explained(message, status));
  }
  bar.Finish("updated " + files.text, *size - indexed->bytes,
             ", " + std::to_string(new_records) + " new records from byte " +
                 std::to_string(indexed->bytes));
  return kSuccess;
}

}  // namespace

int RunUpdate(const std::vector<std::string>& words) {
  const CommandLine line(words, {});
  if (auto stop = StopBeforeRunning(line, kUpdateHelp, 1, 1)) return *stop;
  StopSignals signals;
  const int status = UpdateDocument(DocumentFilesFor(line.positional()[0]), signals.cancel());
  signals.ResendIfSignalled();
  return status;
}

}  // namespace tessel
