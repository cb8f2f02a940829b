#include "index_text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace tessel {
namespace {

constexpr int32_t kSessionBufferBytes = 60000;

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

int32_t IndexDocument(void* manager, const DocumentFileSet& files, int32_t index_mode,
                      BreakMode break_mode, const IndexingProgress& progress,
                      std::string* message) {
  File text = OpenFile(files.text, "rbe");
  if (!text) return SystemFailure(message, "cannot open the text file " + files.text, errno,
                                  IX_ERR_OPEN);
  File pointers = OpenFile(files.pointers, "w+be");
  if (!pointers) {
    return SystemFailure(message, "cannot create the record pointer file " + files.pointers,
                         errno, IX_ERR_OPEN);
  }
  int32_t status = IX_OK;
  ixCreateIndex(manager, files.index.c_str(), index_mode, &status);
  if (status < 0) return EngineFailure(message, "creating the index " + files.index, status);
  ixOpenIndex(manager, files.index.c_str(), &status);
  if (status < 0) return EngineFailure(message, "opening the index " + files.index, status);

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
  void* session = ixStartIndexingSession(manager, buffers[0].get(), kSessionBufferBytes,
                                         buffers[1].get(), kSessionBufferBytes,
                                         buffers[2].get(), kSessionBufferBytes, &status);
  if (status < 0) return EngineFailure(message, "starting the indexing session", status);

  const uint64_t total = FileSize(text.get());
  TextScanner::Progress scan_progress;
  if (progress) scan_progress = [&progress, total](uint64_t done) { progress(done, total); };
  TextScanner scanner;
  const TextScanner::Session engine_session{session, &ixIndexWord, &ixIncrementRecord};
  const int32_t scanned =
      scanner.Run(text.get(), pointers.get(), break_mode, engine_session, scan_progress);
  int32_t ended = IX_OK;
  ixEndIndexingSession(manager, session, scanner.key_record(), &ended);
  int32_t closed = IX_OK;
  ixCloseIndex(open_index.release(), &closed);

  if (scanned < 0) {
    *message = "indexing " + files.text + " failed: " + scanner.FailureMessage();
    return scanned;
  }
  if (ended < 0) return EngineFailure(message, "ending the indexing session", ended);
  if (closed < 0) return EngineFailure(message, "closing the index " + files.index, closed);
  if (std::fclose(pointers.release()) != 0) {
    return SystemFailure(message, "writing the record pointer file " + files.pointers, errno,
                         IX_ERR_WRITE);
  }
  return closed;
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
  const uint64_t end = next ? std::clamp<uint64_t>(*next, first, text_bytes)
                            : std::min<uint64_t>(text_bytes, first + kMaxLastRecordBytes);
  return RecordPlace{static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)};
}

void IndexTextFile(void* manager, const std::string& text_file_name, int32_t index_mode,
                   BreakMode break_mode, int32_t* status, std::string* message,
                   const IndexingProgress& progress) {
  std::string unused;
  std::string* explanation = message != nullptr ? message : &unused;
  explanation->clear();
  // Both texts are short enough to be stored without allocating.
  try {
    *status = IndexDocument(manager, DocumentFilesFor(text_file_name), index_mode, break_mode,
                            progress, explanation);
  } catch (const std::bad_alloc&) {
    *status = IX_ERR_MEMORY;
    *explanation = "out of memory";
  } catch (...) {
    *status = IX_ERR_GENERAL;
    *explanation = "internal error";
  }
}

}  // namespace tessel
