// tessel index: builds a document's index and pointer file exactly as readwell's Open and
// Index Text File command does, through the same IndexTextFile, so that each program opens
// what the other wrote.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "document_lock.h"
#include "document_settings.h"
#include "engine_index.h"
#include "failure_message.h"
#include "index_text_file.h"
#include "indexed_text_check.h"
#include "progress_bar.h"
#include "stop_signals.h"
#include "text_options.h"

namespace tessel {

const CommandHelp kIndexHelp{
    "index", "TEXT [--mode record|word|idf] [--break paragraph|rec]",
    "Index a text file into TEXT.ix, TEXT.ptr and TEXT.set (the file name lower-cased).",
    "  --mode record   one entry per record a word occurs in (the default)\n"
    "  --mode word     every occurrence with its position: phrases, proximity, marked hits\n"
    "  --mode idf      records with occurrence counts as weights\n"
    "  --break paragraph   a record per paragraph (the default). A paragraph ends at a blank\n"
    "                      line (two line ends in a row, LF LF or CR LF CR LF, before a word\n"
    "                      or a blank) or at a line end followed by a tab or by five or six\n"
    "                      spaces (an indented first line)\n"
    "  --break rec         records separated by the delimiter <REC> (upper case), for texts\n"
    "                      whose records are not paragraphs: mails, log entries, articles\n"
    "                      with blank lines inside them; the delimiter is no word\n"
    "An existing index of the text is replaced only when the new one is complete: it is built\n"
    "beside the old one under temporary names, so a failure (a full disk) or an interrupt\n"
    "(SIGINT, SIGTERM, SIGHUP) leaves the old index answering and removes the temporary\n"
    "files; an interrupted run then ends by the same signal. On a terminal, an interrupt\n"
    "while the index is merged says so and takes effect when the merge ends. A second index\n"
    "or update of a text that is being indexed is refused, and so is a text whose index is\n"
    "that of another text beside it whose name differs only in case (both have one index).\n"
    "Bookmarks in TEXT.set are kept.\n"};

namespace {

// The records are counted from the pointer file's size: reading its entries would take
// memory in proportion to the text.
std::string Summary(const DocumentFileSet& files) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(files.pointers, error);
  if (error) return "";
  return ", " + std::to_string(RecordCountOfPointerFile(bytes)) + " records -> " + files.index;
}

// Indexes the text with the bar following every phase; the settings hold readwell's defaults
// afterwards. A cancelled or failed run has left the old index and pointer file in place and
// removed its temporary files.
int IndexDocument(const DocumentFileSet& files, int32_t mode, BreakMode break_mode,
                  const std::atomic<bool>* cancel) {
  const std::string owner = NamesakeOwningIndex(files);
  if (!owner.empty()) {
    return Failed(kIndexHelp, "the index " + files.index + " is that of " + owner +
                                  ", whose name differs only in case, and indexing " +
                                  files.text + " would replace it: rename one of them first");
  }
  EngineIndex engine;
  if (engine.manager() == nullptr) return Failed(kIndexHelp, engine.Failure());
  // A text that is not there has no document to lock (nor a settings file to create); the
  // driver says so.
  DocumentLock lock;
  std::string refusal;
  if (access(files.text.c_str(), F_OK) == 0 && !lock.Take(files, &refusal)) {
    return Failed(kIndexHelp, refusal);
  }
  ProgressBar bar(ErrorIsTerminal(), 3);
  bar.WatchCancel(cancel);
  uint64_t bytes_indexed = 0;
  IndexingControl control;
  control.report = bar.FollowIndexing("reading " + files.text, "merging and writing the index",
                                        &bytes_indexed);
  control.cancel = cancel;
  int32_t status = IX_OK;
  std::string message;
  IndexTextFile(engine.manager(), files.text, mode, break_mode, &status, &message, control);
  if (status < 0) {
    bar.Abandon();
    if (cancel->load()) {
      return Failed(kIndexHelp, "indexing was cancelled; the old index of " + files.text +
                                    " is left as it was");
    }
    return Failed(kIndexHelp, Explained(message, status));
  }
  bar.StartWaitingPhase("recording the indexed text");
  // What readwell's indexing dialog writes by default; the driver has kept the record of the
  // indexed text that a later update checks the grown text against.
  if (!SaveContiguousText(files.settings, true)) {
    bar.Abandon();
    return Failed(kIndexHelp, "cannot write the settings file " + files.settings);
  }
  bar.Finish("indexed " + files.text, bytes_indexed, Summary(files));
  return kSuccess;
}

}  // namespace

int RunIndex(const std::vector<std::string>& words) {
  const CommandLine line(words, {{"mode", true}, {"break", true}});
  if (auto stop = StopBeforeRunning(line, kIndexHelp, 1, 1)) return *stop;
  const std::optional<int32_t> mode = ParseIndexMode(line.Value("mode").value_or("record"));
  if (!mode) return BadUsage(kIndexHelp, "--mode is record, word or idf");
  const std::optional<BreakMode> break_mode =
      ParseBreakMode(line.Value("break").value_or("paragraph"));
  if (!break_mode) return BadUsage(kIndexHelp, "--break is paragraph or rec");
  StopSignals signals;
  const int status =
      IndexDocument(DocumentFilesFor(line.positional()[0]), *mode, *break_mode, signals.cancel());
  signals.ResendIfSignalled();
  return status;
}

}  // namespace tessel
