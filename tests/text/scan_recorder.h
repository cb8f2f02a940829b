// ScanRecorder: an indexing session for TextScanner that keeps what it is handed (the words
// of every record, the key record at every break) and can refuse a call with a status of the
// test's choosing. ScanFile runs a scanner over a text file into a recorder and returns the
// pointer-file entries it wrote. Shared by the scanner and indexing-driver tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/scratch_dir.h"
#include "text_scanner.h"

namespace tessel_test {

struct ScanRecorder {
  Corpus records = Corpus(1);  // records[k] holds the words of record k + 1
  std::vector<std::string> keys_at_breaks;
  size_t calls = 0;
  size_t refused_call = 0;  // 1-based number of the call to refuse, 0 for none
  int32_t refusal = 0;

  tessel::TextScanner::Session Session() { return {this, &Word, &Break}; }

 private:
  static std::string Text(const WordKey* key) {
    return std::string(reinterpret_cast<const char*>(key->characters), key->length);
  }
  bool Refuses(int32_t* status) {
    if (++calls != refused_call) return false;
    *status = refusal;
    return true;
  }
  static void Word(void* session, WordKey* key, int32_t* status) {
    auto* self = static_cast<ScanRecorder*>(session);
    *status = 0;
    if (!self->Refuses(status)) self->records.back().push_back(Text(key));
  }
  static void Break(void* session, WordKey* key, int32_t* status) {
    auto* self = static_cast<ScanRecorder*>(session);
    *status = 0;
    if (self->Refuses(status)) return;
    self->keys_at_breaks.push_back(Text(key));
    self->records.emplace_back();
  }
};

struct ScanOutcome {
  int32_t status = 0;
  std::vector<uint32_t> entries;  // the pointer file, decoded
  std::string message;
};

inline std::vector<uint32_t> DecodePointers(const std::string& bytes) {
  std::vector<uint32_t> entries;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + i);
    entries.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  return entries;
}

// Scans the file at text_path with a fresh scanner, writing the pointer file to pointer_path.
inline ScanOutcome ScanFile(const std::string& text_path, const std::string& pointer_path,
                            tessel::BreakMode mode, ScanRecorder* recorder,
                            const tessel::TextScanner::Progress& progress = nullptr) {
  ScanOutcome outcome;
  std::FILE* text = std::fopen(text_path.c_str(), "rb");
  std::FILE* pointers = std::fopen(pointer_path.c_str(), "w+b");
  if (text == nullptr || pointers == nullptr) {
    outcome.status = -11;
  } else {
    tessel::TextScanner scanner;
    outcome.status = scanner.Run(text, pointers, mode, recorder->Session(), progress);
    outcome.message = scanner.FailureMessage();
  }
  if (text != nullptr) std::fclose(text);
  if (pointers != nullptr) std::fclose(pointers);
  outcome.entries = DecodePointers(ReadWholeFile(pointer_path));
  return outcome;
}

}  // namespace tessel_test
