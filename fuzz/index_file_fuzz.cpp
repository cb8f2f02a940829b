// libFuzzer target for damaged index files: the input is written as an index file, which is
// opened and searched through the exported functions: key browsing with the hits of some keys,
// then a fixed set of queries (terms, the binary operators, a phrase, proximity, wildcards),
// every result walked forwards and backwards and released. Seeds come from
// index_file_seeds.cpp. Besides its normal answers (keys not found, the end of the word list
// or of a vector, an index without data) a call on a damaged file may only fail as a corrupt or
// unreadable index does: -13, -3, -35, or -37 for a dictionary that cannot be read or searched.
// Any other status, a hit count that disagrees with the walk, a crash, a hang or a read outside
// a buffer is a finding. The same file also goes through the index checker of `tessel check`,
// whose dump of it is kept too: it must answer clean, violations or unreadable, and nothing
// else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "index_check.h"
#include "input_index_file.h"
#include "tessel32.h"

namespace {

// Inputs beyond this are left alone: the seeds are a few KB, and the work per input is bounded.
constexpr size_t kMaxInput = 64 * 1024;
constexpr int kMaxKeys = 64;
constexpr int kMaxKeyVectors = 8;

// Query terms are hex bytes: 0x746865 "the", 0x636174 "cat", 0x646f67 "dog", 0x6f66 "of",
// 0x617070 "app", 0x72?766572 "r?ver".
const char* const kQueries[] = {
    "0x746865",
    "0x636174 & 0x646f67",
    "0x636174 | 0x646f67 | 0x6f66",
    "0x746865 ! 0x636174",
    "\"0x746865 0x636174\"",
    "\"0x746865 (0x636174 | 0x646f67)\"",
    "0x636174 w:3 0x646f67",
    "< 0x746865 0x6f66 >",
    "0x617070*",
    "0x72?766572",
    "(0x636174* | 0x646f67*) & 0x746865",
    "0x*",
};

// Keys looked up directly: present, absent between keys, and beyond the last key.
const unsigned char* const kLookups[] = {
    reinterpret_cast<const unsigned char*>("\x03" "cat"),
    reinterpret_cast<const unsigned char*>("\x03" "cau"),
    reinterpret_cast<const unsigned char*>("\x03" "zzz"),
};

// What a damaged index file may make any call answer.
bool IsDamageStatus(int32_t status) {
  return status == IX_ERR_NOT_INDEX || status == IX_ERR_READ || status == IX_ERR_COMPRESSION ||
         status == IX_ERR_GENERAL;  // a dictionary page that cannot be read or searched
}

void Expect(const char* call, int32_t status, std::initializer_list<int32_t> answers) {
  for (int32_t answer : answers) {
    if (status == answer) return;
  }
  if (IsDamageStatus(status)) return;
  std::fprintf(stderr, "index_file_fuzz: %s answered unexpected status %d\n", call, status);
  std::abort();
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "index_file_fuzz: %s\n", what);
  std::abort();
}

// Walks every hit forwards, checking the count against ixNumHits, then back by records and
// forwards again by records; releases the vector.
void Walk(void* vector) {
  int32_t status = 0;
  uint32_t hits = 0, records = 0, positions = 0, record = 0, word = 0, weight = 0;
  ixNumHits(vector, &hits, &records, &positions, &status);
  Expect("ixNumHits", status, {IX_OK});
  ixVectorRewind(vector, &status);
  Expect("ixVectorRewind", status, {IX_OK});
  ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  Expect("ixVectorCurrentHit", status, {IX_OK, IX_ERR_NO_CURRENT_HIT});
  uint32_t walked = 0;
  if (status == IX_OK && hits != 0) {
    walked = 1;
    for (;;) {
      ixVectorNextHit(vector, &record, &word, &weight, &status);
      Expect("ixVectorNextHit", status, {IX_OK, IX_END_OF_VECTOR});
      if (status != IX_OK) break;
      ++walked;
      Check(walked <= hits, "the walk passes the vector's hit count");
    }
  }
  Check(walked == hits, "the walk and the vector's hit count differ");
  uint32_t steps = 0;
  do {
    ixVectorPreviousRecord(vector, &record, &word, &weight, &status);
    Expect("ixVectorPreviousRecord", status, {IX_OK, IX_END_OF_VECTOR, IX_ERR_NO_CURRENT_HIT});
    Check(++steps <= records + 2, "stepping back by records does not end");
  } while (status == IX_OK);
  steps = 0;
  do {
    ixVectorNextRecord(vector, &record, &word, &weight, &status);
    Expect("ixVectorNextRecord", status, {IX_OK, IX_END_OF_VECTOR, IX_ERR_NO_CURRENT_HIT});
    Check(++steps <= records + 2, "stepping on by records does not end");
  } while (status == IX_OK);
  ixDeleteResultVector(vector, &status);
  Expect("ixDeleteResultVector", status, {IX_OK});
}

