#include "index_text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "indexed_text.h"
#include "indexing_reporter.h"
#include "replacement_files.h"

namespace tessel {
namespace {

constexpr int32_t kSessionBufferBytes = 60000;
constexpr char kDelimiter[] = "<REC>";
constexpr size_t kDelimiterLength = sizeof kDelimiter - 1;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Streams are close-on-exec: the program that indexes may start a browser afterwards.
File OpenFile(const std::string& name, const char* mode) {
  return File(std::fopen(name.c_str(), mode), &std::fclose);
}

uint64_t FileSize(std::FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// Folders keep their case, since Linux paths are case-sensitive; only the file's own name is
// lower-cased, and only its ASCII letters.
std::string WithSuffix(const std::string& name, const char* suffix) {
  std::string result = name + suffix;
  const size_t slash = result.rfind('/');
  for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < result.size(); ++i) {
    if (result[i] >= 'A' && result[i] <= 'Z') result[i] = static_cast<char>(result[i] + 32);
  }
  return result;
}

int32_t SystemFailure(std::string* message, const std::string& what, int error,
                      int32_t status) {
  *message = what + ": " + std::strerror(error);
  return status;
}

int32_t EngineFailure(std::string* message, const std::string& what, int32_t status) {
  *message = what + " failed with status " + std::to_string(status);
  return status;
}

using SessionBuffers = std::array<std::unique_ptr<uint8_t[]>, 3>;

bool AllocateBuffers(SessionBuffers* buffers) {
  for (auto& buffer : *buffers) {
    buffer.reset(new (std::nothrow) uint8_t[kSessionBufferBytes]);
    if (!buffer) return false;
  }
  return true;
}

bool Cancelled(const IndexingControl& control) {
  return control.cancel != nullptr && control.cancel->load();
}

// The text an indexing session reads, from its current position, and where its pointer
// entries go.
struct SessionInput {
  std::string name;
  std::FILE* text;
  std::FILE* pointers;
  BreakMode break_mode;
  uint64_t bytes;  // what the progress calls give as the total
};

// Runs one indexing session of the manager's open index over the input, and closes the index
// on every path. A session whose scan failed or was cancelled is not ended: closing the index
// abandons it, and the index stays as it was.
int32_t IndexIntoOpenIndex(void* manager, const SessionInput& input,
                           const IndexingControl& control, IndexingReporter* reporter,
                           TextScanner* scanner, std::string* message) {
  // Declared before the guard, so that the buffers outlive the index: a session that failed
  // to end is kept by the index, over these buffers, until the index is closed.
  SessionBuffers buffers;
  auto close_index = [](void* open_manager) {
    int32_t ignored;
    ixCloseIndex(open_manager, &ignored);
  };
  std::unique_ptr<void, decltype(close_index)> open_index(manager, close_index);
  if (!AllocateBuffers(&buffers)) {
    *message = "not enough memory for the indexing session's buffers";
    return IX_ERR_MEMORY;
  }
  int32_t status = IX_OK;
  void* session = ixStartIndexingSession(manager, buffers[0].get(), kSessionBufferBytes,
                                         buffers[1].get(), kSessionBufferBytes,
                                         buffers[2].get(), kSessionBufferBytes, &status);
  if (status < 0) return EngineFailure(message, "starting the indexing session", status);

  TextScanner::Progress scan_progress;
  if (control.progress || control.report) {
    scan_progress = [&control, &input, reporter](uint64_t done) {
      if (control.progress) control.progress(done, input.bytes);
      reporter->Read(done, input.bytes);
    };
  }
  const TextScanner::Session engine_session{session, &ixIndexWord, &ixIncrementRecord};
  const int32_t scanned = scanner->Run(input.text, input.pointers, input.break_mode,
                                       engine_session, scan_progress, control.cancel);
  if (scanned < 0) {
    *message = "indexing " + input.name + " failed: " + scanner->FailureMessage();
    return scanned;
  }
  if (control.merging) control.merging();
  reporter->StartFinishing();
  int32_t ended = IX_OK;
  ixEndIndexingSession(manager, session, scanner->key_record(), &ended);
  int32_t closed = IX_OK;
  ixCloseIndex(open_index.release(), &closed);
  if (ended < 0) return EngineFailure(message, "ending the indexing session", ended);
  if (closed < 0) return EngineFailure(message, "closing the index", closed);
  return closed;
}

int32_t SaveRecord(const DocumentFileSet& files, const IndexedText& indexed,
                   std::string* message) {
  if (SaveIndexedText(files.settings, indexed)) return IX_OK;
  *message = "cannot write the settings file " + files.settings;
  return IX_ERR_WRITE;
}

int32_t IndexDocument(void* manager, const DocumentFileSet& files, int32_t index_mode,
                      BreakMode break_mode, const IndexingControl& control,
                      std::string* message) {
  File text = OpenFile(files.text, "rbe");
  if (!text) return SystemFailure(message, "cannot open the text file " + files.text, errno,
                                  IX_ERR_OPEN);
  const std::optional<int64_t> modified = ModificationTime(files.text);
  ReplacementFiles replacement(files);
  if (!replacement.Create(message)) return IX_ERR_OPEN;
  int32_t status = IX_OK;
  ixCreateIndex(manager, replacement.index().c_str(), index_mode, &status);
  if (status < 0) return EngineFailure(message, "creating the index " + files.index, status);
  ixOpenIndex(manager, replacement.index().c_str(), &status);
  if (status < 0) return EngineFailure(message, "opening the index " + files.index, status);

  TextScanner scanner;
  IndexingReporter reporter(control.report, control.report_interval, index_mode, 0);
  const SessionInput input{files.text, text.get(), replacement.pointers(), break_mode,
                           FileSize(text.get())};
  status = IndexIntoOpenIndex(manager, input, control, &reporter, &scanner, message);
  if (status < 0) return status;
  if (Cancelled(control)) {
    *message = "indexing " + files.text + " failed: indexing was cancelled";
    return IX_ERR_GENERAL;
  }
  if (!replacement.Commit(message)) return IX_ERR_WRITE;
  const IndexedText indexed{scanner.bytes_read(), scanner.checksum(), break_mode, modified,
                            EndsChecksum(files.text, scanner.bytes_read())};
  const int32_t saved = SaveRecord(files, indexed, message);
  if (saved < 0) return saved;
  reporter.Done();
  return status;
}

// How a text that changed since it was indexed changed.
std::string ChangeDescription(const DocumentFileSet& files) {
  const std::optional<IndexedText> indexed = LoadIndexedText(files.settings);
  struct stat info;
  if (indexed && stat(files.text.c_str(), &info) == 0 &&
      static_cast<uint64_t>(info.st_size) < indexed->bytes) {
    return "the text " + files.text + " shrank from " + std::to_string(indexed->bytes) +
           " to " + std::to_string(info.st_size) + " bytes";
  }
  return "the indexed bytes of the text " + files.text + " changed";
}

// Why the text cannot have its appended bytes indexed, or empty when it can.
std::string AppendRefusal(const DocumentFileSet& files, TextChange change) {
  switch (change) {
    case TextChange::UNKNOWN:
      return files.settings + " records no indexed length of the text";
    case TextChange::MISSING:
      return "cannot read the text file " + files.text + ": " + std::strerror(errno);
    case TextChange::CHANGED:
      return ChangeDescription(files) + " since it was indexed";
    case TextChange::UNCHANGED:
    case TextChange::APPENDED:
      break;
  }
  return "";
}

bool IsWordByte(int byte) {
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z');
}

// What the old end cut in two, or empty when it lies between two tokens: a word or a
// delimiter it cut would be indexed as two pieces, the first of them already in the index.
// Bytes of 0x80 and above count as word bytes, so that a cut through a UTF-8 letter counts
// too.
std::string TokenCutByTheOldEnd(std::FILE* text, uint64_t old_end, BreakMode mode) {
  const uint64_t before = std::min<uint64_t>(old_end, kDelimiterLength - 1);
  char around[2 * kDelimiterLength] = {};
  if (fseeko(text, static_cast<off_t>(old_end - before), SEEK_SET) != 0) return "";
  const size_t got = std::fread(around, 1, sizeof around, text);
  fseeko(text, static_cast<off_t>(old_end), SEEK_SET);
  if (got <= before || before == 0) return "";
  const std::string bytes(around, got);
  if (mode == BreakMode::REC_DELIMITER) {
    for (size_t start = 0; start < before; ++start) {
      if (bytes.compare(start, kDelimiterLength, kDelimiter) == 0) return "the delimiter <REC>";
    }
  }
  const bool cut = IsWordByte(static_cast<unsigned char>(bytes[before - 1])) &&
                   IsWordByte(static_cast<unsigned char>(bytes[before]));
  return cut ? "a word" : "";
}

// The new segment's first record begins at the old end anyway, so a delimiter standing right
// there would only add an empty record; it is skipped, as indexing the whole text would make
// exactly one break at that point.
uint64_t BytesToSkip(std::FILE* text, BreakMode mode) {
  if (mode != BreakMode::REC_DELIMITER) return 0;
  char start[kDelimiterLength];
  const off_t here = ftello(text);
  const size_t got = std::fread(start, 1, sizeof start, text);
  fseeko(text, here, SEEK_SET);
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

int32_t IndexAppended(void* manager, const DocumentFileSet& files,
                      const IndexingControl& control, uint32_t* new_records,
                      std::string* message) {
  const TextChange change = CompareWithIndexedText(files.text, files.settings);
  *message = AppendRefusal(files, change);
  if (!message->empty()) return change == TextChange::MISSING ? IX_ERR_OPEN : IX_ERR_GENERAL;
  if (change == TextChange::UNCHANGED) return IX_OK;
  const std::optional<IndexedText> indexed = LoadIndexedText(files.settings);
  const std::optional<int64_t> modified = ModificationTime(files.text);
  File text = OpenFile(files.text, "rbe");
  File pointers(std::tmpfile(), &std::fclose);
  if (!indexed || !text || !pointers ||
      fseeko(text.get(), static_cast<off_t>(indexed->bytes), SEEK_SET) != 0) {
    return SystemFailure(message, "cannot read the text file " + files.text, errno,
                         IX_ERR_OPEN);
  }
  const std::string cut = TokenCutByTheOldEnd(text.get(), indexed->bytes, indexed->break_mode);
  if (!cut.empty()) {
    *message = "the text " + files.text + " was indexed up to byte " +
               std::to_string(indexed->bytes) + ", inside " + cut +
               " that has grown since, which indexing only the appended bytes would split";
    return IX_ERR_GENERAL;
  }
  const uint64_t skipped = BytesToSkip(text.get(), indexed->break_mode);
  const uint64_t scan_start = indexed->bytes + skipped;
  fseeko(text.get(), static_cast<off_t>(scan_start), SEEK_SET);
  int32_t status = IX_OK;
  ixOpenIndex(manager, files.index.c_str(), &status);
  if (status < 0) return EngineFailure(message, "opening the index " + files.index, status);

  TextScanner scanner;
  // The index keeps the mode it was made with, unknown here; the checksum of the grown text's
  // prefix at the end reads the whole text.
  const uint64_t size = FileSize(text.get());
  IndexingReporter reporter(control.report, control.report_interval, std::nullopt, size);
  const SessionInput input{files.text, text.get(), pointers.get(), indexed->break_mode,
                           size > scan_start ? size - scan_start : 0};
  status = IndexIntoOpenIndex(manager, input, control, &reporter, &scanner, message);
  if (status < 0) return status;
  const std::vector<uint32_t> entries = ReadEntries(pointers.get());
  if (!AppendEntries(files.pointers, entries, indexed->bytes, scan_start)) {
    return SystemFailure(message, "cannot extend the record pointer file " + files.pointers,
                         errno, IX_ERR_WRITE);
  }
  *new_records = static_cast<uint32_t>(entries.size());
  const uint64_t end = scan_start + scanner.bytes_read();
  const std::optional<uint64_t> checksum = ChecksumOfPrefix(files.text, end);
  if (!checksum) {
    return SystemFailure(message, "cannot read the text file " + files.text, errno,
                         IX_ERR_READ);
  }
  const IndexedText grown{end, *checksum, indexed->break_mode, modified,
                          EndsChecksum(files.text, end)};
  const int32_t saved = SaveRecord(files, grown, message);
  if (saved < 0) return saved;
  reporter.Done();
  return status;
}

// Runs one of the above, turning an exception into a status.
template <typename Run>
void Guarded(int32_t* status, std::string* message, Run run) {
  std::string unused;
  std::string* explanation = message != nullptr ? message : &unused;
  explanation->clear();
  // Both texts are short enough to be stored without allocating.
  try {
    *status = run(explanation);
  } catch (const std::bad_alloc&) {
    *status = IX_ERR_MEMORY;
    *explanation = "out of memory";
  } catch (...) {
    *status = IX_ERR_GENERAL;
    *explanation = "internal error";
  }
}

}  // namespace

DocumentFileSet DocumentFilesFor(const std::string& text_file_name) {
  return DocumentFileSet{text_file_name, WithSuffix(text_file_name, ".ix"),
                         WithSuffix(text_file_name, ".ptr"), WithSuffix(text_file_name, ".set")};
}

uint32_t RecordCountOfPointerFile(uint64_t bytes) {
  if (bytes == 0) return 1;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes / 4, UINT32_MAX));
}

