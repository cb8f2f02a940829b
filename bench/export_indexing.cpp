#include "export_indexing.h"

#include <chrono>
#include <cstdio>

#include "bench_workspace.h"
#include "tessel32.h"
#include "text_scanner.h"

namespace tessel {

namespace {

// The manager of one index file, destroyed with the file closed on every way out.
class ManagerHandle {
 public:
  ManagerHandle() : manager_(ixCreateIndexManager(&status_)) {}
  ~ManagerHandle() {
    int32_t ignored;
    if (manager_ == nullptr) return;
    ixCloseIndex(manager_, &ignored);
    ixDestroyIndexManager(manager_, &ignored);
  }
  ManagerHandle(const ManagerHandle&) = delete;
  ManagerHandle& operator=(const ManagerHandle&) = delete;

  void* get() const { return manager_; }
  int32_t status() const { return status_; }

 private:
  int32_t status_ = 0;
  void* manager_;
};

// The sessions of one index, run one after another over the same buffers (which the caller
// keeps until the manager is gone). Session k of n ends after record k * records / n of the
// text: the record break there ends it and starts the next one instead of being indexed, so
// the next segment's first record follows.
class SessionSequence {
 public:
  SessionSequence(void* manager, const SessionBuffers& buffers, const BufferSizes& sizes,
                  uint32_t sessions, uint32_t records)
      : manager_(manager), buffers_(buffers), sizes_(sizes), sessions_(sessions),
        records_(records) {}

  int32_t Start() {
    int32_t status;
    session_ = ixStartIndexingSession(manager_, buffers_.data[0].get(), sizes_[0],
                                      buffers_.data[1].get(), sizes_[1], buffers_.data[2].get(),
                                      sizes_[2], &status);
    return status;
  }
  int32_t Word(WordKey* word) {
    int32_t status;
    ixIndexWord(session_, word, &status);
    return status;
  }
  int32_t RecordEnd(WordKey* word) {
    const bool sessionEnds =
        started_ < sessions_ && record_ == uint64_t{started_} * records_ / sessions_;
    ++record_;
    if (!sessionEnds) {
      int32_t status;
      ixIncrementRecord(session_, word, &status);
      return status;
    }
    ++started_;
    const int32_t status = End(word);
    return status != IX_OK ? status : Start();
  }
  int32_t End(WordKey* word) {
    int32_t status;
    ixEndIndexingSession(manager_, session_, word, &status);
    return status;
  }

 private:
  void* manager_;
  const SessionBuffers& buffers_;
  BufferSizes sizes_;
  uint32_t sessions_;
  uint32_t records_;
  void* session_ = nullptr;
  uint32_t started_ = 1;
  uint32_t record_ = 1;  // the record being fed, counted from 1 over the whole text
};

// Records of the text: one more than its record breaks; 0 when it cannot be read.
uint32_t CountRecords(const std::string& textPath) {
  TextScanner scanner;
  if (!scanner.Open(textPath.c_str())) return 0;
  uint32_t breaks = 0;
  const auto ignore = [](WordKey*) { return 0; };
  const auto count = [&breaks](WordKey*) {
    ++breaks;
    return 0;
  };
  return FeedText(&scanner, ignore, count) == IX_OK ? breaks + 1 : 0;
}

// On a failure the manager's destructor closes the index, which abandons the session.
int32_t FeedSessions(TextScanner* scanner, SessionSequence* sequence) {
  int32_t status = sequence->Start();
  if (status == IX_OK) {
    status = FeedText(
        scanner, [sequence](WordKey* word) { return sequence->Word(word); },
        [sequence](WordKey* word) { return sequence->RecordEnd(word); });
  }
  WordKey last = {};
  return status == IX_OK ? sequence->End(&last) : status;
}

}  // namespace

int32_t IndexThroughExports(const std::string& textPath, const std::string& indexPath,
                            int32_t mode, const BufferSizes& sizes, uint32_t segments) {
  // Only a text split into several sessions needs its records counted first.
  const uint32_t records = segments > 1 ? CountRecords(textPath) : 0;
  TextScanner scanner;
  if ((segments > 1 && records == 0) || !scanner.Open(textPath.c_str())) return IX_ERR_READ;
  const SessionBuffers buffers(sizes);

  ManagerHandle manager;
  int32_t status = manager.status();
  if (status != IX_OK) return status;
  ixCreateIndex(manager.get(), indexPath.c_str(), mode, &status);
  if (status == IX_OK) ixOpenIndex(manager.get(), indexPath.c_str(), &status);
  if (status != IX_OK) return status;
  SessionSequence sequence(manager.get(), buffers, sizes, segments, records);
  status = FeedSessions(&scanner, &sequence);
  if (status == IX_OK) ixCloseIndex(manager.get(), &status);
  return status;
}

int32_t EnsureIndex(const BenchWorkspace& workspace, int32_t mode, uint32_t segments) {
  const std::string path = workspace.IndexPath(mode, segments);
  if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::fclose(existing);
    std::printf("# reusing %s\n", path.c_str());
    return IX_OK;
  }
  const auto start = std::chrono::steady_clock::now();
  const int32_t status =
      IndexThroughExports(workspace.TextPath(), path, mode, kReaderBuffers, segments);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (status == IX_OK) std::printf("# built %s in %.2f s\n", path.c_str(), took.count());
  return status;
}

}  // namespace tessel
