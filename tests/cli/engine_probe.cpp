/*
 * Queries an index by calling the engine library directly and returns the answers as plain values
 * that tests can compare. The functions that take an index file each build an OpenIndex on the
 * stack, check ok() before using its manager, and let its destructor close everything on every
 * return path. A result vector is walked and deleted while that manager is still alive. Turning a
 * status into its message needs no index.
 */
#include "cli/engine_probe.h"

#include <memory>

#include "tessel32.h"

namespace tessel_test {
namespace {

// A manager with the index open and a retrieval session running, undone on destruction.
class OpenIndex {
 public:
  explicit OpenIndex(const std::string& index_file) {
    int32_t status = 0;
    manager_ = ixCreateIndexManager(&status);
    ixOpenIndex(manager_, index_file.c_str(), &status);
    if (status >= 0) ixStartRetrievalSession(manager_, &status);
    ok_ = status >= 0;
  }
  // Undoes the constructor in reverse order: session, index, manager. The local status keeps the
  // outcome of the clean-up away from callers.
  ~OpenIndex() {
    int32_t status = 0;
    ixEndRetrievalSession(manager_, &status);
    ixCloseIndex(manager_, &status);
    ixDestroyIndexManager(manager_, &status);
  }
  // A copy would hold the same manager and destroy it a second time.
  OpenIndex(const OpenIndex&) = delete;
  OpenIndex& operator=(const OpenIndex&) = delete;
  bool ok() const { return ok_; }
  void* manager() const { return manager_; }

 private:
  void* manager_ = nullptr;
  bool ok_ = false;
};

std::vector<ProbeHit> Walk(void* vector) {
  std::vector<ProbeHit> hits;
  uint32_t record = 0, position = 0, weight = 0;
  int32_t status = 0;
  ixVectorCurrentHit(vector, &record, &position, &weight, &status);
  // The first hit comes from a separate call before the loop. Any status other than IX_OK ends the
  // walk, whether it means the end or an error.
  while (status == IX_OK) {
    hits.emplace_back(record, position, weight);
    ixVectorNextHit(vector, &record, &position, &weight, &status);
  }
  return hits;
}

}  // namespace

ProbeResult ProbeQuery(const std::string& index_file, const std::string& query) {
  OpenIndex index(index_file);
  ProbeResult result;
  if (!index.ok()) {
    // Every failure to get ready is reported under this one code, whichever step caused it.
    result.status = IX_ERR_OPEN;
    return result;
  }
  std::string lowered = query;
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  // Room for four bytes per query character plus eight: a 4-character query gets 24. The buffer
  // keeps its full size, so the result is read through c_str(), up to the terminator.
  std::string converted(4 * lowered.size() + 8, '\0');
  ixConvertQuery(lowered.data(), converted.data());
  void* vector = ixProcessQuery(index.manager(), "|&!", converted.c_str(), &result.status);
  if (result.status < 0) return result;
  uint32_t hits = 0, records = 0, positions = 0;
  // A second status leaves result.status as ixProcessQuery set it.
  int32_t status = 0;
  ixNumHits(vector, &hits, &records, &positions, &status);
  if (hits > 0) result.hits = Walk(vector);
  ixDeleteResultVector(vector, &status);
  return result;
}

std::vector<ProbeKey> ProbeKeys(const std::string& index_file) {
  OpenIndex index(index_file);
  std::vector<ProbeKey> keys;
  if (!index.ok()) return keys;
  KeyRecord cursor{};
  unsigned char key[256] = {0};
  int32_t found = 0, status = 0;
  uint32_t records = 0, hits = 0;
  ixFindKey(index.manager(), &cursor, key, &found, &records, &hits, &status);
  while (status == IX_OK) {
    // The cursor's key is length-prefixed: key[0] is the count and the characters start at key +
    // 1. The entry is stored before ixNextKey overwrites the cursor and both counts.
    keys.push_back({std::string(reinterpret_cast<const char*>(cursor.key + 1), cursor.key[0]),
                    records, hits});
    ixNextKey(index.manager(), &cursor, key, &records, &hits, &status);
  }
  return keys;
}

uint32_t ProbeRecordCount(const std::string& index_file) {
  OpenIndex index(index_file);
  uint32_t records = 0;
  int32_t status = 0;
  // An index that cannot be opened gives 0, the same answer as one without records.
  if (index.ok()) ixNumberOfRecordsInIndex(index.manager(), &records, &status);
  return records;
}

std::string ProbeMessage(int32_t status) {
  char message[IX_STATUS_MESSAGE_SIZE] = {};
  ixGetStatusMessage(&status, message);
  return message;
}

}  // namespace tessel_test
