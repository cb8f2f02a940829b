#include "text_scanner.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace tessel {
namespace {

constexpr size_t kBufferBytes = 65536;
// The longest look at bytes ahead that a token needs: a line end and five spaces (rule 4), or
// four line ends and the byte after them (rule 2).
constexpr size_t kLookahead = 6;
// The key record's length is one byte.
constexpr uint8_t kMaxWordLength = 255;
constexpr char kDelimiter[] = "<REC>";
constexpr size_t kDelimiterLength = sizeof kDelimiter - 1;

bool IsWordCharacter(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

uint8_t ToLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

std::string StatusText(int32_t status) { return "status " + std::to_string(status); }

}  // namespace

TextScanner::TextScanner() { std::memset(&key_, 0, sizeof key_); }

TextScanner::~TextScanner() = default;

int32_t TextScanner::Run(std::FILE* text, std::FILE* pointers, BreakMode mode,
                         const Session& session, const Progress& progress) {
  text_ = text;
  pointers_ = pointers;
  progress_ = progress ? &progress : nullptr;
  session_ = session;
  mode_ = mode;
  begin_ = 0;
  end_ = 0;
  text_ended_ = false;
  bytes_read_ = 0;
  position_ = 0;
  word_seen_ = false;
  std::memset(&key_, 0, sizeof key_);
  failure_ = Failure::NONE;
  failure_status_ = IX_OK;
  failure_errno_ = 0;
  if (!buffer_) buffer_.reset(new (std::nothrow) uint8_t[kBufferBytes]);
  if (!buffer_) return Fail(Failure::MEMORY, IX_ERR_MEMORY);
  return Scan();
}

int32_t TextScanner::Scan() {
  if (!WritePointer(0)) return Fail(Failure::POINTER_WRITE, IX_ERR_WRITE);
  for (;;) {
    if (!Fill(kLookahead)) return failure_status_;
    if (begin_ == end_) break;
    const int32_t status = ScanToken();
    if (status < 0) return status;
  }
  if (std::fflush(pointers_) != 0) return Fail(Failure::POINTER_WRITE, IX_ERR_WRITE);
  return IX_OK;
}

int32_t TextScanner::ScanToken() {
  if (IsWordCharacter(Peek(0))) return ScanWord();
  int32_t status = IX_OK;
  if (AtDelimiter()) {
    if (mode_ == BreakMode::REC_DELIMITER) status = MakeBreak();
    Skip(kDelimiterLength);
    return status;
  }
  const size_t length = ParagraphBreakLength();
  if (length > 0) {
    if (mode_ == BreakMode::PARAGRAPHS && word_seen_) status = MakeBreak();
    Skip(length);
    return status;
  }
  Skip(1);
  return status;
}

// A word may run past the buffer: its bytes are taken into the key record as they are passed,
// so the buffer can be refilled from the start.
int32_t TextScanner::ScanWord() {
  uint8_t length = 0;
  for (;;) {
    while (begin_ < end_ && IsWordCharacter(buffer_[begin_])) {
      if (length < kMaxWordLength) key_.characters[length++] = ToLower(buffer_[begin_]);
      ++begin_;
      ++position_;
    }
    if (begin_ < end_ || text_ended_) break;
    if (!ReadMore()) return failure_status_;
  }
  key_.length = length;
  int32_t status = IX_OK;
  session_.index_word(session_.handle, &key_, &status);
  if (status < 0) return Fail(Failure::WORD, status);
  word_seen_ = true;
  return IX_OK;
}

// The record begins with the break token, so the pointer is the token's first byte.
int32_t TextScanner::MakeBreak() {
  if (position_ > UINT32_MAX) return Fail(Failure::OFFSET_RANGE, IX_ERR_WRITE);
  int32_t status = IX_OK;
  session_.increment_record(session_.handle, &key_, &status);
  if (status < 0) return Fail(Failure::BREAK, status);
  if (!WritePointer(position_)) return Fail(Failure::POINTER_WRITE, IX_ERR_WRITE);
  return IX_OK;
}

int32_t TextScanner::Fail(Failure failure, int32_t status) {
  failure_errno_ = errno;
  failure_ = failure;
  failure_status_ = status;
  return status;
}

bool TextScanner::Fill(size_t wanted) {
  while (end_ - begin_ < wanted && !text_ended_) {
    if (!ReadMore()) return false;
  }
  return true;
}

bool TextScanner::ReadMore() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const size_t wanted = kBufferBytes - end_;
  const size_t got = std::fread(buffer_.get() + end_, 1, wanted, text_);
  if (std::ferror(text_)) {
    Fail(Failure::READ, IX_ERR_READ);
    return false;
  }
  end_ += got;
  bytes_read_ += got;
  text_ended_ = got < wanted;
  if (got == 0 || progress_ == nullptr) return true;
  try {
    (*progress_)(bytes_read_);
  } catch (...) {
    Fail(Failure::CALLBACK, IX_ERR_GENERAL);
    return false;
  }
  return true;
}

int TextScanner::Peek(size_t ahead) const {
  return begin_ + ahead < end_ ? buffer_[begin_ + ahead] : -1;
}

bool TextScanner::AtDelimiter() const {
  for (size_t i = 0; i < kDelimiterLength; ++i) {
    if (Peek(i) != kDelimiter[i]) return false;
  }
  return true;
}

// Rule 2 needs the byte after the four line ends but does not take it: it is scanned again
// as the start of the next token. Rule 4 takes a sixth space too when there is one; leaving it
// to be a token of its own changes nothing, since a lone space does nothing.
size_t TextScanner::ParagraphBreakLength() const {
  if (!IsLineEnd(Peek(0))) return 0;
  if (IsLineEnd(Peek(1)) && IsLineEnd(Peek(2)) && IsLineEnd(Peek(3)) &&
      (IsWordCharacter(Peek(4)) || Peek(4) == ' ')) {
    return 4;
  }
  if (Peek(1) == '\t') return 2;
  for (size_t i = 1; i <= 5; ++i) {
    if (Peek(i) != ' ') return 0;
  }
  return 6;
}

void TextScanner::Skip(size_t length) {
  begin_ += length;
  position_ += length;
}

bool TextScanner::WritePointer(uint64_t offset) {
  const uint8_t entry[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                            static_cast<uint8_t>(offset >> 16),
                            static_cast<uint8_t>(offset >> 24)};
  return std::fwrite(entry, 1, sizeof entry, pointers_) == sizeof entry;
}

std::string TextScanner::FailureMessage() const {
  switch (failure_) {
    case Failure::NONE:
      return {};
    case Failure::READ:
      return std::string("input in text scanner failed: ") + std::strerror(failure_errno_);
    case Failure::MEMORY:
      return "out of dynamic memory for the text scanner's input buffer";
    case Failure::WORD:
      return "indexing a word failed with " + StatusText(failure_status_);
    case Failure::BREAK:
      return "starting a new record failed with " + StatusText(failure_status_);
    case Failure::POINTER_WRITE:
      return std::string("writing the record pointer file failed: ") +
             std::strerror(failure_errno_);
    case Failure::OFFSET_RANGE:
      return "the text is too long: a record would begin beyond the 4 GiB that the record "
             "pointer file can address";
    case Failure::CALLBACK:
      return "the progress callback failed";
  }
  return {};
}

}  // namespace tessel
