// libFuzzer target for key browsing over damaged index files: the input is written as an index
// file, opened, and its word list walked with ixNextKey from the first key to the end and with
// ixPreviousKey from the last key back to the start, then from a key taken from the input. On
// any file a walk must end: every key a step answers with status 0 lies strictly beyond the
// one before in the direction of the walk, and a walk stops with -16 at the end or with a
// status of a damaged index (-13, -3, -35, -37). A key out of order with status 0, a walk that
// does not end, any other status, a crash or a read outside a buffer is a finding. Seeds are
// the small indexes in fuzz/corpus/key_walk_fuzz/.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input_index_file.h"
#include "tessel32.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;
// A file of kMaxInput bytes holds far fewer keys than this.
constexpr int kMaxSteps = 100000;

void Fail(const char* what, int32_t status) {
  std::fprintf(stderr, "key_walk_fuzz: %s (status %d)\n", what, status);
  std::abort();
}

bool IsDamageStatus(int32_t status) {
  return status == IX_ERR_NOT_INDEX || status == IX_ERR_READ || status == IX_ERR_COMPRESSION ||
         status == IX_ERR_GENERAL;
}

// Unsigned bytes, and on a common prefix the shorter key first.
int Compare(const unsigned char* a, const unsigned char* b) {
  const int common = a[0] < b[0] ? a[0] : b[0];
  const int order = std::memcmp(a + 1, b + 1, static_cast<size_t>(common));
  if (order != 0) return order;
  return static_cast<int>(a[0]) - static_cast<int>(b[0]);
}

// Walks from the cursor's key in one direction until the walk ends.
void WalkFrom(void* manager, KeyRecord* cursor, bool forward) {
  unsigned char previous[256];
  std::memcpy(previous, cursor->key, cursor->key[0] + 1u);
  for (int step = 0; step < kMaxSteps; ++step) {
    int32_t status = 0;
    unsigned char key[256];
    uint32_t records = 0, hits = 0;
    if (forward) {
      ixNextKey(manager, cursor, key, &records, &hits, &status);
    } else {
      ixPreviousKey(manager, cursor, key, &records, &hits, &status);
    }
    if (status == IX_ERR_END_OF_WORDLIST || IsDamageStatus(status)) return;
    if (status != IX_OK) Fail("a step answered an unexpected status", status);
    if (std::memcmp(key, cursor->key, cursor->key[0] + 1u) != 0) {
      Fail("the key copied out differs from the cursor's", status);
    }
    const int order = Compare(key, previous);
    if (forward ? order <= 0 : order >= 0) Fail("a step answered a key out of order", status);
    std::memcpy(previous, key, key[0] + 1u);
  }
  Fail("the walk does not end", 0);
}

// Starts a walk at the key found for lookup: -16 when every key lies before it.
void WalkFromLookup(void* manager, const unsigned char* lookup, bool forward) {
  KeyRecord cursor{};
  int32_t status = 0, found = 0;
  uint32_t records = 0, hits = 0;
  ixFindKey(manager, &cursor, lookup, &found, &records, &hits, &status);
  if (status == IX_ERR_END_OF_WORDLIST || IsDamageStatus(status)) return;
  if (status != IX_OK) Fail("ixFindKey answered an unexpected status", status);
  WalkFrom(manager, &cursor, forward);
}

void Walks(void* manager, const uint8_t* data, size_t size) {
  static const unsigned char kFirst[1] = {0};
  WalkFromLookup(manager, kFirst, true);
  // Every key is at most 255 bytes of 0xFF: stepping back from beyond reaches the last one.
  unsigned char beyond[257];
  beyond[0] = 255;
  std::memset(beyond + 1, 0xFF, 255);
  KeyRecord cursor{};
  std::memcpy(cursor.key, beyond, 256);
  WalkFrom(manager, &cursor, false);
  // A key made of the input's last bytes, both ways.
  unsigned char lookup[256];
  lookup[0] = static_cast<unsigned char>(size < 8 ? size : 8);
  std::memcpy(lookup + 1, data + size - lookup[0], lookup[0]);
  WalkFromLookup(manager, lookup, true);
  WalkFromLookup(manager, lookup, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::MakeInputIndexFile("walked.ix");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  fuzz_support::WriteInputIndexFile(data, size);
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixOpenIndex(manager, fuzz_support::InputIndexPath().c_str(), &status);
  if (status == IX_OK) ixStartRetrievalSession(manager, &status);
  if (status == IX_OK) Walks(manager, data, size);
  ixDestroyIndexManager(manager, &status);
  return 0;
}