// Steps through the keys from the first, walking the hits of some of them; then a few steps
// back and the direct lookups.
void BrowseKeys(void* manager) {
  int32_t status = 0;
  int32_t found = 0;
  uint32_t records = 0, hits = 0;
  KeyRecord cursor{};
  unsigned char key[256];
  static const unsigned char kEmptyKey[1] = {0};
  ixFindKey(manager, &cursor, kEmptyKey, &found, &records, &hits, &status);
  Expect("ixFindKey", status, {IX_OK, IX_ERR_END_OF_WORDLIST});
  for (int i = 0; status == IX_OK && i < kMaxKeys; ++i) {
    if (i < kMaxKeyVectors || i % 8 == 0) {
      int32_t vectorStatus = 0;
      void* vector = ixGetCurrentQueryVector(manager, &cursor, &vectorStatus);
      Expect("ixGetCurrentQueryVector", vectorStatus, {IX_OK});
      Check((vector == nullptr) == (vectorStatus != IX_OK), "a key vector and its status differ");
      if (vector != nullptr) Walk(vector);
    }
    ixNextKey(manager, &cursor, key, &records, &hits, &status);
    Expect("ixNextKey", status, {IX_OK, IX_ERR_END_OF_WORDLIST});
  }
  for (int i = 0; i < 4; ++i) {
    ixPreviousKey(manager, &cursor, key, &records, &hits, &status);
    Expect("ixPreviousKey", status, {IX_OK, IX_ERR_END_OF_WORDLIST});
  }
  for (const unsigned char* lookup : kLookups) {
    ixFindKey(manager, &cursor, lookup, &found, &records, &hits, &status);
    Expect("ixFindKey", status, {IX_OK, IX_ERR_END_OF_WORDLIST});
  }
}

void RunQueries(void* manager) {
  for (const char* query : kQueries) {
    int32_t status = 0;
    void* vector = ixProcessQuery(manager, "|&!", query, &status);
    Expect("ixProcessQuery", status, {IX_OK});
    Check((vector == nullptr) == (status != IX_OK), "a query result and its status differ");
    if (vector != nullptr) Walk(vector);
  }
}

void Search(void* manager) {
  int32_t status = 0;
  ixOpenIndex(manager, fuzz_support::InputIndexPath().c_str(), &status);
  Expect("ixOpenIndex", status, {IX_OK});
  if (status != IX_OK) return;
  uint32_t total = 0;
  ixStartRetrievalSession(manager, &status);
  Expect("ixStartRetrievalSession", status, {IX_OK, IX_ERR_NO_DATA});
  if (status == IX_OK) {
    BrowseKeys(manager);
    RunQueries(manager);
    ixNumberOfRecordsInIndex(manager, &total, &status);
    Expect("ixNumberOfRecordsInIndex", status, {IX_OK});
  }
  ixEndRetrievalSession(manager, &status);
  Expect("ixEndRetrievalSession", status, {IX_OK});
  ixCloseIndex(manager, &status);
  Expect("ixCloseIndex", status, {IX_OK});
}

void CheckIndex(const uint8_t* data, size_t size) {
  tessel::IndexCheck check(true);
  const tessel::CheckStatus status = check.Run(data, size);
  Check(status == tessel::CheckStatus::kClean || status == tessel::CheckStatus::kViolations ||
            status == tessel::CheckStatus::kUnreadable,
        "the checker gave no status");
  Check((status == tessel::CheckStatus::kClean) == check.report().clean() ||
            status == tessel::CheckStatus::kUnreadable,
        "the checker's status and its report differ");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::MakeInputIndexFile("damaged.ix");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  fuzz_support::WriteInputIndexFile(data, size);
  CheckIndex(data, size);
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  Expect("ixCreateIndexManager", status, {IX_OK});
  Search(manager);
  ixDestroyIndexManager(manager, &status);
  Expect("ixDestroyIndexManager", status, {IX_OK});
  return 0;
}
