/*
 * Scans a file on demand, one token per call of Next, looking at bytes through Available, which
 * refills the block when it runs out. The newline count and the two record flags carry over from
 * call to call, so a record break is found whatever the block boundaries.
 */
#include "text_scanner.h"

#include <new>

namespace tessel {

namespace {

constexpr size_t kBlockBytes = 1 << 20;
constexpr uint32_t kLongestWord = 255;

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

TextScanner::TextScanner() = default;

TextScanner::~TextScanner() {
  if (stream_ != nullptr) std::fclose(stream_);
}

int TextScanner::Open(const char* path) {
  block_.reset(new (std::nothrow) unsigned char[kBlockBytes]);
  if (block_ == nullptr) return 0;
  stream_ = std::fopen(path, "rb");
  return stream_ != nullptr;
}

bool TextScanner::Available() {
  if (position_ < size_) return true;
  if (stream_ == nullptr || failed_) return false;
  size_ = std::fread(block_.get(), 1, kBlockBytes, stream_);
  position_ = 0;
  // Bytes read before an error are still handed out; the failure shows once a read yields nothing.
  if (size_ == 0 && std::ferror(stream_)) failed_ = true;
  return size_ > 0;
}

TextScanner::Token TextScanner::Next(WordKey* word) {
  while (Available()) {
    const unsigned char c = block_[position_];
    if (IsWordByte(c)) {
      // The break is reported only now that a word shows that another record follows.
      if (breakPending_) {
        // The word's first byte is not consumed, so the next call returns the word itself.
        breakPending_ = false;
        recordHasWords_ = false;
        return Token::kRecordEnd;
      }
      ReadWord(word);
      return Token::kWord;
    }
    ++position_;
    if (c == '\n') {
      ++newlines_;
      if (newlines_ >= 2 && recordHasWords_) breakPending_ = true;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      // A line holding only punctuation is therefore not blank and ends no record.
      newlines_ = 0;
    }
  }
  return failed_ || stream_ == nullptr ? Token::kError : Token::kEnd;
}

// A word may straddle two blocks.
void TextScanner::ReadWord(WordKey* word) {
  uint32_t length = 0;
  while (Available() && IsWordByte(block_[position_])) {
    // Bytes past the limit are skipped, not left to start a second word.
    if (length < kLongestWord) word->characters[length++] = Lower(block_[position_]);
    ++position_;
  }
  word->length = static_cast<uint8_t>(length);
  newlines_ = 0;
  recordHasWords_ = true;
}

}  // namespace tessel
