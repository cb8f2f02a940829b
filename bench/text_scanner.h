// TextScanner: splits a plain-text file into lower-cased words and record breaks the way the
// reader application does: a word is a run of ASCII letters and digits (cut to 255 bytes),
// and a blank line ends a record that holds words. Reads the file in large blocks through a
// stdio stream it owns; the benchmark drivers make one per indexing run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "tessel32.h"

namespace tessel {

class TextScanner {
 public:
  enum class Token { kWord, kRecordEnd, kEnd, kError };

  TextScanner();
  ~TextScanner();
  TextScanner(const TextScanner&) = delete;
  TextScanner& operator=(const TextScanner&) = delete;

  // 1, or 0 when the file cannot be opened.
  int Open(const char* path);
  // The next word (into word's characters and length) or record break. A break comes only
  // between two records, never after the last one, so a text of R records yields R - 1.
  Token Next(WordKey* word);

 private:
  // Whether a byte is there to look at, reading the next block when the last is used up.
  bool Available();
  void ReadWord(WordKey* word);

  std::FILE* stream_ = nullptr;
  std::unique_ptr<unsigned char[]> block_;
  size_t size_ = 0;
  size_t position_ = 0;
  bool failed_ = false;
  uint32_t newlines_ = 0;  // line ends since the last word, with only blanks between them
  bool recordHasWords_ = false;
  bool breakPending_ = false;
};

// Feeds every word and record break of the scanner's text to onWord and onRecordEnd (each
// takes the WordKey and answers a status, 0 to go on); 0 at the end of the text, the first
// other status, or -3 when the text cannot be read.
template <typename OnWord, typename OnRecordEnd>
int32_t FeedText(TextScanner* scanner, OnWord onWord, OnRecordEnd onRecordEnd) {
  WordKey word = {};
  for (;;) {
    int32_t status = 0;
    switch (scanner->Next(&word)) {
      case TextScanner::Token::kWord:
        status = onWord(&word);
        break;
      case TextScanner::Token::kRecordEnd:
        status = onRecordEnd(&word);
        break;
      case TextScanner::Token::kEnd:
        return 0;
      case TextScanner::Token::kError:
        return IX_ERR_READ;
    }
    if (status != 0) return status;
  }
}

}  // namespace tessel
