// IndexTextFile: turns a plain-text file into an indexed document: a new engine index of
// every word, one record per "<REC>"-delimited piece or paragraph, the record pointer file
// that tells where each record begins, and the record of the indexed text in the settings
// file (indexed_text.h). IndexAppendedText indexes only what was appended to the text since.
// Also names the files of a document's file set, reads its pointer file and finds where a
// record lies in the text. Talks to the engine only through tessel32.h; the caller owns the
// index manager. Called by readwell's Open and Index Text File command and its record
// display, and by the command-line client; runs on the calling thread (any thread, one run per
// manager at a time), can be followed and cancelled from another, and never throws.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "indexing_estimate.h"
#include "text_scanner.h"

namespace tessel {

// The files of an indexed document whose text file is `text`. The others are named by the
// text file's name with a suffix, the last path component lower-cased: "/Data/Book.TXT" has
// "/Data/book.txt.ix", "/Data/book.txt.ptr" and "/Data/book.txt.set".
struct DocumentFileSet {
  std::string text;
  std::string index;     // the engine index
  std::string pointers;  // the record pointer file: one 4-byte little-endian offset per record
  std::string settings;  // the document settings file (bookmarks, display mode)
};

DocumentFileSet DocumentFilesFor(const std::string& text_file_name);

// The number of records of a document whose pointer file is `bytes` long: one per 4-byte
// entry (a partial entry counts for nothing), and 1 for an empty pointer file.
uint32_t RecordCountOfPointerFile(uint64_t bytes);

// Reads a pointer file's entries, entry k - 1 being the offset of record k; there are
// RecordCountOfPointerFile(size) of them, so an empty pointer file gives the one entry 0. 1/0.
bool ReadRecordPointers(const std::string& pointer_file_name, std::vector<uint32_t>* entries);

// Where a record lies in the text file: the bytes from start up to start + length.
struct RecordPlace {
  uint32_t start = 0;
  uint32_t length = 0;
  // The record's own length, more than `length` when the last record was cut at
  // kMaxLastRecordBytes.
  uint64_t full_length = 0;
};

// The most that is read of the last record, whose end is the end of the text file.
inline constexpr uint32_t kMaxLastRecordBytes = 16777215;

// The place of a record in a text of text_bytes bytes, from its pointer entry `start` and the
// entry after it, `next`, which the last record has none of. A record runs up to the next
// entry, the last one to the end of the text but at most kMaxLastRecordBytes (its full_length
// still runs to the end). A damaged pointer file never leads outside the text: a record
// starting past the text is empty at the text's end, one whose next entry lies past the text
// ends with the text, and one whose next entry lies before its start is empty.
RecordPlace PlaceOfRecord(uint32_t start, std::optional<uint32_t> next, uint64_t text_bytes);

// Called as the text is read: the bytes read so far and the text file's size when indexing
// began. The last call has bytes_done == bytes_total unless the file changed meanwhile. Keep
// it short (a status window's repaint, a terminal progress bar).
using IndexingProgress = std::function<void(uint64_t bytes_done, uint64_t bytes_total)>;

// How far an indexing run has got as a whole: reading the text, then finishing the index (the
// engine merging and writing it, which it tells nothing of: IndexingEstimate judges it), then
// done. share runs from 0 to 1, never back, and is 1 only in the report of a run that
// succeeded; the bytes are those of the text read.
struct IndexingReport {
  IndexingEstimate::Step step;
  double share;
  uint64_t bytes_done;
  uint64_t bytes_total;
};

// Called as the text is read, on the running thread, and while the index is finished, on a
// thread of the run's own, at most every report_interval; never two at once. A report that
// throws is not made again.
using IndexingReportCallback = std::function<void(const IndexingReport& report)>;

// How a caller follows an indexing run and stops it, from the thread that runs it or another.
struct IndexingControl {
  IndexingProgress progress;      // after every read of the text (called on the running thread)
  std::function<void()> merging;  // once the text is read: the index is now merged and written
  IndexingReportCallback report;  // the share of the whole run
  // Set to stop the run: looked at after every read of the text and once the merge is done.
  // A signal handler may set it. A cancelled run fails with IX_ERR_GENERAL and the message
  // "... indexing was cancelled", and changes nothing.
  const std::atomic<bool>* cancel = nullptr;
  // The least time between two reports, but for the last of the text read and the end.
  std::chrono::milliseconds report_interval{100};
};

// Indexes the text file text_file_name into a new index of index_mode (RECORD_MODE or
// WORD_MODE) and a new pointer file, built under temporary names beside the old ones
// (replacement_files.h) and put in their place only when indexing succeeded: a failure, a
// cancel or a killed process leaves an existing index and pointer file as they were. Then the
// record of the indexed text is written into the settings file, whose other entries are kept.
// The text file is only read. The index is closed again on every path, so the manager can go
// on being used. On return *status holds 0 (or a positive engine status) on success, or a
// negative status: -11 when the text file cannot be opened or the new pointer file cannot be
// created, the engine's status when creating, opening, indexing into or closing the index
// fails, the scanner's status (TextScanner::Run) when scanning fails, -3 on a read error among
// them, and -4 when the files cannot be put in place or the settings file cannot be written.
// On failure *message (when given) says what failed, for a person to read; it is emptied on
// success.
void IndexTextFile(void* manager, const std::string& text_file_name, int32_t index_mode,
                   BreakMode break_mode, int32_t* status, std::string* message,
                   const IndexingControl& control);
inline void IndexTextFile(void* manager, const std::string& text_file_name, int32_t index_mode,
                          BreakMode break_mode, int32_t* status, std::string* message = nullptr,
                          const IndexingProgress& progress = nullptr) {
  IndexTextFile(manager, text_file_name, index_mode, break_mode, status, message,
                IndexingControl{progress, nullptr, nullptr, nullptr});
}

// Indexes the bytes appended to text_file_name since it was indexed (CompareWithIndexedText
// says APPENDED) as one new segment of its index whose first record begins at the old end,
// with the break mode it was indexed with; extends the pointer file and the record of the
// indexed text to match. A text that did not grow gives success with no new record. Refuses
// with IX_ERR_GENERAL, the message saying why (the caller says what to do: index the text
// again), a text that changed otherwise, one without a record, and one whose indexed part
// ended inside a word or a delimiter that has grown since. A failure or a cancel before the
// new segment is written leaves everything as it was.
// On return *status and *message are as for IndexTextFile, and *new_records holds the number
// of records added.
void IndexAppendedText(void* manager, const std::string& text_file_name, int32_t* status,
                       std::string* message, uint32_t* new_records,
                       const IndexingControl& control = {});

}  // namespace tessel
