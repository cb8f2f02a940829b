// CorpusReader: walks a comparison corpus, whose records are separated by a line "<REC>", one
// record at a time, and splits a record into the words every engine of the comparison indexes:
// lower-cased runs of ASCII letters and digits, cut to 255 bytes (the rule of the reader
// application's scanner, which the peers' ASCII tokenisers follow on ASCII text). Owns its
// stdio stream; compare_bench makes one per indexing run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class CorpusReader {
 public:
  CorpusReader() = default;
  ~CorpusReader();
  CorpusReader(const CorpusReader&) = delete;
  CorpusReader& operator=(const CorpusReader&) = delete;

  // 1, or 0 when the file cannot be opened.
  int Open(const std::string& path);
  // The next record's text, its lines joined by line ends; 0 after the last record.
  int Next(std::string* text);

 private:
  std::FILE* stream_ = nullptr;
  char* line_ = nullptr;
  size_t capacity_ = 0;
  bool ended_ = false;
};

// The words of text, lower-cased into *lowered, which the views in *words point into.
void Tokenise(std::string_view text, std::string* lowered, std::vector<std::string_view>* words);

// Records in the corpus at path (0 when it cannot be read).
uint32_t CountRecords(const std::string& path);

}  // namespace tessel
