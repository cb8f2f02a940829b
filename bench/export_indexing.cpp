#include "export_indexing.h"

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

int32_t FeedSession(TextScanner* scanner, void* session) {
  return FeedText(
      scanner,
      [session](WordKey* word) {
        int32_t status;
        ixIndexWord(session, word, &status);
        return status;
      },
      [session](WordKey* word) {
        int32_t status;
        ixIncrementRecord(session, word, &status);
        return status;
      });
}

}  // namespace

int32_t IndexThroughExports(const std::string& textPath, const std::string& indexPath,
                            int32_t mode, const BufferSizes& sizes) {
  TextScanner scanner;
  if (!scanner.Open(textPath.c_str())) return IX_ERR_READ;
  const SessionBuffers buffers(sizes);

  ManagerHandle manager;
  int32_t status = manager.status();
  if (status != IX_OK) return status;
  ixCreateIndex(manager.get(), indexPath.c_str(), mode, &status);
  if (status == IX_OK) ixOpenIndex(manager.get(), indexPath.c_str(), &status);
  if (status != IX_OK) return status;
  void* session = ixStartIndexingSession(manager.get(), buffers.data[0].get(), sizes[0],
                                         buffers.data[1].get(), sizes[1],
                                         buffers.data[2].get(), sizes[2], &status);
  if (status != IX_OK) return status;
  // On a failure the manager's destructor closes the index, which abandons the session.
  status = FeedSession(&scanner, session);
  if (status != IX_OK) return status;
  WordKey last = {};
  ixEndIndexingSession(manager.get(), session, &last, &status);
  if (status == IX_OK) ixCloseIndex(manager.get(), &status);
  return status;
}

}  // namespace tessel
