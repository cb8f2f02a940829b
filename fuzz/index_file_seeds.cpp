// Writes the seed index files of index_file_fuzz into the folder named by its argument: small
// indexes in each of the three modes, with one segment and with three, and one optimised
// index, all made through the exported functions from the same generated records. The
// vocabulary holds words that share prefixes, so that wildcards expand to several keys, and a
// few words occur in most records, so that their lists are long enough for skip headers.
// The header stamps are set to fixed values afterwards: the same build writes the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessel32.h"

namespace {

constexpr uint32_t kRecords = 60;

const char* const kVocabulary[] = {
    "cat",   "cats",  "catalog", "dog",   "dogma",  "door",  "apple", "apply", "app",
    "bird",  "birch", "stone",   "store", "storm",  "river", "rover", "x",     "zebra",
};
constexpr uint32_t kVocabularySize = sizeof kVocabulary / sizeof kVocabulary[0];

void Fail(const char* step, int32_t status) {
  std::fprintf(stderr, "index_file_seeds: %s failed with %d\n", step, status);
  std::exit(1);
}

void Check(int32_t status, const char* step) {
  if (status < 0) Fail(step, status);
}

// Record r: "the" and "of" in most records, then a few words of a fixed pseudo-random walk.
std::vector<std::string> RecordWords(uint32_t r) {
  std::vector<std::string> words;
  uint32_t state = 2654435761u * (r + 1);
  if (r % 5 != 4) words.push_back("the");
  const uint32_t count = 2 + r % 6;
  for (uint32_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    words.push_back(kVocabulary[(state >> 16) % kVocabularySize]);
    if (i == 1 && r % 3 != 0) words.push_back("of");
  }
  if (r % 7 == 0) words.push_back("the");
  return words;
}

void IndexSession(void* manager, uint32_t first, uint32_t last) {
  int32_t status = 0;
  void* session = ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
  Check(status, "ixStartIndexingSession");
  WordKey key{};
  for (uint32_t r = first; r < last; ++r) {
    if (r != first) {
      ixIncrementRecord(session, &key, &status);
      Check(status, "ixIncrementRecord");
    }
    for (const std::string& word : RecordWords(r)) {
      key.length = static_cast<uint8_t>(word.size());
      std::memcpy(key.characters, word.data(), key.length);
      ixIndexWord(session, &key, &status);
      Check(status, "ixIndexWord");
    }
  }
  ixEndIndexingSession(manager, session, &key, &status);
  Check(status, "ixEndIndexingSession");
}

// Both header copies (52 bytes each, after the magic at 4096) get stamps, creation and
// modification times of 1.
void FixStamps(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) Fail("fopen", 0);
  static const uint8_t kOne[4] = {0, 0, 0, 1};
  static const uint32_t kStampFields[] = {0, 40, 44, 48};
  for (uint32_t copy = 0; copy < 2; ++copy) {
    for (uint32_t field : kStampFields) {
      if (std::fseek(file, 4096 + 4 + 52 * copy + field, SEEK_SET) != 0 ||
          std::fwrite(kOne, 1, sizeof kOne, file) != sizeof kOne) {
        Fail("writing the stamps", 0);
      }
    }
  }
  if (std::fclose(file) != 0) Fail("fclose", 0);
}

void WriteIndex(const std::string& path, int32_t mode, uint32_t sessions, bool optimise) {
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  Check(status, "ixCreateIndexManager");
  ixCreateIndex(manager, path.c_str(), mode, &status);
  Check(status, "ixCreateIndex");
  ixOpenIndex(manager, path.c_str(), &status);
  Check(status, "ixOpenIndex");
  for (uint32_t s = 0; s < sessions; ++s) {
    IndexSession(manager, kRecords * s / sessions, kRecords * (s + 1) / sessions);
  }
  if (optimise) {
    ixOptomizeIndex(manager, 2, &status);
    Check(status, "ixOptomizeIndex");
  }
  ixCloseIndex(manager, &status);
  Check(status, "ixCloseIndex");
  ixDestroyIndexManager(manager, &status);
  FixStamps(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: index_file_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  struct Mode {
    int32_t mode;
    const char* name;
  };
  static const Mode kModes[] = {{RECORD_MODE, "record"}, {WORD_MODE, "word"}, {IDF_MODE, "idf"}};
  for (const Mode& mode : kModes) {
    WriteIndex(folder + "/" + mode.name + "-1seg.ix", mode.mode, 1, false);
    WriteIndex(folder + "/" + mode.name + "-3seg.ix", mode.mode, 3, false);
  }
  WriteIndex(folder + "/word-optimised.ix", WORD_MODE, 3, true);
  return 0;
}
