// tessel update: indexes only what was appended to a text since it was indexed, as one new
// segment whose first record begins at the old end, and extends the pointer file to match.
// A growing mailbox or log stays searchable without indexing it again.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

namespace tessel {

const CommandHelp kUpdateHelp{
    "update", "TEXT",
    "Index the bytes appended to TEXT since it was last indexed or updated.",
    "The new bytes become a new segment of TEXT.ix whose first record begins where the text\n"
    "used to end; TEXT.ptr gains their records. The record break mode is the one TEXT was\n"
    "indexed with. Refuses (status 1) when the text shrank or its indexed bytes changed, and\n"
    "when TEXT was not indexed by tessel (readwell keeps no record of the indexed length).\n"};

namespace {

constexpr int32_t kSessionBufferBytes = 60000;
constexpr char kDelimiter[] = "<REC>";
constexpr size_t kDelimiterLength = sizeof kDelimiter - 1;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File OpenFile(const std::string& name, const char* mode) {
  return File(std::fopen(name.c_str(), mode), &std::fclose);
}

std::optional<uint64_t> SizeOf(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

// Why the text cannot be updated, or empty when its first `indexed.bytes` are unchanged.
std::string CheckUnchangedPrefix(const std::string& text, const IndexedText& indexed,
                                 uint64_t size) {
  if (size < indexed.bytes) {
    return "the text shrank from " + std::to_string(indexed.bytes) + " to " +
           std::to_string(size) + " bytes since it was indexed; index it again";
  }
  const std::optional<uint64_t> checksum = ChecksumOfPrefix(text, indexed.bytes);
  if (!checksum) return "cannot read the text file " + text + ": " + std::strerror(errno);
  if (*checksum != indexed.checksum) {
    return "the first " + std::to_string(indexed.bytes) +
           " bytes of the text changed since it was indexed; index it again";
  }
  return "";
}

bool IsWordByte(int byte) {
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z');
}

// Why the new segment cannot begin at the old end, or empty when it can: a word or a
// delimiter that the old end cut in two would be indexed as two pieces, the first of them
// already in the index. Bytes of 0x80 and above count as word bytes, so that a cut through a
// UTF-8 letter is refused too.
std::string CheckCleanEnd(std::FILE* text, uint64_t old_end, BreakMode mode) {
  const uint64_t before = std::min<uint64_t>(old_end, kDelimiterLength - 1);
  char around[2 * kDelimiterLength] = {};
  if (fseeko(text, static_cast<off_t>(old_end - before), SEEK_SET) != 0) return "";
  const size_t got = std::fread(around, 1, sizeof around, text);
  fseeko(text, static_cast<off_t>(old_end), SEEK_SET);
  if (got <= before || before == 0) return "";
  const std::string bytes(around, got);
  const auto last_old = static_cast<unsigned char>(bytes[before - 1]);
  const auto first_new = static_cast<unsigned char>(bytes[before]);
  if (mode == BreakMode::REC_DELIMITER) {
    for (size_t start = 0; start < before; ++start) {
      if (bytes.compare(start, kDelimiterLength, kDelimiter) == 0) return "the delimiter <REC>";
    }
  }
  return IsWordByte(last_old) && IsWordByte(first_new) ? "a word" : "";
}

// The new segment's first record begins at the old end anyway, so a delimiter standing right
// there would only add an empty record; it is skipped, as indexing the whole text would make
// exactly one break at that point.
uint64_t BytesToSkip(std::FILE* text, BreakMode mode) {
  if (mode != BreakMode::REC_DELIMITER) return 0;
  char start[kDelimiterLength];
  const long here = std::ftell(text);
  const size_t got = std::fread(start, 1, sizeof start, text);
  std::fseek(text, here, SEEK_SET);
  return got == kDelimiterLength && std::memcmp(start, kDelimiter, got) == 0 ? got : 0;
}

std::vector<uint32_t> ReadEntries(std::FILE* pointers) {
  std::vector<uint32_t> entries;
  std::rewind(pointers);
  uint8_t entry[4];
  while (std::fread(entry, 1, sizeof entry, pointers) == sizeof entry) {
    entries.push_back(entry[0] | entry[1] << 8 | entry[2] << 16 |
                      static_cast<uint32_t>(entry[3]) << 24);
  }
  return entries;
}

// The scanner's offsets count from where it began reading; the pointer file's count from the
// start of the text. Its first entry, 0, is the record that begins at the old end.
bool AppendEntries(const std::string& pointer_file_name, const std::vector<uint32_t>& entries,
                   uint64_t old_end, uint64_t scan_start) {
  File out = OpenFile(pointer_file_name, "abe");
  if (!out) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint64_t offset = i == 0 ? old_end : scan_start + entries[i];
    if (offset > UINT32_MAX) return false;
    const uint8_t bytes[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset >> 16),
                              static_cast<uint8_t>(offset >> 24)};
    if (std::fwrite(bytes, 1, sizeof bytes, out.get()) != sizeof bytes) return false;
  }
  return std::fclose(out.release()) == 0;
}

struct Segment {
  std::FILE* text;
  std::FILE* pointers;
  BreakMode mode;
  uint64_t bytes_new;
};

// Runs one indexing session over the rest of the text. 1/0; on 0 *why says what failed.
bool IndexSegment(EngineIndex* engine, const Segment& segment, ProgressBar* bar,
                  std::string* why) {
  std::array<std::vector<uint8_t>, 3> buffers;
  for (auto& buffer : buffers) buffer.resize(kSessionBufferBytes);
  int32_t status = IX_OK;
  void* session = ixStartIndexingSession(engine->manager(), buffers[0].data(),
                                         kSessionBufferBytes, buffers[1].data(),
                                         kSessionBufferBytes, buffers[2].data(),
                                         kSessionBufferBytes, &status);
  if (!engine->Check(status, "starting the indexing session")) {
    *why = engine->Failure();
    return false;
  }
  TextScanner scanner;
  const TextScanner::Session engine_session{session, &ixIndexWord, &ixIncrementRecord};
  bar->StartPhase("reading the new bytes", segment.bytes_new);
  const int32_t scanned = scanner.Run(segment.text, segment.pointers, segment.mode,
                                      engine_session, [&](uint64_t done) { bar->Show(done); });
  bar->StartWaitingPhase("merging and writing the segment");
  ixEndIndexingSession(engine->manager(), session, scanner.key_record(), &status);
  // The session's buffers go with this frame, so the index is closed before they do, even
  // when the session failed to end and the index still holds it.
  const bool session_ended = engine->Check(status, "ending the indexing session");
  const bool ended = engine->Close() && session_ended;
  if (scanned < 0) {
    *why = "indexing the new bytes failed: " + scanner.FailureMessage() + " (" +
           EngineMessage(scanned) + ")";
    return false;
  }
  if (!ended) *why = engine->Failure();
  return ended;
}

}  // namespace

