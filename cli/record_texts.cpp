/*
 * Turns the pointer file's record starts into byte ranges of the text and reads them on demand.
 * Open must succeed before Read, which seeks in the file it opened. Read leaves the check of the
 * record number to Length, so an unknown record never reaches the seek.
 */
#include "record_texts.h"

#include <sys/stat.h>

#include <algorithm>

#include "index_text_file.h"

namespace tessel {

bool RecordTexts::Open(const std::string& text_file_name, const std::string& pointer_file_name) {
  if (!ReadRecordPointers(pointer_file_name, &entries_)) return false;
  text_.reset(std::fopen(text_file_name.c_str(), "rbe"));
  struct stat info;
  if (!text_ || fstat(fileno(text_.get()), &info) != 0) return false;
  text_size_ = static_cast<uint64_t>(info.st_size);
  return true;
}

uint64_t RecordTexts::Length(uint32_t record) const {
  if (record == 0 || record > entries_.size()) return 0;
  // Entries beyond the text are clamped to its size. With entries 0 and 40 in 100 bytes, record 1
  // has 40 bytes and record 2 has 60.
  const uint64_t begin = std::min<uint64_t>(entries_[record - 1], text_size_);
  const uint64_t end =
      record < entries_.size() ? std::min<uint64_t>(entries_[record], text_size_) : text_size_;
  return end > begin ? end - begin : 0;
}

std::string RecordTexts::Read(uint32_t record, size_t limit) {
  const uint64_t length = Length(record);
  if (length == 0) return "";
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(length, limit)), '\0');
  if (fseeko(text_.get(), static_cast<off_t>(entries_[record - 1]), SEEK_SET) != 0) return "";
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), text_.get()));
  return bytes;
}

}  // namespace tessel
