// libFuzzer target for queries end to end: ixConvertQuery and ixProcessQuery over a small
// word-level index of three segments, built once. The input's first byte says whether the
// rest is a user query (converted first) or a text in the engine's query language; every
// result is walked to its end and released. A crash, a hang, a read outside a buffer or a
// leak is a finding; any status is an answer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessel32.h"

namespace {

void* manager = nullptr;

void IndexSession(const char* const* records, int count) {
  int32_t status = 0;
  void* session = ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
  WordKey key{};
  for (int r = 0; r < count; ++r) {
    if (r != 0) ixIncrementRecord(session, &key, &status);
    std::string words = records[r];
    size_t start = 0;
    while (start < words.size()) {
      size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      key.length = static_cast<uint8_t>(end - start);
      std::memcpy(key.characters, words.data() + start, key.length);
      ixIndexWord(session, &key, &status);
      start = end + 1;
    }
  }
  ixEndIndexingSession(manager, session, &key, &status);
}

void BuildIndex() {
  char directory[] = "/tmp/tessel-fuzz-XXXXXX";
  if (mkdtemp(directory) == nullptr) std::abort();
  const std::string path = std::string(directory) + "/fuzz.ix";
  int32_t status = 0;
  manager = ixCreateIndexManager(&status);
  ixCreateIndex(manager, path.c_str(), WORD_MODE, &status);
  ixOpenIndex(manager, path.c_str(), &status);
  static const char* const kFirst[] = {"the cat sat on the mat", "a dog and a cat", "*star a?b"};
  static const char* const kSecond[] = {"the quick brown fox", "cat food for the cat"};
  static const char* const kThird[] = {"mat cat dog fox the a", "brown brown brown", ""};
  IndexSession(kFirst, 3);
  IndexSession(kSecond, 2);
  IndexSession(kThird, 3);
  ixStartRetrievalSession(manager, &status);
  if (status != IX_OK) std::abort();
  // The index stays open for the whole run; its file goes when the run ends.
  unlink(path.c_str());
  rmdir(directory);
}

void Walk(void* vector) {
  int32_t status = 0;
  uint32_t hits, records, positions, record, word, weight;
  ixNumHits(vector, &hits, &records, &positions, &status);
  ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  while (status == IX_OK) ixVectorNextHit(vector, &record, &word, &weight, &status);
  ixVectorPreviousRecord(vector, &record, &word, &weight, &status);
  ixDeleteResultVector(vector, &status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildIndex();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1024) return 0;
  const bool userQuery = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos) return 0;
  std::string query = text;
  if (userQuery) {
    std::vector<char> converted(4 * text.size() + 1);
    ixConvertQuery(text.c_str(), converted.data());
    query = converted.data();
  }
  int32_t status = 0;
  void* vector = ixProcessQuery(manager, "|&!", query.c_str(), &status);
  if ((vector == nullptr) != (status < 0)) std::abort();
  if (vector != nullptr) Walk(vector);
  return 0;
}