int RunUpdate(const std::vector<std::string>& words) {
  const CommandLine line(words, {});
  if (auto stop = StopBeforeRunning(line, kUpdateHelp, 1, 1)) return *stop;
  const DocumentFileSet files = DocumentFilesFor(line.positional()[0]);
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
  ProgressBar bar(ErrorIsTerminal(), 4);
  bar.StartWaitingPhase("checking the indexed part of the text");
  const std::string refusal = CheckUnchangedPrefix(files.text, *indexed, *size);
  bar.Abandon();
  if (!refusal.empty()) return Failed(kUpdateHelp, refusal);
  if (*size == indexed->bytes) {
    std::printf("%s: nothing new since the last indexing\n", files.text.c_str());
    return kSuccess;
  }

  File text = OpenFile(files.text, "rbe");
  File pointers(std::tmpfile(), &std::fclose);
  if (!text || !pointers || std::fseek(text.get(), static_cast<long>(indexed->bytes), SEEK_SET)) {
    return Failed(kUpdateHelp, "cannot read the text file " + files.text + ": " +
                                   std::strerror(errno));
  }
  const std::string cut = CheckCleanEnd(text.get(), indexed->bytes, indexed->break_mode);
  if (!cut.empty()) {
    return Failed(kUpdateHelp, "the text was indexed up to byte " +
                                   std::to_string(indexed->bytes) + ", inside " + cut +
                                   " that has grown since; an update would split it: index "
                                   "the text again: tessel index " + files.text);
  }
  const uint64_t skipped = BytesToSkip(text.get(), indexed->break_mode);
  std::fseek(text.get(), static_cast<long>(indexed->bytes + skipped), SEEK_SET);

  EngineIndex engine;
  std::string why;
  if (!engine.Open(files)) return Failed(kUpdateHelp, engine.Failure());
  IndexFileLayout layout;
  std::string fault;
  if (!ReadIndexFileLayout(files.index, &layout, &fault)) {
    return Failed(kUpdateHelp, fault + ": index the text again: tessel index " + files.text);
  }
  const uint64_t indexed_records = RecordsOf(layout);
  const uint32_t pointer_records = RecordCountOfPointerFile(SizeOf(files.pointers).value_or(0));
  if (pointer_records != indexed_records) {
    return Failed(kUpdateHelp, "the pointer file " + files.pointers + " holds " +
                                   std::to_string(pointer_records) + " records but the index " +
                                   std::to_string(indexed_records) +
                                   ": index the text again: tessel index " + files.text);
  }
  const Segment segment{text.get(), pointers.get(), indexed->break_mode,
                        *size - indexed->bytes - skipped};
  if (!IndexSegment(&engine, segment, &bar, &why)) {
    bar.Abandon();
    return Failed(kUpdateHelp, why);
  }
  const uint64_t new_end = static_cast<uint64_t>(std::ftell(text.get()));
  const std::vector<uint32_t> entries = ReadEntries(pointers.get());
  if (!AppendEntries(files.pointers, entries, indexed->bytes, indexed->bytes + skipped)) {
    bar.Abandon();
    return Failed(kUpdateHelp, "cannot extend the record pointer file " + files.pointers);
  }
  bar.StartWaitingPhase("recording the indexed text");
  const std::optional<uint64_t> checksum = ChecksumOfPrefix(files.text, new_end);
  if (!checksum ||
      !SaveIndexedText(files.settings, IndexedText{new_end, *checksum, indexed->break_mode})) {
    bar.Abandon();
    return Failed(kUpdateHelp, "cannot write the settings file " + files.settings);
  }
  bar.Finish("updated " + files.text, new_end - indexed->bytes,
             ", " + std::to_string(entries.size()) + " new records from byte " +
                 std::to_string(indexed->bytes));
  return kSuccess;
}

}  // namespace tessel