bool ReadRecordPointers(const std::string& pointer_file_name, std::vector<uint32_t>* entries) {
  entries->clear();
  File file = OpenFile(pointer_file_name, "rbe");
  if (!file) return false;
  try {
    entries->reserve(RecordCountOfPointerFile(FileSize(file.get())));
    uint8_t entry[4];
    while (std::fread(entry, 1, sizeof entry, file.get()) == sizeof entry) {
      entries->push_back(entry[0] | entry[1] << 8 | entry[2] << 16 |
                         static_cast<uint32_t>(entry[3]) << 24);
    }
    if (std::ferror(file.get())) return false;
    // An empty pointer file stands for one record, the whole text.
    if (FileSize(file.get()) == 0) entries->push_back(0);
  } catch (...) {
    return false;
  }
  return true;
}

RecordPlace PlaceOfRecord(uint32_t start, std::optional<uint32_t> next, uint64_t text_bytes) {
  const uint64_t first = std::min<uint64_t>(start, text_bytes);
  const uint64_t full_end = next ? std::clamp<uint64_t>(*next, first, text_bytes) : text_bytes;
  const uint64_t end = next ? full_end : std::min<uint64_t>(full_end, first + kMaxLastRecordBytes);
  return RecordPlace{static_cast<uint32_t>(first), static_cast<uint32_t>(end - first),
                     full_end - first};
}

void IndexTextFile(void* manager, const std::string& text_file_name, int32_t index_mode,
                   BreakMode break_mode, int32_t* status, std::string* message,
                   const IndexingControl& control) {
  Guarded(status, message, [&](std::string* explanation) {
    return IndexDocument(manager, DocumentFilesFor(text_file_name), index_mode, break_mode,
                         control, explanation);
  });
}

void IndexAppendedText(void* manager, const std::string& text_file_name, int32_t* status,
                       std::string* message, uint32_t* new_records,
                       const IndexingControl& control) {
  *new_records = 0;
  Guarded(status, message, [&](std::string* explanation) {
    return IndexAppended(manager, DocumentFilesFor(text_file_name), control, new_records,
                         explanation);
  });
}

}  // namespace tessel
