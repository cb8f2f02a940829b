#include "text_scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "checksum.h"
#include "word_characters.h"

namespace tessel {
namespace {

constexpr size_t kBufferBytes = 65536;
// The longest look at bytes ahead that a token needs: four line ends and the word character
// after them (rule 2).
constexpr size_t kLookahead = 4 + kLongestWordCharacter;
// The key record's length is one byte.
constexpr uint8_t kMaxWordLength = 255;
constexpr char kDelimiter[] = "<REC>";
constexpr size_t kDelimiterLength = sizeof kDelimiter - 1;

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

std::string StatusText(int32_t status) { return "status " + std::to_string(status); }

}  // namespace

TextScanner::TextScanner() { std::memset(&key_, 0, sizeof key_); }

TextScanner::~TextScanner() = default;

int32_t TextScanner::Run(std::FILE* text, std::FILE* pointers, BreakMode mode,
                         const Session& session, const Progress& progress,
                         const std::atomic<bool>* cancel) {
  text_ = text;
  pointers_ = pointers;
  progress_ = progress ? &progress : nullptr;
  cancel_ = cancel;
  session_ = session;
  mode_ = mode;
  begin_ = 0;
  end_ = 0;
  text_ended_ = false;
  bytes_read_ = 0;
  checksum_ = kFnv1aStart;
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
  if (WordCharacterAt(0) > 0) return ScanWord();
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

// A word may run past the buffer: its characters are taken into the key record as they are
// passed, so the buffer can be refilled from the start. A character whose lower-case form
// does not fit ends the key record, which keeps whole characters only.
int32_t TextScanner::ScanWord() {
  size_t length = 0;
  bool full = false;
  for (;;) {
    if (!Fill(kLongestWordCharacter)) return failure_status_;
    if (TakeAsciiCharacters(&length, &full) > 0) continue;
    const size_t character = WordCharacterAt(0);
    if (character == 0) break;
    uint8_t lower[kLongestWordCharacter];
    const size_t lower_length = LowerCaseCharacter(buffer_.get() + begin_, character, lower);
    full = full || length + lower_length > kMaxWordLength;
    if (!full) {
      std::memcpy(key_.characters + length, lower, lower_length);
      length += lower_length;
    }
    Skip(character);
  }
  key_.length = static_cast<uint8_t>(length);
  int32_t status = IX_OK;
  session_.index_word(session_.handle, &key_, &status);
  if (status < 0) return Fail(Failure::WORD, status);
  word_seen_ = true;
  return IX_OK;
}

// Takes the ASCII letters and digits that follow in the buffer, the bulk of most words, into
// the key record as ScanWord takes any character; returns their number.
size_t TextScanner::TakeAsciiCharacters(size_t* length, bool* full) {
  const uint8_t* at = buffer_.get() + begin_;
  const size_t available = end_ - begin_;
  size_t taken = 0;
  while (taken < available && IsAsciiWordCharacter(at[taken])) ++taken;
  const size_t kept = *full ? 0 : std::min(taken, kMaxWordLength - *length);
  // Setting bit 5 lower-cases an ASCII letter and leaves a digit as it is.
  for (size_t i = 0; i < kept; ++i) key_.characters[*length + i] = at[i] | 0x20;
  *length += kept;
  *full = *full || kept < taken;
  Skip(taken);
  return taken;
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
  checksum_ = Fnv1a(buffer_.get() + end_, got, checksum_);
  end_ += got;
  bytes_read_ += got;
  text_ended_ = got < wanted;
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
    Fail(Failure::CANCELLED, IX_ERR_GENERAL);
    return false;
  }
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

size_t TextScanner::WordCharacterAt(size_t ahead) const {
  return begin_ + ahead < end_ ? WordCharacterLength(buffer_.get() + begin_ + ahead,
                                                     end_ - begin_ - ahead)
                               : 0;
}

bool TextScanner::AtDelimiter() const {
  for (size_t i = 0; i < kDelimiterLength; ++i) {
    if (Peek(i) != kDelimiter[i]) return false;
  }
  return true;
}

// Rules 2 and 2a need the character after the line ends but do not take it: it is scanned
// again as the start of the next token. Rule 4 takes a sixth space too when there is one; leaving it
// to be a token of its own changes nothing, since a lone space does nothing.
size_t TextScanner::ParagraphBreakLength() const {
  if (!IsLineEnd(Peek(0))) return 0;
  const auto starts_paragraph = [this](size_t ahead) {
    return WordCharacterAt(ahead) > 0 || Peek(ahead) == ' ';
  };
  if (IsLineEnd(Peek(1)) && IsLineEnd(Peek(2)) && IsLineEnd(Peek(3)) && starts_paragraph(4)) {
    return 4;
  }
  if (Peek(0) == '\n' && Peek(1) == '\n' && starts_paragraph(2)) return 2;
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
    case Failure::CANCELLED:
      return "indexing was cancelled";
  }
  return {};
}

}  // namespace tessel
