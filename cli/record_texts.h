// RecordTexts: the bytes of each record of an indexed document, found through its pointer
// file: record k runs from entry k - 1 to entry k, the last one to the end of the text. Owns
// the open text file and the pointer entries; used by search to print snippets and by the
// ranking for the records' lengths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tessel {

class RecordTexts {
 public:
  // Reads the pointer file and opens the text. 1/0.
  bool Open(const std::string& text_file_name, const std::string& pointer_file_name);
  uint32_t record_count() const { return static_cast<uint32_t>(entries_.size()); }
  // Up to `limit` bytes of record (numbered from 1) from its start; empty for a record the
  // pointer file does not have or when reading fails.
  std::string Read(uint32_t record, size_t limit);
  // The record's length in bytes, 0 for a record the pointer file does not have.
  uint64_t Length(uint32_t record) const;
  uint64_t text_size() const { return text_size_; }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> text_{nullptr, &std::fclose};
  std::vector<uint32_t> entries_;
  uint64_t text_size_ = 0;
};

}  // namespace tessel
